#!/usr/bin/env python3
"""Two editors closing at once, again and again: two processes each save the
settings file COUNT times at random moments while a third keeps reading it.
Every read must find one whole 16752-byte settings file of a single save,
never a mix of two; both writers must succeed every time.

    two_writers.py --tzocrypt BIN --driver BIN --shim LIB [--count N]
"""

import argparse
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tzocrypt", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--count", type=int, default=200)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="tzo-two-writers-") as work:
        settings = f"{work}/tzoEditor.ini"
        stop = f"{work}/stop"
        subprocess.run([args.driver, "settings-writer", settings, "1", "0"], check=True)
        watcher = subprocess.Popen([args.driver, "settings-watch", settings, stop],
                                   stdout=subprocess.PIPE, text=True)
        writers = [subprocess.Popen([args.driver, "settings-writer", settings, str(args.count),
                                     str(seed)]) for seed in (1, 2)]
        statuses = [w.wait(timeout=600) for w in writers]
        open(stop, "w").close()
        out, _ = watcher.communicate(timeout=60)
        temporaries = [n for n in os.listdir(work) if n.endswith(".tmp")]
        print(f"two writers: {2 * args.count} saves (statuses {statuses}), watcher {out.strip()}, "
              f"temporary files left {len(temporaries)}")
        return 0 if statuses == [0, 0] and watcher.returncode == 0 and not temporaries else 1


if __name__ == "__main__":
    sys.exit(main())
