#!/usr/bin/env python3
"""Independent writer of a small blob in its three forms (run from this folder).

The blob: a root with an int array {1, 2, 3}, a bool array {1, 0, 1}, a float3 array
{(1, 2, 3), (4, 5, 6)}, an empty int array, a pointer to a leaf {11, (7, 8, 9)}, a tag 0xABCD and a
two-member array of two pointers to leaves {21, (1, 1, 1)} and {22, (2, 2, 2)}.

testroot.le.bin / testroot.be.bin: the holder's stream (the stored size, then the root), both byte
orders: 4-byte values, bools as bytes padded to 4 after a bool array, float3 as 12 bytes, arrays as
a count and the elements, pointers as their targets inline.
testroot-old.le.bin: the same stream of an older root without the int array and the leaf pointer.
testroot.image.bin: the relocatable image with 8-byte offsets, laid out from the layout rules:
members at multiples of their alignment, blocks in depth-first order, each at the next multiple of
its own alignment, pointers holding (target - own location).
"""
import struct

# ---- types: (name, size, alignment) of the in-memory layout
LEAF = ("TestLeaf", 32, 16)     # m_Value at 0, float3 m_Position at 16
ROOT = ("TestRoot", 88, 8)      # arrays at 0/8, 16/24, 32/40, 48/56; leaf at 64; tag 72; 76/80

INTS = [1, 2, 3]
FLAGS = [1, 0, 1]
POINTS = [(1.0, 2.0, 3.0), (4.0, 5.0, 6.0)]
LEAF_ONE = (11, (7.0, 8.0, 9.0))
TAG = 0xABCD
LEAVES = [(21, (1.0, 1.0, 1.0)), (22, (2.0, 2.0, 2.0))]


def align(n, a):
    return (n + a - 1) // a * a


class Image:
    def __init__(self):
        self.b = bytearray()

    def block(self, size, alignment):
        start = align(len(self.b), alignment)
        self.b += bytes(start + size - len(self.b))
        return start

    def put(self, at, fmt, *values):
        struct.pack_into("<" + fmt, self.b, at, *values)

    def pointer(self, at, target):
        self.put(at, "q", 0 if target is None else target - at)


def leaf_image(img, leaf):
    at = img.block(LEAF[1], LEAF[2])
    img.put(at, "I", leaf[0])
    img.put(at + 16, "ffff", *leaf[1], 0.0)
    return at


def image():
    img = Image()
    root = img.block(ROOT[1], ROOT[2])
    # int array
    img.put(root + 0, "I", len(INTS))
    at = img.block(4 * len(INTS), 4)
    img.put(at, "%dI" % len(INTS), *INTS)
    img.pointer(root + 8, at)
    # bool array
    img.put(root + 16, "I", len(FLAGS))
    at = img.block(len(FLAGS), 1)
    img.put(at, "%dB" % len(FLAGS), *FLAGS)
    img.pointer(root + 24, at)
    # float3 array, 16 bytes per element
    img.put(root + 32, "I", len(POINTS))
    at = img.block(16 * len(POINTS), 16)
    for i, p in enumerate(POINTS):
        img.put(at + 16 * i, "ffff", *p, 0.0)
    img.pointer(root + 40, at)
    # empty array: count 0, null pointer, no block
    img.put(root + 48, "I", 0)
    img.pointer(root + 56, None)
    # leaf pointer
    img.pointer(root + 64, leaf_image(img, LEAF_ONE))
    img.put(root + 72, "I", TAG)
    # two-member array of pointers: the pointer block, then each target in element order
    img.put(root + 76, "I", len(LEAVES))
    elements = img.block(8 * len(LEAVES), 8)
    img.pointer(root + 80, elements)
    for i, leaf in enumerate(LEAVES):
        img.pointer(elements + 8 * i, leaf_image(img, leaf))
    return bytes(img.b)


class Stream:
    def __init__(self, endian):
        self.e = endian
        self.b = bytearray()

    def u32(self, v): self.b += struct.pack(self.e + "I", v)
    def i32(self, v): self.b += struct.pack(self.e + "i", v)
    def f32(self, v): self.b += struct.pack(self.e + "f", v)
    def u8(self, v): self.b += struct.pack("B", v)

    def align(self):
        while len(self.b) % 4:
            self.b.append(0)

    def leaf(self, leaf):
        self.u32(leaf[0])
        for v in leaf[1]:
            self.f32(v)


def stream(endian, size, old=False):
    s = Stream(endian)
    s.u32(size)
    if not old:
        s.i32(len(INTS))
        for v in INTS:
            s.u32(v)
    s.i32(len(FLAGS))
    for v in FLAGS:
        s.u8(v)
    s.align()
    s.i32(len(POINTS))
    for p in POINTS:
        for v in p:
            s.f32(v)
    s.i32(0)
    if not old:
        s.leaf(LEAF_ONE)
    s.u32(TAG)
    s.i32(len(LEAVES))
    for leaf in LEAVES:
        s.leaf(leaf)
    return bytes(s.b)


if __name__ == "__main__":
    img = image()
    with open("testroot.image.bin", "wb") as f:
        f.write(img)
    with open("testroot.le.bin", "wb") as f:
        f.write(stream("<", len(img)))
    with open("testroot.be.bin", "wb") as f:
        f.write(stream(">", len(img)))
    with open("testroot-old.le.bin", "wb") as f:
        f.write(stream("<", len(img), old=True))
