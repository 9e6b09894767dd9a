#!/usr/bin/env python3
"""Writes the stored form of one detail database record (with its tree records), straight from the
field tables of the terrain asset layout, for the C++ stored-form test.

Usage: detail_database_writer.py OUT_LITTLE OUT_BIG
The scenario (must match DetailDatabaseTests.cpp): 2 x 2 patches of 2 x 2 samples; patch 0 holds
layers 0, 1, 2, patch 1 holds layer 1; three prototypes; two random rotations; the grass wind;
two tree instances and one tree prototype; two preloaded atlas textures.
"""
import struct
import sys


class Writer:
    def __init__(self, order):
        self.order = order
        self.data = bytearray()

    def i32(self, v): self.data += struct.pack(self.order + 'i', v)
    def u32(self, v): self.data += struct.pack(self.order + 'I', v)
    def i64(self, v): self.data += struct.pack(self.order + 'q', v)
    def f32(self, v): self.data += struct.pack(self.order + 'f', v)
    def u8(self, v): self.data += struct.pack('B', v)

    def align(self):
        while len(self.data) % 4:
            self.data += b'\0'

    def pptr(self, instance_id):
        # In a memory pass the file id carries the instance id and the path id is 0.
        self.i32(instance_id)
        self.i64(0)

    def floats(self, values):
        for v in values:
            self.f32(v)

    def bytes_vector(self, values):
        self.i32(len(values))
        for v in values:
            self.u8(v)
        self.align()


def packed_color(r, g, b, a):
    return r | (g << 8) | (b << 16) | (a << 24)


def write(order, prefab=55, use_mesh=1):
    """prefab and use_mesh: the second layer's prototype reference and stored mesh flag."""
    w = Writer(order)
    S = 2
    # patch 0: layers 0, 1, 2 with counts 1..12; patch 1: layer 1 with counts 9, 0, 0, 4
    patches = [
        ((1.0, 2.0, 3.0), (0.5, 0.25, 0.125), [0, 1, 2], list(range(1, 13))),
        ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), [1], [9, 0, 0, 4]),
        ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), [], []),
        ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), [], []),
    ]
    w.i32(len(patches))
    for center, extent, layers, counts in patches:
        assert len(counts) == len(layers) * S * S
        w.floats(center)
        w.floats(extent)
        w.bytes_vector(layers)
        w.bytes_vector(counts)
    healthy = [67 / 255.0, 249 / 255.0, 42 / 255.0, 1.0]
    dry = [205 / 255.0, 188 / 255.0, 26 / 255.0, 1.0]
    # prototype, texture, minW, maxW, minH, maxH, noise, bend, healthy, dry, lightmap, mode, mesh
    prototypes = [
        (0, 77, 1.0, 2.0, 1.0, 2.0, 10.0, 1.0, healthy, dry, 1.0, 2, 0),
        (prefab, 0, 0.5, 1.5, 0.25, 3.0, 4.0, 0.75, [0.1, 0.2, 0.3, 0.4], [0.5, 0.6, 0.7, 0.8], 0.5, 1, use_mesh),
        (0, 78, 1.0, 2.0, 1.0, 2.0, 10.0, 1.0, healthy, dry, 1.0, 0, 0),
    ]
    w.i32(len(prototypes))
    for p in prototypes:
        w.pptr(p[0])
        w.pptr(p[1])
        w.floats(p[2:8])
        w.floats(p[8])
        w.floats(p[9])
        w.f32(p[10])
        w.i32(p[11])
        w.i32(p[12])
    w.i32(2)  # m_PatchCount
    w.i32(S)  # m_PatchSamples
    rotations = [(0.0, 1.0, 0.0), (0.5, -0.5, 2.0)]
    w.i32(len(rotations))
    for r in rotations:
        w.floats(r)
    w.floats([0.25, 0.5, 0.75, 1.0])  # WavingGrassTint
    w.floats([0.1, 0.2, 0.3])  # strength, amount, speed
    # m_TreeInstances: position, widthScale, heightScale, rotation, color, lightmapColor, index
    trees = [
        ((0.25, 0.0, 0.75), 1.0, 1.5, 0.5, packed_color(255, 128, 64, 255), packed_color(255, 255, 255, 255), 0),
        ((0.5, 0.125, 0.5), 2.0, 0.5, 3.0, packed_color(1, 2, 3, 4), packed_color(10, 20, 30, 40), 0),
    ]
    w.i32(len(trees))
    for position, width, height, rotation, color, lightmap, index in trees:
        w.floats(position)
        w.floats([width, height, rotation])
        w.u32(color)
        w.u32(lightmap)
        w.i32(index)
    w.i32(1)  # m_TreePrototypes
    w.pptr(99)
    w.f32(0.7)
    w.i32(2)  # m_PreloadTextureAtlasData
    w.pptr(77)
    w.pptr(78)
    return bytes(w.data)


if __name__ == '__main__':
    open(sys.argv[1], 'wb').write(write('<'))
    open(sys.argv[2], 'wb').write(write('>'))
