#!/usr/bin/env bash
# The editor window next to the bare widget and the core, in one run:
#   bench/editor_window.sh BUILD_DIR [MEGABYTES] [ROUNDS]
# Makes an encrypted UTF-8 text of about MEGABYTES (default 100), then opens,
# saves and types in it on the offscreen platform. Each of ROUNDS (default 3)
# measures the core, the bare widget and the window one after the other, so
# that a busy machine shows as a spread between rounds.
set -euo pipefail
build=${1:?build folder}
megabytes=${2:-100}
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
"$build/bin/bench_text" make "$work/big.tzo" "$megabytes"
# Written back before the first round, whose saves would otherwise wait
# behind it when they sync their own output.
sync
# The number after "$2" on the line of $1 that starts with "$3".
figure() { awk -v lead="$2" -v after="$3" 'index($0, lead) == 1 {
    for (i = 1; i < NF; i++) if ($i == after) { print $(i + 1); exit } }' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
summary=()
for round in $(seq "$rounds"); do
    echo "== round $round"
    echo "core (bench_text loadsave):"
    # A new file, as the window's save writes: replacing the last round's
    # output would add the freeing of its pages to the core's time.
    rm -f "$work/out.tzo"
    core=$("$build/bin/bench_text" loadsave "$work/big.tzo" "$work/out.tzo")
    echo "$core"
    echo "bare widget:"
    bare=$("$build/bin/bench_editor_window" bare "$work/big.tzo")
    echo "$bare"
    echo "editor window:"
    window=$("$build/bin/bench_editor_window" window "$work/big.tzo" 2>&1 | grep -v 'propagateSizeHints')
    echo "$window"
    core_save_ms=$(awk -v s="$(figure "$core" "save:" "save:")" 'BEGIN { print s * 1000 }')
    bare_ms=$(figure "$bare" "bare setPlainText:" "in")
    open_ms=$(figure "$window" "window open:" "in")
    first_ms=$(figure "$window" "window first save:" "save:")
    save_ms=$(figure "$window" "window save:" "save:")
    summary+=("round $round: open ${open_ms} ms / bare ${bare_ms} ms = $(ratio "$open_ms" "$bare_ms") (goal <= 0.9)   save ${save_ms} ms / core ${core_save_ms} ms = $(ratio "$save_ms" "$core_save_ms") (goal <= 1.25), first save ${first_ms} ms = $(ratio "$first_ms" "$core_save_ms")")
done
echo "== window against its references"
printf '%s\n' "${summary[@]}"
