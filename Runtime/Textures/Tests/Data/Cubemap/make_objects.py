#!/usr/bin/env python3
"""Writes the golden serialized "Cubemap" objects of the texture tests, in both byte orders.

    python3 make_objects.py <output folder>

A cube map is stored as a Texture2D (name, sizes, format, mip count, flags, image count 6,
dimension 4, sampler settings, usage, colour space, the six faces' bytes one after another, the
stream data) followed by "m_SourceTextures": a count and that many references (file id as a 32-bit
integer, path id as a 64-bit integer), then padding to 4 bytes.
"""
import struct
import sys


def align(data):
    return data + b"\0" * (-len(data) % 4)


def string(order, text):
    raw = text.encode()
    return align(struct.pack(order + "i", len(raw)) + raw)


def face_pixels(face, size, mips):
    # RGBA32 bytes of one face with its chain: each byte names face, level and position.
    out = bytearray()
    level_size = size
    for level in range(mips):
        for i in range(level_size * level_size * 4):
            out.append((face * 40 + level * 16 + i) & 0xFF)
        level_size = max(level_size // 2, 1)
    return bytes(out)


def cubemap(order, name, size, mips, sources):
    faces = b"".join(face_pixels(f, size, mips) for f in range(6))
    image_size = len(faces) // 6
    out = string(order, name)
    out += struct.pack(order + "iiiii", size, size, image_size, 4, mips)
    out += struct.pack("BB", 1, 1)
    out = align(out)
    out += struct.pack(order + "ii", 6, 4)
    out += struct.pack(order + "iifi", 1, 2, 0.5, 1)
    out += struct.pack(order + "ii", 0, 1)
    out += align(struct.pack(order + "i", len(faces)) + faces)
    out += struct.pack(order + "II", 0, 0) + string(order, "")
    out += struct.pack(order + "i", len(sources))
    for file_id, path_id in sources:
        out += struct.pack(order + "iq", file_id, path_id)
    return align(out)


CASES = {
    "cube4mips": ("GoldenCube", 4, 3, [(0, 0)] * 6),
    "cube2": ("GoldenCubeSmall", 2, 1, [(0, 0)] * 6),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for key, args in CASES.items():
        for suffix, order in (("le", "<"), ("be", ">")):
            with open(f"{folder}/{key}.{suffix}.bin", "wb") as f:
                f.write(cubemap(order, *args))


if __name__ == "__main__":
    main()
