#!/usr/bin/env python3
"""An independent check of the legacy animation test game's poses.

    legacy_clip_reader.py <level0> <player log>

Reads the AnimationClip objects of the scene file by walking their stored type trees (the keys of
their position and Euler curves and their events), evaluates the cubic Hermite segments itself,
and for every "DemoBobber: frame" line of the log blends the clips at the logged state times and
weights (normalised weights, quaternion sums kept on one hemisphere, Euler angles applied z, x, y).
Prints, per clip, "clip <name> events <time>:<function>:<float>..." and, per frame,
"pose <frame> <px> <py> <pz> <qx> <qy> <qz> <qw>" and the frames whose step passes an event time
of the clip "Bob" while it plays: "eventframe <frame> <function>".
"""
import math
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import read_serialized_file as sf  # noqa: E402

ANIMATION_CLIP = 74


def value(nodes, i, data, pos, order):
    """(value, new position): arrays as lists (byte arrays as bytes), records as dicts by name,
    leaves as their raw bytes."""
    node, kids = nodes[i], sf.children(nodes, i)
    if node["array"]:
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        element = kids[1]
        if not sf.children(nodes, element) and nodes[element]["size"] == 1 and not nodes[element]["array"]:
            result, pos = bytes(data[pos:pos + count]), pos + count
        else:
            result = []
            for _ in range(count):
                item, pos = value(nodes, element, data, pos, order)
                result.append(item)
    elif kids:
        result = {}
        for n, kid in enumerate(kids):
            item, pos = value(nodes, kid, data, pos, order)
            result[nodes[kid]["name"]] = item
            result["#%d" % n] = item
    else:
        result, pos = bytes(data[pos:pos + node["size"]]), pos + node["size"]
    if node["meta"] & sf.ALIGN_AFTER:
        pos = (pos + 3) & ~3
    return result, pos


def unwrap(record):
    """A string or vector field: the single array child's value."""
    return record["#0"] if isinstance(record, dict) else record


def read_clips(path):
    data = open(path, "rb").read()
    _, _, version, data_offset = struct.unpack_from(">IIII", data, 0)
    r = sf.Reader(data, 20, data[16] == 0)
    r.cstring()
    r.take("i")
    r.take("B")
    types = []
    for _ in range(r.take("i")):
        class_id = r.take("i")
        r.take("B")
        r.take("h")
        if class_id == sf.MONO_BEHAVIOUR:
            r.take("16s")
        r.take("16s")
        types.append((class_id, sf.read_tree(r)))
    objects = []
    for _ in range(r.take("i")):
        r.align4()
        r.take("q")
        objects.append(r.take("IIi"))
    f = lambda raw: struct.unpack(r.order + "f", raw)[0]
    clips = {}
    for start, size, type_id in objects:
        class_id, tree = types[type_id]
        if class_id != ANIMATION_CLIP:
            continue
        clip, _ = value(tree, 0, data, data_offset + start, r.order)
        name = unwrap(clip["#0"]).decode()

        def curves(field):
            out = []
            for record in unwrap(clip[field]):
                keys = []
                for key in unwrap(record["curve"]["#0"]):
                    vec = lambda v: tuple(f(v[c]) for c in "xyz")
                    keys.append((f(key["time"]), vec(key["value"]), vec(key["inSlope"]), vec(key["outSlope"])))
                out.append((unwrap(record["path"]).decode(), keys))
            return out

        events = [(f(e["time"]), unwrap(e["functionName"]).decode(), f(e["floatParameter"])) for e in unwrap(clip["m_Events"])]
        clips[name] = {"position": curves("m_PositionCurves"), "euler": curves("m_EulerCurves"), "events": events}
    return clips


def hermite(keys, t):
    if t <= keys[0][0]:
        return keys[0][1]
    if t >= keys[-1][0]:
        return keys[-1][1]
    for (t0, v0, _, m0), (t1, v1, m1, _) in zip(keys, keys[1:]):
        if t0 <= t <= t1:
            d = t1 - t0
            u = (t - t0) / d
            h00, h10 = 2 * u ** 3 - 3 * u ** 2 + 1, u ** 3 - 2 * u ** 2 + u
            h01, h11 = -2 * u ** 3 + 3 * u ** 2, u ** 3 - u ** 2
            return tuple(h00 * a + h10 * d * s0 + h01 * b + h11 * d * s1 for a, s0, b, s1 in zip(v0, m0, v1, m1))
    return keys[-1][1]


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def euler_zxy(degrees):
    x, y, z = (math.radians(d) / 2 for d in degrees)
    qx, qy, qz = (math.sin(x), 0, 0, math.cos(x)), (0, math.sin(y), 0, math.cos(y)), (0, 0, math.sin(z), math.cos(z))
    return qmul(qmul(qy, qx), qz)


def loop(t, length):
    return t - math.floor(t / length) * length


def main(level, log):
    clips = read_clips(level)
    for name in sorted(clips):
        print("clip %s events %s" % (name, " ".join("%r:%s:%r" % e for e in clips[name]["events"])))
    line = re.compile(r"DemoBobber: frame (\d+) Bob (\S+) (\S+) (on|off) Sway (\S+) (\S+) (on|off) position")
    previous = None
    for match in line.finditer(open(log, encoding="utf-8", errors="replace").read()):
        frame = int(match.group(1))
        states = []
        for name, group in (("Bob", 2), ("Sway", 5)):  # Bob first here; blended in name order, descending
            time, weight, on = float(match.group(group)), float(match.group(group + 1)), match.group(group + 2) == "on"
            clip = clips[name]
            length = clip["position"][0][1][-1][0]
            states.append((clip, loop(time, length), weight, on, time, name))
        live = [s for s in states if s[3] and s[2] > 0.0001]
        if previous is not None and previous[0][3] and not states[0][3]:
            # Bob stopped in this frame: it is sampled once more, at its stop pose, with weight 0.0001001.
            step = states[1][4] - previous[1][4]
            clip = states[0][0]
            live.append((clip, loop(previous[0][4] + step, clip["position"][0][1][-1][0]), 0.0001001, True, 0.0, "Bob"))
        if live:
            live.sort(key=lambda s: s[5], reverse=True)
            total = sum(s[2] for s in live)
            position = [0.0, 0.0, 0.0]
            rotation = [0.0, 0.0, 0.0, 0.0]
            for clip, t, weight, _, _, _ in live:
                w = weight / total
                p = hermite(clip["position"][0][1], t)
                q = euler_zxy(hermite(clip["euler"][0][1], t))
                if sum(a * b for a, b in zip(q, rotation)) < 0:
                    q = tuple(-c for c in q)
                position = [a + w * b for a, b in zip(position, p)]
                rotation = [a + w * b for a, b in zip(rotation, q)]
            length = math.sqrt(sum(c * c for c in rotation))
            rotation = [c / length for c in rotation]
            print("pose %d %s" % (frame, " ".join(repr(v) for v in position + rotation)))
        bob = states[0]
        if previous is not None and bob[3] and previous[0][3]:
            before, after = previous[0][1], bob[1]
            for time, function, _ in bob[0]["events"]:
                crossed = before < time <= after if after >= before else (time > before or time <= after)
                if crossed:
                    print("eventframe %d %s" % (frame, function))
        previous = states
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
