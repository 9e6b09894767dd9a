#!/usr/bin/env python3
"""Independent model of a canvas's vertex and index fill.

Input (whitespace separated):
  linear swizzled
  V  then V lines: px py pz nx ny nz r g b a u0 v0 u1 v1 tx ty tz tw   (colour bytes as stored)
  I  then I source indices
  N  then N item lines: visible firstVertex vertexCount firstIndexByte indexCount vertexStart
                        cr cg cb ca  m00 m10 m20 m30 m01 ... m33 (16 values, column after column)
Output: one line per written vertex (3 position, 3 normal, 4 colour bytes, 2 uv0, 2 uv1, 4 tangent),
then a line "indices" and the written indices.
"""
import math
import sys


def srgb_to_linear(v):
    if v <= 0.04045:
        return v / 12.92
    if v < 1.0:
        return ((v + 0.055) / 1.055) ** 2.4
    return 1.0 if v == 1.0 else v ** 2.2


def to_byte(v):
    v = 0.0 if not v > 0.0 else min(v, 1.0)
    return int(v * 255.0 + 0.5)


def main():
    tokens = sys.stdin.read().split()
    pos = 0

    def take(n=1):
        nonlocal pos
        values = tokens[pos:pos + n]
        pos += n
        return values

    linear, swizzled = (int(t) for t in take(2))
    vertex_count = int(take()[0])
    vertices = [[float(t) for t in take(18)] for _ in range(vertex_count)]
    index_count = int(take()[0])
    source = [int(t) for t in take(index_count)]
    item_count = int(take()[0])
    out_vertices, out_indices = [], []
    w = 0
    for _ in range(item_count):
        f = take(26)
        visible, first, count, first_byte, indices, start = (int(t) for t in f[:6])
        tint = [float(t) for t in f[6:10]]
        m = [float(t) for t in f[10:26]]
        if not visible:
            continue
        cell = lambda row, col: m[row + 4 * col]
        length = math.sqrt(cell(0, 0) ** 2 + cell(1, 0) ** 2 + cell(2, 0) ** 2)
        scale = 1.0 / length if length > 1e-6 else 1.0
        rotate = lambda v: [sum(cell(r, c) * v[c] for c in range(3)) * scale for r in range(3)]
        for i in range(count):
            src = vertices[first + i]
            p = src[0:3]
            out = [sum(cell(r, c) * p[c] for c in range(3)) + cell(r, 3) for r in range(3)]
            out += rotate(src[3:6])
            rgba = [int(b) for b in src[6:10]]
            if swizzled:
                rgba[0], rgba[2] = rgba[2], rgba[0]
            c = [b / 255.0 for b in rgba]
            if linear:
                c = [srgb_to_linear(c[0]), srgb_to_linear(c[1]), srgb_to_linear(c[2]), c[3]]
            written = [to_byte(c[k] * tint[k]) for k in range(4)]
            if swizzled:
                written[0], written[2] = written[2], written[0]
            out += written
            out += src[10:14]
            out += rotate(src[14:17]) + [src[17]]
            out_vertices.append(out)
        for j in range(indices):
            out_indices.append((w - start - first + source[first_byte // 2 + j]) & 0xFFFF)
        w += count
    for v in out_vertices:
        print(" ".join(repr(x) for x in v))
    print("indices")
    print(" ".join(str(i) for i in out_indices))


if __name__ == "__main__":
    main()
