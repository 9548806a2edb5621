#!/usr/bin/env bash
# Makes the README's screenshots: starts the editor on a virtual X display
# (Xvfb) with settings of its own, opens a sample text, and captures the
# editor window and the settings dialog into docs/. Rerun after changing
# the windows. Usage: scripts/screenshots.sh [path/to/tzoEditor]
set -euo pipefail
cd "$(dirname "$0")/.."

needed=()
command -v Xvfb >/dev/null || needed+=(xvfb)
command -v xdotool >/dev/null || needed+=(xdotool)
command -v import >/dev/null || needed+=(imagemagick)
if [ ${#needed[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${needed[@]}"
fi

editor=${1:-build/bin/tzoEditor}
if [ ! -x "$editor" ]; then
    ./scripts/install-deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build --target tzoEditor
fi
editor=$(realpath "$editor")

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
cleanup() {
    [ -n "${editor_pid:-}" ] && kill "$editor_pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
export DISPLAY=$display LANG=ja_JP.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# In CP932 ("ANSI"), the encoding a new settings file chooses.
iconv -f UTF-8 -t CP932 >"$work/memo.txt" <<'TEXT'
買い物メモ
・牛乳
・パン
・卵

打ち合わせ：木曜日 14時から
鍵は金庫の中です。
TEXT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

"$editor" >/dev/null 2>&1 &
editor_pid=$!

# Waits for a window whose title contains $1; prints its id. (xdotool's own
# name search does not match Japanese text.)
wait_for_window() {
    local id name
    for _ in $(seq 1 50); do
        for id in $(xdotool search --name . 2>/dev/null); do
            name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
            if [[ $name == *"$1"* ]]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.2
    done
    return 1
}

main=$(wait_for_window "無題")
xdotool windowmove "$main" 0 0 windowsize "$main" 800 560 windowfocus "$main"
sleep 0.5

# File > Open with the keyboard, typing the path into Qt's own file dialog.
xdotool key --window "$main" ctrl+o
dialog=$(wait_for_window "読み込む")
sleep 0.5
xdotool type --delay 10 "$work/memo.txt"
xdotool key Return
sleep 1.5

mkdir -p docs
import -window "$main" docs/editor-window.png
echo "wrote docs/editor-window.png"

# The settings dialog, from the Settings menu's command.
xdotool windowfocus "$main"
xdotool key --window "$main" alt+s
sleep 0.3
xdotool key Return
if settings=$(wait_for_window "設定"); then
    sleep 0.5
    import -window "$settings" docs/settings-dialog.png
    echo "wrote docs/settings-dialog.png"
else
    echo "the settings dialog did not open; docs/settings-dialog.png left as it was" >&2
fi
