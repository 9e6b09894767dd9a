#!/usr/bin/env python3
"""Independent model of the world collision cache's key.

Reads lines "ox oy oz mx my mz voxel" (float32 values) from stdin and prints one key per line
(decimal): the published MurmurHash64A (seed 0xDEADBEEF186726FE) of the cell's three int32
coordinates (floor(o / v) in x and z, floor(o / (4 v)) in y, little-endian; beyond the int32
range clamped to it, NaN as 0), XOR the direction class of the motion: 0 / 1 for x as the
largest axis (positive / not), 2 / 3 for y, 4 / 5 for z (ties go to x, then y).
"""
import math
import struct
import sys

import numpy as np

F = np.float32
M64 = (1 << 64) - 1


def murmur64a(data, seed):
    m, r = 0xC6A4A7935BD1E995, 47
    h = (seed ^ ((len(data) * m) & M64)) & M64
    blocks = len(data) // 8
    for i in range(blocks):
        k = struct.unpack_from("<Q", data, i * 8)[0]
        k = (k * m) & M64
        k ^= k >> r
        k = (k * m) & M64
        h ^= k
        h = (h * m) & M64
    tail = data[blocks * 8:]
    for i in range(len(tail) - 1, -1, -1):
        h ^= tail[i] << (8 * i)
    if tail:
        h = (h * m) & M64
    h ^= h >> r
    h = (h * m) & M64
    h ^= h >> r
    return h


def cell(value):
    if math.isnan(value):
        return 0
    c = math.floor(value) if math.isfinite(value) else value
    return int(max(-2147483648, min(2147483647, c)))


def key(o, mo, v):
    coords = [cell(float(F(o[0] / v))), cell(float(F(o[1] / F(F(4) * v)))), cell(float(F(o[2] / v)))]
    h = murmur64a(struct.pack("<3i", *coords), 0xDEADBEEF186726FE)
    ax, ay, az = abs(mo[0]), abs(mo[1]), abs(mo[2])
    if ax >= ay and ax >= az:
        cls = 0 if mo[0] > 0 else 1
    elif ay >= az:
        cls = 2 if mo[1] > 0 else 3
    else:
        cls = 4 if mo[2] > 0 else 5
    return h ^ cls


def main():
    with np.errstate(all="ignore"):
        for line in sys.stdin:
            w = [F(x) for x in line.split()]
            if len(w) == 7:
                print(key(w[0:3], w[3:6], w[6]))


if __name__ == "__main__":
    main()
