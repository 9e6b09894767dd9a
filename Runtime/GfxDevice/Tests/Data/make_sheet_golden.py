#!/usr/bin/env python3
# Writes sheet_golden.bin: the flattened bytes of the property sheet that
# ShaderPropertySheetTests.FlattenedBytesAndHashesMatchTheGoldenBlock builds, laid out and hashed
# here independently (own MurmurHash2A). Run: python3 make_sheet_golden.py
import struct

M = 0x5BD1E995
MASK = 0xFFFFFFFF


def mix(h, k):
    k = (k * M) & MASK
    k ^= k >> 24
    k = (k * M) & MASK
    h = (h * M) & MASK
    h ^= k
    return h


def murmur2a(data, seed):
    h = seed
    n = len(data)
    i = 0
    while n - i >= 4:
        h = mix(h, struct.unpack_from('<I', data, i)[0])
        i += 4
    t = 0
    rest = data[i:]
    if len(rest) == 3:
        t ^= rest[2] << 16
    if len(rest) >= 2:
        t ^= rest[1] << 8
    if len(rest) >= 1:
        t ^= rest[0]
    h = mix(h, t)
    h = mix(h, n)
    h ^= h >> 13
    h = (h * M) & MASK
    h ^= h >> 15
    return h


COLOR = 1 << 30
# (type, id, value bytes, array size, flags) in the order the test adds them.
adds = [
    (0, 100, struct.pack('<f', 0.5), 0, 0),
    (1, 101, struct.pack('<4f', 1, 2, 3, 4), 0, 0),
    (0, 102, struct.pack('<f', 0.25), 0, COLOR),
    (2, 103, struct.pack('<16f', *range(16)), 0, 0),
    (3, 104, struct.pack('<7i', 7, 2, 6, -1, -1, -1, -1), 0, 0),
    (4, 105, struct.pack('<I', 9), 0, 0),
    (0, 106, struct.pack('<3f', 1.5, 2.5, 3.5), 3, 0),
]
ranges = [[] for _ in range(5)]
data = b''
for kind, ident, value, array, flags in adds:
    ranges[kind].append((ident, (array << 20) | len(data) | flags))
    data += value
names, descs, starts = [], [], [0]
for r in ranges:
    names += [n for n, _ in r]
    descs += [d for _, d in r]
    starts.append(len(names))
name_bytes = struct.pack('<%di' % len(names), *names)
desc_bytes = struct.pack('<%dI' % len(descs), *descs)
h = murmur2a(name_bytes, 0x9747B28C)
layout = murmur2a(desc_bytes, h)
full = murmur2a(data, layout)
block = struct.pack('<6i', *starts) + name_bytes + desc_bytes + data + struct.pack('<2I', full, layout)
open('sheet_golden.bin', 'wb').write(block)
print('%d bytes, hash %08x, layout hash %08x' % (len(block), full, layout))
