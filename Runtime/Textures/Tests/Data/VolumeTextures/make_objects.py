#!/usr/bin/env python3
"""Writes the golden serialized "Texture2DArray" and "Texture3D" objects of the texture tests, in
both byte orders.

    python3 make_objects.py <output folder>

Texture2DArray: name, width, height, depth, format, mip count, data size, sampler settings (filter,
aniso, mip bias, wrap), colour space, readable flag, padding to 4, then the image data as a byte
count and the bytes (every slice with its mip chain, slice after slice), padding to 4.
Texture3D: name, width, height, depth, format, mip count, data size, sampler settings, readable
flag, padding to 4, then the image data (every level, slice after slice, row after row).
Byte i of slice s (array) is (s * 50 + i) & 0xFF; byte i of the volume is (i * 3) & 0xFF.
"""
import struct
import sys

RGBA32 = 4


def align(data):
    return data + b"\0" * (-len(data) % 4)


def string(order, text):
    raw = text.encode()
    return align(struct.pack(order + "i", len(raw)) + raw)


def chain_2d(width, height, mips):
    total = 0
    for level in range(mips):
        total += max(width >> level, 1) * max(height >> level, 1) * 4
    return total


def chain_3d(width, height, depth, mips):
    total = 0
    for level in range(mips):
        total += max(width >> level, 1) * max(height >> level, 1) * max(depth >> level, 1) * 4
    return total


def settings(order):
    return struct.pack(order + "iifi", 1, 2, 0.5, 1)


def array(order, name, width, height, depth, mips):
    slice_size = chain_2d(width, height, mips)
    data = bytes((s * 50 + i) & 0xFF for s in range(depth) for i in range(slice_size))
    out = string(order, name)
    out += struct.pack(order + "iiiiiI", width, height, depth, RGBA32, mips, len(data))
    out += settings(order)
    out += struct.pack(order + "i", 1)
    out += align(struct.pack("B", 1))
    out += align(struct.pack(order + "I", len(data)) + data)
    return out


def volume(order, name, width, height, depth, mips):
    size = chain_3d(width, height, depth, mips)
    data = bytes((i * 3) & 0xFF for i in range(size))
    out = string(order, name)
    out += struct.pack(order + "iiiiiI", width, height, depth, RGBA32, mips, len(data))
    out += settings(order)
    out += align(struct.pack("B", 1))
    out += align(struct.pack(order + "I", len(data)) + data)
    return out


CASES = {
    "array4x4x3": (array, ("GoldenArray", 4, 4, 3, 3)),
    "volume4x4x2": (volume, ("GoldenVolume", 4, 4, 2, 3)),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for key, (make, args) in CASES.items():
        for suffix, order in (("le", "<"), ("be", ">")):
            with open(f"{folder}/{key}.{suffix}.bin", "wb") as f:
                f.write(make(order, *args))


if __name__ == "__main__":
    main()
