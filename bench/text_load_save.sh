#!/usr/bin/env bash
# Load and save of a large encrypted UTF-8 text through the editor's core,
# each next to `openssl enc` over the same amount of data, timed as whole
# processes, alternating the commands so that all see the same machine state.
# Prints the medians, the ratios and the goals in one table.
#
#   bench/text_load_save.sh [megabytes] [rounds]
#
# BENCH_TEXT=path runs that bench_text instead of building one in
# $BUILD_DIR (default build-bench); BEFORE_BENCH_TEXT=path adds the figures
# of another build (say, of an older commit) measured in the same rounds;
# TZO_BENCH_ENCODING=ansi makes the text CP932, the editor's default.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
megabytes="${1:-100}"
rounds="${2:-5}"
build="${BUILD_DIR:-$root/build-bench}"
bench="${BENCH_TEXT:-}"
if [ -z "$bench" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTZO_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" --target bench_text >/dev/null
    bench="$build/bin/bench_text"
fi
before="${BEFORE_BENCH_TEXT:-}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tzo-text-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TZO_BENCH_KEY="bench-key-0123456789"
key_hex="$(printf '%s' "$TZO_BENCH_KEY" | od -An -tx1 | tr -d ' \n')"
key_hex="$(printf '%-64s' "$key_hex" | tr ' ' 0)"

"$bench" make "$work/text.tzo" "$megabytes"
tail -c +33 "$work/text.tzo" > "$work/data.bin"
"$bench" load "$work/text.tzo" > "$work/load.out"
units=$(sed -n 's/.* \([0-9]*\) UTF-16 units.*/\1/p' "$work/load.out")

# Runs a command as a whole process; appends its wall time to $1, the
# processor time it used (user and system; the steadier figure on a machine
# shared with other work) to $1.cpu and its peak RSS in KiB to $1.rss.
timed() {
    local out="$1"
    shift
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{print $1}' "$work/time" >> "$out"
    awk '{print $2}' "$work/time" >> "$out.rss"
    awk '{print $3 + $4}' "$work/time" >> "$out.cpu"
}
median() { sort -g "$1" | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

declare -A builds=([after]="$bench")
[ -n "$before" ] && builds[before]="$before"
for ((i = 0; i < rounds; i++)); do
    for name in "${!builds[@]}"; do
        rm -f "$work/saved.tzo"
        timed "$work/$name.load" "${builds[$name]}" load "$work/text.tzo"
        timed "$work/$name.loadsave" "${builds[$name]}" loadsave "$work/text.tzo" "$work/saved.tzo"
        cmp -s "$work/text.tzo" "$work/saved.tzo" || { echo "$name: saved file differs" >&2; exit 1; }
    done
    rm -f "$work/plain.bin" "$work/sealed.bin"
    timed "$work/decrypt" openssl enc -d -aes-256-ecb -nopad -K "$key_hex" \
        -in "$work/data.bin" -out "$work/plain.bin"
    timed "$work/encrypt" openssl enc -aes-256-ecb -nopad -K "$key_hex" \
        -in "$work/plain.bin" -out "$work/sealed.bin"
done

decrypt=$(median "$work/decrypt")
encrypt=$(median "$work/encrypt")
decrypt_cpu=$(median "$work/decrypt.cpu")
encrypt_cpu=$(median "$work/encrypt.cpu")
utf16_kib=$((units * 2 / 1024))
encoding_name=UTF-8
[ "${TZO_BENCH_ENCODING:-}" = ansi ] && encoding_name=CP932
printf '%s MB encrypted %s text, %s UTF-16 units, median of %s rounds\n' "$megabytes" "$encoding_name" \
    "$units" "$rounds"
printf 'reference: openssl enc -d %.3f s (processor %.3f s), openssl enc %.3f s (processor %.3f s), UTF-16 text %d KiB\n' \
    "$decrypt" "$decrypt_cpu" "$encrypt" "$encrypt_cpu" "$utf16_kib"
for name in before after; do
    [ -n "${builds[$name]:-}" ] || continue
    load=$(median "$work/$name.load")
    loadsave=$(median "$work/$name.loadsave")
    save=$(awk -v a="$loadsave" -v b="$load" 'BEGIN { printf "%.3f", a - b }')
    rss=$(median "$work/$name.load.rss")
    printf '%-6s load %.3f s = %s x openssl enc -d (goal <= 2.5)   ' "$name" "$load" "$(ratio "$load" "$decrypt")"
    printf 'peak %d KiB = %s x UTF-16 (goal <= 2.2)   ' "$rss" "$(ratio "$rss" "$utf16_kib")"
    printf 'save %.3f s = %s x openssl enc (goal <= 2.5)\n' "$save" "$(ratio "$save" "$encrypt")"
    load_cpu=$(median "$work/$name.load.cpu")
    save_cpu=$(awk -v a="$(median "$work/$name.loadsave.cpu")" -v b="$load_cpu" 'BEGIN { printf "%.3f", a - b }')
    printf '%-6s processor time: load %.3f s = %s x, save %.3f s = %s x\n' "$name" "$load_cpu" \
        "$(ratio "$load_cpu" "$decrypt_cpu")" "$save_cpu" "$(ratio "$save_cpu" "$encrypt_cpu")"
done

echo "== the read-back check that each save above included"
"$bench" readback "$work/saved.tzo"
"$bench" selftest
