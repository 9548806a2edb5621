#!/usr/bin/env python3
"""The batch lock, watched from outside on the real tzocrypt.

  killed   a batch holds the lock in the middle of a file (slowed down by
           the fault shim) while a second one waits; the holder is killed
           with SIGKILL: the waiting batch has its output within a second,
           and the holder's target was never touched.
  crowd    P processes each run B batches one after another, all started
           together; an observer that keeps listing the folders never sees
           two batches' temporary files at once, and all P x B outputs are
           complete.
  refused  a lock path that is a symbolic link, a FIFO or another user's
           file, and a fallback folder (XDG_RUNTIME_DIR unset) that another
           user owns or that others may write: the batch refuses with a
           message naming the lock and the reason, and nothing is followed.

    lock.py --tzocrypt BIN --driver BIN --shim LIB [--kills N]
            [--processes P] [--batches B]
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_sweep as fs  # noqa: E402

NOBODY = 65534


class Counter:
    def __init__(self):
        self.tried = {}
        self.held = {}
        self.failures = []

    def check(self, item, ok, what):
        self.tried[item] = self.tried.get(item, 0) + 1
        if ok:
            self.held[item] = self.held.get(item, 0) + 1
        else:
            self.failures.append(f"{item}: {what}")


def setup(work, name):
    root = os.path.join(work, name)
    for sub in ("cfg", "run", "data"):
        os.makedirs(f"{root}/{sub}")
    os.chmod(f"{root}/run", 0o700)
    fs.write_file(f"{root}/key", fs.KEY, 0o600)
    return root


def env_for(root, shim=None, slow_us=0, runtime=True):
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = f"{root}/cfg"
    if runtime:
        env["XDG_RUNTIME_DIR"] = f"{root}/run"
    else:
        env.pop("XDG_RUNTIME_DIR", None)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0"
    if shim:
        env["LD_PRELOAD"] = shim
        env["TZO_FAULT_ROOT"] = f"{root}/data"
        env["TZO_FAULT_SLOW_US"] = str(slow_us)
    return env


def temporaries(folder):
    try:
        return [n for n in os.listdir(folder) if fs.is_temporary(n)]
    except FileNotFoundError:
        return []


def killed_holder(args, work, c, rounds):
    root = setup(work, "killed")
    d = f"{root}/data"
    for i in range(rounds):
        fs.write_file(f"{d}/big{i}.dat", fs.pseudo_random_bytes(4 << 20, f"big{i}"))
        fs.write_file(f"{d}/big{i}.tzo", b"old output of the killed holder")
        fs.write_file(f"{root}/small{i}.txt", b"the waiting batch")
        holder = subprocess.Popen([args.tzocrypt, "encrypt", "--force", "--key-file", f"{root}/key",
                                   f"{d}/big{i}.dat"], env=env_for(root, args.shim, 150000),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not temporaries(d) and time.monotonic() < deadline:
            time.sleep(0.005)
        waiter = subprocess.Popen([args.tzocrypt, "encrypt", "--key-file", f"{root}/key",
                                   f"{root}/small{i}.txt"], env=env_for(root),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(0.4)
        waited = not os.path.exists(f"{root}/small{i}.tzo") and waiter.poll() is None
        mid_file = bool(temporaries(d)) and holder.poll() is None
        holder.kill()
        killed_at = time.monotonic()
        holder.wait()
        while not os.path.exists(f"{root}/small{i}.tzo") and time.monotonic() - killed_at < 5:
            time.sleep(0.002)
        delay = time.monotonic() - killed_at
        waiter.wait(timeout=30)
        with open(f"{d}/big{i}.tzo", "rb") as f:
            untouched = f.read() == b"old output of the killed holder"
        c.check("killed", waited and mid_file and delay < 1.0 and waiter.returncode == 0
                and untouched,
                f"round {i}: waited {waited}, mid-file {mid_file}, started {delay:.3f} s after "
                f"the kill, status {waiter.returncode}, holder's target untouched {untouched}")
        for n in temporaries(d):
            os.remove(os.path.join(d, n))
    return root


def crowd(args, work, c, processes, batches):
    root = setup(work, "crowd")
    folders = []
    for p in range(processes):
        folder = f"{root}/data/p{p}"
        os.makedirs(folder)
        folders.append(folder)
        for b in range(batches):
            fs.write_file(f"{folder}/f{b}.dat", fs.pseudo_random_bytes(1 << 20, f"{p}-{b}"))
    script = ('for f in "$@"; do "$TZOCRYPT" encrypt --key-file "$KEY" "$f" >/dev/null '
              '|| echo "failed $f" >&2; done')
    env = env_for(root, args.shim, 20000)
    env.update(TZOCRYPT=args.tzocrypt, KEY=f"{root}/key")
    procs = [subprocess.Popen(["bash", "-c", script, "crowd"] +
                              [f"{folder}/f{b}.dat" for b in range(batches)],
                              env=env, stderr=subprocess.PIPE) for folder in folders]
    overlaps = 0
    looks = 0
    while any(p.poll() is None for p in procs):
        busy = [f for f in folders if temporaries(f)]
        looks += 1
        if len(busy) > 1:
            overlaps += 1
            print(f"  two batches at once: {busy}", flush=True)
        time.sleep(0.001)
    errors = b"".join(p.stderr.read() for p in procs).decode()
    complete = sum(os.path.getsize(f"{folder}/f{b}.tzo") == 32 + (1 << 20)
                   for folder in folders for b in range(batches)
                   if os.path.exists(f"{folder}/f{b}.tzo"))
    c.check("crowd", overlaps == 0 and complete == processes * batches and not errors,
            f"{overlaps} of {looks} looks saw two batches at once; {complete} of "
            f"{processes * batches} outputs complete; {errors.strip()}")
    print(f"crowd: {processes} x {batches} batches, {looks} looks at the folders", flush=True)


def refused(args, work, c):
    root = setup(work, "refused")
    lock = f"{root}/run/TZOEDITOR_MUTEX0"
    fs.write_file(f"{root}/in.txt", b"must not be processed")
    as_root = os.geteuid() == 0

    def attempt(item, env, expect_in_message):
        p = subprocess.run([args.tzocrypt, "encrypt", "--key-file", f"{root}/key",
                            f"{root}/in.txt"], env=env, capture_output=True, timeout=30)
        err = p.stderr.decode(errors="replace")
        produced = os.path.exists(f"{root}/in.tzo")
        c.check("refused", p.returncode == 1 and not produced and expect_in_message in err,
                f"{item}: status {p.returncode}, output made {produced}, message {err.strip()!r}")
        if produced:
            os.remove(f"{root}/in.tzo")

    # A symbolic link to a file the link's maker wants us to lock (or create).
    target = f"{root}/elsewhere"
    os.symlink(target, lock)
    attempt("symlink", env_for(root), lock)
    c.check("refused", not os.path.exists(target), "symlink: its target was created")
    os.remove(lock)

    os.mkfifo(lock, 0o600)
    attempt("fifo", env_for(root), lock)
    os.remove(lock)

    if as_root:
        fs.write_file(lock, b"", 0o600)
        os.chown(lock, NOBODY, NOBODY)
        attempt("foreign file", env_for(root), lock)
        os.remove(lock)

    # The fallback folder under /tmp, used when XDG_RUNTIME_DIR is unset. It
    # is shared by everything on the machine, so each case runs in a mount
    # namespace of its own with an empty /tmp (needs root). The build and
    # this test's folder may lie under /tmp themselves (a clone there), so
    # the run reaches them through its working folder, which it enters
    # before the empty /tmp covers the old one: a working folder stays where
    # it is when a mount hides its path. Hence a copy of tzocrypt beside the
    # files, relative names, and a configuration folder under /proc/self/cwd.
    fallback = f"/tmp/tzoEditor-{os.geteuid()}"
    program = f"{root}/tzocrypt"
    try:
        os.link(args.tzocrypt, program)
    except OSError:
        shutil.copy2(args.tzocrypt, program)
    cases = [
        ("world-writable fallback folder", f"mkdir {fallback} && chmod 777 {fallback}"),
        ("group-writable fallback folder", f"mkdir {fallback} && chmod 770 {fallback}"),
        ("foreign fallback folder",
         f"mkdir -m 700 {fallback} && chown {NOBODY}:{NOBODY} {fallback}"),
        ("fallback folder that is a link", f"mkdir -m 700 /tmp/real && ln -s /tmp/real {fallback}"),
    ]
    if not as_root or subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode:
        print("lock: fallback folder cases need root and mount namespaces; skipped")
        return
    for item, prelude in cases:
        env = env_for(root, runtime=False)
        env["XDG_CONFIG_HOME"] = "/proc/self/cwd/cfg"
        script = (f"cd {shlex.quote(root)} && mount -t tmpfs tmpfs /tmp && {prelude} && "
                  f"./tzocrypt encrypt --key-file key in.txt; status=$?; "
                  f"ls -A /tmp/real 2>/dev/null | sed 's/^/followed: /' >&2; exit $status")
        p = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script],
                           env=env, capture_output=True, timeout=60)
        err = p.stderr.decode(errors="replace")
        produced = os.path.exists(f"{root}/in.tzo")
        c.check("refused", p.returncode == 1 and not produced and fallback in err
                and "followed:" not in err,
                f"{item}: status {p.returncode}, output made {produced}, message {err.strip()!r}")
        if produced:
            os.remove(f"{root}/in.tzo")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tzocrypt", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--processes", type=int, default=4)
    parser.add_argument("--batches", type=int, default=25)
    args = parser.parse_args()
    args.tzocrypt = os.path.abspath(args.tzocrypt)
    args.shim = os.path.abspath(args.shim)

    c = Counter()
    with tempfile.TemporaryDirectory(prefix="tzo-lock-") as work:
        killed_holder(args, work, c, args.kills)
        crowd(args, work, c, args.processes, args.batches)
        refused(args, work, c)
    for f in c.failures:
        print("FAIL", f)
    for item in c.tried:
        print(f"lock {item}: {c.tried[item]} tried, {c.held.get(item, 0)} held")
    return 0 if not c.failures else 1


if __name__ == "__main__":
    sys.exit(main())
