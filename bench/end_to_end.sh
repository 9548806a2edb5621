#!/usr/bin/env bash
# Whole-process timing of `tzocrypt encrypt` and `tzocrypt decrypt` against
# `cp` (and `openssl enc`) on one large file that sits in the page cache. The
# commands alternate; each finds the same state: every earlier output is on
# disk (a `sync` outside the timed part) and its own output of the previous
# round was removed just before it starts, so that it writes a new file, as
# `cp` does. Prints the median wall time of each command, the median of the
# round-by-round ratios to `cp` with the goal next to it, and the same for
# processor time (user + system).
#
# Why the order matters: syncing straight before each command, with the
# outputs removed long before, made `cp` (which came after a 1 GiB output)
# take 2-3 s instead of 0.3-0.6 s, nearly all of it in the kernel's copy into
# new page-cache pages, while the command after a small sync was not slowed.
# The likely cause is the free page reporting of this virtual machine: pages
# that stay free for a few seconds (a large sync takes that long) are handed
# back to the host, and each first touch afterwards costs a fault in the
# host. Removing each output just before its command gives every command
# pages that were freed a moment ago.
#
# That is not always enough: when the host reclaims free memory as soon as a
# gigabyte of it waits, one command of a round now and then writes into
# pages that the host took back and runs two to three times as long, with
# processor time to match (the kernel's copy into the page cache takes a
# fault in the host for every page). Which command it hits changes from run
# to run. VERBOSE=1 shows every round; the fastest runs, printed last on each
# line, give the cost of the work itself.
#
#   bench/end_to_end.sh [size-in-MiB] [rounds] [method...]
#
# Needs a Release build in build/ (./run.sh or cmake --build build), or
# TZOCRYPT=path; BEFORE_TZOCRYPT=path adds another build's figures (say, of
# an older commit), measured in the same rounds; NO_OPENSSL=1 leaves openssl
# out; NO_DECRYPT=1 leaves the decryption figures out; VERBOSE=1 prints every
# timed run as it ends.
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

# Runs a command after removing its own earlier output ($2): appends its
# wall time in seconds to $1 and the processor time it used (user and
# system) to $1.cpu. On a machine shared with other work the processor time
# is the steadier figure.
timed() {
    local out="$1" output="$2"
    shift 2
    sync
    rm -f "$output"
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
    awk '{printf "%.4f\n", $1}' "$work/time" >> "$out"
    awk '{printf "%.4f\n", $2 + $3}' "$work/time" >> "$out.cpu"
    if [ -n "${VERBOSE:-}" ]; then
        awk -v what="${out##*/t_}" '{printf "  %-10s %.2f s, processor %.2f s\n", what, $1, $2 + $3}' \
            "$work/time" >&2
    fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

declare -A openssl_cipher=([aes]=aes-256-ecb [camellia]=camellia-256-ecb)
declare -A goal=([aes]=0.9 [camellia]=1.2 [tzo]=1.3)
before="${BEFORE_TZOCRYPT:-}"
# Median of the ratios of two files of times, line by line.
pair_ratio() { paste "$1" "$2" | awk '{print $1 / $2}' | median; }

# The fastest run of a command against the fastest cp: the rounds in which
# neither was slowed by memory the host took back.
fastest() {
    local best best_cp
    best=$(sort -g "$1" | head -1)
    best_cp=$(sort -g "$work/t_cp" | head -1)
    printf '   fastest %.3f s vs cp %.3f s: %.2f' "$best" "$best_cp" "$(ratio "$best" "$best_cp")"
}

# One line of figures: label, times of the command, goal ("" for none).
report() {
    local label="$1" times="$2" goal_text="$3"
    printf '%-9s %-8s %.3f s   cp %.3f s   /cp %.2f%s' "$method" "$label" "$(median < "$times")" \
        "$(median < "$work/t_cp")" "$(pair_ratio "$times" "$work/t_cp")" "$goal_text"
    printf '   processor time %.3f s vs cp %.3f s: %.2f' "$(median < "$times.cpu")" \
        "$(median < "$work/t_cp.cpu")" "$(pair_ratio "$times.cpu" "$work/t_cp.cpu")"
    fastest "$times"
}

mkdir "$work/dec"
for method in "${methods[@]}"; do
    rm -f "$work"/t_*
    touch "$work"/t_{ours,cp,ossl,before,dec,dec_before}
    for ((i = 0; i < rounds; i++)); do
        if [ -n "$before" ]; then
            timed "$work/t_before" "$work/data.tzo" \
                "$before" encrypt --method "$method" --key-file "$work/key" "$work/data.bin"
        fi
        timed "$work/t_ours" "$work/data.tzo" \
            "$tzocrypt" encrypt --method "$method" --key-file "$work/key" "$work/data.bin"
        timed "$work/t_cp" "$work/copy.bin" cp "$work/data.bin" "$work/copy.bin"
        if [ -n "${openssl_cipher[$method]:-}" ] && [ -z "${NO_OPENSSL:-}" ]; then
            timed "$work/t_ossl" "$work/ossl.bin" openssl enc -"${openssl_cipher[$method]}" -nopad \
                -K "$key_hex" -in "$work/data.bin" -out "$work/ossl.bin"
        fi
        if [ -z "${NO_DECRYPT:-}" ]; then
            # The output of decryption is data.bin again, so it is made in a
            # folder of its own.
            mv "$work/data.tzo" "$work/dec/data.tzo"
            if [ -n "$before" ]; then
                timed "$work/t_dec_before" "$work/dec/data.bin" \
                    "$before" decrypt --key-file "$work/key" "$work/dec/data.tzo"
            fi
            timed "$work/t_dec" "$work/dec/data.bin" \
                "$tzocrypt" decrypt --key-file "$work/key" "$work/dec/data.tzo"
            cmp -s "$work/dec/data.bin" "$work/data.bin" || { echo "decrypt: wrong result" >&2; exit 1; }
            rm -f "$work/dec/data.tzo"
        fi
    done
    report encrypt "$work/t_ours" " (goal <= ${goal[$method]})"
    if [ -s "$work/t_before" ]; then
        printf '   before %.3f s, /cp %.2f, processor time %.3f s: %.2f' \
            "$(median < "$work/t_before")" "$(pair_ratio "$work/t_before" "$work/t_cp")" \
            "$(median < "$work/t_before.cpu")" "$(pair_ratio "$work/t_before.cpu" "$work/t_cp.cpu")"
        fastest "$work/t_before"
    fi
    if [ -s "$work/t_ossl" ]; then
        ossl=$(median < "$work/t_ossl")
        printf '   openssl enc %.3f s   openssl/tzocrypt %.1fx' "$ossl" \
            "$(ratio "$ossl" "$(median < "$work/t_ours")")"
    fi
    printf '   (%s MiB, median of %s)\n' "$size_mib" "$rounds"
    if [ -s "$work/t_dec" ]; then
        report decrypt "$work/t_dec" ""
        if [ -s "$work/t_dec_before" ]; then
            printf '   before %.3f s, /cp %.2f, processor time %.3f s: %.2f' \
                "$(median < "$work/t_dec_before")" "$(pair_ratio "$work/t_dec_before" "$work/t_cp")" \
                "$(median < "$work/t_dec_before.cpu")" \
                "$(pair_ratio "$work/t_dec_before.cpu" "$work/t_cp.cpu")"
            fastest "$work/t_dec_before"
        fi
        printf '\n'
    fi
done
