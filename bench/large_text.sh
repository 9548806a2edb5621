#!/usr/bin/env bash
# Replace All (200 000 hits), undo, redo and word wrap on and off on a text of
# a million lines, in the editor window next to a bare QPlainTextEdit, in one run:
#   bench/large_text.sh BUILD_DIR [LINES] [a11y]
# BUILD_DIR is a Release build with -DTZO_BUILD_BENCH=ON. Each side runs in a
# process of its own, so that the memory figures compare; the window opens
# the text from a file as a user does, and neither side keeps a copy of it.
# Each side ends with its memory before wrap on, wrapped and after wrap off,
# against the goal of at most 10 % above before. bench/window_a11y.sh times
# the same steps in the real window, driven from outside. With "a11y" both run
# again in an X server of their own with the accessibility bus on (needs
# xvfb-run, dbus-run-session and at-spi2-core), as a screen reader's user has it.
set -euo pipefail
build=${1:?build folder}
lines=${2:-1000000}
cmake --build "$build" --target bench_large_text >/dev/null
run_both() {
    "$build/bin/bench_large_text" bare "$lines"
    "$build/bin/bench_large_text" window "$lines" 2>&1 | grep -v 'propagateSizeHints'
}
QT_QPA_PLATFORM=offscreen run_both
if [[ ${3:-} == a11y ]]; then
    export -f run_both
    export build lines
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
        xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- bash -c '
            /usr/libexec/at-spi-bus-launcher --launch-immediately &
            launcher=$!
            sleep 1
            run_both
            kill $launcher'
fi
