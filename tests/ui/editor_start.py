#!/usr/bin/env python3
"""Starts the real editor where a desktop user would and ends it again.

  --desktop wayland   under a headless Weston, found through WAYLAND_DISPLAY
  --desktop x11       under Xvfb, found through DISPLAY
  --desktop offscreen without any display, Qt's "-platform offscreen" given
  --desktop none      without any display and without a platform chosen

With a display the window must come up on the expected platform plugin and
end with status 0 on a close request (SIGTERM). Without one, the editor must
say so in one line on stderr and end with status 1, not with an abort.
When the compositor itself cannot start here, the test is skipped (77).
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# Generous: a sanitizer build on a busy machine starts slowly. Only a hang
# runs into these; a healthy run never waits for them.
START_LIMIT_S = 90
END_LIMIT_S = 60
SHOWN_LINE = "main window shown on "
HERE = os.path.dirname(os.path.abspath(__file__))


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def fail(reason, output=""):
    print(f"FAIL: {reason}", flush=True)
    if output:
        print("--- editor output ---\n" + output, flush=True)
    sys.exit(1)


def user_folders(root):
    """Temporary runtime, config and home folders; Weston wants 0700."""
    folders = {}
    for name in ("runtime", "config", "home"):
        path = os.path.join(root, name)
        os.mkdir(path, 0o700)
        folders[name] = path
    return folders


def base_environment(folders):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "XDG_RUNTIME_DIR": folders["runtime"],
        "XDG_CONFIG_HOME": folders["config"],
        "HOME": folders["home"],
        "LANG": "C.UTF-8",
        "QT_ACCESSIBILITY": "0",
    }
    if "UBSAN_OPTIONS" in os.environ:
        env["UBSAN_OPTIONS"] = os.environ["UBSAN_OPTIONS"]
    # The sanitizers see into the desktop's own libraries too: what those
    # do wrong is set aside, by library, and nothing of the editor's.
    # A library that is unloaded before the leak report can be named only
    # through the callers still loaded, which the fast unwinder does not
    # reach from a library built without frame pointers (Mesa's driver).
    for name, rules, extra in (("ASAN_OPTIONS", "asan", "fast_unwind_on_malloc=0"),
                               ("LSAN_OPTIONS", "lsan", "")):
        options = os.environ.get(name, "")
        suppressions = os.path.join(HERE, f"desktop_libraries.{rules}.supp")
        env[name] = ":".join(filter(None, (options, extra, "suppressions=" + suppressions)))
    return env


def wait_until(predicate, process, limit_s):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if predicate():
            return True
        if process.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def start_weston(folders, env):
    if shutil.which("weston") is None:
        skip("weston is not installed (Debian package weston)")
    socket = f"tzo-test-{os.getpid()}"
    log = open(os.path.join(folders["home"], "weston.log"), "w")
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", f"--socket={socket}",
         "--idle-time=0", "--no-config"],
        env=env, stdout=log, stderr=subprocess.STDOUT)
    socket_path = os.path.join(folders["runtime"], socket)
    if not wait_until(lambda: os.path.exists(socket_path), weston, START_LIMIT_S):
        stop(weston)
        with open(log.name) as text:
            skip("the headless Weston did not start:\n" + text.read()[-2000:])
    return weston, {"WAYLAND_DISPLAY": socket, "XDG_SESSION_TYPE": "wayland"}


def start_xvfb(env):
    if shutil.which("Xvfb") is None:
        skip("Xvfb is not installed (Debian package xvfb)")
    # Xvfb picks a free display itself and writes its number to the pipe.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
         "-screen", "0", "1280x800x24"],
        env=env, pass_fds=(write_end,),
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        ready, _, _ = select.select([pipe], [], [], START_LIMIT_S)
        if ready:
            number = pipe.readline().strip()
    if not number:
        stop(xvfb)
        skip("Xvfb did not start: " + xvfb.stderr.read().decode(errors="replace")[-2000:])
    return xvfb, {"DISPLAY": ":" + number.decode(), "XDG_SESSION_TYPE": "x11"}


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def read_until_shown(editor):
    """Collects the editor's stderr until it reports the window shown."""
    output = b""
    deadline = time.monotonic() + START_LIMIT_S
    while time.monotonic() < deadline:
        ready, _, _ = select.select([editor.stderr], [], [], 0.5)
        if ready:
            chunk = os.read(editor.stderr.fileno(), 65536)
            if not chunk:
                break
            output += chunk
            text = output.decode(errors="replace")
            for line in text.splitlines():
                if SHOWN_LINE in line:
                    return line.split(SHOWN_LINE, 1)[1].strip(), text
        elif editor.poll() is not None:
            break
    return None, output.decode(errors="replace")


def run_window(editor_path, env, arguments, expected_platform):
    env = dict(env, QT_LOGGING_RULES="tzo.ui.window.info=true")
    editor = subprocess.Popen([editor_path] + arguments, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    try:
        platform, output = read_until_shown(editor)
        if platform is None:
            fail("the window did not come up", output)
        if platform != expected_platform:
            fail(f"the window came up on {platform!r}, not {expected_platform!r}", output)
        editor.send_signal(signal.SIGTERM)
        try:
            _, rest = editor.communicate(timeout=END_LIMIT_S)
        except subprocess.TimeoutExpired:
            fail("the editor did not end on a close request", output)
        output += rest.decode(errors="replace")
        if editor.returncode != 0:
            fail(f"the editor ended with status {editor.returncode} on a close request",
                 output)
    finally:
        stop(editor)
    print(f"PASS: window up on {platform}, closed with status 0")


def run_without_display(editor_path, env):
    result = subprocess.run([editor_path], env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=END_LIMIT_S)
    if result.returncode != 1:
        fail(f"status {result.returncode}, not 1, without a display", result.stderr)
    lines = result.stderr.splitlines()
    if len(lines) != 1:
        fail(f"{len(lines)} lines on stderr, not one", result.stderr)
    for word in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "tzocrypt"):
        if word not in lines[0]:
            fail(f"the message does not name {word}", result.stderr)
    if result.stdout:
        fail("output on stdout", result.stdout)
    print("PASS: " + lines[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--editor", required=True)
    parser.add_argument("--desktop", required=True,
                        choices=("wayland", "x11", "offscreen", "none"))
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="tzo-editor-start-") as root:
        folders = user_folders(root)
        env = base_environment(folders)
        if options.desktop == "none":
            run_without_display(options.editor, env)
            return
        if options.desktop == "offscreen":
            run_window(options.editor, env, ["-platform", "offscreen"], "offscreen")
            return
        if options.desktop == "wayland":
            server, display = start_weston(folders, env)
            expected = "wayland"
        else:
            server, display = start_xvfb(env)
            expected = "xcb"
        try:
            run_window(options.editor, dict(env, **display), [], expected)
        finally:
            stop(server)


if __name__ == "__main__":
    main()
