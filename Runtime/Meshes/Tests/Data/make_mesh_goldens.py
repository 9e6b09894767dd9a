#!/usr/bin/env python3
"""Writes the golden "Mesh" object streams of the mesh tests, independently of the engine's writer.

Every file is the streamed form of one Mesh object (its fields in order, counts as 32-bit values,
arrays of bytes padded to 4), in little-endian (_le) or big-endian (_be) order:
  mesh_raw_*.bin         a raw triangle of 3 vertices (position, normal, colour, uv0), one sub-mesh
  mesh_compressed_*.bin  the same triangle stored at compression level 1 with hand-packed vectors
  mesh_compressed2_*.bin, mesh_compressed3_*.bin   the same at levels 2 and 3
  mesh_v5_*.bin, mesh_v5_strip_*.bin   a mesh of the version-5 layout (separate vertex, uv and normal
                         arrays) with one version-1 sub-mesh ("isTriStrip" 0, then 1)
  mesh_raw_shape_le.bin  the raw triangle with one blend shape (one vertex, one frame, one channel)
  mesh_raw_badskin_le.bin, mesh_raw_badshape_{vertex,frames,channel}_le.bin   faults for the load check:
                         bone weights for 2 of the 3 vertices; a shape vertex of index 3; a frame of two
                         vertices where one is stored; a channel of two frames where one is stored
and the streamed form of one VertexData record:
  vertexdata_8_*.bin     eight channel records (position, normal, colour, uv0)
  vertexdata_6_*.bin     six records of the older list (colour as one Color, uv1 empty, tangent last)
  vertexdata_0_*.bin     no records: the oldest form, where channel bit 5 was the tangent
Run from this folder: python3 make_mesh_goldens.py
"""
import math
import struct
import zlib

POSITIONS = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 2.0, -1.0)]
NORMALS = [(0.0, 0.0, 1.0), (0.0, 0.6, 0.8), (0.6, 0.0, -0.8)]
COLORS = [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0)]
UVS = [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0)]
INDICES = [0, 1, 2]


class Stream:
    def __init__(self, order):
        self.order = order
        self.data = bytearray()

    def u8(self, v):
        self.data += struct.pack("B", v)

    def u16(self, v):
        self.data += struct.pack(self.order + "H", v)

    def u32(self, v):
        self.data += struct.pack(self.order + "I", v)

    def i32(self, v):
        self.data += struct.pack(self.order + "i", v)

    def f32(self, v):
        self.data += struct.pack(self.order + "f", v)

    def raw(self, b):
        self.data += b

    def align(self):
        while len(self.data) % 4:
            self.data.append(0)


def bounds():
    lo = [min(p[i] for p in POSITIONS) for i in range(3)]
    hi = [max(p[i] for p in POSITIONS) for i in range(3)]
    return [(lo[i] + hi[i]) * 0.5 for i in range(3)], [(hi[i] - lo[i]) * 0.5 for i in range(3)]


def packed_float(s, items=0, rng=0.0, start=0.0, data=b"", bits=0):
    s.u32(items)
    s.f32(rng)
    s.f32(start)
    s.u32(len(data))
    s.raw(data)
    s.align()
    s.u8(bits)
    s.align()


def packed_int(s, items=0, data=b"", bits=0):
    s.u32(items)
    s.u32(len(data))
    s.raw(data)
    s.align()
    s.u8(bits)
    s.align()


def pack_bits(values, bits):
    out = bytearray((len(values) * bits + 7) // 8)
    pos = 0
    for v in values:
        for b in range(bits):
            if (v >> b) & 1:
                out[pos // 8] |= 1 << (pos % 8)
            pos += 1
    return bytes(out)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def pack_floats(values, bits):
    lo, hi = min(values), max(values)
    rng = f32(hi - lo)
    if lo == hi:
        return len(values), rng, lo, b"", 0
    scale = f32(1.0 / rng)
    top = float((1 << bits) - 1)
    items = []
    for v in values:
        t = min(max(f32(f32(v - lo) * scale), 0.0), 1.0)
        items.append(int(math.floor(f32(f32(top * t) + 0.5))))
    return len(values), rng, lo, pack_bits(items, bits), bits


QUATS = [(0.0, 0.0, 0.0, 1.0), (0.5, -0.5, 0.5, -0.5), (0.0, -0.8, 0.6, 0.0), (0.1, 0.2, -0.9, 0.37)]


def pack_quats(quats):
    out = bytearray(4 * len(quats))
    pos = 0

    def put(value, bits):
        nonlocal pos
        for b in range(bits):
            if (value >> b) & 1:
                out[pos // 8] |= 1 << (pos % 8)
            pos += 1

    for q in quats:
        q = [f32(c) for c in q]
        largest = 0
        for k in range(1, 4):
            if abs(q[k]) > abs(q[largest]):
                largest = k
        put(largest | (4 if q[largest] < 0 else 0), 3)
        for k in range(4):
            if k == largest:
                continue
            m = min(max(f32((q[k] + 1.0) * 0.5), 0.0), 1.0)
            bits = 9 if k == (largest + 1) % 4 else 10
            put(int(f32(float((1 << bits) - 1) * m)), bits)
    return bytes(out)


def string(s, text):
    s.u32(len(text))
    s.raw(text)
    s.align()


# The blend shape of the shape goldens and the faults the load check must find in it.
GOOD_SHAPE = {"index": 1, "frame_vertices": 1, "channel_frames": 1}


def blend_shapes(s, shape):
    if shape is None:
        for _ in range(4):
            s.u32(0)
        return
    s.u32(1)  # vertices
    for v in (0.0, 0.0, 1.0) + (0.0,) * 6:
        s.f32(v)
    s.u32(shape["index"])
    s.u32(1)  # shapes
    s.u32(0)
    s.u32(shape["frame_vertices"])
    s.u8(0)
    s.u8(0)
    s.align()
    s.u32(1)  # channels
    string(s, b"Smile")
    s.u32(zlib.crc32(b"Smile"))
    s.i32(0)
    s.i32(shape["channel_frames"])
    s.u32(1)  # fullWeights
    s.f32(100.0)


def header(s, compression, shape=None):
    s.u32(3)
    s.raw(b"Tri")
    s.align()
    # m_SubMeshes
    s.u32(1)
    s.u32(0)
    s.u32(3)
    s.i32(0)
    s.u32(0)
    s.u32(3)
    c, e = bounds()
    for v in c + e:
        s.f32(v)
    blend_shapes(s, shape)  # m_Shapes
    s.u32(0)  # m_BindPose
    s.u32(0)  # m_BoneNameHashes
    s.u32(0)  # m_RootBoneNameHash
    s.u8(compression)
    s.u8(1)  # m_IsReadable
    s.u8(0)
    s.u8(0)
    s.align()


def trailer(s):
    c, e = bounds()
    for v in c + e:
        s.f32(v)
    s.i32(0)  # m_MeshUsageFlags
    s.u32(0)  # baked convex
    s.u32(0)  # baked triangles


def empty_compressed(s):
    for form in "ffffiiifii":
        if form == "f":
            packed_float(s)
        else:
            packed_int(s)
    s.u32(0)  # m_UVInfo


def raw_mesh(order, shape=None, skin_count=0):
    s = Stream(order)
    header(s, 0, shape)
    s.u32(2 * len(INDICES))
    for i in INDICES:
        s.u16(i)
    s.align()
    s.u32(skin_count)  # m_Skin: four weights, then four bone indices
    for _ in range(skin_count):
        for w in (1.0, 0.0, 0.0, 0.0):
            s.f32(w)
        for b in (0, 0, 0, 0):
            s.i32(b)
    # m_VertexData
    s.u32(0x0F)
    s.u32(len(POSITIONS))
    s.u32(8)
    channels = [(0, 0, 0, 3), (0, 12, 0, 3), (0, 24, 2, 4), (0, 28, 0, 2)] + [(0, 0, 0, 0)] * 4
    for c in channels:
        s.raw(bytes(c))
    s.u32(36 * len(POSITIONS))
    for p, n, col, uv in zip(POSITIONS, NORMALS, COLORS, UVS):
        for v in p + n:
            s.f32(v)
        s.raw(bytes(col))
        for v in uv:
            s.f32(v)
    s.align()
    s.align()
    empty_compressed(s)
    trailer(s)
    return bytes(s.data)


# Bits per level: positions, normals, uvs (before the range adjustment), colours.
LEVEL_BITS = {1: (20, 8, 16, 8), 2: (16, 8, 10, 6), 3: (10, 6, 8, 4)}


def compressed_mesh(order, level=1):
    position_bits, normal_bits, uv_base_bits, color_bits = LEVEL_BITS[level]
    s = Stream(order)
    header(s, level)
    s.u32(0)  # m_IndexBuffer
    s.align()
    s.u32(0)  # m_Skin
    s.u32(0)  # m_VertexData: no channels, no vertices, 8 empty records, no data
    s.u32(0)
    s.u32(8)
    s.raw(bytes(32))
    s.u32(0)
    s.align()
    s.align()
    n = len(POSITIONS)
    packed_float(s, *pack_floats([v for p in POSITIONS for v in p], position_bits))  # m_Vertices
    uvs = [v for uv in UVS for v in uv]
    rng = f32(max(uvs) - min(uvs))
    uv_bits = uv_base_bits + math.ceil(f32(math.log(rng) / 0.6931472)) if rng > 0 else uv_base_bits
    packed_float(s, *pack_floats(uvs, uv_bits))                                     # m_UV
    packed_float(s, *pack_floats([v for nrm in NORMALS for v in nrm[:2]], normal_bits))  # m_Normals
    packed_float(s)                                                                 # m_Tangents
    packed_int(s)                                                                   # m_Weights
    packed_int(s, n, pack_bits([1 if nrm[2] > 0 else 0 for nrm in NORMALS], 1), 1)  # m_NormalSigns
    packed_int(s)                                                                   # m_TangentSigns
    packed_float(s, *pack_floats([c / 255.0 for col in COLORS for c in col], color_bits))  # m_FloatColors
    packed_int(s)                                                                   # m_BoneIndices
    packed_int(s, 3, pack_bits(INDICES, 2), 2)                                      # m_Triangles
    s.u32((1 | 4) << 0)                                                             # m_UVInfo: uv0, 2 components
    trailer(s)
    return bytes(s.data)


V5_POSITIONS = [(1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)]
V5_NORMALS = [(0.0, 0.0, 1.0)] * 3
V5_UVS = [(0.25, 0.5), (1.0, 1.0)]  # fewer than the vertices: the third has none


def mesh_v5(order, strip):
    s = Stream(order)
    string(s, b"Old")
    s.u32(1)  # m_SubMeshes, version 1
    s.u32(0)  # firstByte
    s.u32(3)  # indexCount
    s.i32(7)  # topology (not read in version 1)
    s.u32(0)  # firstVertex
    s.u32(3)  # vertexCount
    for _ in range(6):
        s.f32(0.0)  # localAABB
    s.u32(strip)  # isTriStrip
    s.u8(0)  # m_MeshCompression
    s.u8(1)  # m_IsReadable
    s.align()
    s.u32(6)  # m_IndexBuffer: three 16-bit indices as bytes
    for i in (0, 1, 2):
        s.u16(i)
    s.align()
    for array in (V5_POSITIONS, V5_UVS, V5_NORMALS):  # m_Vertices, m_UV, m_Normals
        s.u32(len(array))
        for item in array:
            for v in item:
                s.f32(v)
    return bytes(s.data)


def vertex_data(order, mask, count, channels, vertices):
    """vertices: per vertex a list of (kind, value) with kind 'f' (float) or 'b' (byte)."""
    s = Stream(order)
    s.u32(mask)
    s.u32(count)
    s.u32(len(channels))
    for c in channels:
        s.raw(bytes(c))
    body = Stream(order)
    for vertex in vertices:
        for kind, value in vertex:
            if kind == "f":
                body.f32(value)
            else:
                body.u8(value)
    s.u32(len(body.data))
    s.raw(body.data)
    s.align()
    return bytes(s.data)


TANGENTS = [(1.0, 0.0, 0.0, 1.0), (0.0, 1.0, 0.0, -1.0), (0.0, 0.0, 1.0, 1.0)]


def vertex_data_8(order):
    channels = [(0, 0, 0, 3), (0, 12, 0, 3), (0, 24, 2, 4), (0, 28, 0, 2)] + [(0, 0, 0, 0)] * 4
    vertices = [[("f", v) for v in p + n] + [("b", c) for c in col] + [("f", v) for v in uv]
                for p, n, col, uv in zip(POSITIONS, NORMALS, COLORS, UVS)]
    return vertex_data(order, 0x0F, 3, channels, vertices)


def vertex_data_6(order):
    # position, normal, colour (one Color of four bytes), uv0 and uv1 absent, tangent.
    channels = [(0, 0, 0, 3), (0, 12, 0, 3), (0, 24, 2, 1), (0, 0, 0, 0), (0, 0, 0, 0), (0, 28, 0, 4)]
    vertices = [[("f", v) for v in p + n] + [("b", c) for c in col] + [("f", v) for v in t]
                for p, n, col, t in zip(POSITIONS, NORMALS, COLORS, TANGENTS)]
    return vertex_data(order, 0x87, 3, channels, vertices)


def vertex_data_0(order):
    # Mask 0x23: position, normal and (bit 5) tangent, in the default order.
    vertices = [[("f", v) for v in p + n + t] for p, n, t in zip(POSITIONS, NORMALS, TANGENTS)]
    return vertex_data(order, 0x23, 3, [], vertices)


if __name__ == "__main__":
    for order, suffix in (("<", "le"), (">", "be")):
        with open("mesh_raw_%s.bin" % suffix, "wb") as f:
            f.write(raw_mesh(order))
        with open("mesh_compressed_%s.bin" % suffix, "wb") as f:
            f.write(compressed_mesh(order))
        for level in (2, 3):
            with open("mesh_compressed%d_%s.bin" % (level, suffix), "wb") as f:
                f.write(compressed_mesh(order, level))
        with open("mesh_v5_%s.bin" % suffix, "wb") as f:
            f.write(mesh_v5(order, 0))
        with open("mesh_v5_strip_%s.bin" % suffix, "wb") as f:
            f.write(mesh_v5(order, 1))
        for entries, make in ((8, vertex_data_8), (6, vertex_data_6), (0, vertex_data_0)):
            with open("vertexdata_%d_%s.bin" % (entries, suffix), "wb") as f:
                f.write(make(order))
    faults = {"shape": (dict(GOOD_SHAPE), 0), "badskin": (None, 2),
              "badshape_vertex": (dict(GOOD_SHAPE, index=3), 0),
              "badshape_frames": (dict(GOOD_SHAPE, frame_vertices=2), 0),
              "badshape_channel": (dict(GOOD_SHAPE, channel_frames=2), 0)}
    for name, (shape, skin) in faults.items():
        with open("mesh_raw_%s_le.bin" % name, "wb") as f:
            f.write(raw_mesh("<", shape, skin))
    with open("packed_ints_5_1_7.bin", "wb") as f:
        f.write(pack_bits([5, 1, 7], 3))
    with open("packed_quats.bin", "wb") as f:
        f.write(pack_quats(QUATS))
    # Seeds of the fuzz_mesh corpus: the road byte, then a golden stream.
    raw_le, raw_be = raw_mesh("<"), raw_mesh(">")
    comp_le, comp_be = compressed_mesh("<"), compressed_mesh(">")
    # The compressed mesh alone starts after the empty raw fields (header + 56 bytes).
    plain = Stream("<")
    header(plain, 1)
    start = len(plain.data) + 56
    seeds = {"raw_le": b"\x00" + raw_le, "raw_be": b"\x01" + raw_be, "raw_typetree": b"\x02" + raw_le,
             "compressed_le": b"\x00" + comp_le, "compressed_be": b"\x01" + comp_be,
             "compressed_typetree": b"\x02" + comp_le, "compressed_only": b"\x03" + comp_le[start:]}
    for level in (2, 3):
        seeds["compressed%d_le" % level] = b"\x00" + compressed_mesh("<", level)
        seeds["compressed%d_be" % level] = b"\x01" + compressed_mesh(">", level)
    for name, data in seeds.items():
        with open("Fuzz/mesh/seed_%s" % name, "wb") as f:
            f.write(data)
