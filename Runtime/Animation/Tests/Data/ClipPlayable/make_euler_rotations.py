#!/usr/bin/env python3
"""Independent reference of rotations a clip stores as Euler angles in degrees: the quaternion
(x, y, z, w) of each of the six orders, an order naming the axes in the order they turn a vector
(XYZ: about x first, then y, then z).
Run: python3 make_euler_rotations.py > euler_rotations.txt
"""
import math

ORDERS = ["XYZ", "XZY", "YZX", "YXZ", "ZXY", "ZYX"]
AXES = {"X": (1.0, 0.0, 0.0), "Y": (0.0, 1.0, 0.0), "Z": (0.0, 0.0, 1.0)}


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def axis_angle(axis, degrees):
    half = math.radians(degrees) / 2
    s = math.sin(half)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(half))


def euler(degrees, order):
    angles = {"X": degrees[0], "Y": degrees[1], "Z": degrees[2]}
    q = (0.0, 0.0, 0.0, 1.0)
    for name in ORDERS[order]:
        q = qmul(axis_angle(AXES[name], angles[name]), q)  # each later turn applies after the earlier ones
    if q[3] < 0:
        q = tuple(-c for c in q)
    return q


for angles in ((30.0, 0.0, 0.0), (10.0, 20.0, 30.0), (-45.0, 120.0, 75.0), (90.0, 90.0, 0.0)):
    for order in range(6):
        q = euler(angles, order)
        print(" ".join("%.9g" % v for v in list(angles) + [order] + list(q)))
