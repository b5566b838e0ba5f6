#!/usr/bin/env python3
"""The headless runner's whole process against an empty C++ program, side by side.

Runs `escape-room --headless --frames 1` (load the bundled scene, run one frame, exit: what
every replay and test run pays before its first frame) and bench/bare/empty.cpp in turn,
for many rounds, and prints wall time from spawn to exit and peak resident memory of each as
min / median / max, with the ratios of the medians and the shared libraries each loads.

  bench/headless.py [--rounds N] [--game PATH] [--empty PATH] [--json FILE]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


TIME = "/usr/bin/time"


def run(cmd):
    """Wall time of one run, then the peak memory of another.

    A child's peak resident memory as the kernel keeps it starts from its parent's at the
    exec, so Python's own would hide a small program's: GNU time (a small C program) runs
    it for that figure."""
    started = time.monotonic_ns()
    child = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = (time.monotonic_ns() - started) / 1e6
    if child.returncode != 0:
        sys.exit(f"headless.py: {' '.join(cmd)} exited with {child.returncode}: {child.stderr.decode(errors='replace')}")
    measured = subprocess.run([TIME, "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    peak_kb = int(measured.stderr.strip().splitlines()[-1])
    return {"wall_ms": wall, "peak_rss_mb": peak_kb / 1024}


def libraries(exe):
    out = subprocess.run(["ldd", exe], capture_output=True, text=True).stdout
    return [l.split()[0] for l in out.splitlines() if "=>" in l or l.strip().startswith("/")]


def main():
    p = argparse.ArgumentParser(description="headless --frames 1 against an empty program")
    p.add_argument("--rounds", type=int, default=30)
    p.add_argument("--game", default=os.path.join(ROOT, "build/release/escape-room"))
    p.add_argument("--empty", default=os.path.join(ROOT, "build/release/bare-empty"))
    p.add_argument("--json", help="also write the figures there")
    a = p.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit(f"headless.py: needs GNU time ({TIME}, Debian package time)")
    for exe in (a.game, a.empty):
        if not os.access(exe, os.X_OK):
            sys.exit(f"headless.py: {exe} is not built (the release preset builds both)")
    commands = {"empty": [a.empty], "game": [a.game, "--headless", "--frames", "1"]}
    for name, cmd in commands.items():  # once each first: the files in the page cache
        run(cmd)
    rows = {name: [] for name in commands}
    for _ in range(a.rounds):
        for name, cmd in commands.items():
            rows[name].append(run(cmd))
    stats = {name: {k: {"min": min(r[k] for r in rs), "median": statistics.median(r[k] for r in rs),
                        "max": max(r[k] for r in rs)} for k in ("wall_ms", "peak_rss_mb")} for name, rs in rows.items()}
    print(f"\nHeadless benchmark: {a.rounds} rounds, the empty program and `escape-room --headless --frames 1` in turn")
    head = f"{'':28} {'empty min':>9} {'median':>9} {'max':>9}   {'game min':>9} {'median':>9} {'max':>9}   {'game/empty':>10}"
    print(head)
    print("-" * len(head))
    for k, label in (("wall_ms", "spawn to exit, ms"), ("peak_rss_mb", "peak resident memory, MB")):
        e, g = stats["empty"][k], stats["game"][k]
        print(f"{label:28} {e['min']:9.2f} {e['median']:9.2f} {e['max']:9.2f}   {g['min']:9.2f} {g['median']:9.2f} "
              f"{g['max']:9.2f}   {g['median'] / e['median']:10.2f}")
    libs = {name: libraries(cmd[0]) for name, cmd in commands.items()}
    for name in commands:
        print(f"shared libraries, {name}: {len(libs[name])} ({', '.join(os.path.basename(l) for l in libs[name])})")
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"rounds": a.rounds, "stats": stats, "libraries": libs}, f, indent=1)


if __name__ == "__main__":
    main()
