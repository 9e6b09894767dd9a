#!/usr/bin/env python3
"""Independent model of the terrain height field, written from its description.

Makes a seeded random 65x65 field, then writes into the output folder:
  field.txt    levels, scale, the samples (x slow, y fast) and the query points
  expected.txt one line per result:
    error <index> <value>            geometric error of a patch (world units)
    range <index> <min> <max>        height range of a patch, divided by the y scale
    height <k> <value>               triangle-interpolated height at query point k
    normal <k> <x> <y> <z>           blended Sobel normal at query point k
    touched <case> <i0> <i1> ...     patches a delayed edit of rectangle <case> leaves pending,
                                     in recompute order (finest level, rows, columns)
    rect <case> <x> <y> <w> <h>      the rectangles
Usage: heightmap_model.py <folder>
"""
import math
import os
import random
import sys

LEVELS = 2
SIDE = (1 << LEVELS) * 16 + 1
SCALE = (2.0, 600.0, 3.0)
MAX = 32766


def patch_index(px, py, level):
    return sum(4 ** (LEVELS - k) for k in range(level)) + py * (1 << (LEVELS - level)) + px


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(6502)
    samples = [[0] * SIDE for _ in range(SIDE)]
    for x in range(SIDE):
        for y in range(SIDE):
            smooth = 0.5 + 0.3 * math.sin(x * 0.21) * math.cos(y * 0.13)
            value = smooth + rng.uniform(-0.15, 0.15)
            samples[x][y] = max(0, min(MAX, int(math.floor(value * MAX + 0.5))))
    points = [(rng.random(), rng.random()) for _ in range(200)]
    points += [(0.0, 0.0), (1.0, 1.0), (1.0, 0.0), (0.0, 1.0), (0.5, 0.5)]

    def world(x, y):
        x = max(0, min(SIDE - 1, x))
        y = max(0, min(SIDE - 1, y))
        return samples[x][y] * SCALE[1] / MAX

    def grid(px, py, level):
        s = 1 << level
        return [[world(s * (16 * px + i), s * (16 * py + j)) for j in range(17)] for i in range(17)]

    def error(px, py, level):
        if level == 0:
            return 0.0
        s = 1 << level
        g = grid(px, py, level)
        worst = 0.0
        for a in range(16 * s + 1):
            fx = a / s
            t = int(fx)
            f = fx - t
            t1 = min(t + 1, 16)
            for b in range(16 * s + 1):
                fy = b / s
                r = int(fy)
                gg = fy - r
                r1 = min(r + 1, 16)
                est = ((1 - f) * g[t][r] + f * g[t1][r]) * (1 - gg) + ((1 - f) * g[t][r1] + f * g[t1][r1]) * gg
                worst = max(worst, abs(est - world(16 * s * px + a, 16 * s * py + b)))
        return worst

    def interpolated_height(u, v):
        fx = (SIDE - 1) * u
        fy = (SIDE - 1) * v
        x0 = int(fx)
        y0 = int(fy)
        a = fx - x0
        b = fy - y0
        h00, h10 = world(x0, y0), world(x0 + 1, y0)
        h01, h11 = world(x0, y0 + 1), world(x0 + 1, y0 + 1)
        if a > b:
            return h00 + (h10 - h00) * a + (h11 - h10) * b
        return h00 + (h01 - h00) * b + (h11 - h01) * a

    def sobel(x, y):
        h = world
        gx = (h(x + 1, y - 1) + 2 * h(x + 1, y) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x - 1, y) - h(x - 1, y + 1)) / SCALE[0]
        gz = (h(x - 1, y + 1) + 2 * h(x, y + 1) + h(x + 1, y + 1) - h(x - 1, y - 1) - 2 * h(x, y - 1) - h(x + 1, y - 1)) / SCALE[2]
        n = (-gx, 8.0, -gz)
        length = math.sqrt(sum(c * c for c in n))
        return tuple(c / length for c in n)

    def interpolated_normal(u, v):
        fx = (SIDE - 1) * u
        fy = (SIDE - 1) * v
        x0 = int(fx)
        y0 = int(fy)
        r = fx - x0
        t = fy - y0
        n00, n10, n01, n11 = sobel(x0, y0), sobel(x0 + 1, y0), sobel(x0, y0 + 1), sobel(x0 + 1, y0 + 1)
        n = [(n11[k] * r + n01[k] * (1 - r)) * t + (n10[k] * r + n00[k] * (1 - r)) * (1 - t) for k in range(3)]
        length = math.sqrt(sum(c * c for c in n))
        return [c / length for c in n]

    rects = [(0, 0, 1, 1), (20, 5, 3, 4), (31, 31, 2, 2), (64, 64, 1, 1), (40, 0, 25, 10)]

    def touched(rx, ry, rw, rh):
        out = []
        for level in range(LEVELS + 1):
            s = 1 << level
            count = 1 << (LEVELS - level)
            for py in range(count):
                for px in range(count):
                    x0, y0 = 16 * s * px, 16 * s * py
                    if x0 + 17 * s >= rx and rx + rw >= x0 and y0 + 17 * s >= ry and ry + rh >= y0:
                        out.append(patch_index(px, py, level))
        return out

    with open(os.path.join(folder, "field.txt"), "w") as f:
        f.write("%d %r %r %r\n" % (LEVELS, SCALE[0], SCALE[1], SCALE[2]))
        f.write(" ".join(str(samples[x][y]) for x in range(SIDE) for y in range(SIDE)) + "\n")
        f.write("%d\n" % len(points))
        for u, v in points:
            f.write("%r %r\n" % (u, v))
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        for level in range(LEVELS + 1):
            count = 1 << (LEVELS - level)
            for py in range(count):
                for px in range(count):
                    i = patch_index(px, py, level)
                    g = grid(px, py, level)
                    flat = [h for row in g for h in row]
                    f.write("error %d %r\n" % (i, error(px, py, level)))
                    f.write("range %d %r %r\n" % (i, min(flat) / SCALE[1], max(flat) / SCALE[1]))
        for k, (u, v) in enumerate(points):
            f.write("height %d %r\n" % (k, interpolated_height(u, v)))
            n = interpolated_normal(u, v)
            f.write("normal %d %r %r %r\n" % (k, n[0], n[1], n[2]))
        for c, (rx, ry, rw, rh) in enumerate(rects):
            f.write("rect %d %d %d %d %d\n" % (c, rx, ry, rw, rh))
            f.write("touched %d %s\n" % (c, " ".join(str(i) for i in touched(rx, ry, rw, rh))))


if __name__ == "__main__":
    main()
