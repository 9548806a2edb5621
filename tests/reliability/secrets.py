#!/usr/bin/env python3
"""Where a key may leak: a canary key is used by tzocrypt (encrypt, decrypt,
a batch) and by the editor's text save (which also writes the settings file
with that key), and then looked for

  - in every file under the run's folders (outputs, the settings file as
    stored, and temporary files caught by killing the run at each of its
    file system calls),
  - on stdout and stderr,
  - in the memory of the live process (/proc/PID/mem) after the operation
    has returned and its objects are gone: as the key text and as 16-byte
    pieces of every expanded key schedule of both ciphers.

    secrets.py --tzocrypt BIN --driver BIN --shim LIB
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_sweep as fs  # noqa: E402

CANARY = b"CanaryKey-7Qx9ZpL3mW2vR"


def process_memory(pid):
    """The readable memory of a process, mapping by mapping (very large
    reservations such as a sanitizer's shadow are skipped)."""
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", 0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            name = fields[5] if len(fields) > 5 else ""
            if "r" not in fields[1] or end - start > (512 << 20) or name == "[vvar]":
                continue
            try:
                mem.seek(start)
                yield name, mem.read(end - start)
            except (OSError, ValueError):
                continue


def find_in_memory(pid, needles):
    found = []
    for name, data in process_memory(pid):
        for label, needle in needles:
            if needle in data:
                found.append(f"{label} in {name or 'anonymous memory'}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tzocrypt", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--quick", action="store_true",
                        help="catch temporary files in fewer scenarios (ctest)")
    args = parser.parse_args()
    driver = os.path.abspath(args.driver)

    tried = held = 0
    failures = []

    def check(item, problems):
        nonlocal tried, held
        tried += 1
        if problems:
            failures.append(f"{item}: {'; '.join(problems)}")
        else:
            held += 1

    with tempfile.TemporaryDirectory(prefix="tzo-secrets-") as work:
        key_file = f"{work}/canary.key"
        fs.write_file(key_file, CANARY + b"\n", 0o600)
        out = subprocess.run([driver, "schedules", key_file], capture_output=True, check=True)
        needles = [("the key text", CANARY)]
        needles += [("a key schedule piece", bytes.fromhex(line))
                    for line in out.stdout.decode().split() if bytes.fromhex(line) != bytes(16)]

        root = f"{work}/root"
        d = f"{root}/data"
        for sub in ("cfg", "run", "data"):
            os.makedirs(f"{root}/{sub}")
        os.chmod(f"{root}/run", 0o700)
        fs.write_file(f"{d}/plain.txt", fs.pseudo_random_bytes(3 << 20, "secret plain"))
        fs.write_file(f"{d}/other.dat", b"other file of the batch")
        fs.write_file(f"{work}/text", "秘密の本文\n".encode() * 100)
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=f"{root}/cfg", XDG_RUNTIME_DIR=f"{root}/run",
                   TZO_DRIVER_HOLD="1", TZO_DRIVER_SAVE_SETTINGS="1",
                   ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        settings = f"{root}/cfg/tzoEditor.ini"
        runs = [
            ("encrypt", ["tzocrypt", "encrypt", "--method", "tzo", "--key-file", key_file,
                         f"{d}/plain.txt"]),
            ("decrypt", ["tzocrypt", "decrypt", "--force", "--key-file", key_file,
                         f"{d}/plain.tzo"]),
            ("batch", ["tzocrypt", "batch", "--force", "--method", "aes", "--key-file", key_file,
                       f"{d}/plain.tzo", f"{d}/other.dat"]),
            ("text save, encrypted", ["save", settings, key_file, f"{work}/text", f"{d}/t.tzo"]),
            ("text save, plain", ["save", settings, key_file, f"{work}/text", f"{d}/t.txt"]),
        ]
        if args.quick:
            runs = [runs[0], runs[3]]  # one tzocrypt run, one text save
        for item, argv in runs:
            p = subprocess.Popen([driver] + argv, env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            line = b""
            printed = b""
            while line.strip() != b"ready" and (line or not printed):
                printed += line
                line = p.stdout.readline()
            problems = []
            if line.strip() != b"ready":
                problems.append(f"the run did not finish: {line!r}")
            else:
                problems += [f"{what} in the memory of the process"
                             for what in find_in_memory(p.pid, needles)]
            rest, err = p.communicate(b"\n", timeout=60)
            if p.returncode != 0:
                problems.append(f"status {p.returncode}: {err.decode(errors='replace')}")
            if CANARY in printed + rest or CANARY in err:
                problems.append("the key on stdout or stderr")
            for folder, _, names in os.walk(work):
                for name in names:
                    path = os.path.join(folder, name)
                    if path == key_file:
                        continue
                    with open(path, "rb") as f:
                        data = f.read()
                    for label, needle in needles:
                        if needle in data:
                            problems.append(f"{label} in {os.path.relpath(path, work)}")
            check(item, sorted(set(problems)))

        # The real tzocrypt of a release build writes no core file: looked at
        # while it works (slowed down by the fault shim).
        guard = subprocess.run([driver, "core-guard"], capture_output=True, check=True)
        if guard.stdout.strip() == b"1":
            e = dict(env, LD_PRELOAD=os.path.abspath(args.shim), TZO_FAULT_ROOT=d,
                     TZO_FAULT_SLOW_US="300000",
                     ASAN_OPTIONS=env["ASAN_OPTIONS"] + ":verify_asan_link_order=0")
            p = subprocess.Popen([os.path.abspath(args.tzocrypt), "encrypt", "--force", "--key-file",
                                  key_file, f"{d}/other.dat"], env=e,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.4)
            with open(f"/proc/{p.pid}/limits") as f:
                limit = [line for line in f if line.startswith("Max core file size")]
            p.wait(timeout=60)
            check("tzocrypt writes no core file",
                  [] if limit and limit[0].split()[4:6] == ["0", "0"] else [f"limits {limit}"])

        # Temporary files, caught by killing the runs at each call.
        for scenario in fs.scenarios():
            wanted = ["encrypt_replace"] + ([] if args.quick else ["first_run",
                                                                  "save_encrypted_new"])
            if scenario.name not in wanted:
                continue
            h = fs.Harness(argparse.Namespace(tzocrypt=args.tzocrypt, driver=driver,
                                              shim=args.shim), f"{work}/sweep-{scenario.name}")
            os.makedirs(h.work)
            template = h.build_template(scenario)
            fs.write_file(f"{template}/key", CANARY + b"\n", 0o600)
            k = 1
            while True:
                r = h.clone(template)
                fs.write_file(f"{r}.key", CANARY + b"\n", 0o600)
                e = h.env(r)
                e.update(LD_PRELOAD=h.shim, TZO_FAULT_ROOT=r, TZO_FAULT_AT=str(k),
                         TZO_FAULT_MODE="once", TZO_FAULT_ERRNO="kill")
                p = subprocess.run(h.argv(scenario, r), env=e, capture_output=True)
                problems = []
                for folder, _, names in os.walk(r):
                    for name in names:
                        path = os.path.join(folder, name)
                        if os.path.relpath(path, r) in ("key", "bin/tzocrypt"):
                            continue
                        with open(path, "rb") as f:
                            data = f.read()
                        if any(needle in data for _, needle in needles):
                            problems.append(f"key material in {os.path.relpath(path, r)}")
                check(f"{scenario.name} killed at call {k}", problems)
                if p.returncode != -9:
                    break
                k += 1

    for f in failures:
        print("FAIL", f)
    print(f"secrets: {tried} cases tried, {held} held")
    return 0 if tried == held else 1


if __name__ == "__main__":
    sys.exit(main())
