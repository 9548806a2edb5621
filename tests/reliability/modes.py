#!/usr/bin/env python3
"""Permission bits of everything the programs write, under umask 000, 022
and 077:

  - the settings file and new encrypted texts: 0600 whatever the umask;
  - new outputs of tzocrypt (.tzo and decrypted files) and new plain texts:
    0666 minus the umask, like any new file;
  - a replaced file keeps its mode;
  - temporary files: 0600 while they are written; a crash at the very end
    (closing or renaming the complete temporary file) may leave one that
    already has the mode of the file it was to become.

    modes.py --tzocrypt BIN --driver BIN --shim LIB
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_sweep as fs  # noqa: E402


def mode_of(path):
    return os.stat(path).st_mode & 0o7777


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tzocrypt", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--quick", action="store_true",
                        help="catch temporary files in fewer scenarios (ctest)")
    args = parser.parse_args()

    tried = held = 0
    failures = []

    def expect(what, got, want):
        nonlocal tried, held
        tried += 1
        if got == want:
            held += 1
        else:
            failures.append(f"{what}: mode {got:04o}, expected {want:04o}")

    with tempfile.TemporaryDirectory(prefix="tzo-modes-") as work:
        h = fs.Harness(args, work)
        for mask in (0o000, 0o022, 0o077):
            old_mask = os.umask(mask)
            try:
                root = h.fresh_root()
                os.link(h.tzocrypt, f"{root}/bin/tzocrypt")
                env = h.env(root)
                fs.write_file(f"{root}/key", fs.KEY, 0o600)
                fs.write_file(f"{root}.key", fs.KEY, 0o600)
                fs.write_file(f"{root}.text", "本文\n".encode())
                d = f"{root}/data"
                fs.write_file(f"{d}/new.txt", b"new source", 0o600)
                fs.write_file(f"{d}/rep.dat", b"replacing source", 0o600)
                fs.write_file(f"{d}/rep.tzo", b"old", 0o604)
                tz = lambda *a: subprocess.run([f"{root}/bin/tzocrypt"] + list(a), env=env,
                                               capture_output=True, check=True)
                tz("encrypt", "--force", "--key-file", f"{root}/key", f"{d}/new.txt", f"{d}/rep.dat")
                settings = [os.path.join(f, n) for f, _, ns in os.walk(root) for n in ns
                            if n == "tzoEditor.ini"]
                expect(f"umask {mask:03o} settings file", mode_of(settings[0]), 0o600)
                expect(f"umask {mask:03o} new .tzo", mode_of(f"{d}/new.tzo"), 0o666 & ~mask)
                expect(f"umask {mask:03o} replaced .tzo", mode_of(f"{d}/rep.tzo"), 0o604)
                os.remove(f"{d}/new.txt")
                fs.write_file(f"{d}/rep.dat", b"to be replaced", 0o640)
                tz("decrypt", "--force", "--key-file", f"{root}/key", f"{d}/new.tzo", f"{d}/rep.tzo")
                expect(f"umask {mask:03o} new decrypted file", mode_of(f"{d}/new.txt"),
                       0o666 & ~mask)
                expect(f"umask {mask:03o} replaced decrypted file", mode_of(f"{d}/rep.dat"),
                       0o640)

                fs.write_file(f"{d}/old.tzo", b"old", 0o644)
                fs.write_file(f"{d}/old.txt", b"old", 0o604)
                for name in ("n.tzo", "old.tzo", "n.txt", "old.txt"):
                    subprocess.run([h.driver, "save", fs.settings_in(root), f"{root}.key",
                                    f"{root}.text", f"{d}/{name}"], env=env, check=True,
                                   capture_output=True)
                expect(f"umask {mask:03o} new encrypted text", mode_of(f"{d}/n.tzo"), 0o600)
                expect(f"umask {mask:03o} replaced encrypted text", mode_of(f"{d}/old.tzo"),
                       0o644)
                expect(f"umask {mask:03o} new plain text", mode_of(f"{d}/n.txt"), 0o666 & ~mask)
                expect(f"umask {mask:03o} replaced plain text", mode_of(f"{d}/old.txt"), 0o604)

                # Temporary files, caught by killing the programs at each call.
                for scenario in fs.scenarios():
                    wanted = ["encrypt_replace"] if mask == 0o022 or not args.quick else []
                    if not args.quick:
                        wanted += ["save_encrypted_new", "decrypt_new", "first_run",
                                   "save_plain_new"]
                    if scenario.name not in wanted:
                        continue
                    template = h.build_template(scenario)
                    trace = os.path.join(work, "trace")
                    k = 1
                    while True:
                        r = h.clone(template)
                        if os.path.exists(trace):
                            os.remove(trace)
                        e = h.env(r)
                        e.update(LD_PRELOAD=h.shim, TZO_FAULT_ROOT=r, TZO_FAULT_AT=str(k),
                                 TZO_FAULT_MODE="once", TZO_FAULT_ERRNO="kill",
                                 TZO_FAULT_TRACE=trace)
                        p = subprocess.run(h.argv(scenario, r), env=e, capture_output=True)
                        with open(trace) as f:
                            last = f.read().splitlines()[-1].split()
                        for folder, _, names in os.walk(r):
                            for n in names:
                                if fs.is_temporary(n):
                                    t = os.path.join(folder, n)
                                    at_the_end = last[1] in ("close", "rename") and (
                                        last[2] == t or last[1] == "rename")
                                    if not at_the_end:
                                        expect(f"umask {mask:03o} {scenario.name} temporary "
                                               f"file at call {k} ({last[1]})", mode_of(t), 0o600)
                        if p.returncode != -9:
                            break
                        k += 1
            finally:
                os.umask(old_mask)

    for f in failures:
        print("FAIL", f)
    print(f"modes: {tried} cases tried, {held} held")
    return 0 if tried == held else 1


if __name__ == "__main__":
    sys.exit(main())
