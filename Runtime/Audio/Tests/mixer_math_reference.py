#!/usr/bin/env python3
"""The mixer's fast decibel conversion in double precision, for its tests.

Usage: mixer_math_reference.py <dB> ...   prints one line per value: the fast gain and 10^(dB/20).
log2(10) is taken as 3 + 1.4379071 f + (0.19438113 f - 0.6322882) f^2 at f = 0.25; 2^x as
2^floor(x) (1 + 0.6822701 f + 0.31772992 f^2) with x clamped below at -127; -80 dB or below gives 0.
"""
import math
import sys

LOG2_10 = 3 + 1.4379071 * 0.25 + (0.19438113 * 0.25 - 0.6322882) * 0.25 * 0.25


def exp2(x):
    x = max(x, -127.0)
    n = math.floor(x)
    f = x - n
    return (1 + 0.6822701 * f + 0.31772992 * f * f) * 2.0 ** n


for arg in sys.argv[1:]:
    db = float(arg)
    fast = 0.0 if db <= -80 else exp2(db * 0.05 * LOG2_10)
    print('%.9g %.9g' % (fast, 10 ** (db / 20)))
