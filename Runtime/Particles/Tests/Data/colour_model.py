#!/usr/bin/env python3
"""Independent model of the particle colour arithmetic (packed 8-bit blends and tints, and the
evaluation of a baked gradient lookup), in plain unsigned 32-bit integer arithmetic.

Reads lines from stdin and answers one line each:
  blend A B F          -> BlendColor32(A, B, F)
  multiply C T         -> MultiplyColor32(C, T)
  lookup T N t0..tN-1 c0..cN-1 r1..rN-1 -> the lookup's colour at float time T, after checking that
                          each factor r_i is 16777216 // max(t_i - t_(i-1), 1) + 1
"""
import struct
import sys

M = 0xFFFFFFFF


def f32(x):
    return struct.unpack("f", struct.pack("f", float(x)))[0]


def blend(a, b, f):
    rb = ((a & 0x00FF00FF) + (((((b & 0x00FF00FF) - (a & 0x00FF00FF)) & M) * f & M) >> 8)) & 0x00FF00FF
    ga = ((a & 0xFF00FF00) + (f * ((((b >> 8) & 0x00FF00FF) - ((a >> 8) & 0x00FF00FF)) & M) & M)) & 0xFF00FF00
    return (rb | ga) & M


def multiply(c, t):
    out = 0
    for shift in (0, 8, 16, 24):
        cc = (c >> shift) & 0xFF
        tt = (t >> shift) & 0xFF
        out |= (((tt + 1) * cc) >> 8) << shift
    return out


def lookup(t, times, colors, factors):
    if len(times) < 2:
        return 0xFFFFFFFF
    t = min(max(t, 0.0), 1.0)
    k = int(f32(f32(t * 65535.0) + 0.5))
    k = min(max(k, times[0]), times[-1])
    for i in range(1, len(times)):
        if times[i] >= k:
            f = ((k - times[i - 1]) * factors[i]) >> 16
            return blend(colors[i - 1], colors[i], f)
    raise AssertionError("no key")


def main():
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        if w[0] == "blend":
            print(blend(int(w[1]), int(w[2]), int(w[3])))
        elif w[0] == "multiply":
            print(multiply(int(w[1]), int(w[2])))
        elif w[0] == "lookup":
            t = float(w[1])
            n = int(w[2])
            times = [int(x) for x in w[3:3 + n]]
            colors = [int(x) for x in w[3 + n:3 + 2 * n]]
            factors = [0] + [int(x) for x in w[3 + 2 * n:3 + 3 * n - 1]]
            assert times == sorted(set(times)), times
            for i in range(1, n):
                assert factors[i] == 16777216 // max(times[i] - times[i - 1], 1) + 1, (i, factors[i])
            print(lookup(t, times, colors, factors))


if __name__ == "__main__":
    main()
