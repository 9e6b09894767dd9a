#!/usr/bin/env python3
"""Independent reference of the 155 humanoid curve names and their CRC-32 (zlib), one
"index crc name" line each, in table order."""
import zlib

bones = "Hips LeftUpperLeg RightUpperLeg LeftLowerLeg RightLowerLeg LeftFoot RightFoot Spine Chest Neck Head " \
        "LeftShoulder RightShoulder LeftUpperArm RightUpperArm LeftLowerArm RightLowerArm LeftHand RightHand " \
        "LeftToes RightToes LeftEye RightEye Jaw".split()
muscles = open("../Human/names.txt").read().splitlines()
body = [line.split(" ", 2)[2] for line in muscles if line.startswith("muscle ")][:52]
names = ["MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
         "RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"]
for goal in ("LeftFoot", "RightFoot", "LeftHand", "RightHand"):
    names += [goal + p for p in ("T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w")]
names += body
for hand in ("LeftHand.", "RightHand."):
    for finger in ("Thumb", "Index", "Middle", "Ring", "Little"):
        for dof in ("1 Stretched", "Spread", "2 Stretched", "3 Stretched"):
            names.append(hand + finger + "." + dof)
for bone in ("Spine", "Chest", "Neck", "LeftUpperLeg", "RightUpperLeg", "LeftShoulder", "RightShoulder"):
    names += [bone + "TDOF" + a for a in (".x", ".y", ".z")]
assert len(names) == 155
with open("names.txt", "w") as out:
    for i, n in enumerate(names):
        out.write("%d %08x %s\n" % (i, zlib.crc32(n.encode()) & 0xFFFFFFFF, n))
