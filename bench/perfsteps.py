#!/usr/bin/env python3
"""Where each tablesteps step spends its time: the profile of a run cut into its steps.

   BENCH_CLOCK=1 perf record -k CLOCK_MONOTONIC -F 4000 -o perf.data \\
       tablesteps [--remote] <folder> ... 2> spans.txt
   perf script -i perf.data -F time,ip,sym > samples.txt
   python3 perfsteps.py spans.txt samples.txt [top=6]

Prints, per step, the share of its samples spent in the kernel and the functions with
the most samples (nested steps are counted in their own lines and in the step around them)."""
import collections
import re
import sys


def main():
    spans = []
    for line in open(sys.argv[1]):
        m = re.match(r"SPAN (\S+) ([\d.]+) ([\d.]+)", line)
        if m:
            spans.append((m.group(1), float(m.group(2)), float(m.group(3))))
    top = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    counts = {name: collections.Counter() for name, _, _ in spans}
    kernel = collections.Counter()
    total = collections.Counter()
    sample = re.compile(r"^\s*([\d.]+):\s+([0-9a-f]+)\s+(.*)$")
    for line in open(sys.argv[2]):
        m = sample.match(line)
        if not m:
            continue
        t, ip, sym = float(m.group(1)), int(m.group(2), 16), m.group(3).strip()
        sym = re.sub(r"\+0x[0-9a-f]+$", "", sym) or "?"
        sym = sym.replace("(anonymous namespace)::", "")
        sym = re.sub(r"<.*", "", re.sub(r"\(.*", "", sym))[:48] or "?"
        for name, a, b in spans:
            if a <= t <= b:
                counts[name][sym] += 1
                total[name] += 1
                if ip >= 0xffff800000000000:
                    kernel[name] += 1
    for name, _, _ in spans:
        n = total[name]
        if not n:
            continue
        tops = ", ".join("%s %d%%" % (s, round(100.0 * c / n)) for s, c in counts[name].most_common(top))
        print("%-22s samples=%-7d kernel=%3d%%  %s" % (name, n, round(100.0 * kernel[name] / n), tops))


main()
