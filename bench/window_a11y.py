#!/usr/bin/env python3
"""Times the large-text steps in the real editor window as a screen reader's
user meets them: Open, Replace All of "foo" by "bazz", one undo, one redo,
word wrap on and off, each until the window answers again.

Run by bench/window_a11y.sh inside an X server and a session bus of their
own, with the accessibility bus up. The keys go in through the X server
(xdotool), as a user's do; the menu commands go through the accessibility
interface, as a screen reader's user gives them. A step counts as done when
the window answers a question over the accessibility bus with the step's
result: those questions are answered on the window's UI thread, so the
answer also says the window is no longer busy. Replace All is pressed as
a button, which the toolkit shows pressed for 100 ms before it acts; the
figures include that. Open shows its progress and is not held to the limit.

  window_a11y.py EDITOR TEXT_FILE LINES HITS [--listen]

--listen registers for the events a screen reader follows (text changes,
caret moves, focus), so that the editor sends them with their text.
"""

import os
import signal
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The interface calls used here are the ones every Atspi version has.
warnings.filterwarnings("ignore", category=DeprecationWarning)

LIMIT_S = 3.0
STEP_TIMEOUT_S = 120


def find(node, test, depth=0):
    """The first accessible below `node` (depth first) that passes `test`."""
    if node is None or depth > 40:
        return None
    try:
        if test(node):
            return node
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return None
    # The text itself has no children worth a walk; menus and dialogs do.
    for index in range(count):
        found = find(node.get_child_at_index(index), test, depth + 1)
        if found is not None:
            return found
    return None


def named(name, role=None):
    """Named `name`, mnemonic "(X)" and "..." aside."""

    def test(node):
        shown = node.get_name() or ""
        return shown.startswith(name) and (role is None or node.get_role() == role)

    return test


def wait_for(what, probe, timeout=STEP_TIMEOUT_S):
    """Polls `probe` until it gives a true value; that value."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = probe()
        except gi.repository.GLib.Error:
            value = None
        if value:
            return value
        time.sleep(0.02)
    sys.exit(f"timed out waiting for {what}")


def editor_app():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_name() == "tzoEditor":
            return app
    return None


def menu_item(app, name):
    return find(app, named(name, Atspi.Role.MENU_ITEM)) or find(
        app, named(name, Atspi.Role.CHECK_MENU_ITEM)
    )


def press(item):
    item.get_action_iface().do_action(0)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def cpu_seconds(pid):
    """The processor time `pid` has used so far, user and system."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Steps:
    """Times steps of the editor `pid`: wall time, and the editor's processor
    time beside it, which tells a busy machine from a slow step."""

    def __init__(self, pid):
        self.pid = pid

    def run(self, name, act, done, limited=True):
        start = time.monotonic()
        cpu_start = cpu_seconds(self.pid)
        act()
        wait_for(name, done)
        seconds = time.monotonic() - start
        cpu = cpu_seconds(self.pid) - cpu_start
        verdict = ("ok" if seconds <= LIMIT_S else "OVER 3 s") if limited else "shows progress"
        print(f"  {name:<14} {seconds * 1000:7.0f} ms (editor CPU {cpu * 1000:6.0f} ms)  {verdict}",
              flush=True)


def listen():
    """Registers for what a screen reader follows, in a process of its own;
    that process's id."""
    child = os.fork()
    if child != 0:
        return child
    counts = {"events": 0}

    def seen(event):
        counts["events"] += 1

    listener = Atspi.EventListener.new(seen)
    for kind in (
        "object:text-changed",
        "object:text-caret-moved",
        "object:text-selection-changed",
        "object:state-changed",
        "object:children-changed",
        "focus:",
        "window:",
    ):
        listener.register(kind)
    Atspi.event_main()
    os._exit(0)


def main():
    editor, path, lines, hits = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    # A menu command runs inside the call that gives it: wait as long as it
    # takes, not the library's fraction of a second.
    Atspi.set_timeout(STEP_TIMEOUT_S * 1000, STEP_TIMEOUT_S * 1000)
    listener = None
    if "--listen" in sys.argv:
        listener = listen()
        time.sleep(1)
    size = os.path.getsize(path)
    # CR LF counts as one character in the window.
    characters = size - lines
    log = open(os.environ.get("TZO_BENCH_LOG", os.devnull), "w")
    process = subprocess.Popen([editor], stdout=log, stderr=log)
    try:
        app = wait_for("the editor on the accessibility bus", editor_app, 60)
        text = wait_for(
            "the text field", lambda: find(app, named("テキスト", Atspi.Role.TEXT)), 60
        )
        text_iface = text.get_text_iface()

        def count():
            return Atspi.Text.get_character_count(text_iface)

        step = Steps(process.pid)
        print(
            f"editor window (xcb, accessibility bus on, "
            f"{'a listener as a screen reader' if '--listen' in sys.argv else 'no listener'}), "
            f"{lines} lines, {hits} hits; load {open('/proc/loadavg').read().split()[0]}:",
            flush=True,
        )

        def open_file():
            # The file dialog runs in a loop of its own, inside the call that
            # would open it over the accessibility bus: keys, as a user has.
            xdotool("search", "--sync", "--onlyvisible", "--name", "tzoEditor", "windowfocus", "--sync")
            xdotool("key", "ctrl+o")
            wait_for("the file dialog", lambda: find(app, lambda n: n.get_role() == Atspi.Role.DIALOG))
            time.sleep(0.5)
            xdotool("type", "--delay", "1", path)
            xdotool("key", "Return")

        step.run("open", open_file, lambda: count() == characters, limited=False)

        dialog_items = {}

        def open_replace():
            press(wait_for("置換", lambda: menu_item(app, "置換")))
            dialog = wait_for(
                "the replace dialog", lambda: find(app, named("すべて置換", Atspi.Role.PUSH_BUTTON))
            )
            dialog_items["all"] = dialog
            for field, value in (("検索する文字列", "foo"), ("置換後の文字列", "bazz")):
                edit = wait_for(field, lambda f=field: find(app, named(f, Atspi.Role.TEXT)))
                edit.get_editable_text_iface().set_text_contents(value)

        open_replace()
        replaced = characters + hits
        step.run("replace all", lambda: press(dialog_items["all"]), lambda: count() == replaced)
        xdotool("key", "Escape")
        time.sleep(0.5)
        undo = menu_item(app, "元に戻す")
        redo = menu_item(app, "やり直し")
        step.run("undo", lambda: press(undo), lambda: count() == characters)
        step.run("redo", lambda: press(redo), lambda: count() == replaced)
        wrap = menu_item(app, "右端で折り返して表示")
        # The text does not change: the count answers once the window is free.
        step.run("wrap on", lambda: press(wrap), lambda: count() == replaced)
        step.run("wrap off", lambda: press(wrap), lambda: count() == replaced)
        with open(f"/proc/{process.pid}/status") as status:
            for line in status:
                if line.startswith(("VmRSS", "VmHWM")):
                    print("  " + " ".join(line.split()), flush=True)
    finally:
        process.kill()
        process.wait()
        if listener is not None:
            os.kill(listener, signal.SIGTERM)
            os.waitpid(listener, 0)


if __name__ == "__main__":
    main()
