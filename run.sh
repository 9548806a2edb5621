#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the program with
# the given files.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build

exec ./build/bin/tzoEditor "$@"
