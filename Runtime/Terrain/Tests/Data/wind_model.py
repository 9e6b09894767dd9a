#!/usr/bin/env python3
"""An independent single-precision model of the wind-zone queries, written from their description.

Usage: wind_model.py CASES OUT
Each line of CASES: mode radius main turbulence pulseMagnitude pulseFrequency px py pz yaw
cx cy cz ex ey ez time. Each line of OUT: force x y z, turbulence, then reach (0/1) and the tree
wind x y z w (zeros when the zone does not reach the box).
Every step is rounded to float32 as the engine's float arithmetic does.
"""
import math
import struct
import sys


def f(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def mul(a, b):
    return f(f(a) * f(b))


def add(a, b):
    return f(f(a) + f(b))


def sub(a, b):
    return f(f(a) - f(b))


def div(a, b):
    return f(f(a) / f(b)) if b != 0 else (math.copysign(math.inf, a) if a != 0 else math.nan)


def normalize(v):
    length = f(math.sqrt(add(add(mul(v[0], v[0]), mul(v[1], v[1])), mul(v[2], v[2]))))
    if not length > 0:
        return (0.0, 0.0, 0.0)
    return tuple(div(c, length) for c in v)


def sqr_distance_to_box(p, c, e):
    s = 0.0
    for k in range(3):
        d = sub(abs(sub(p[k], c[k])), e[k])
        if d > 0:
            s = add(s, mul(d, d))
    return s


def main():
    out = []
    for line in open(sys.argv[1]):
        v = [float(w) for w in line.split()]
        if not v:
            continue
        mode, radius, wmain, turb, mag, freq = v[0:6]
        pos, yaw = v[6:9], v[9]
        c, e, t = v[10:13], v[13:16], v[16]
        pi = f(3.1415927)
        phase = add(add(mul(mul(t, pi), freq), mul(c[0], 0.1)), mul(c[2], 0.1))
        cosines = add(add(f(math.cos(mul(phase, 0.375))), f(math.cos(phase))), f(math.cos(mul(phase, 0.05))))
        pulse = add(1.0, mul(mul(cosines, 0.333), mag))
        # The zone turned by yaw about y: its forward is (sin yaw, 0, cos yaw).
        forward = normalize((math.sin(yaw), 0.0, math.cos(yaw)))
        if int(mode) == 0:
            s = mul(wmain, pulse)
            force = [mul(d, s) for d in forward] + [mul(pulse, turb)]
            tree = (1, forward[0], forward[1], forward[2], wmain)
        else:
            falloff = sub(1.0, div(sqr_distance_to_box(pos, c, e), mul(radius, radius)))
            if not falloff > 0:
                force = [0.0, 0.0, 0.0, 0.0]
                tree = (0, 0.0, 0.0, 0.0, 0.0)
            else:
                sample = (c[0], add(c[1], mul(mul(e[1], 2.0), 0.25)), c[2])
                d = normalize(tuple(sub(sample[k], pos[k]) for k in range(3)))
                k = mul(falloff, pulse)
                s = mul(wmain, k)
                force = [mul(x, s) for x in d] + [mul(k, turb)]
                tree = (1, d[0], d[1], d[2], wmain)
        out.append(" ".join("%.9g" % x for x in force + list(tree)))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
