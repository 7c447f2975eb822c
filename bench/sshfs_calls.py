#!/usr/bin/env python3
"""Requests that reach the server per operation of each tablesteps step on an sshfs mount.

   SSHFS_OPTS=sshfs_debug SSHFS_LOG=requests.txt bench/sshfs.sh run <srv> <mnt> \\
       env BENCH_MARK=1 strace -f --seccomp-bpf -e trace=access -ttt -o marks.txt \\
       tablesteps [--remote] <mnt>/run 20000 100000 > steps.txt
   python3 sshfs_calls.py requests.txt marks.txt steps.txt

sshfs's debug output names each request it sends ("[00012] WRITE"); bench/sshfs.sh stamps
each line with the time it was read, and strace -ttt stamps tablesteps' step marks, so the
requests are counted between the marks of each step and divided by the step's rows."""
import bisect
import collections
import re
import sys

MARK = re.compile(r'^(?:\d+\s+)?(\d+\.\d+) access\("/bench-mark/(begin|end):([^"]+)"')
REQUEST = re.compile(r'^(\d+\.\d+) \[\d+\] (\w+)')


def main():
    requests_file, marks_file, steps_file = sys.argv[1:4]
    rows = {}
    for line in open(steps_file):
        m = re.match(r"STEP (\S+) rows=(\d+)", line)
        if m:
            rows[m.group(1)] = int(m.group(2))
    spans = {}
    begun = {}
    for line in open(marks_file):
        m = MARK.match(line)
        if not m:
            continue
        t, what, name = float(m.group(1)), m.group(2), m.group(3)
        if what == "begin":
            begun[name] = t
        elif name in begun:
            spans[name] = (begun.pop(name), t)
    times, kinds = [], []
    for line in open(requests_file):
        m = REQUEST.match(line)
        if m:
            times.append(float(m.group(1)))
            kinds.append(m.group(2))
    for name, n in rows.items():
        if name not in spans or n == 0:
            continue
        lo = bisect.bisect_left(times, spans[name][0])
        hi = bisect.bisect_right(times, spans[name][1])
        count = collections.Counter(kinds[lo:hi])
        total = hi - lo
        top = ", ".join("%s %.2f" % (k, v / n) for k, v in count.most_common(6))
        print("%-22s requests=%-9d per_op=%-8.2f %s" % (name, total, total / n, top))


main()
