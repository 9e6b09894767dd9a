#!/usr/bin/env python3
"""Independent writer of stored avatars (the streamed form, both byte orders).

human.<le|be>.bin: a human avatar of six transforms with axes, a collider, a right hand with one
mapped finger and no left hand, and a path table stored out of order with a repeated key.
human.canonical.le.bin: the same avatar as the engine must write it back (the table sorted by key,
the first of the repeated keys kept).
generic.<le|be>.bin: a generic avatar with a root-motion bone and the default human record.
damaged.le.bin: the human avatar with a human bone index past its skeleton.
hugesize.le.bin: the human avatar with a stored size of 0xF0000000.
"""
import struct
import zlib

def crc(text):
    return zlib.crc32(text.encode()) & 0xFFFFFFFF

class W:
    def __init__(self, endian):
        self.e = endian
        self.b = bytearray()
    def i32(self, v): self.b += struct.pack(self.e + "i", v)
    def u32(self, v): self.b += struct.pack(self.e + "I", v)
    def f32(self, v): self.b += struct.pack(self.e + "f", v)
    def u8(self, v): self.b += struct.pack("B", v)
    def align(self):
        while len(self.b) % 4:
            self.b.append(0)
    def string(self, s):
        data = s.encode()
        self.i32(len(data))
        self.b += data
        self.align()

IDENTITY = ((0, 0, 0), (0, 0, 0, 1), (1, 1, 1))

def xform(w, x):
    for v in x[0] + x[1] + x[2]:
        w.f32(v)

def skeleton(w, nodes, ids, axes):
    w.i32(len(nodes))
    for parent, ax in nodes:
        w.i32(parent); w.i32(ax)
    w.i32(len(ids))
    for i in ids:
        w.u32(i)
    w.i32(len(axes))
    for a in axes:
        for v in a["pre"] + a["post"] + a["sgn"] + a["min"] + a["max"]:
            w.f32(v)
        w.f32(a["length"]); w.u32(a["type"])

def pose(w, xs):
    w.i32(len(xs))
    for x in xs:
        xform(w, x)

def hand(w, indices):
    w.i32(15)
    for v in indices:
        w.i32(v)

MASSES = [12, 10, 10, 4, 4, 0.8, 0.8, 2.5, 24, 1, 4, 0.5, 0.5, 2, 2, 1.5, 1.5, 0.5, 0.5, 0.2, 0.2, 0, 0, 0]

def human(w, h):
    xform(w, h.get("root", IDENTITY))
    skeleton(w, h["nodes"], h["ids"], h["axes"])
    pose(w, h["pose"])
    hand(w, h["left"])
    hand(w, h["right"])
    w.i32(0)  # handles
    w.i32(len(h["colliders"]))
    for c in h["colliders"]:
        xform(w, c)
        for v in (1, 0, 0, 0):
            w.u32(v)
        for v in (-0.5, 0.5, 0.25, 0.125):
            w.f32(v)
    w.i32(24)
    for v in h["bones"]:
        w.i32(v)
    w.i32(24)
    s = struct.unpack("f", struct.pack("f", sum(struct.unpack("f", struct.pack("f", m))[0] for m in MASSES)))[0]
    for m in MASSES:
        w.f32(struct.unpack("f", struct.pack("f", m))[0] / s)
    w.i32(24)
    for v in h["colliderIndex"]:
        w.i32(v)
    for v in (h.get("scale", 1.0), 0.5, 0.5, 0.5, 0.5, 0.05, 0.05, 0.0):
        w.f32(v)
    w.u8(h.get("hasLeft", 0)); w.u8(h.get("hasRight", 0)); w.u8(0)
    w.align()

def vector(w, values):
    w.i32(len(values))
    for v in values:
        w.i32(v)

def avatar(endian, a, tos, size):
    w = W(endian)
    w.string(a["name"])
    w.u32(size)
    skeleton(w, a["nodes"], a["ids"], [])
    pose(w, a["pose"])
    pose(w, a["default"])
    w.i32(len(a["nameIds"]))
    for v in a["nameIds"]:
        w.u32(v)
    human(w, a["human"])
    vector(w, a["humanIndex"])
    vector(w, a["reverse"])
    w.i32(a["rootMotion"])
    xform(w, a.get("rootMotionX", IDENTITY))
    rm = a.get("rootMotionSkeleton", ([], []))
    skeleton(w, rm[0], rm[1], [])
    pose(w, [IDENTITY] * len(rm[0]))
    vector(w, a.get("rootMotionIndex", []))
    w.align()
    w.i32(len(tos))
    for key, path in tos:
        w.u32(key)
        w.string(path)
    return bytes(w.b)

paths = ["", "Hips", "Hips/Spine", "Hips/LeftUpLeg", "Hips/LeftUpLeg/LeftFoot", "Hips/Spine/RThumb"]
parents = [-1, 0, 1, 1, 3, 2]
ids = [crc(p) for p in paths]
local = [((0, 0, 0), (0, 0, 0, 1), (1, 1, 1)), ((0, 1, 0), (0, 0, 0, 1), (1, 1, 1)), ((0, 0.25, 0), (0, 0, 0, 1), (1, 1, 1)),
         ((-0.1, -0.05, 0), (0, 0, 0, 1), (1, 1, 1)), ((0, -0.45, 0), (0, 0, 0, 1), (1, 1, 1)), ((0.2, 0.3, 0), (0, 0, 0, 1), (1, 1, 1))]
def axes(i, typ=1):
    return dict(pre=(0.0, 0.0, 0.38268343, 0.92387953), post=(0.0, 0.0, 0.0, 1.0), sgn=(1.0, -1.0, 1.0),
                min=(-0.5, -0.6, -0.7), max=(0.8, 0.9, 1.0), length=0.1 * (i + 1), type=typ)
hnodes = [(-1, -1), (0, 0), (1, 1), (1, 2), (3, 3), (2, 4)]
bones = [-1] * 24
bones[0], bones[7], bones[1], bones[5] = 1, 2, 3, 4
right = [-1] * 15
right[0] = 5
colliderIndex = [-1] * 24
colliderIndex[0] = 0
human_avatar = dict(name="Hero", nodes=[(p, -1) for p in parents], ids=ids, pose=local, default=local,
                    nameIds=[crc(p.split("/")[-1]) for p in paths],
                    human=dict(nodes=hnodes, ids=ids, axes=[axes(i, 3 if i == 1 else 1) for i in range(5)], pose=local,
                               left=[-1] * 15, right=right, colliders=[IDENTITY], bones=bones, colliderIndex=colliderIndex,
                               hasRight=1, scale=1.25),
                    humanIndex=list(range(6)), reverse=list(range(6)), rootMotion=-1)
tos_stored = [(crc("Hips/Spine"), "Hips/Spine"), (crc("Hips"), "Hips"), (crc("Hips"), "Duplicate"), (0, "")] + \
             [(crc(p), p) for p in paths[3:]]
tos_sorted = []
for k, v in tos_stored:
    if k not in [t[0] for t in tos_sorted]:
        tos_sorted.append((k, v))
tos_sorted.sort()

for endian, tag in (("<", "le"), (">", "be")):
    open("human.%s.bin" % tag, "wb").write(avatar(endian, human_avatar, tos_stored, 4000))
open("human.canonical.le.bin", "wb").write(avatar("<", human_avatar, tos_sorted, 4000))
open("hugesize.le.bin", "wb").write(avatar("<", human_avatar, tos_stored, 0xF0000000))
damaged = dict(human_avatar)
damaged["human"] = dict(human_avatar["human"])
damaged["human"]["bones"] = list(bones)
damaged["human"]["bones"][10] = 99
open("damaged.le.bin", "wb").write(avatar("<", damaged, tos_stored, 4000))

gpaths = ["", "Body", "Body/Pelvis"]
generic = dict(name="Crate", nodes=[(-1, -1), (0, -1), (1, -1)], ids=[crc(p) for p in gpaths], pose=[IDENTITY] * 3,
               default=[IDENTITY] * 3, nameIds=[crc(p.split("/")[-1]) for p in gpaths],
               human=dict(nodes=[], ids=[], axes=[], pose=[], left=[-1] * 15, right=[-1] * 15, colliders=[],
                          bones=[-1] * 24, colliderIndex=[-1] * 24),
               humanIndex=[], reverse=[], rootMotion=2, rootMotionX=((0, 1, 0), (0, 0, 0, 1), (1, 1, 1)),
               rootMotionSkeleton=([(-1, -1), (0, -1), (1, -1)], [crc(p) for p in gpaths]), rootMotionIndex=[0, 1, 2])
for endian, tag in (("<", "le"), (">", "be")):
    open("generic.%s.bin" % tag, "wb").write(avatar(endian, generic, sorted((crc(p), p) for p in gpaths), 2000))
