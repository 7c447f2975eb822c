#!/usr/bin/env python3
"""Two tablesteps programs (say, before and after a change) run in turn on one machine, A B A B ...,
each in a fresh folder, and every step's time compared pair by pair:

   python3 pairsteps.py [--remote] [--pairs 10] [--dir /dev/shm] A B [emp-rows hist-rows]

Prints per step the median [min-max] of A and of B in ms and the median [min-max] of B/A over the
pairs, then the peak memory (VmHWM) the same way. On a shared machine only the pair ratios are worth
quoting: a busy moment slows both runs of a pair."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

STEP = re.compile(r"^STEP (\S+) rows=\d+ ms=([\d.]+)")
MEM = re.compile(r"^MEM VmHWM=(\d+)kB")


def run(program, remote, base, sizes):
    folder = tempfile.mkdtemp(prefix="pairsteps.", dir=base)
    shutil.rmtree(folder)
    try:
        args = [program] + (["--remote"] if remote else []) + [folder] + sizes
        out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    steps, mem = {}, None
    for line in out.splitlines():
        m = STEP.match(line)
        if m:
            steps[m.group(1)] = float(m.group(2))
        m = MEM.match(line)
        if m:
            mem = float(m.group(1))
        if line.startswith("CHECK") and line.endswith("FAIL"):
            sys.exit(f"{program}: {line}")
    steps["VmHWM(kB)"] = mem
    return steps


def spread(values):
    return f"{statistics.median(values):9.1f} [{min(values):.1f}-{max(values):.1f}]"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--remote", action="store_true")
    p.add_argument("--pairs", type=int, default=10)
    p.add_argument("--dir", default="/dev/shm" if os.path.isdir("/dev/shm") else tempfile.gettempdir())
    p.add_argument("a")
    p.add_argument("b")
    p.add_argument("sizes", nargs="*")
    o = p.parse_args()
    runs = {"a": [], "b": []}
    for _ in range(o.pairs):
        runs["a"].append(run(o.a, o.remote, o.dir, o.sizes))
        runs["b"].append(run(o.b, o.remote, o.dir, o.sizes))
    print(f"{'step':22} {'A ms: median [range]':>30} {'B ms: median [range]':>30} {'B/A: median [range]':>26}")
    for name in runs["a"][0]:
        a = [r[name] for r in runs["a"]]
        b = [r[name] for r in runs["b"]]
        ratios = [y / x for x, y in zip(a, b) if x]
        ratio = f"{statistics.median(ratios):7.2f} [{min(ratios):.2f}-{max(ratios):.2f}]" if ratios else ""
        print(f"{name:22} {spread(a):>30} {spread(b):>30} {ratio:>26}")


if __name__ == "__main__":
    main()
