#!/usr/bin/env python3
"""Fault sweep and crash points on the real programs.

Each scenario (tzocrypt encrypt, decrypt, a batch of three files, the first
run that creates the settings file, and the editor's text save: plain and
encrypted, new file and replacing one) is first run once to count its file
system calls (open, read, write, fsync, ftruncate, close, rename on the
files of the run) and to learn its result. Then, for each call k:

  fail   k alone, and k with every later call, with ENOSPC and with EIO:
         every file that existed is byte-identical (content and mode) or,
         where the run was meant to replace it and the replacement went
         through, exactly the new file; no new file but complete outputs;
         no temporary file left; the run reported the failure (exit status
         1 and a message with the reason naming the file, or the text save's
         message and a false result). A run that still succeeded must have
         produced exactly the outputs of a run without failure, and said why
         unless the failure was harmless (a close, or a look at a source
         file that is read again for real).
  crash  SIGKILL just before call k: every file is exactly old or exactly
         new (a hidden temporary file may stay behind), and the same command
         run again succeeds with exactly the expected outputs.

    fault_sweep.py --tzocrypt BIN --driver BIN --shim LIB [--action fail|crash]
                   [--every N] [--offset M] [--scenario NAME...]

--every N tries every N-th call only (ctest); the long run tries all.
"""

import argparse
import errno
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

REASONS = {errno.ENOSPC: os.strerror(errno.ENOSPC), errno.EIO: os.strerror(errno.EIO)}
BIG = 1024 * 1024 + 100  # two chunks
KEY = b"sweep-key-0123\n"


def write_file(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def pseudo_random_bytes(size, seed):
    out = bytearray()
    block = hashlib.sha256(seed.encode()).digest()
    while len(out) < size:
        block = hashlib.sha256(block).digest()
        out += block
    return bytes(out[:size])


def is_temporary(rel):
    name = os.path.basename(rel)
    return name.startswith(".") and name.endswith(".tmp")


def snapshot(root):
    """Every regular file under root but the program itself and the lock file:
    relative path -> (sha256, mode)."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if rel == "bin/tzocrypt" or rel.startswith("run/"):
                continue
            st = os.lstat(path)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            files[rel] = (digest, st.st_mode & 0o7777)
    return files


class Scenario:
    def __init__(self, name, tool, prepare, command):
        self.name = name
        self.tool = tool  # "tzocrypt" or "save"
        self.prepare = prepare  # root -> None: fixture files
        self.command = command  # root -> argument list after the program


def settings_in(root):
    return os.path.join(root, "cfg", "tzoEditor.ini")


def scenarios():
    def encrypt_replace(root):
        write_file(f"{root}/data/a.txt", pseudo_random_bytes(BIG, "a"), 0o640)
        write_file(f"{root}/data/a.tzo", b"old a.tzo that must survive", 0o604)

    def decrypt_new(root):
        write_file(f"{root}/data/b.tzo", b"", 0o644)  # replaced in build_template

    def batch3(root):
        write_file(f"{root}/data/x.txt", pseudo_random_bytes(3000, "x"))
        write_file(f"{root}/data/z.dat", pseudo_random_bytes(BIG, "z"))
        write_file(f"{root}/data/z.tzo", b"old z.tzo", 0o600)

    def first_run(root):
        write_file(f"{root}/data/c.txt", b"first run\n")

    def save_text(name, existing):
        def prepare(root):
            write_file(f"{root}.text", "保存する本文 text to save\n".encode() * 40)
            if existing:
                write_file(f"{root}/data/{name}", b"the old text, kept unless replaced\n", 0o640)
        return prepare

    key = lambda root: ["--key-file", f"{root}/key"]
    # The driver's own key and text files lie outside the root: they are how
    # the test hands over what the editor would hold, not files of the save.
    save = lambda name: lambda root: [settings_in(root), f"{root}.key", f"{root}.text",
                                      f"{root}/data/{name}"]
    return [
        Scenario("encrypt_replace", "tzocrypt", encrypt_replace,
                 lambda root: ["encrypt", "--force", "--method", "tzo"] + key(root)
                 + [f"{root}/data/a.txt"]),
        Scenario("decrypt_new", "tzocrypt", decrypt_new,
                 lambda root: ["decrypt"] + key(root) + [f"{root}/data/b.tzo"]),
        Scenario("batch_of_three", "tzocrypt", batch3,
                 lambda root: ["batch", "--force"] + key(root) + [f"{root}/data/x.txt",
                                                                  f"{root}/data/y.tzo",
                                                                  f"{root}/data/z.dat"]),
        Scenario("first_run", "tzocrypt", first_run,
                 lambda root: ["encrypt"] + key(root) + [f"{root}/data/c.txt"]),
        Scenario("save_plain_new", "save", save_text("new.txt", False), save("new.txt")),
        Scenario("save_plain_replace", "save", save_text("old.txt", True), save("old.txt")),
        Scenario("save_encrypted_new", "save", save_text("new.tzo", False), save("new.tzo")),
        Scenario("save_encrypted_replace", "save", save_text("old.tzo", True), save("old.tzo")),
    ]


class Harness:
    def __init__(self, args, work):
        self.tzocrypt = os.path.abspath(args.tzocrypt)
        self.driver = os.path.abspath(args.driver)
        self.shim = os.path.abspath(args.shim)
        self.work = work
        self.counter = 0

    def env(self, root):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = f"{root}/cfg"
        env["XDG_RUNTIME_DIR"] = f"{root}/run"
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0:detect_leaks=0"
        env["LANG"] = "C.UTF-8"
        return env

    def argv(self, scenario, root):
        if scenario.tool == "tzocrypt":
            return [f"{root}/bin/tzocrypt"] + scenario.command(root)
        return [self.driver, "save"] + scenario.command(root)

    def fresh_root(self):
        self.counter += 1
        root = os.path.join(self.work, f"r{self.counter}")
        for sub in ("bin", "cfg", "run", "data"):
            os.makedirs(f"{root}/{sub}")
        os.chmod(f"{root}/run", 0o700)
        return root

    def clone(self, template):
        root = self.fresh_root()
        for folder, _, names in os.walk(template):
            rel = os.path.relpath(folder, template)
            os.makedirs(os.path.join(root, rel), exist_ok=True)
            for name in names:
                src = os.path.join(folder, name)
                dst = os.path.join(root, rel, name)
                if os.path.relpath(src, template) == "bin/tzocrypt":
                    os.link(self.tzocrypt, dst)  # the program finds its folder through the link
                else:
                    shutil.copy2(src, dst)
        if os.path.exists(f"{template}.text"):
            shutil.copy2(f"{template}.text", f"{root}.text")
        write_file(f"{root}.key", KEY, 0o600)
        return root

    def run(self, scenario, root, fault=None, report=None):
        env = self.env(root)
        env["LD_PRELOAD"] = self.shim
        env["TZO_FAULT_ROOT"] = root
        if report:
            env["TZO_FAULT_REPORT"] = report
        if fault:
            env["TZO_FAULT_AT"], env["TZO_FAULT_MODE"], env["TZO_FAULT_ERRNO"] = map(str, fault)
        p = subprocess.run(self.argv(scenario, root), env=env, capture_output=True, timeout=60)
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")

    def build_template(self, scenario):
        root = self.fresh_root()
        os.link(self.tzocrypt, f"{root}/bin/tzocrypt")
        write_file(f"{root}/key", KEY, 0o600)
        scenario.prepare(root)
        env = self.env(root)
        if scenario.name == "decrypt_new":
            write_file(f"{root}/data/b.txt", pseudo_random_bytes(BIG, "b"))
            os.remove(f"{root}/data/b.tzo")
            subprocess.run([f"{root}/bin/tzocrypt", "encrypt", "--key-file", f"{root}/key",
                            f"{root}/data/b.txt"], env=env, check=True, capture_output=True)
            os.remove(f"{root}/data/b.txt")
        if scenario.name == "batch_of_three":
            write_file(f"{root}/data/y.bin", pseudo_random_bytes(5000, "y"))
            subprocess.run([f"{root}/bin/tzocrypt", "encrypt", "--key-file", f"{root}/key",
                            f"{root}/data/y.bin"], env=env, check=True, capture_output=True)
            os.remove(f"{root}/data/y.bin")
        if scenario.name != "first_run":
            # A settings file from an earlier run, wherever the program keeps it.
            if scenario.tool == "tzocrypt":
                write_file(f"{root}/prep.dat", b"prep")
                subprocess.run([f"{root}/bin/tzocrypt", "encrypt", "--key-file", f"{root}/key",
                                f"{root}/prep.dat"], env=env, check=True, capture_output=True)
                os.remove(f"{root}/prep.dat")
                os.remove(f"{root}/prep.tzo")
            else:
                write_file(f"{root}/prep.txt", b"")
                write_file(f"{root}.key", KEY, 0o600)
                subprocess.run([self.driver, "save", settings_in(root), f"{root}.key",
                                f"{root}.text", f"{root}/prep.txt"],
                               env=env, check=True, capture_output=True)
                os.remove(f"{root}/prep.txt")
        return root


def state_problems(before, expected, after, allow_temporary):
    problems = []
    for rel, old in before.items():
        now = after.get(rel)
        if now is None:
            problems.append(f"{rel} disappeared")
        elif now != old and expected.get(rel) != now:
            problems.append(f"{rel} is neither the old nor the new file")
    for rel, now in after.items():
        if rel in before:
            continue
        if is_temporary(rel):
            if not allow_temporary:
                problems.append(f"temporary file {rel} left behind")
        elif expected.get(rel) != now:
            problems.append(f"new file {rel} is not the complete output")
    return problems


def complete(expected, after):
    return all(after.get(rel) == digest for rel, digest in expected.items())


def injected_ops(report):
    """(op, path) of every failure the shim injected."""
    ops = []
    try:
        with open(report) as f:
            for line in f:
                if line.startswith("injected "):
                    _, op, path = line.rstrip("\n").split(" ", 2)
                    ops.append((op, path))
    except FileNotFoundError:
        pass
    return ops


def harmless(op, path, root, before):
    """A failure that a run may absorb without a word, provided its outputs
    come out exact: closing a descriptor, or opening or reading one of the
    source files (a look ahead whose file is read again for real)."""
    if op == "close":
        return True
    rel = os.path.relpath(path, root)
    return op in ("openat", "read", "pread64") and rel.startswith("data/") and rel in before


def sweep(h, scenario, action, every, offset, log):
    template = h.build_template(scenario)
    before = snapshot(template)
    root = h.clone(template)
    report = os.path.join(h.work, "report")
    rc, _, err = h.run(scenario, root, report=report)
    if rc != 0:
        raise SystemExit(f"{scenario.name}: the run without faults failed ({rc}): {err}")
    with open(report) as f:
        calls = int(f.readline().split()[1])
    expected = snapshot(root)
    shutil.rmtree(root)

    tried = held = 0
    points = [k for k in range(1, calls + 1) if (k - 1) % every == offset % every]
    for k in points:
        if action == "fail":
            cases = [(k, mode, e) for mode in ("once", "from") for e in (errno.ENOSPC, errno.EIO)]
        else:
            cases = [(k, "once", "kill")]
        for fault in cases:
            tried += 1
            root = h.clone(template)
            if os.path.exists(report):
                os.remove(report)
            rc, _, err = h.run(scenario, root, fault, report)
            after = snapshot(root)
            problems = state_problems(before, expected, after, action == "crash")
            if action == "fail":
                ops = injected_ops(report)
                reason = REASONS[fault[2]]
                if rc == 0:
                    if not complete(expected, after):
                        problems.append("reported success without complete outputs")
                    elif (not all(harmless(op, path, root, before) for op, path in ops)
                          and reason not in err):
                        problems.append(f"a failed {ops} went unreported")
                elif rc != 1:
                    problems.append(f"exit status {rc}")
                elif reason not in err:
                    problems.append("the message does not give the reason")
                elif scenario.tool == "tzocrypt" and root not in err:
                    problems.append("the message does not name the file")
                elif scenario.tool == "save" and "not saved" not in err:
                    problems.append("the save did not return false")
            else:
                if rc not in (-9, 0):
                    problems.append(f"exit status {rc} instead of being killed")
                rc2, _, err2 = h.run(scenario, root)
                again = snapshot(root)
                if rc2 != 0:
                    problems.append(f"the next run failed ({rc2}): {err2.strip()}")
                if not complete(expected, again):
                    problems.append("the next run did not give the expected outputs")
                problems += [p for p in state_problems(before, expected, again, True)
                             if "temporary" not in p]
            if problems:
                log.write(f"FAIL {scenario.name} call {fault}: {'; '.join(problems)}\n"
                          f"  stderr: {err.strip()[:400]}\n")
            else:
                held += 1
            shutil.rmtree(root)
    shutil.rmtree(template)
    return calls, tried, held


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tzocrypt", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--action", choices=("fail", "crash"), default="fail")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--offset", type=int, default=0)
    parser.add_argument("--scenario", nargs="*")
    args = parser.parse_args()

    total_tried = total_held = 0
    with tempfile.TemporaryDirectory(prefix="tzo-sweep-") as work:
        h = Harness(args, work)
        for scenario in scenarios():
            if args.scenario and scenario.name not in args.scenario:
                continue
            calls, tried, held = sweep(h, scenario, args.action, args.every, args.offset,
                                       sys.stdout)
            print(f"{args.action} {scenario.name}: {calls} calls, {tried} fault points tried, "
                  f"{held} held", flush=True)
            total_tried += tried
            total_held += held
    print(f"{args.action}: {total_tried} fault points tried, {total_held} held")
    return 0 if total_tried == total_held and total_tried > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
