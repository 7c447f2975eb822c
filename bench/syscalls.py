#!/usr/bin/env python3
"""System calls per operation of each tablesteps step, from a trace of a run with BENCH_MARK set:

   BENCH_MARK=1 strace -f -o trace.txt tablesteps [--remote] <folder> ... > steps.txt
   python3 syscalls.py trace.txt steps.txt

Counts the calls between the begin and end marks of each step (nested steps are counted
in their own lines and in the step around them), divided by the step's rows."""
import collections
import re
import sys

MARK = re.compile(r'access\("/bench-mark/(begin|end):([^"]+)"')
CALL = re.compile(r'^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\(')


def main():
    trace, steps = sys.argv[1], sys.argv[2]
    rows = {}
    for line in open(steps):
        m = re.match(r"STEP (\S+) rows=(\d+)", line)
        if m:
            rows[m.group(1)] = int(m.group(2))
    open_steps = []
    counts = collections.Counter()
    kinds = collections.defaultdict(collections.Counter)
    for line in open(trace):
        m = MARK.search(line)
        if m:
            if m.group(1) == "begin":
                open_steps.append(m.group(2))
            elif m.group(2) in open_steps:
                open_steps.remove(m.group(2))
            continue
        c = CALL.match(line)
        if not c or not open_steps:
            continue
        for s in open_steps:
            counts[s] += 1
            kinds[s][c.group(1)] += 1
    for name, n in rows.items():
        total = counts.get(name, 0)
        top = ", ".join("%s %.2f" % (k, v / n) for k, v in kinds[name].most_common(5)) if n else ""
        print("%-22s calls=%-9d per_op=%-8.2f %s" % (name, total, total / n if n else 0, top))


main()
