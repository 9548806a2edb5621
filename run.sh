#!/usr/bin/env bash
# Installs what is missing, builds the two programs into build/ (Release)
# and starts the editor with the given files. Only tzoEditor and tzocrypt
# and what they link are built: the tests and benchmarks are ./test.sh's.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target tzoEditor tzocrypt

exec ./build/bin/tzoEditor "$@"
