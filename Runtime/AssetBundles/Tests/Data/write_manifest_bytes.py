#!/usr/bin/env python3
"""Writes the streamed little-endian form of one bundle manifest, as two hex lines, to the file
named first: the form as stored (indices out of order, index 0 named twice) and the same manifest
with both index lists ascending and the repeated index dropped (its first element kept).

The manifest "manifest": names 0 "a", 1 "b", 2 "c", 3 "Upper"; variants 4, 1; infos
0 -> hash 00..0f, dependencies 1, 1; 1 -> hash 10..1f, dependency 2; 2 -> hash 20..2f,
dependency 0; 3 -> hash f0..ff, dependency 7.
"""
import struct
import sys


def i32(v):
    return struct.pack("<i", v)


def string(s):
    b = s.encode()
    return i32(len(b)) + b + b"\0" * (-len(b) % 4)


def manifest(names, variants, infos):
    out = string("manifest")
    out += i32(len(names))
    for index, name in names:
        out += i32(index) + string(name)
    out += i32(len(variants)) + b"".join(i32(v) for v in variants)
    out += i32(len(infos))
    for index, (first, dependencies) in infos:
        out += i32(index) + bytes(range(first, first + 16)) + i32(len(dependencies))
        out += b"".join(i32(d) for d in dependencies)
    return out


infos = {0: (0x00, [1, 1]), 1: (0x10, [2]), 2: (0x20, [0]), 3: (0xF0, [7])}
stored = manifest([(2, "c"), (0, "a"), (1, "b"), (0, "dup"), (3, "Upper")], [4, 1],
                  [(1, infos[1]), (0, infos[0]), (3, infos[3]), (2, infos[2]), (1, (0x40, []))])
ordered = manifest([(0, "a"), (1, "b"), (2, "c"), (3, "Upper")], [4, 1], sorted(infos.items()))
with open(sys.argv[1], "w") as f:
    f.write(stored.hex() + "\n" + ordered.hex() + "\n")
