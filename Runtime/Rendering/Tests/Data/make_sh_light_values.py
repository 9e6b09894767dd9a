#!/usr/bin/env python3
"""Irradiance of one directional light seen through a second-order spherical-harmonics projection.

Independent of the engine: the real spherical harmonics Y_lm up to l = 2 from their textbook
definitions, the light projected as a delta of the given colour arriving from direction d, scaled
by 16 pi / 17 (the engine's normalisation of a directional light), and convolved with the clamped
cosine lobe (A_l / pi = 1, 2/3, 1/4). The value at normal n is

    E(n) = colour * 16 pi / 17 * sum_l (A_l / pi) sum_m Y_lm(d) Y_lm(n)

Writes `sh_light_values.txt`: one case per line, "dx dy dz r g b nx ny nz Er Eg Eb".
"""

import math
import random


def real_sh(n):
    x, y, z = n
    c0 = 0.5 * math.sqrt(1.0 / math.pi)
    c1 = math.sqrt(3.0 / (4.0 * math.pi))
    c2 = 0.5 * math.sqrt(15.0 / math.pi)
    c20 = 0.25 * math.sqrt(5.0 / math.pi)
    c22 = 0.25 * math.sqrt(15.0 / math.pi)
    return [
        (0, c0),
        (1, c1 * y), (1, c1 * z), (1, c1 * x),
        (2, c2 * x * y), (2, c2 * y * z), (2, c20 * (3.0 * z * z - 1.0)), (2, c2 * x * z), (2, c22 * (x * x - y * y)),
    ]


def normalized(v):
    length = math.sqrt(sum(c * c for c in v))
    return [c / length for c in v]


def irradiance(d, colour, n):
    lobe = {0: 1.0, 1: 2.0 / 3.0, 2: 0.25}
    total = 0.0
    for (l, yd), (_, yn) in zip(real_sh(d), real_sh(n)):
        total += lobe[l] * yd * yn
    scale = 16.0 * math.pi / 17.0
    return [c * scale * total for c in colour]


def main():
    rng = random.Random(20261217)
    lines = []
    for _ in range(64):
        d = normalized([rng.uniform(-1, 1) for _ in range(3)])
        colour = [rng.uniform(0, 2) for _ in range(3)]
        n = normalized([rng.uniform(-1, 1) for _ in range(3)])
        e = irradiance(d, colour, n)
        lines.append(" ".join("%.9g" % v for v in d + colour + n + e))
    with open(__file__.replace("make_sh_light_values.py", "sh_light_values.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
