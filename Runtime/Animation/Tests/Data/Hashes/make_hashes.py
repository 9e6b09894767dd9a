#!/usr/bin/env python3
"""Writes hashes.txt: reference hashes of the animation binding tests.

    python3 make_hashes.py <output folder>

"crc" lines give zlib's CRC-32 of a transform path or attribute text; "elf" lines give the ELF hash
of the System V ABI text (h = (h << 4) + c; g = h & 0xF0000000; if g: h ^= g >> 24; h &= ~g),
written here from that text, for texts of ASCII bytes.
"""
import sys
import zlib

PATHS = ["", "Hips", "Hips/Spine", "Hips/Spine/Chest", "Root/Arm/Hand", "m_IsActive", "m_LocalPosition.z",
         "m_Color.a"]
TEXTS = ["", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_LocalEuler", "Arm", "Arm/Hand",
         "Root/Lamp", "m_Intensity", "a/very/long/path/below/the/animated/root/that/wraps/the/top/nibble"]


def elf(text):
    h = 0
    for c in text.encode():
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h ^= g >> 24
        h &= ~g & 0xFFFFFFFF
    return h


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(f"{folder}/hashes.txt", "w") as out:
        for text in PATHS:
            out.write("crc %08x %s\n" % (zlib.crc32(text.encode()) & 0xFFFFFFFF, text))
        for text in TEXTS:
            out.write("elf %08x %s\n" % (elf(text), text))


if __name__ == "__main__":
    main()
