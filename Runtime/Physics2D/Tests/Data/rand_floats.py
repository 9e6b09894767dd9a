#!/usr/bin/env python3
"""The engine's random floats from a seed, written independently: xorshift128 (Marsaglia) over the
state x = seed, y = x * 1812433253 + 1, z = y * 1812433253 + 1, w = z * 1812433253 + 1 (32-bit
arithmetic); each float is the next output's low 23 bits times the single-precision number nearest
1/8388607. Usage: rand_floats.py seed count  (prints one float per line, 9 digits)."""
import struct
import sys

M = 0xFFFFFFFF


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    x = seed & M
    y = (x * 1812433253 + 1) & M
    z = (y * 1812433253 + 1) & M
    w = (z * 1812433253 + 1) & M
    scale = struct.unpack('<f', struct.pack('<I', 0x34000001))[0]
    for _ in range(count):
        t = (x ^ (x << 11)) & M
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & M
        value = struct.unpack('<f', struct.pack('<f', float(w & 0x7FFFFF) * scale))[0]
        print('%.9g' % value)


if __name__ == '__main__':
    main()
