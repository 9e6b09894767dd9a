#!/usr/bin/env python3
"""Writes the golden serialized "SparseTexture" object of the texture tests, in both byte orders.

    python3 make_objects.py <output folder>

The object: name, width, height, mip count, format, colour space, then the sampler settings
(filter, aniso, mip bias, wrap). No tiles and no texel data are stored.
"""
import struct
import sys


def align(data):
    return data + b"\0" * (-len(data) % 4)


def sparse(order, name, width, height, mips, fmt, color_space):
    raw = name.encode()
    out = align(struct.pack(order + "i", len(raw)) + raw)
    out += struct.pack(order + "iiiii", width, height, mips, fmt, color_space)
    out += struct.pack(order + "iifi", 2, 4, -0.25, 0)
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for suffix, order in (("le", "<"), ("be", ">")):
        with open(f"{folder}/sparse1000.{suffix}.bin", "wb") as f:
            f.write(sparse(order, "GoldenSparse", 1000, 1000, 10, 4, 1))


if __name__ == "__main__":
    main()
