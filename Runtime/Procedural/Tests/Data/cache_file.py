#!/usr/bin/env python3
"""Reads and writes procedural cache files from their layout, with an LZ4 block decoder written
from the published block format.

  cache_file.py read <file> <raw out>      checks the header and length, decodes the block; prints
                                           "width height format byte9 mips N M" and writes the bytes
  cache_file.py write <raw> <file> <width> <height> <format> <byte9> <mips>
                                           the bytes as one block of literals (a valid LZ4 block)
"""
import struct
import sys

MAGIC = 0xF0000D01


def lz4_block_decode(src, size):
    out = bytearray()
    i = 0
    while i < len(src):
        token = src[i]
        i += 1
        literals = token >> 4
        if literals == 15:
            while True:
                b = src[i]
                i += 1
                literals += b
                if b != 255:
                    break
        out += src[i:i + literals]
        i += literals
        if i >= len(src):
            break
        offset = src[i] | (src[i + 1] << 8)
        i += 2
        if offset == 0 or offset > len(out):
            raise ValueError("bad offset")
        match = (token & 15) + 4
        if (token & 15) == 15:
            while True:
                b = src[i]
                i += 1
                match += b
                if b != 255:
                    break
        for _ in range(match):
            out.append(out[-offset])
    if len(out) != size:
        raise ValueError("decoded %d bytes, expected %d" % (len(out), size))
    return bytes(out)


def lz4_block_literals(data):
    n = len(data)
    out = bytearray()
    if n >= 15:
        out.append(15 << 4)
        rest = n - 15
        while rest >= 255:
            out.append(255)
            rest -= 255
        out.append(rest)
    else:
        out.append(n << 4)
    out += data
    return bytes(out)


def main(argv):
    if argv[1] == "read":
        data = open(argv[2], "rb").read()
        magic, width, height, fmt, byte9, mips, _, n, m = struct.unpack_from("<IHHBBBBII", data, 0)
        if magic != MAGIC or len(data) != n + 20 or n == 0 or m == 0:
            print("bad header")
            return 1
        open(argv[3], "wb").write(lz4_block_decode(data[20:20 + n], m))
        print(width, height, fmt, byte9, mips, n, m)
        return 0
    if argv[1] == "write":
        raw = open(argv[2], "rb").read()
        block = lz4_block_literals(raw)
        width, height, fmt, byte9, mips = (int(v) for v in argv[4:9])
        header = struct.pack("<IHHBBBBII", MAGIC, width, height, fmt, byte9, mips, 0, len(block), len(raw))
        open(argv[3], "wb").write(header + block)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
