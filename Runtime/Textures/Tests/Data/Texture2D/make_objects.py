#!/usr/bin/env python3
"""Writes the golden serialized "Texture2D" objects of the texture tests, in both byte orders.

    python3 make_objects.py <output folder>

Each object is the streamed form of the class (what the compact readers read and what the safe reader
walks with the type tree): the name, the sizes, the flags, the settings, the image bytes and the stream
data. Big-endian files store every scalar swapped, and the pixel words of the 16- and 32-bit formats
swapped too (RGB565 and ARGB4444 in 16-bit words, ARGBFloat in 32-bit words). Version 1 objects carry
the bool "m_MipMap" where version 2 has "m_MipCount".
"""
import struct
import sys


def align(data):
    return data + b"\0" * (-len(data) % 4)


def string(order, text):
    raw = text.encode()
    return align(struct.pack(order + "i", len(raw)) + raw)


def swap_words(pixels, size):
    if size == 1:
        return pixels
    out = bytearray()
    for i in range(0, len(pixels), size):
        out += pixels[i:i + size][::-1]
    return bytes(out)


def texture(order, name, width, height, fmt, mips, image_count, pixels, word, version=2,
            readable=True, filter_mode=2, aniso=4, bias=-0.5, wrap=1, usage=0, color_space=1, path=""):
    image_size = len(pixels) // image_count
    out = string(order, name)
    out += struct.pack(order + "iiii", width, height, image_size, fmt)
    if version == 2:
        out += struct.pack(order + "i", mips)
        out += struct.pack("BB", readable, 1)
    else:
        out += struct.pack("BBB", mips > 1, readable, 1)
    out = align(out)
    out += struct.pack(order + "ii", image_count, 2)
    out += struct.pack(order + "iifi", filter_mode, aniso, bias, wrap)
    out += struct.pack(order + "ii", usage, color_space)
    stored = pixels if order == "<" else swap_words(pixels, word)
    out += align(struct.pack(order + "i", len(stored)) + stored)
    out += struct.pack(order + "II", 0, 0) + string(order, path)
    return out


def rgb565():
    # 4x2, one mip: 16-bit words 0x0001, 0x0203 ... so that a missing swap shows.
    return b"".join(struct.pack("<H", (2 * i) << 8 | (2 * i + 1)) for i in range(8))


def argb_float():
    # 2x1, 16 floats of ARGB.
    return b"".join(struct.pack("<f", v) for v in (1.0, 0.25, -2.5, 1e-3, 0.5, 3.0, 65504.0, -0.0))


def rgba32_mips():
    # 4x4 RGBA32 with its three mips: 64 + 16 + 4 bytes, then two images.
    return bytes((i * 7 + 3) & 0xFF for i in range(84 * 2))


def argb4444():
    return bytes(range(0x10, 0x10 + 8))  # 2x2


def alpha8_version1():
    # 16x8 Alpha8 with "m_MipMap" true: 5 mips, 128 + 32 + 8 + 2 + 1 bytes.
    return bytes((i * 13) & 0xFF for i in range(171))


CASES = [
    ("rgb565", dict(name="Golden565", width=4, height=2, fmt=7, mips=1, image_count=1, pixels=rgb565(), word=2)),
    ("argbfloat", dict(name="GoldenFloat", width=2, height=1, fmt=6, mips=1, image_count=1, pixels=argb_float(), word=4)),
    ("rgba32mips", dict(name="GoldenMips", width=4, height=4, fmt=4, mips=3, image_count=2, pixels=rgba32_mips(), word=1,
                        usage=6, color_space=0, wrap=0)),
    ("argb4444", dict(name="Golden4444", width=2, height=2, fmt=2, mips=1, image_count=1, pixels=argb4444(), word=2)),
    ("alpha8v1", dict(name="GoldenV1", width=16, height=8, fmt=1, mips=5, image_count=1, pixels=alpha8_version1(),
                      word=1, version=1)),
]


def main():
    folder = sys.argv[1]
    for name, case in CASES:
        for order, suffix in (("<", "le"), (">", "be")):
            with open(f"{folder}/{name}.{suffix}.bin", "wb") as f:
                f.write(texture(order, **case))


if __name__ == "__main__":
    main()
