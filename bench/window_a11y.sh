#!/usr/bin/env bash
# The large-text steps in the real editor window with the accessibility bus
# on, under an X server of its own, as a screen reader's user meets them:
#   bench/window_a11y.sh BUILD_DIR [LINES] [RUNS]
# Opens a text of LINES (default 1 000 000) CR LF lines of 21 characters
# (about 23 MB), every fifth holding "foo", through File > Open; then
# Replace All foo -> bazz, one undo, one redo, word wrap on and off, each
# timed until the window answers again (limit: 3 s each). Each run is made
# twice: with the bus alone, and with a listener registered for the events a
# screen reader follows, so that the editor sends them with their text.
# Needs xvfb-run, dbus-run-session, at-spi2-core, xdotool and the Atspi
# introspection data for Python (gir1.2-atspi-2.0). The X server takes a
# display number far from the usual ones, which other sessions on a shared
# machine race for.
set -euo pipefail
build=${1:?build folder}
lines=${2:-1000000}
runs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target tzoEditor >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text="$work/large.txt"
python3 - "$text" "$lines" <<'PY'
import sys
path, lines = sys.argv[1], int(sys.argv[2])
letters = "abcdefghijklmnopqrstu"
with open(path, "w", newline="") as out:
    for i in range(lines):
        shift = i % len(letters)
        line = letters[shift:] + letters[:shift]
        if i % 5 == 0:
            line = line[:9] + "foo" + line[12:]
        out.write(line + "\r\n")
PY
hits=$(( (lines + 4) / 5 ))
export TZO_EDITOR="$(cd "$build" && pwd)/bin/tzoEditor" TZO_TEXT="$text" TZO_LINES="$lines" \
    TZO_HITS="$hits" TZO_HERE="$here"
for run in $(seq "$runs"); do
    for listen in "" --listen; do
        mkdir -p "$work/config$run$listen" "$work/runtime$run$listen"
        chmod 700 "$work/runtime$run$listen"
        XDG_CONFIG_HOME="$work/config$run$listen" XDG_RUNTIME_DIR="$work/runtime$run$listen" \
        QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
        TZO_LISTEN="$listen" \
            xvfb-run -a -n $((200 + RANDOM % 700)) -s '-screen 0 1280x1024x24' \
            dbus-run-session -- bash -c '
                /usr/libexec/at-spi-bus-launcher --launch-immediately &
                launcher=$!
                sleep 1
                /usr/bin/python3 "$TZO_HERE/window_a11y.py" "$TZO_EDITOR" "$TZO_TEXT" \
                    "$TZO_LINES" "$TZO_HITS" $TZO_LISTEN || status=$?
                kill $launcher
                exit ${status:-0}'
    done
done
