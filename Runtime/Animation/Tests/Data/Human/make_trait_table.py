#!/usr/bin/env python3
"""Independent reference for every answer of the human vocabulary queries, typed from the bone,
muscle, hand and parent tables of the humanoid rig: counts, names, muscle of each bone and dof,
bone of each muscle, parents, required flags and default limits, for every id and a few outside.
Writes trait_table.txt, one answer a line, in the form the player logs them with "-human-trait"."""
import sys

body = [  # name, parent, required, (muscle of dof 0, 1, 2), min (x, y, z), max (x, y, z)
    ("Hips", None, True, (None, None, None), (-40, -40, -40), (40, 40, 40)),
    ("LeftUpperLeg", "Hips", True, (20, 19, 18), (-60, -60, -90), (60, 60, 50)),
    ("RightUpperLeg", "Hips", True, (28, 27, 26), (-60, -60, -90), (60, 60, 50)),
    ("LeftLowerLeg", "LeftUpperLeg", True, (22, None, 21), (-90, 0, -80), (90, 0, 80)),
    ("RightLowerLeg", "RightUpperLeg", True, (30, None, 29), (-90, 0, -80), (90, 0, 80)),
    ("LeftFoot", "LeftLowerLeg", True, (None, 24, 23), (0, -30, -50), (0, 30, 50)),
    ("RightFoot", "RightLowerLeg", True, (None, 32, 31), (0, -30, -50), (0, 30, 50)),
    ("Spine", "Hips", True, (2, 1, 0), (-40, -40, -40), (40, 40, 40)),
    ("Chest", "Spine", False, (5, 4, 3), (-40, -40, -40), (40, 40, 40)),
    ("Neck", "Chest", False, (8, 7, 6), (-40, -40, -40), (40, 40, 40)),
    ("Head", "Neck", True, (11, 10, 9), (-40, -40, -40), (40, 40, 40)),
    ("LeftShoulder", "Chest", False, (None, 35, 34), (0, -15, -15), (0, 15, 30)),
    ("RightShoulder", "Chest", False, (None, 44, 43), (0, -15, -15), (0, 15, 30)),
    ("LeftUpperArm", "LeftShoulder", True, (38, 37, 36), (-90, -100, -60), (90, 100, 100)),
    ("RightUpperArm", "RightShoulder", True, (47, 46, 45), (-90, -100, -60), (90, 100, 100)),
    ("LeftLowerArm", "LeftUpperArm", True, (40, None, 39), (-90, 0, -80), (90, 0, 80)),
    ("RightLowerArm", "RightUpperArm", True, (49, None, 48), (-90, 0, -80), (90, 0, 80)),
    ("LeftHand", "LeftLowerArm", True, (None, 42, 41), (0, -40, -80), (0, 40, 80)),
    ("RightHand", "RightLowerArm", True, (None, 51, 50), (0, -40, -80), (0, 40, 80)),
    ("LeftToes", "LeftFoot", False, (None, None, 25), (0, 0, -50), (0, 0, 50)),
    ("RightToes", "RightFoot", False, (None, None, 33), (0, 0, -50), (0, 0, 50)),
    ("LeftEye", "Head", False, (None, 13, 12), (0, -20, -10), (0, 20, 15)),
    ("RightEye", "Head", False, (None, 15, 14), (0, -20, -10), (0, 20, 15)),
    ("Jaw", "Head", False, (None, 17, 16), (0, -10, -10), (0, 10, 10)),
]
muscles = """Spine Front-Back|Spine Left-Right|Spine Twist Left-Right|Chest Front-Back|Chest Left-Right|Chest Twist Left-Right|Neck Nod Down-Up|Neck Tilt Left-Right|Neck Turn Left-Right|Head Nod Down-Up|Head Tilt Left-Right|Head Turn Left-Right|Left Eye Down-Up|Left Eye In-Out|Right Eye Down-Up|Right Eye In-Out|Jaw Close|Jaw Left-Right|Left Upper Leg Front-Back|Left Upper Leg In-Out|Left Upper Leg Twist In-Out|Left Lower Leg Stretch|Left Lower Leg Twist In-Out|Left Foot Up-Down|Left Foot Twist In-Out|Left Toes Up-Down|Right Upper Leg Front-Back|Right Upper Leg In-Out|Right Upper Leg Twist In-Out|Right Lower Leg Stretch|Right Lower Leg Twist In-Out|Right Foot Up-Down|Right Foot Twist In-Out|Right Toes Up-Down|Left Shoulder Down-Up|Left Shoulder Front-Back|Left Arm Down-Up|Left Arm Front-Back|Left Arm Twist In-Out|Left Forearm Stretch|Left Forearm Twist In-Out|Left Hand Down-Up|Left Hand In-Out|Right Shoulder Down-Up|Right Shoulder Front-Back|Right Arm Down-Up|Right Arm Front-Back|Right Arm Twist In-Out|Right Forearm Stretch|Right Forearm Twist In-Out|Right Hand Down-Up|Right Hand In-Out""".split("|")
fingers = ["Thumb", "Index", "Middle", "Ring", "Little"]
phalanges = ["Proximal", "Intermediate", "Distal"]
finger_dofs = ["1 Stretched", "Spread", "2 Stretched", "3 Stretched"]
# Per hand bone (finger * 3 + phalange): min and max of dof 0, 1, 2.
hand_limits = [((0, -25, -20), (0, 25, 20)), ((0, 0, -40), (0, 0, 35)), ((0, 0, -40), (0, 0, 35))] + \
    [((0, -20, -50), (0, 20, 50)), ((0, 0, -45), (0, 0, 45)), ((0, 0, -45), (0, 0, 45))] + \
    [((0, -7.5, -50), (0, 7.5, 50)), ((0, 0, -45), (0, 0, 45)), ((0, 0, -45), (0, 0, 45))] + \
    [((0, -7.5, -50), (0, 7.5, 50)), ((0, 0, -45), (0, 0, 45)), ((0, 0, -45), (0, 0, 45))] + \
    [((0, -20, -50), (0, 20, 50)), ((0, 0, -45), (0, 0, 45)), ((0, 0, -45), (0, 0, 45))]

body_names = [b[0] for b in body]
bones = []  # name, parent id, required, muscles per dof, min, max
for name, parent, required, dof_muscles, mn, mx in body:
    bones.append((name, body_names.index(parent) if parent else -1, required,
                  [m if m is not None else -1 for m in dof_muscles], mn, mx))
for side, first_bone, first_muscle, hand in (("Left", 24, 52, 17), ("Right", 39, 72, 18)):
    for f, finger in enumerate(fingers):
        for p, phalange in enumerate(phalanges):
            # proximal: Spread on dof 1, 1 Stretched on dof 2; intermediate: 2 Stretched on dof 2;
            # distal: 3 Stretched on dof 2.
            per_dof = {0: [-1, 1, 0], 1: [-1, -1, 2], 2: [-1, -1, 3]}[p]
            ms = [first_muscle + 4 * f + e if e >= 0 else -1 for e in per_dof]
            parent = hand if p == 0 else first_bone + 3 * f + p - 1
            mn, mx = hand_limits[3 * f + p]
            bones.append(("%s %s %s" % (side, finger, phalange), parent, False, ms, mn, mx))
muscle_names = muscles + ["%s %s %s" % (side, f, d) for side in ("Left", "Right") for f in fingers for d in finger_dofs]
assert len(bones) == 54 and len(muscle_names) == 92

muscle_bone = [-1] * 92
muscle_dof = [-1] * 92
for b, bone in enumerate(bones):
    for d, m in enumerate(bone[3]):
        if m >= 0:
            assert muscle_bone[m] == -1
            muscle_bone[m], muscle_dof[m] = b, d
assert -1 not in muscle_bone


def num(v):
    return ("%.6g" % v) if v != 0 else "0"


lines = ["counts muscles 92 bones 54 required %d" % sum(1 for b in bones if b[2])]
for b, (name, parent, required, ms, mn, mx) in enumerate(bones):
    lines.append("bone %d '%s' parent %d required %s muscles %d %d %d" % (
        b, name, parent, "True" if required else "False", ms[0], ms[1], ms[2]))
for m, name in enumerate(muscle_names):
    b, d = muscle_bone[m], muscle_dof[m]
    lines.append("muscle %d '%s' bone %d min %s max %s" % (m, name, b, num(bones[b][4][d]), num(bones[b][5][d])))
for b in (-1, 54):
    lines.append("bone %d parent -1 required False muscles -1 -1 -1" % b)
for m in (-1, 92):
    lines.append("muscle %d bone -1 min 0 max 0" % m)
for b, d in ((0, 3), (1, -1)):
    lines.append("muscle of bone %d dof %d: -1" % (b, d))
out = sys.argv[1] if len(sys.argv) > 1 else "trait_table.txt"
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
