#!/usr/bin/env python3
"""Independent reference for merging the bindings of several clips into one value layout.

Writes clips.txt (three clips: curve part sizes, constant values and bindings in curve order, plus
the controller parameters) and golden.txt (the merged layout the engine must produce). The merge,
the order and the slot numbering here follow the rules as written, with plain Python structures.
"""
import struct
import zlib

def crc(text):
    return zlib.crc32(text.encode()) & 0xFFFFFFFF

TRANSFORM, ANIMATOR, BEHAVIOUR, SPRITE = 4, 95, 114, 212
POS, ROT, SCALE, EULER = 1, 2, 3, 4

def b(path, attr, cls=TRANSFORM, custom=0, pptr=0, script=0):
    return dict(path=crc(path) if path else 0, attr=attr, cls=cls, custom=custom, pptr=pptr, script=script)

# Each clip: streamed count, dense count, bindings in curve order, constant part values,
# index array entries set (curve index per muscle-table index).
clips = [
    dict(streamed=4, dense=4, index={}, bindings=[
        b("Hips", POS), b("Hips", ROT), b("", crc("m_Speed"), BEHAVIOUR, script=7),
        b("Arm", POS), b("Leg", SCALE), b("Spine", POS)],
        constants=[1, 2, 3, 1, 1, 1, 0, 1, 0]),
    dict(streamed=3, dense=1, index={}, bindings=[
        b("Hips", EULER, custom=14), b("Hand", crc("m_Sprite"), SPRITE, custom=23, pptr=1),
        b("Arm", POS), b("Leg", SCALE), b("", crc("Speed"), ANIMATOR), b("", 43, ANIMATOR, custom=8)],
        constants=[1, 2, 3, 1, 1, 1.5, 0.25, 0.5]),
    dict(streamed=3, dense=0, index={0: 2, 20: 11}, bindings=[
        b("Hips", POS), b("Spine", POS), b("Head", ROT), b("Tail", 7), b("Hand", SCALE)],
        constants=[0, 1, 0, 0, 0, 0, 1, 5, 2, 2, 2]),
]
parameters = [crc("Jump"), crc("Speed"), crc("Speed")]

def size(bd):
    if bd["cls"] == TRANSFORM:
        return 4 if bd["attr"] == ROT else (3 if bd["attr"] in (POS, SCALE, EULER) else 1)
    return 1

def key(bd):
    ka = ROT if bd["attr"] == EULER else bd["attr"]
    rot = bd["cls"] == TRANSFORM and bd["attr"] in (ROT, EULER)
    # Rotation and Euler bindings of a path share one key whatever their custom types; the
    # same rule holds for any class in the merge.
    return (bd["path"], bd["script"], bd["cls"], bd["pptr"], ka, None if bd["attr"] in (ROT, EULER) else bd["custom"])

def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]

entries = {}
order = []
for c in clips:
    start = c["streamed"] + c["dense"]
    off = 0
    for bd in c["bindings"]:
        n = size(bd)
        k = key(bd)
        if k not in entries:
            entries[k] = dict(binding=bd, constancy=0, const=None)
            order.append(k)
        e = entries[k]
        if bd["cls"] == TRANSFORM and off >= start and off - start + n <= len(c["constants"]):
            vals = [f32(v) for v in c["constants"][off - start: off - start + n]]
            if e["constancy"] == 0:
                e["constancy"], e["const"] = 2, vals
            elif e["constancy"] == 2 and e["const"] != vals:
                e["constancy"] = 3
        else:
            e["constancy"] = 3
        off += n

def sort_key(k):
    e = entries[k]
    bd = e["binding"]
    tr = bd["cls"] == TRANSFORM
    if tr:
        ka = ROT if bd["attr"] == EULER else bd["attr"]
        rest = (ka, bd["path"])
    else:
        rest = (bd["cls"], bd["pptr"], bd["custom"], bd["path"], bd["script"], bd["attr"])
    return (-e["constancy"], 0 if tr else 1, rest)

ordered = sorted(order, key=sort_key)
counters = dict(pos=0, rot=0, scale=0, obj=0, flt=0)
transforms, floats, objrefs, constants = [], [], [], []
animated = 0
for k in ordered:
    e = entries[k]
    bd = e["binding"]
    if bd["cls"] == TRANSFORM:
        a = bd["attr"]
        kind = {POS: (6, "pos"), ROT: (7, "rot"), EULER: (7, "rot"), SCALE: (8, "scale")}.get(a)
        if kind:
            e["kind"], e["index"] = kind[0], counters[kind[1]]
            counters[kind[1]] += 1
        else:
            e["kind"], e["index"] = 10, -1
        transforms.append((bd["path"], a))
        if e["constancy"] == 3:
            animated = len(transforms)
        else:
            constants.extend(e["const"])
    elif bd["pptr"]:
        e["kind"], e["index"] = 3, counters["obj"]
        counters["obj"] += 1
        objrefs.append(bd)
    elif bd["cls"] == ANIMATOR and bd["custom"] == 8:
        e["kind"], e["index"] = 10, -1
    else:
        e["kind"], e["index"] = 1, counters["flt"]
        counters["flt"] += 1
        floats.append(bd)

out = []
for p, a in transforms:
    out.append("transform %08x %d" % (p, a))
out.append("animated %d" % animated)
out.append("constants " + " ".join("%.9g" % v for v in constants))
for bd in floats:
    out.append("float %08x %08x %d" % (bd["path"], bd["attr"], bd["cls"]))
for bd in objrefs:
    out.append("objref %08x %08x %d" % (bd["path"], bd["attr"], bd["cls"]))
values = [(bd["attr"], 1, i) for i, bd in enumerate(floats)] + [(bd["attr"], 3, i) for i, bd in enumerate(objrefs)]
kc = dict(pos=0, rot=0, scale=0)
for p, a in transforms:
    t = {POS: (6, "pos"), ROT: (7, "rot"), EULER: (7, "rot"), SCALE: (8, "scale")}.get(a)
    if t:
        values.append((p, t[0], kc[t[1]]))
        kc[t[1]] += 1
    else:
        values.append((p, 10, 0xFFFFFFFF))
for v in values:
    out.append("value %08x %d %d" % v)
rootmotion = any(i < 7 for c in clips for i in c["index"])
out.append("rootmotion %d" % int(rootmotion))
for ci, c in enumerate(clips):
    arrays = dict(pos=[-1] * counters["pos"], rot=[-1] * counters["rot"], euler=[-1] * counters["rot"],
                  order=[0] * counters["rot"], scale=[-1] * counters["scale"], float=[-1] * counters["flt"],
                  obj=[-1] * counters["obj"])
    p = q = 0
    for bd in c["bindings"]:
        e = entries[key(bd)]
        kind, idx = e["kind"], e["index"]
        if kind == 1: arrays["float"][idx] = p
        elif kind == 3: arrays["obj"][idx] = p
        elif kind == 6: arrays["pos"][idx] = p
        elif kind == 7 and bd["attr"] == ROT: arrays["rot"][idx] = p
        elif kind == 7: arrays["euler"][idx] = p; arrays["order"][idx] = bd["custom"] - 10
        elif kind == 8: arrays["scale"][idx] = p
        p += size(bd)
        if e["constancy"] == 3:
            q = p
    curves = max([q] + [v + 1 for v in c["index"].values()])
    out.append("clip %d curves %d" % (ci, curves))
    for name in ("pos", "rot", "euler", "order", "scale", "float", "obj"):
        out.append("clip %d %s %s" % (ci, name, " ".join(str(v) for v in arrays[name])))
pmap = [-1] * len(parameters)
for slot, bd in enumerate(floats):
    if bd["cls"] == ANIMATOR and bd["attr"] in parameters:
        pmap[parameters.index(bd["attr"])] = slot
out.append("parameters " + " ".join(str(v) for v in pmap))
gw = next((v[2] for v in values if v[0] == crc("GravityWeight")), -1)
out.append("gravity %d" % gw)
open("golden.txt", "w").write("\n".join(out) + "\n")

lines = ["parameters " + " ".join("%08x" % p for p in parameters)]
for c in clips:
    lines.append("clip %d %d" % (c["streamed"], c["dense"]))
    lines.append("index " + " ".join("%d=%d" % kv for kv in sorted(c["index"].items())))
    lines.append("constants " + " ".join("%.9g" % v for v in c["constants"]))
    for bd in c["bindings"]:
        lines.append("binding %08x %08x %d %d %d %d" % (bd["path"], bd["attr"], bd["cls"], bd["custom"], bd["pptr"], bd["script"]))
open("clips.txt", "w").write("\n".join(lines) + "\n")
