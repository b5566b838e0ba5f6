#!/usr/bin/env python3
"""The game's window against a bare SDL2 + OpenGL ES 2 program (bench/bare/), side by side.

Both run in turn, bare then game, for several rounds under one Xvfb, so both see the same
machine at about the same time. The game plays bench/window/phases.txt; the bare program
draws one full-screen textured quad a frame for as many frames. Each writes a timing file
(`startup_ms MS`, `presented_ns NS` on the monotonic clock, then `frame N MS drawn|kept` per
frame: whether the game drew and presented it or kept the picture shown). Printed for each program, as min / median /
max over the rounds:
  - start-up: from starting the program (before the fork: loading its libraries, and for
    the game the exec of its window program, included) to the first presented frame; and
    from entering the program's own code (main) to it
  - peak resident memory (the child's rusage maximum)
  - frame time in each phase of the input (its median and its mean frame in each round),
    and the mean frame over all frames but the first
and the ratios game/bare of the medians.

The phases come from the replay runner's trace of the same input (the window replays it
frame for frame alike):
  title       frame 2 (frame 1 counts in the start-up) until the start button's press
  clip        from the intro clip's start until its canvas goes
  turning     the 30 frames of each turn, from its button's press
  close-up    from the keyholder's comment until the next press or put-away
  inner room  from the turning buttons going (the walk-in's end) until they come back

  bench/window.py [--rounds N] [--game PATH] [--bare PATH] [--input FILE] [--frames N]
                  [--json FILE] [--no-xvfb]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
XVFB_SCREEN = "-screen 0 720x1280x24"
# A turn is a frame-counted animation of 30 frames, starting in the frame of the press.
TURN_FRAMES = 30
PHASES = ["title", "clip", "turning", "close-up", "inner room"]
UNDER_XVFB = "ESCAPE_ROOM_WINDOW_BENCH_XVFB"


def parse_args():
    p = argparse.ArgumentParser(description="window start-up, memory and frame time: game against a bare program")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--game", default=os.path.join(ROOT, "build/release/escape-room"))
    p.add_argument("--bare", default=os.path.join(ROOT, "build/release/bare-window"))
    p.add_argument("--input", default=os.path.join(ROOT, "bench/window/phases.txt"))
    p.add_argument("--frames", type=int, default=1280, help="frames each program runs (the input's end plus the inner room)")
    p.add_argument("--json", help="also write the figures there")
    p.add_argument("--no-xvfb", action="store_true", help="use the current display instead of a private Xvfb")
    a = p.parse_args()
    if a.rounds < 1 or a.frames < 2:
        p.error("--rounds must be at least 1 and --frames at least 2")
    return a


def reexec_under_xvfb():
    """One Xvfb for the whole series: the script runs itself again inside xvfb-run."""
    if not shutil.which("xvfb-run"):
        sys.exit("window.py: xvfb-run is not installed (or pass --no-xvfb)")
    env = dict(os.environ, **{UNDER_XVFB: "1"})
    cmd = ["xvfb-run", "-a", "-s", XVFB_SCREEN, sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
    sys.exit(subprocess.call(cmd, env=env))


def input_end(input_file):
    """The last frame the replay input drives (a tap lifts in the frame after it)."""
    last = 0
    with open(input_file) as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) >= 2 and words[0].isdigit():
                last = max(last, int(words[0]) + (1 if words[1] == "tap" else 0))
    return last


def read_phases(game, input_file, frames):
    """Frame sets of each phase, from the replay runner's trace of the input."""
    out = subprocess.run([game, "--headless", "--input", input_file, "--frames", str(frames), "--trace", "-"],
                         check=True, capture_output=True, text=True).stdout
    events = []
    for line in out.splitlines():
        m = re.match(r"(\d+) (.*)", line)
        if m:
            events.append((int(m.group(1)), m.group(2)))

    def first(pattern, after=0):
        for f, e in events:
            if f > after and re.fullmatch(pattern, e):
                return f
        return None

    phases = {p: set() for p in PHASES}
    press = first(r"press /StartCanvas/StartButton .*")
    clip = first(r"video play Intro")
    clip_end = clip and first(r"active /VideoCanvas 0", clip)
    if not (press and clip and clip_end):
        sys.exit("window.py: the input does not go from the title through the intro clip")
    phases["title"] = set(range(2, press))
    phases["clip"] = set(range(clip, clip_end))
    for f, e in events:
        if re.fullmatch(r"press /HUD/(Left|Right) .*", e):
            phases["turning"] |= set(range(f, min(f + TURN_FRAMES, frames + 1)))
    for f, e in events:
        if e == 'comment "*A keyholder."':
            end = next((g for g, e2 in events if g > f and re.fullmatch(r"press /HUD/.*|message .*/Return OnTouchDown", e2)),
                       frames + 1)
            phases["close-up"] |= set(range(f, end))
    inner = first(r"active /HUD/Left 0")
    if inner:
        back = first(r"active /HUD/Left 1", inner) or frames + 1
        phases["inner room"] = set(range(inner, back))
    for p in PHASES:
        if not phases[p]:
            sys.exit(f"window.py: the input has no {p} phase")
    return phases


def run(cmd, timing_file):
    """Runs one program to its end; returns its timing file's figures and its peak RSS."""
    with tempfile.TemporaryFile() as err:
        started = time.monotonic()
        started_ns = time.monotonic_ns()
        child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - started
        if child.returncode != 0:
            err.seek(0)
            sys.exit(f"window.py: {' '.join(cmd)} exited with {child.returncode}:\n{err.read().decode(errors='replace')}")
    startup, presented_ns, frames, drawn = None, None, {}, set()
    with open(timing_file) as f:
        for line in f:
            parts = line.split()
            if parts[:1] == ["startup_ms"]:
                startup = float(parts[1])
            elif parts[:1] == ["presented_ns"]:
                presented_ns = int(parts[1])
            elif parts[:1] == ["frame"]:
                frames[int(parts[1])] = float(parts[2])
                if parts[3:4] == ["drawn"]:
                    drawn.add(int(parts[1]))
    if startup is None or presented_ns is None or not frames:
        sys.exit(f"window.py: {timing_file} has no start-up time or no frames")
    # ru_maxrss is in kilobytes on Linux.
    return {"startup_ms": startup, "launch_ms": (presented_ns - started_ns) / 1e6, "peak_rss_mb": usage.ru_maxrss / 1024, "wall_s": wall, "frames": frames, "drawn": drawn}


def summarise(result, phases):
    frames = result["frames"]
    row = {"startup_ms": result["startup_ms"], "launch_ms": result["launch_ms"], "peak_rss_mb": result["peak_rss_mb"], "wall_s": result["wall_s"]}
    for p in PHASES:
        times = [frames[f] for f in phases[p] if f in frames]
        row[p + " median"] = statistics.median(times)
        row[p + " mean"] = statistics.fmean(times)
        # The bare program draws every frame; the game only those that show something new.
        row[p + " drawn"] = 100 * len(phases[p] & result["drawn"]) / len(phases[p]) if result["drawn"] else 100
    row["all mean"] = statistics.fmean(v for f, v in frames.items() if f > 1)
    return row


def spans(frames):
    """'2-119, 242-740' for a set of frame numbers."""
    runs = []
    for f in sorted(frames):
        if runs and f == runs[-1][1] + 1:
            runs[-1][1] = f
        else:
            runs.append([f, f])
    return ", ".join(f"{a}-{b}" if a != b else str(a) for a, b in runs)


def main():
    a = parse_args()
    if not a.no_xvfb and os.environ.get(UNDER_XVFB) != "1":
        reexec_under_xvfb()
    for exe in (a.game, a.bare):
        if not os.access(exe, os.X_OK):
            sys.exit(f"window.py: {exe} is not built (the release preset builds both)")
    last = input_end(a.input)
    if last < a.frames:
        sys.exit(f"window.py: {a.input} ends at frame {last}; the game would run frames {last + 1}-{a.frames} "
                 f"in real time, not at 1/60 s a frame (end the input with an event at frame {a.frames})")
    phases = read_phases(a.game, a.input, a.frames)

    rows = {"bare": [], "game": []}
    with tempfile.TemporaryDirectory() as tmp:
        timing = os.path.join(tmp, "timing.txt")
        commands = {
            "bare": [a.bare, "--frames", str(a.frames), "--timing", timing],
            "game": [a.game, "--input", a.input, "--frames", str(a.frames), "--timing", timing],
        }
        for r in range(a.rounds):
            for name in ("bare", "game"):
                result = run(commands[name], timing)
                if len(result["frames"]) != a.frames:
                    sys.exit(f"window.py: {name} timed {len(result['frames'])} frames, not {a.frames}")
                rows[name].append(summarise(result, phases))
            print(f"round {r + 1}/{a.rounds}: start-up bare {rows['bare'][-1]['launch_ms']:.1f} ms, "
                  f"game {rows['game'][-1]['launch_ms']:.1f} ms", file=sys.stderr)

    measures = [("launch_ms", "launch to first frame, ms"), ("startup_ms", "main to first frame, ms"), ("peak_rss_mb", "peak resident memory, MB")]
    for p in PHASES:
        measures += [(p + " median", f"frame ms, {p}, median"), (p + " mean", f"frame ms, {p}, mean"),
                     (p + " drawn", f"frames drawn, {p}, %")]
    measures += [("all mean", "frame ms, all but 1st, mean"), ("wall_s", "run, spawn to exit, s")]
    stats = {name: {k: {"min": min(r[k] for r in rs), "median": statistics.median(r[k] for r in rs),
                        "max": max(r[k] for r in rs)} for k, _ in measures} for name, rs in rows.items()}

    where = "the current display" if a.no_xvfb else f"Xvfb ({XVFB_SCREEN})"
    print(f"\nWindow benchmark: {a.rounds} rounds, bare and game in turn, {a.frames} frames each, 540x960, on {where}")
    print(f"input {os.path.relpath(a.input, ROOT)}; its phases:")
    for p in PHASES:
        print(f"  {p:<11} {len(phases[p]):4} frames: {spans(phases[p])}")
    head = f"{'':30} {'bare min':>9} {'median':>9} {'max':>9}   {'game min':>9} {'median':>9} {'max':>9}   {'game/bare':>9}"
    print("\n" + head)
    print("-" * len(head))
    for k, label in measures:
        b, g = stats["bare"][k], stats["game"][k]
        ratio = g["median"] / b["median"] if b["median"] > 0 else float("inf")
        cells = [" ".join(f"{s[x]:9.2f}" for x in ("min", "median", "max")) for s in (b, g)]
        print(f"{label:30} {cells[0]}   {cells[1]}   {ratio:9.2f}")
    print("\ngame/bare: the ratio of the medians. The game neither draws nor presents a frame that shows "
          "nothing new\n(a still close-up, the inner room at rest); the bare program draws every frame.")

    if a.json:
        with open(a.json, "w") as f:
            json.dump({"rounds": a.rounds, "frames": a.frames, "phases": {p: len(phases[p]) for p in PHASES},
                       "runs": rows, "stats": stats}, f, indent=1)
            f.write("\n")
        print(f"wrote {a.json}")


if __name__ == "__main__":
    main()
