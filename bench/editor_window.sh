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
for round in $(seq "$rounds"); do
    echo "== round $round"
    echo "core (bench_text loadsave):"
    # A new file, as the window's save writes: replacing the last round's
    # output would add the freeing of its pages to the core's time.
    rm -f "$work/out.tzo"
    "$build/bin/bench_text" loadsave "$work/big.tzo" "$work/out.tzo"
    echo "bare widget:"
    "$build/bin/bench_editor_window" bare "$work/big.tzo"
    echo "editor window:"
    "$build/bin/bench_editor_window" window "$work/big.tzo" 2>&1 | grep -v 'propagateSizeHints'
done
