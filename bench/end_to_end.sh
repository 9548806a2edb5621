#!/usr/bin/env bash
# Whole-process timing of `tzocrypt encrypt` against `cp` and `openssl enc`
# on one large file, alternating the commands so that all see the same
# machine state. Prints the median of each, the median of the per-round
# ratios to `cp` and the goal next to it.
#
#   bench/end_to_end.sh [size-in-MiB] [rounds] [method...]
#
# Needs a Release build in build/ (./run.sh or cmake --build build), or
# TZOCRYPT=path; BEFORE_TZOCRYPT=path adds another build's figures (say, of
# an older commit), measured in the same rounds; NO_OPENSSL=1 leaves openssl out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size_mib="${1:-1024}"
rounds="${2:-5}"
shift 2 || true
methods=("$@")
[ ${#methods[@]} -eq 0 ] && methods=(aes camellia tzo)

tzocrypt="${TZOCRYPT:-$root/build/bin/tzocrypt}"
[ -x "$tzocrypt" ] || { echo "build first: cmake --build build" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tzo-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/data.bin"
printf 'bench-key-0123456789\n' > "$work/key"
chmod 600 "$work/key"
key_hex="$(printf 'bench-key-0123456789' | od -An -tx1 | tr -d ' \n')"
key_hex="$(printf '%-64s' "$key_hex" | tr ' ' 0)"

# Runs a command; appends its wall time in seconds to $1 and the processor
# time it used (user and system) to $1.cpu. On a machine shared with other
# work the processor time is the steadier figure.
timed() {
    local out="$1"
    shift
    # Earlier outputs still on their way to the disk would slow down
    # whichever command comes next.
    sync
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{printf "%.4f\n", $1}' "$work/time" >> "$out"
    awk '{printf "%.4f\n", $2 + $3}' "$work/time" >> "$out.cpu"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

declare -A openssl_cipher=([aes]=aes-256-ecb [camellia]=camellia-256-ecb)
declare -A goal=([aes]=0.9 [camellia]=1.2 [tzo]=1.3)
before="${BEFORE_TZOCRYPT:-}"
# Median of the ratios of two files of times, line by line.
pair_ratio() { paste "$1" "$2" | awk '{print $1 / $2}' | median; }

for method in "${methods[@]}"; do
    rm -f "$work"/t_*
    touch "$work/t_ours" "$work/t_cp" "$work/t_ossl" "$work/t_before"
    for ((i = 0; i < rounds; i++)); do
        rm -f "$work/data.tzo" "$work/copy.bin" "$work/ossl.bin"
        if [ -n "$before" ]; then
            timed "$work/t_before" "$before" encrypt --method "$method" --key-file "$work/key" "$work/data.bin"
            rm -f "$work/data.tzo"
        fi
        timed "$work/t_ours" "$tzocrypt" encrypt --method "$method" --key-file "$work/key" "$work/data.bin"
        timed "$work/t_cp" cp "$work/data.bin" "$work/copy.bin"
        if [ -n "${openssl_cipher[$method]:-}" ] && [ -z "${NO_OPENSSL:-}" ]; then
            timed "$work/t_ossl" openssl enc -"${openssl_cipher[$method]}" -nopad -K "$key_hex" \
                -in "$work/data.bin" -out "$work/ossl.bin"
        fi
    done
    ours=$(median < "$work/t_ours")
    cp_time=$(median < "$work/t_cp")
    printf '%-9s tzocrypt %.3f s   cp %.3f s   tzocrypt/cp %.2f (goal <= %s)' "$method" "$ours" \
        "$cp_time" "$(pair_ratio "$work/t_ours" "$work/t_cp")" "${goal[$method]}"
    printf '   processor time %.3f s vs cp %.3f s: %.2f' "$(median < "$work/t_ours.cpu")" \
        "$(median < "$work/t_cp.cpu")" "$(pair_ratio "$work/t_ours.cpu" "$work/t_cp.cpu")"
    if [ -s "$work/t_before" ]; then
        printf '   before %.3f s, before/cp %.2f, processor time %.3f s: %.2f' \
            "$(median < "$work/t_before")" "$(pair_ratio "$work/t_before" "$work/t_cp")" \
            "$(median < "$work/t_before.cpu")" "$(pair_ratio "$work/t_before.cpu" "$work/t_cp.cpu")"
    fi
    if [ -s "$work/t_ossl" ]; then
        ossl=$(median < "$work/t_ossl")
        printf '   openssl enc %.3f s   openssl/tzocrypt %.1fx' "$ossl" "$(ratio "$ossl" "$ours")"
    fi
    printf '   (%s MiB, median of %s)\n' "$size_mib" "$rounds"
done
