#!/usr/bin/env python3
"""Writes tpose.txt: a T-pose humanoid (every body bone, both hands of five fingers) standing on a
root placed and turned about Y, and, computed here with numpy from the bone tables, what building a
human avatar of it must give: the folded masses, the centre of mass, the body orientation, the
scale, the body-bone axis lengths and the default colliders. Two mappings: everything, and one
without Chest, Neck, LeftShoulder and the toes. Run: python3 make_tpose.py > tpose.txt"""
import math
import numpy as np

BONES = ["Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine",
         "Chest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
         "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"]
MASS = [12, 10, 10, 4, 4, 0.8, 0.8, 2.5, 24, 1, 4, 0.5, 0.5, 2, 2, 1.5, 1.5, 0.5, 0.5, 0.2, 0.2, 0, 0, 0]
FINGERS = ["Thumb", "Index", "Middle", "Little", "Ring"]
FINGERS = ["Thumb", "Index", "Middle", "Ring", "Little"]
PHALANGES = ["Proximal", "Intermediate", "Distal"]

ROOT_POSITION = (0.3, 0.0, -0.2)
ROOT_YAW_DEGREES = 30.0

# (node, parent, local position); the character faces +Z with its left side towards -X.
nodes = [("Root", None, (0, 0, 0)), ("Hips", "Root", (0, 1.0, 0))]
for side, s in (("Left", -1), ("Right", 1)):
    nodes += [(side + "UpperLeg", "Hips", (0.1 * s, -0.05, 0)), (side + "LowerLeg", side + "UpperLeg", (0, -0.45, 0.01)),
              (side + "Foot", side + "LowerLeg", (0, -0.42, -0.01)), (side + "Toes", side + "Foot", (0, -0.06, 0.14))]
nodes += [("Spine", "Hips", (0, 0.1, 0)), ("Chest", "Spine", (0, 0.15, 0.01)), ("Neck", "Chest", (0, 0.25, -0.01)),
          ("Head", "Neck", (0, 0.1, 0.02)), ("LeftEye", "Head", (-0.03, 0.06, 0.08)), ("RightEye", "Head", (0.03, 0.06, 0.08)),
          ("Jaw", "Head", (0, -0.02, 0.05))]
finger_base = {"Thumb": (-0.02, -0.01, 0.03), "Index": (-0.08, 0, 0.03), "Middle": (-0.085, 0, 0.01),
               "Ring": (-0.08, 0, -0.01), "Little": (-0.07, 0, -0.03)}
finger_steps = {"Thumb": [(-0.03, 0, 0.015), (-0.025, 0, 0.005)]}
for side, s in (("Left", 1), ("Right", -1)):
    nodes += [(side + "Shoulder", "Chest", (-0.05 * s, 0.2, 0)), (side + "UpperArm", side + "Shoulder", (-0.12 * s, 0, 0)),
              (side + "LowerArm", side + "UpperArm", (-0.28 * s, 0, 0)), (side + "Hand", side + "LowerArm", (-0.25 * s, 0, 0))]
    for f in FINGERS:
        steps = finger_steps.get(f, [(-0.04, 0, 0), (-0.025, 0, 0)])
        parent = side + "Hand"
        offsets = [finger_base[f]] + steps
        for p, o in zip(PHALANGES, offsets):
            name = side + " " + f + " " + p
            nodes.append((name, parent, (o[0] * s, o[1], o[2])))
            parent = name

yaw = math.radians(ROOT_YAW_DEGREES)
root_q = np.array([0, math.sin(yaw / 2), 0, math.cos(yaw / 2)])
root_m = np.array([[math.cos(yaw), 0, math.sin(yaw)], [0, 1, 0], [-math.sin(yaw), 0, math.cos(yaw)]])

# World positions (every local rotation identity; the root turned and placed).
world = {}
for name, parent, local in nodes:
    if parent is None:
        world[name] = np.array(ROOT_POSITION, dtype=float)
    else:
        world[name] = world[parent] + root_m @ np.array(local, dtype=float)


def mass_point(b, P, mapped):
    mid = lambda a, c: (P[a] + P[c]) / 2
    if b == "Hips":
        return (P["LeftUpperLeg"] + P["RightUpperLeg"] + P["Spine"]) / 3
    pairs = {"LeftUpperLeg": "LeftLowerLeg", "RightUpperLeg": "RightLowerLeg", "LeftLowerLeg": "LeftFoot",
             "RightLowerLeg": "RightFoot", "Neck": "Head", "LeftShoulder": "LeftUpperArm", "RightShoulder": "RightUpperArm",
             "LeftUpperArm": "LeftLowerArm", "RightUpperArm": "RightLowerArm", "RightLowerArm": "RightHand"}
    if b == "Spine":
        if "Chest" in mapped:
            return mid("Spine", "Chest")
        return (P["LeftUpperArm"] + P["RightUpperArm"]) * 0.45 + P["Spine"] * 0.1
    if b == "Chest":
        if {"Neck", "LeftShoulder", "RightShoulder"} <= mapped:
            return (P["Chest"] + P["Neck"] + P["LeftShoulder"] + P["RightShoulder"]) / 4
        return (P["LeftUpperArm"] + P["Chest"] + P["RightUpperArm"]) / 3
    if b == "LeftLowerArm":
        return mid("LeftHand", "LeftUpperArm")
    if b in pairs:
        return mid(b, pairs[b])
    return P[b]


def folded(mapped):
    m = {b: MASS[i] / 82.5 for i, b in enumerate(BONES)}
    for gone, carrier in (("Neck", "Chest"), ("LeftShoulder", "Chest"), ("RightShoulder", "Chest"), ("Chest", "Spine"),
                          ("LeftToes", "LeftFoot"), ("RightToes", "RightFoot")):
        if gone not in mapped:
            m[carrier] += m[gone]
            m[gone] = 0.0
    return m


def quat_from_matrix(m):
    w = math.sqrt(max(0.0, 1 + m[0, 0] + m[1, 1] + m[2, 2])) / 2
    return np.array([(m[2, 1] - m[1, 2]) / (4 * w), (m[0, 2] - m[2, 0]) / (4 * w), (m[1, 0] - m[0, 1]) / (4 * w), w])


def orientation(P):
    up = (P["LeftUpperArm"] + P["RightUpperArm"]) / 2 - (P["LeftUpperLeg"] + P["RightUpperLeg"]) / 2
    up /= np.linalg.norm(up)
    right = (P["RightUpperLeg"] - P["LeftUpperLeg"]) + (P["RightUpperArm"] - P["LeftUpperArm"])
    right /= np.linalg.norm(right)
    forward = np.cross(right, up)
    x = np.cross(up, forward)
    m = np.column_stack([x / np.linalg.norm(x), up, forward / np.linalg.norm(forward)])
    return quat_from_matrix(m)


REF_AXIS = {"Hips": (-1, 0, 0), "Spine": (-1, 0, 0), "Chest": (-1, 0, 0), "Neck": (-1, 0, 0), "Head": (-1, 0, 0),
            "LeftShoulder": (0, 0, 1), "RightShoulder": (0, 0, 1), "LeftUpperArm": (0, 0, 1), "RightUpperArm": (0, 0, 1),
            "LeftLowerArm": (0, 1, 0), "RightLowerArm": (0, 1, 0), "LeftHand": (0, 0, 1), "RightHand": (0, 0, 1)}


def axis_lengths(mapped, P):
    def first(*bones):
        return next(b for b in bones if b in mapped)
    rules = {"Hips": ("Spine", 1), "Spine": (first("Chest", "Neck", "Head"), 1), "Neck": ("Head", 1),
             "LeftEye": (None, 0.1), "RightEye": (None, 0.1), "Jaw": (None, 0.1)}
    if "Chest" in mapped:
        rules["Chest"] = (first("Neck", "Head"), 1)
    h = first("Neck", "Chest", "Spine")
    rules["Head"] = (h, {"Neck": -1, "Chest": -0.5, "Spine": -0.25}[h])
    for side in ("Left", "Right"):
        rules[side + "UpperLeg"] = (side + "LowerLeg", 1)
        rules[side + "LowerLeg"] = (side + "Foot", 1)
        rules[side + "Foot"] = (None, -P[side + "Foot"][1])
        rules[side + "Shoulder"] = (side + "UpperArm", 1)
        rules[side + "UpperArm"] = (side + "LowerArm", 1)
        rules[side + "LowerArm"] = (side + "Hand", 1)
        rules[side + "Hand"] = (side + "LowerArm", -0.5)
        rules[side + "Toes"] = (side + "Foot", 0.5)
    out = {}
    for b in BONES:
        if b not in mapped:
            continue
        neighbour, f = rules[b]
        length = 1.0
        if neighbour is not None:
            v = (P[neighbour] - P[b]) * f
            r = np.array(REF_AXIS.get(b, (1, 0, 0)), dtype=float)
            if np.linalg.norm(v) > 1e-30 and np.linalg.norm(np.cross(r, v)) > 1e-30:
                length = np.linalg.norm(v)
        out[b] = abs(f) * length
    return out


# Per bone: type, scale y, z as functions of (L, v, o), translation y rule, motion types, limits.
def colliders(mapped, P, lengths):
    v = np.linalg.norm(P["LeftUpperLeg"] - P["RightUpperLeg"])
    o = np.linalg.norm(P["LeftUpperArm"] - P["RightUpperArm"])
    table = {
        "Hips": (1, lambda L: (v, 1.5 * v), "x0", (0, 0, 0), None),
        "UpperLeg": (4, lambda L: (0.175 * L, 0.175 * L), None, (2, 2, 2), (-70, 10, 45, 60)),
        "LowerLeg": (4, lambda L: (0.175 * L, 0.175 * L), None, (2, 1, 2), (0, 130, 0, 10)),
        "Foot": (1, lambda L: (0.85 * o, 0.4 * o), "foot", (2, 2, 2), (-45, 20, 30, 50)),
        "Spine": (2, lambda L: (0.8 * v, 1.2 * v), None, (2, 2, 2), (-7, 7, 7, 7)),
        "Chest": (1, lambda L: (0.6 * o, o), None, (2, 2, 2), (-11, 11, 11, 11)),
        "Neck": (2, lambda L: (0.33 * L, 0.33 * L), "neck", (2, 2, 2), (-10, 10, 20, 5)),
        "Head": (2, lambda L: (0.45 * o, 0.4 * o), "head", (2, 2, 2), (-5, 8, 20, 10)),
        "Shoulder": (0, lambda L: (0.2 * o, 0.1 * o), None, (0, 0, 0), None),
        "UpperArm": (4, lambda L: (0.25 * L, 0.25 * L), None, (2, 2, 2), (-100, 100, 20, 45)),
        "LeftLowerArm": (4, lambda L: (0.25 * L, 0.25 * L), None, (2, 1, 2), (-130, 0, 5, 20)),
        "RightLowerArm": (4, lambda L: (0.25 * L, 0.25 * L), None, (2, 1, 2), (0, 130, 5, 20)),
        "Hand": (1, lambda L: (0.2 * L, 0.5 * L), None, (2, 2, 2), (-30, 30, 40, 25)),
        "Toes": (0, lambda L: (0.2 * o, 0.4 * o), "toes", (0, 0, 0), None),
        "Eye": (0, None, None, (0, 0, 0), None), "Jaw": (0, None, None, (0, 0, 0), None),
    }
    out = []
    k = 0
    for b in BONES:
        if b not in mapped:
            continue
        key = b if b in table else b.replace("Left", "").replace("Right", "")
        kind, scale, rule, motion, limits = table[key]
        L = lengths[b]
        s = [L, 1.0, 1.0]
        t = [0.5 * L, 0.0, 0.0]
        if scale is not None:
            s[1], s[2] = scale(L)
        if rule == "x0":
            t[0] = 0.0
        elif rule == "foot":
            t[1] = -0.25 * s[1]
        elif rule == "neck":
            t[1] = 0.1 * L
        elif rule == "head":
            s[0] = 0.6 * o
            t[1] = 0.2 * s[0]
        elif rule == "toes":
            t[1] = -0.5 * s[1]
        out.append((b, k, kind, s, t, motion, limits if limits else (0, 0, 0, 0)))
        k += 1
    return out


def emit_case(label, mapped):
    P = dict(world)
    print("case", label)
    for b in BONES:
        if b in mapped:
            print("human", b, b)
    masses = folded(mapped)
    total_mass = sum(masses[b] for b in BONES if b in mapped)
    center = sum(masses[b] * mass_point(b, P, mapped) for b in BONES if b in mapped) / total_mass
    q = orientation(P)
    print("center %.7f %.7f %.7f" % tuple(center))
    print("orientation %.7f %.7f %.7f %.7f" % tuple(q))
    print("scale %.7f" % center[1])
    for b in BONES:
        print("mass", b, "%.8f" % masses[b])
    lengths = axis_lengths(mapped, P)
    for b in BONES:
        if b in mapped:
            print("length", b, "%.7f" % lengths[b])
    for b, k, kind, s, t, motion, limits in colliders(mapped, P, lengths):
        print("collider", b, k, kind, "%.7f %.7f %.7f" % tuple(s), "%.7f %.7f %.7f" % tuple(t), "%d %d %d" % motion,
              "%g %g %g %g" % limits)
    print("end")


print("# T-pose humanoid and what building its human avatar gives (make_tpose.py)")
print("root %.7f %.7f %.7f %.7f %.7f %.7f %.7f" % (ROOT_POSITION + tuple(root_q)))
for name, parent, local in nodes:
    print("node", name.replace(" ", "_"), (parent or "-").replace(" ", "_"), "%.7f %.7f %.7f" % local)
all_bones = set(BONES)
emit_case("full", all_bones)
emit_case("reduced", all_bones - {"Chest", "Neck", "LeftShoulder", "LeftToes", "RightToes"})
