#!/usr/bin/env bash
# Load and save of a large encrypted UTF-8 text through the editor's core,
# next to `openssl enc -d` of the same file's data, in one run.
#   bench/text_load_save.sh [megabytes]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
megabytes="${1:-100}"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTZO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target bench_text >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/tzo-text-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TZO_BENCH_KEY="bench-key-0123456789"
key_hex="$(printf '%s' "$TZO_BENCH_KEY" | od -An -tx1 | tr -d ' \n')"
key_hex="$(printf '%-64s' "$key_hex" | tr ' ' 0)"

"$build/bin/bench_text" make "$work/text.tzo" "$megabytes"
ls -l "$work/text.tzo"
echo "== tzoEditor core, load only"
/usr/bin/time -f 'process: %e s, peak RSS %M KiB' "$build/bin/bench_text" load "$work/text.tzo"
echo "== tzoEditor core, load then save"
/usr/bin/time -f 'process: %e s, peak RSS %M KiB' "$build/bin/bench_text" loadsave "$work/text.tzo" "$work/saved.tzo"
cmp "$work/text.tzo" "$work/saved.tzo" && echo "saved file is byte-identical to the loaded one"
echo "== the read-back check that the save above included"
"$build/bin/bench_text" readback "$work/saved.tzo"
"$build/bin/bench_text" selftest
echo "== openssl enc -d of the same data"
tail -c +33 "$work/text.tzo" > "$work/data.bin"
/usr/bin/time -f 'process: %e s, peak RSS %M KiB' \
    openssl enc -d -aes-256-ecb -nopad -K "$key_hex" -in "$work/data.bin" -out "$work/plain.bin"
