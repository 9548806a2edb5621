#!/usr/bin/env python3
"""Two editors closing at once, again and again: two processes each save the
settings file COUNT times at random moments while a third keeps reading it.
Every read must find one whole 16752-byte settings file of a single save,
never a mix of two; both writers must succeed every time.

Then four editors start and end COUNT/4 times each, all at once, each
changing a field of its own: no change may be undone by another editor's
end (each takes the settings lock, reads the file afresh and writes only
what it changed).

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
        ok = statuses == [0, 0] and watcher.returncode == 0 and not temporaries

        shared = f"{work}/merged/tzoEditor.ini"
        runs = max(args.count // 4, 1)
        editors = [subprocess.Popen([args.driver, "settings-merger", shared, str(runs), str(field)])
                   for field in range(4)]
        merged = [e.wait(timeout=600) for e in editors]
        print(f"four editors: {runs} runs each, statuses {merged}")
        return 0 if ok and merged == [0, 0, 0, 0] else 1


if __name__ == "__main__":
    sys.exit(main())
