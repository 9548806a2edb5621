#!/usr/bin/env python3
"""Random wrong keys against one .tzo file of each method: none may be
accepted and no file may be created (a wrong key passes the check of the
info block's four zero bytes with probability 2^-32, so any acceptance is
worth a look).

    wrong_keys.py --tzocrypt BIN --driver BIN --shim LIB [--count N] [--seed S]
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_sweep as fs  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tzocrypt", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=20261215)
    args = parser.parse_args()

    ok = True
    with tempfile.TemporaryDirectory(prefix="tzo-wrong-keys-") as work:
        env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/cfg", XDG_RUNTIME_DIR=f"{work}/run")
        os.makedirs(f"{work}/run", mode=0o700)
        fs.write_file(f"{work}/right.key", "ｶﾝﾘｬｸ-right-key\n".encode(), 0o600)
        for number, method in enumerate(("camellia", "aes", "tzo")):
            folder = f"{work}/{method}"
            fs.write_file(f"{folder}/sample.txt", fs.pseudo_random_bytes(100, method))
            subprocess.run([args.tzocrypt, "encrypt", "--method", method, "--key-file",
                            f"{work}/right.key", f"{folder}/sample.txt"], env=env, check=True,
                           capture_output=True)
            os.remove(f"{folder}/sample.txt")
            before = sorted(os.listdir(folder))
            seed = args.seed + number
            p = subprocess.run([args.driver, "wrong-keys", f"{folder}/sample.tzo",
                                f"{work}/right.key", str(args.count), str(seed)],
                               env=env, capture_output=True, text=True)
            created = [n for n in os.listdir(folder) if n not in before]
            print(f"wrong keys, {method}: {p.stdout.strip()}, files created {len(created)}",
                  flush=True)
            if p.returncode != 0 or created:
                print(p.stderr, created)
                ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
