#!/usr/bin/env python3
"""Writes the golden serialized "AnimationClip" objects of the animation tests, in both byte orders.

    python3 make_clips.py <output folder>

A clip (type version 6) is stored as: name; m_Legacy, m_Compressed, m_UseHighQualityCurve (a byte
each), padding to 4; m_RotationCurves; m_CompressedRotationCurves (absent when the compressed
clip is written with instruction flag 0x2000000); m_EulerCurves, m_PositionCurves,
m_ScaleCurves, m_FloatCurves, m_PPtrCurves; m_SampleRate; m_WrapMode; m_Bounds (centre, extent);
m_MuscleClipSize; m_MuscleClip; m_ClipBindingConstant; m_Events. Every vector is a 32-bit count
and its elements, every string a 32-bit length, its bytes and padding to 4, every object
reference a 32-bit file id and a 64-bit path id. Clips of versions 5 and older ("typed*", "v4*")
carry "m_AnimationType" (an int) after m_Bounds; the "v4*" clips hold Animator float curves with
the old root curve names.

The compressed rotation curves are packed here from their keys, by this script's own reading of
the packing rules: key times as hundredths after min(0, first time), stored as differences at the
bit width of the largest; values as a 3-bit code (largest component, +4 when negative) and the
other three components at 9 bits (the one after the largest) or 10 bits; slopes quantised at 6
bits over their range (in-slopes only when every key's in- and out-slope agree). Bits are written
least significant first into bytes filled from their lowest bit. Float arithmetic is single
precision, as in the engine.
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Out:
    def __init__(self, order):
        self.order = order
        self.data = bytearray()

    def pack(self, fmt, *values):
        self.data += struct.pack(self.order + fmt, *values)

    def align(self):
        self.data += b"\0" * (-len(self.data) % 4)

    def string(self, text):
        raw = text.encode()
        self.pack("i", len(raw))
        self.data += raw
        self.align()

    def pptr(self):
        self.pack("iq", 0, 0)

    def u8(self, value):
        self.data += bytes([value])


class Bits:
    def __init__(self):
        self.bits = []

    def write(self, value, count):
        for i in range(count):
            self.bits.append((value >> i) & 1)

    def to_bytes(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, bit in enumerate(self.bits):
            out[i // 8] |= bit << (i % 8)
        return bytes(out)


def trunc_u32(x):
    return max(0, min(int(x), 0xFFFFFFFF))


def pack_times(times):
    lowest = f32(min([0.0] + times))
    ticks = [trunc_u32(f32(f32(t - lowest) * 100.0)) for t in times]
    items = [ticks[0]] + [ticks[i] - ticks[i - 1] for i in range(1, len(ticks))] if ticks else []
    width = max(items).bit_length() if items and max(items) > 0 else 0
    bits = Bits()
    for item in items:
        bits.write(item, width)
    return len(items), bits.to_bytes(), width


def pack_quaternions(values):
    bits = Bits()
    for q in values:
        largest = 0
        for k in range(1, 4):
            if abs(q[k]) > abs(q[largest]):
                largest = k
        bits.write(largest + (4 if q[largest] < 0 else 0), 3)
        for k in range(4):
            if k == largest:
                continue
            width = 9 if k == (largest + 1) % 4 else 10
            u = min(max(f32(f32(q[k] + 1.0) * 0.5), 0.0), 1.0)
            bits.write(int(f32(float((1 << width) - 1) * u)), width)
    return len(values), bits.to_bytes()


def pack_slopes(items):
    start = f32(min(items)) if items else 0.0
    top = f32(max(items)) if items else 0.0
    span = f32(top - start)
    width = 0 if start == top else 6
    bits = Bits()
    if width:
        inverse = f32(1.0 / span)
        most = float((1 << width) - 1)
        for v in items:
            t = min(max(f32(f32(v - start) * inverse), 0.0), 1.0) if span > 0 else 0.0
            bits.write(int(math.floor(f32(f32(most * t) + 0.5))), width)
    return len(items), span, start, bits.to_bytes(), width


def write_bytes(out, raw):
    out.pack("i", len(raw))
    out.data += raw
    out.align()


def compressed_curve(out, path, keys, pre=2, post=2):
    out.string(path)
    count, data, width = pack_times([k[0] for k in keys])
    out.pack("I", count)
    write_bytes(out, data)
    out.u8(width)
    out.align()
    count, data = pack_quaternions([k[1] for k in keys])
    out.pack("I", count)
    write_bytes(out, data)
    out.align()
    ins = [c for k in keys for c in k[2]]
    outs = [c for k in keys for c in k[3]]
    items = ins if ins == outs else ins + outs
    count, span, start, data, width = pack_slopes(items)
    out.pack("Iff", count, span, start)
    write_bytes(out, data)
    out.u8(width)
    out.align()
    out.pack("ii", pre, post)


def curve(out, keys, size, pre=2, post=2, order=4):
    out.pack("i", len(keys))
    for time, value, in_slope, out_slope in keys:
        out.pack("f", time)
        for part in (value, in_slope, out_slope):
            out.pack("%df" % size, *(part if size > 1 else [part]))
    out.pack("iii", pre, post, order)


def xform(out, t=(0, 0, 0), q=(0, 0, 0, 1), s=(1, 1, 1)):
    out.pack("3f4f3f", *t, *q, *s)


def hand_pose(out):
    xform(out)
    out.pack("i", 20)
    out.pack("20f", *([0.0] * 20))
    out.pack("4f", 0, 0, 0, 0)


def muscle_clip(out, full):
    xform(out)                                  # m_DeltaPose.m_RootX
    out.pack("3f", 0, 0, 0)                     # m_LookAtPosition
    out.pack("4f", 0, 0, 0, 0)                  # m_LookAtWeight
    out.pack("i", 4)
    for _ in range(4):
        xform(out)
        out.pack("2f3ff", 0, 0, 0, 0, 0, 0)
    hand_pose(out)
    hand_pose(out)
    out.pack("i", 52)
    out.pack("52f", *([0.0] * 52))
    out.pack("i", 7)
    out.pack("21f", *([0.0] * 21))
    xform(out, t=(1, 2, 3) if full else (0, 0, 0))   # m_StartX
    xform(out)                                  # m_LeftFootStartX
    xform(out)                                  # m_RightFootStartX
    out.pack("3f", *((0.5, 0, 2) if full else (0, 0, 0)))  # m_AverageSpeed
    # m_Clip
    if full:
        frames = [(-math.inf, [(0, 0.0, 0.0, 1.0, 2.0), (1, 0.0, 0.0, 0.0, 5.0)]),
                  (0.5, [(0, 0.0, 0.0, 0.0, 2.5)]),
                  (math.inf, [])]
        words = []
        for time, keys in frames:
            words.append(struct.unpack("<I", struct.pack("<f", time))[0])
            words.append(len(keys))
            for index, *coefficients in keys:
                words.append(index)
                words += [struct.unpack("<I", struct.pack("<f", c))[0] for c in coefficients]
        out.pack("i", len(words))
        out.pack("%dI" % len(words), *words)
        out.pack("I", 2)
        out.pack("iIff", 2, 3, 30.0, 0.0)
        samples = [1, 2, 3, 4, 5, 6]
        out.pack("i", len(samples))
        out.pack("%df" % len(samples), *samples)
        constants = [7, 8, 9, 10]
        out.pack("i", len(constants))
        out.pack("%df" % len(constants), *constants)
        names = ["PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ",
                 "QuaternionW", "ScaleX", "ScaleY", "ScaleZ"]
        out.pack("i", len(names))
        for i, name in enumerate(names):
            group = 0x1111 if i < 3 else (0x2222 if i < 7 else 0x3333)
            out.pack("4I", group, crc(name), 0, i)
    else:
        out.pack("iI", 0, 0)
        out.pack("iIff", 0, 0, 0.0, 0.0)
        out.pack("i", 0)
        out.pack("i", 0)
        out.pack("i", 0)
    out.pack("6f", 0.0, 1.5 if full else 1.0, 0, 0, 0, 0.25 if full else 0.0)
    out.pack("i", 155)
    index = [-1] * 155
    if full:
        index[0:3] = [0, 1, 2]
    out.pack("155i", *index)
    if full:
        out.pack("i", 2)
        out.pack("4f", 0, 1, 2, 3)
        out.pack("i", 1)
        out.pack("f", 0.75)
    else:
        out.pack("i", 0)
        out.pack("i", 0)
    bools = [0, 1 if full else 0, 0, 0, 0, 0, 0, 1, 0, 0]
    out.data += bytes(bools)
    out.align()


def crc(text):
    import zlib
    return zlib.crc32(text.encode()) & 0xFFFFFFFF


IDENTITY = (0.0, 0.0, 0.0, 1.0)
ZERO4 = (0.0, 0.0, 0.0, 0.0)
# Rotation curves of the compressed clip: (path, keys of (time, value, in-slope, out-slope)).
ROTATIONS = [
    ("Root", [(0.0, IDENTITY, (0.5, 0.0, -0.25, 0.0), (0.5, 0.0, -0.25, 0.0)),
              (0.5, (-0.8, 0.6, 0.0, 0.0), (0.0, 1.0, 0.0, 0.0), (0.0, 1.0, 0.0, 0.0)),
              (1.0, (0.0, 0.6, 0.0, 0.8), (0.1, 0.2, 0.3, 0.4), (0.1, 0.2, 0.3, 0.4))]),
    ("Root/Arm", [(-0.5, IDENTITY, (0.25, 0.0, 0.0, 0.0), (0.25, 0.0, 0.0, 0.0)),
                  (0.5, (0.0, 0.6, 0.0, 0.8), (0.25, 0.0, 0.0, 0.0), ZERO4)]),
    ("Root/Leg", [(0.0, IDENTITY, ZERO4, ZERO4), (0.019, (0.0, 0.0, 0.6, 0.8), ZERO4, ZERO4)]),
    ("Root/Tail", [(-0.25, (0.0, 0.0, -0.6, 0.8), ZERO4, ZERO4)]),
]


def clip(order, kind):
    out = Out(order)
    full = kind == "full"
    out.string("GoldenClip")
    compressed = kind.startswith("packed")
    out.u8(1 if full else 0)          # m_Legacy
    out.u8(1 if compressed else 0)    # m_Compressed
    out.u8(1)                         # m_UseHighQualityCurve
    out.align()
    if compressed:
        out.pack("i", 0)              # m_RotationCurves (held compressed)
        if kind == "packed":
            out.pack("i", len(ROTATIONS))
            for path, keys in ROTATIONS:
                compressed_curve(out, path, keys)
    else:
        rotations = [("Root/Arm", [(0.0, IDENTITY, ZERO4, ZERO4), (2.0, (0.0, 0.6, 0.0, 0.8), ZERO4, ZERO4)])] if full else []
        out.pack("i", len(rotations))
        for path, keys in rotations:
            curve(out, keys, 4)
            out.string(path)
        out.pack("i", 0)              # m_CompressedRotationCurves
    zero3 = (0.0, 0.0, 0.0)
    vector_lists = [
        [("Root/Arm", [(0.0, (0.0, 90.0, 0.0), zero3, zero3)])],                                  # Euler
        [("Root", [(0.0, (1.0, 2.0, 3.0), zero3, zero3), (5.0, (4.0, 5.0, 6.0), zero3, zero3)])],  # position
        [("", [(2.0, (1.0, 1.0, 1.0), zero3, zero3)])],                                            # scale
    ] if full else [[], [], []]
    for records in vector_lists:
        out.pack("i", len(records))
        for path, keys in records:
            curve(out, keys, 3, order=1)
            out.string(path)
    floats = [("m_Intensity", "Root/Lamp", 108, [(0.0, 1.0, 0.0, 0.0), (1.0, 2.0, 0.0, 0.0)])] if full else []
    if kind.startswith("v4"):
        floats = [("MotionQ.w", "", 95, [(0.0, 1.0, 0.0, 0.0)]), ("MotionT.q", "", 95, [(0.0, 1.0, 0.0, 0.0)])]
        if kind == "v4human":
            floats.append(("Spine Front-Back", "", 95, [(0.0, 0.5, 0.0, 0.0)]))
    out.pack("i", len(floats))
    for attribute, path, class_id, keys in floats:
        curve(out, keys, 1)
        out.string(attribute)
        out.string(path)
        out.pack("i", class_id)
        out.pptr()
    pptrs = [("m_Sprite", "Root", 212, [0.0, 1.0])] if full else []
    out.pack("i", len(pptrs))
    for attribute, path, class_id, times in pptrs:
        out.pack("i", len(times))
        for t in times:
            out.pack("f", t)
            out.pptr()
        out.string(attribute)
        out.string(path)
        out.pack("i", class_id)
        out.pptr()
    out.pack("f", 30.0 if full else 60.0)
    out.pack("i", 2 if full else 0)
    out.pack("6f", *((1, 2, 3, 4, 5, 6) if full else (0, 0, 0, 0, 0, 0)))
    if kind.startswith("typed") or kind.startswith("v4"):
        out.pack("i", 1 if kind == "typed1" else 2)   # m_AnimationType of versions 5 and older
    out.pack("I", 2048 if full else 0)
    muscle_clip(out, full)
    bindings = [(crc("Root/Lamp"), crc("m_Intensity"), 108, 0, 0)] if full else []
    out.pack("i", len(bindings))
    for path, attribute, class_id, custom, is_pptr in bindings:
        out.pack("II", path, attribute)
        out.pptr()
        out.pack("H", class_id)
        out.u8(custom)
        out.u8(is_pptr)
    out.pack("i", 0)                  # pptrCurveMapping
    events = [(0.25, "OnStep", "left", 1.5, 3, 1), (1.0, "OnStep", "right", 2.5, 4, 0)] if full else []
    out.pack("i", len(events))
    for time, function, data, float_value, int_value, options in events:
        out.pack("f", time)
        out.string(function)
        out.string(data)
        out.pptr()
        out.pack("fii", float_value, int_value, options)
    return bytes(out.data)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for kind in ("packed", "packed_leftout", "full", "typed1", "typed2", "v4", "v4human"):
        for suffix, order in (("le", "<"), ("be", ">")):
            with open(f"{folder}/{kind}.{suffix}.bin", "wb") as f:
                f.write(clip(order, kind))


if __name__ == "__main__":
    main()
