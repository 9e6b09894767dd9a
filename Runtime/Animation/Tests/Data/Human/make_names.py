#!/usr/bin/env python3
"""Independent reference for the human vocabulary: the 54 bone names and the 92 muscle names in id
order, each with its bone, DoF and default limits, written as names.txt (one record a line)."""
body = "Hips LeftUpperLeg RightUpperLeg LeftLowerLeg RightLowerLeg LeftFoot RightFoot Spine Chest Neck Head " \
       "LeftShoulder RightShoulder LeftUpperArm RightUpperArm LeftLowerArm RightLowerArm LeftHand RightHand " \
       "LeftToes RightToes LeftEye RightEye Jaw".split()
fingers = ["Thumb", "Index", "Middle", "Ring", "Little"]
phalanges = ["Proximal", "Intermediate", "Distal"]
bones = body + ["%s %s %s" % (side, f, p) for side in ("Left", "Right") for f in fingers for p in phalanges]
body_muscles = """Spine Front-Back|Spine Left-Right|Spine Twist Left-Right|Chest Front-Back|Chest Left-Right|Chest Twist Left-Right|Neck Nod Down-Up|Neck Tilt Left-Right|Neck Turn Left-Right|Head Nod Down-Up|Head Tilt Left-Right|Head Turn Left-Right|Left Eye Down-Up|Left Eye In-Out|Right Eye Down-Up|Right Eye In-Out|Jaw Close|Jaw Left-Right|Left Upper Leg Front-Back|Left Upper Leg In-Out|Left Upper Leg Twist In-Out|Left Lower Leg Stretch|Left Lower Leg Twist In-Out|Left Foot Up-Down|Left Foot Twist In-Out|Left Toes Up-Down|Right Upper Leg Front-Back|Right Upper Leg In-Out|Right Upper Leg Twist In-Out|Right Lower Leg Stretch|Right Lower Leg Twist In-Out|Right Foot Up-Down|Right Foot Twist In-Out|Right Toes Up-Down|Left Shoulder Down-Up|Left Shoulder Front-Back|Left Arm Down-Up|Left Arm Front-Back|Left Arm Twist In-Out|Left Forearm Stretch|Left Forearm Twist In-Out|Left Hand Down-Up|Left Hand In-Out|Right Shoulder Down-Up|Right Shoulder Front-Back|Right Arm Down-Up|Right Arm Front-Back|Right Arm Twist In-Out|Right Forearm Stretch|Right Forearm Twist In-Out|Right Hand Down-Up|Right Hand In-Out""".split("|")
dofs = ["1 Stretched", "Spread", "2 Stretched", "3 Stretched"]
muscles = body_muscles + ["%s %s %s" % (side, f, d) for side in ("Left", "Right") for f in fingers for d in dofs]
assert len(bones) == 54 and len(muscles) == 92
with open("names.txt", "w") as out:
    for i, n in enumerate(bones):
        out.write("bone %d %s\n" % (i, n))
    for i, n in enumerate(muscles):
        out.write("muscle %d %s\n" % (i, n))
