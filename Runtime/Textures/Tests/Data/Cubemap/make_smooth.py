#!/usr/bin/env python3
"""Writes the expected result of the cube-edge fix-up for the texture tests, from its description:
corners averaged over their three faces, then the twelve edges walked in their fixed order, each
edge pixel pair averaged and blended inwards with the smoothstep weight over `width` pixels.

    python3 make_smooth.py <output folder>

Input faces: six size x size buffers of one channel, value(face, x, y) = ((face * 37 + y * 11 + x * 5)
% 17) / 16. Output: "<size>_<width>.f32", the six buffers as little-endian float32 after the fix-up.
Every operation is rounded to single precision as the engine computes it.
"""
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


NEIGHBOURS = [
    [(4, 1), (5, 0), (2, 1), (3, 1)],
    [(5, 1), (4, 0), (2, 0), (3, 0)],
    [(1, 2), (0, 2), (5, 2), (4, 2)],
    [(1, 3), (0, 3), (4, 3), (5, 3)],
    [(1, 1), (0, 0), (2, 3), (3, 2)],
    [(0, 1), (1, 0), (2, 2), (3, 3)],
]
ORDER = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 0), (1, 1), (1, 2), (1, 3), (4, 2), (4, 3), (5, 2), (5, 3)]
CORNERS = [[7, 6, 5, 4], [2, 3, 0, 1], [2, 6, 3, 7], [1, 5, 0, 4], [3, 7, 1, 5], [6, 2, 4, 0]]


def walk(edge, s, backwards):
    last = s - 1
    if edge == 0:
        return (last * s, -s, 1) if backwards else (0, s, 1)
    if edge == 1:
        return (last * s + last, -s, -1) if backwards else (last, s, -1)
    if edge == 2:
        return (last, -1, s) if backwards else (0, 1, s)
    return (last * s + last, -1, -s) if backwards else (last * s, 1, -s)


def fixup(faces, s, width):
    if width == 0:
        return
    if s == 1:
        total = 0.0
        for f in range(6):
            total = f32(total + faces[f][0])
        avg = f32(total / 6.0)
        for f in range(6):
            faces[f][0] = avg
        return
    last = s - 1
    pix = [0, last, last * s, last * s + last]
    corners = [[] for _ in range(8)]
    for f in range(6):
        for k in range(4):
            corners[CORNERS[f][k]].append((f, pix[k]))
    for c in corners:
        total = 0.0
        for f, p in c:
            total = f32(total + faces[f][p])
        avg = f32(total * f32(0.33333334))
        for f, p in c:
            faces[f][p] = avg
    depth = min(width, s // 2)
    for face, edge in ORDER:
        oface, oedge = NEIGHBOURS[face][edge]
        back = edge == oedge or edge + oedge == 3
        start, along, inward = walk(edge, s, False)
        ostart, oalong, oinward = walk(oedge, s, back)
        p = start + along
        q = ostart + oalong
        a = faces[face]
        b = faces[oface]
        for _ in range(s - 2):
            e = a[p]
            n = b[q]
            avg = f32(f32(e + n) * 0.5)
            a[p] = avg
            b[q] = avg
            for i in range(1, depth):
                fr = (depth - i) / depth
                t = f32((3.0 - 2.0 * fr) * fr * fr)
                a[p + i * inward] = f32(a[p + i * inward] - f32(t * f32(e - avg)))
                b[q + i * oinward] = f32(b[q + i * oinward] - f32(t * f32(n - avg)))
            p += along
            q += oalong


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for s, width in ((1, 1), (4, 1), (8, 2), (8, 9)):
        faces = [[f32(((f * 37 + y * 11 + x * 5) % 17) / 16.0) for y in range(s) for x in range(s)] for f in range(6)]
        fixup(faces, s, width)
        with open(f"{folder}/{s}_{width}.f32", "wb") as out:
            for face in faces:
                out.write(struct.pack("<%df" % len(face), *face))


if __name__ == "__main__":
    main()
