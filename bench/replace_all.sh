#!/usr/bin/env bash
# Replace All of 100 000 occurrences in a 10 MB text through the editor's
# replace dialog, on the offscreen platform.
#   bench/replace_all.sh [occurrences] [UTF-16 units] [regex]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTZO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_replace_all >/dev/null
XDG_RUNTIME_DIR="$(mktemp -d)" "$build/bin/bench_replace_all" "${1:-100000}" "${2:-5242880}" ${3:+"$3"}
