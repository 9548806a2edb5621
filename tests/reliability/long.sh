#!/usr/bin/env bash
# The long reliability run: every fault point and crash point of every
# scenario, a million wrong keys per method, the lock 20 times killed and
# 4 x 25 batches, secrets and modes in every scenario, two writers of the
# settings file, a sparse file above 4 GiB encrypted and restored, and ten
# minutes of each fuzz target. Builds what it needs
# (build-long with the sanitizers, build-fuzz with clang) and stops at the
# first part that fails.
#   tests/reliability/long.sh [fuzz-seconds-per-target]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
fuzz_seconds="${1:-600}"
cd "$root"
./scripts/install-deps.sh

build="$root/build-long"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTZO_SANITIZE=ON -DTZO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target tzocrypt reliability_driver tzo_fault_shim
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

here="$root/tests/reliability"
bins=(--tzocrypt "$build/bin/tzocrypt" --driver "$build/tests/reliability_driver"
      --shim "$build/tests/tzo_fault_shim.so")
work="$(mktemp -d "$build/long-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$here/fault_sweep.py" "${bins[@]}" --action fail
python3 "$here/fault_sweep.py" "${bins[@]}" --action crash
python3 "$here/modes.py" "${bins[@]}"
python3 "$here/lock.py" "${bins[@]}" --kills 20 --processes 4 --batches 25
python3 "$here/secrets.py" "${bins[@]}"
python3 "$here/two_writers.py" "${bins[@]}" --count 200
python3 "$here/wrong_keys.py" "${bins[@]}" --count 1000000
"$here/huge_file.sh" "$build/bin/tzocrypt" "$work"

cd "$root"
"$root/tests/fuzz/run_fuzzers.sh" "$fuzz_seconds"
echo "long run: all parts held"
