#!/usr/bin/env python3
"""A model of the text generator's best-fit search, written from its description alone.

Reads cases from stdin, one a line:
    <name> <min> <max> <start> <scale> <limit> <verticalOverflow> <horizontalOverflow> <w1> <w2> ... <wN>
where w_s is the measured width (pixels) of the text laid out at font size s (s = 1..N) and limit is
the width available (already scaled). A size fits when its width is at most the limit.
Writes per case: <name> <trial> <trial> ... (the sizes tried, in order; the last is the result).
"""
import math
import sys


def scaled(value, scale):
    return min(math.floor(value * scale), 500)


def search(lo, hi, start, scale, limit, vmode, hmode, widths):
    best_fit = not (vmode == 1 and hmode == 1)
    if hi < lo:
        hi = lo
    start, lo, hi = scaled(start, scale), scaled(lo, scale), scaled(hi, scale)
    if best_fit:
        start = max(lo, min(start, hi))
    unbounded = hmode == 1
    trials = []
    trial = start
    while True:
        trials.append(trial)
        fits = unbounded or widths[trial - 1] <= limit
        if not best_fit or hi <= lo:
            return trials
        if fits:
            lo = trial
        else:
            hi = trial - 1
        trial = (lo + hi + 1) // 2


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    name = words[0]
    lo, hi, start = int(words[1]), int(words[2]), int(words[3])
    scale, limit = float(words[4]), float(words[5])
    vmode, hmode = int(words[6]), int(words[7])
    widths = [float(w) for w in words[8:]]
    print(name, ' '.join(str(t) for t in search(lo, hi, start, scale, limit, vmode, hmode, widths)))
