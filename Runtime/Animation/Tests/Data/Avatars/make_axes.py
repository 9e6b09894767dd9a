#!/usr/bin/python3
"""Reference of the muscle-axes conversions with exact trigonometry (numpy, float64).

axes.txt: per axes record its fields, then cases of a muscle vector r with the quaternion of
AxesRotationToQuaternion and the muscle vector QuaternionToAxesRotation gives back for that
quaternion; and the two bone queries of LeftUpperLeg of human.le.bin (its axes are record "leg").
"""
import numpy as np

def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])

def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])

def norm(q):
    return q / np.linalg.norm(q)

def angle_from_muscle(ax, v):
    out = []
    for i in range(3):
        lo, hi = ax["min"][i], ax["max"][i]
        if v[i] < 0:
            out.append(-v[i] * lo if lo < 0 else (v[i] if lo > 0 else 0.0))
        else:
            out.append(v[i] * hi if hi > 0 else (v[i] if hi < 0 else 0.0))
    return np.array(out)

def muscle_from_angle(ax, a):
    out = []
    for i in range(3):
        lo, hi = ax["min"][i], ax["max"][i]
        if a[i] < 0:
            out.append(-a[i] / lo if lo < 0 else (a[i] if lo > 0 else 0.0))
        else:
            out.append(a[i] / hi if hi > 0 else (a[i] if hi < 0 else 0.0))
    return np.array(out)

def half_tan(a):
    w = np.sign(a) * (np.fmod(np.abs(a) + np.pi, 2 * np.pi) - np.pi)
    h = np.clip(w / 2, -1.5707954, 1.5707954)
    return np.tan(h)

def to_quat(ax, r):
    if ax["type"] == 3:
        qx = np.array([np.sin(r[0] / 2), 0, 0, np.cos(r[0] / 2)])
        qy = np.array([0, np.sin(r[1] / 2), 0, np.cos(r[1] / 2)])
        qz = np.array([0, 0, np.sin(r[2] / 2), np.cos(r[2] / 2)])
        q = qmul(qmul(qz, qy), qx)
    else:
        t = half_tan(angle_from_muscle(ax, r)) * np.sign(ax["sgn"])
        if ax["type"] == 1:
            q = np.array([t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0])
        elif ax["type"] == 2:
            q = np.array([t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0])
        else:
            q = np.array([t[0], t[1], t[2], 1.0])
    q = norm(q)
    return norm(qmul(qmul(ax["pre"], q), conj(ax["post"])))

def from_quat(ax, q):
    p = norm(qmul(qmul(conj(ax["pre"]), q), ax["post"]))
    if ax["type"] == 3:
        x, y, z, w = p
        a = np.array([np.arctan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y)),
                      np.arcsin(np.clip(2 * (w * y - z * x), -1, 1)),
                      np.arctan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z))])
    else:
        w = p[3] if abs(p[3]) >= 1e-6 else 1e-6
        x, y, z = p[0] / w, p[1] / w, p[2] / w
        if ax["type"] == 1:
            y, z = (y - x * z) / (1 + x * x), (z + x * y) / (1 + x * x)
        elif ax["type"] == 2:
            y, z = (y + x * z) / (1 + x * x), (z - x * y) / (1 + x * x)
        a = 2 * np.arctan(np.array([x, y, z]) * np.sign(ax["sgn"]))
    return muscle_from_angle(ax, a)

def record(name, typ, pre, post, sgn, lo, hi):
    return dict(name=name, type=typ, pre=norm(np.array(pre)), post=norm(np.array(post)), sgn=np.array(sgn),
                min=np.array(lo), max=np.array(hi))

leg = record("leg", 1, [0, 0, 0.38268343, 0.92387953], [0, 0, 0, 1], [1, -1, 1], [-0.5, -0.6, -0.7], [0.8, 0.9, 1.0])
records = [
    leg,
    record("zy2", 2, [0.1, 0.2, 0.0, 0.97], [0.0, 0.3, 0.1, 0.95], [-1, 1, -1], [-1.0, -0.4, -0.9], [0.6, 1.1, 0.5]),
    record("plain", 0, [0, 0, 0, 1], [0.2, 0, 0, 0.98], [1, 1, -1], [-0.7, -0.7, -0.7], [0.7, 0.7, 0.7]),
    record("euler", 3, [0, 0.3, 0, 0.954], [0, 0, 0, 1], [1, 1, 1], [-1.2, -0.8, -1.0], [1.2, 0.8, 1.0]),
]
muscles = [[0, 0, 0], [0.5, -0.25, 0.75], [-1, 0.6, -0.3], [0.2, 1, -1], [-0.4, -0.9, 0.1]]
lines = []
f = lambda v: " ".join("%.9g" % x for x in v)
for ax in records:
    lines.append("axes %s %d %s %s %s %s %s" % (ax["name"], ax["type"], f(ax["pre"]), f(ax["post"]), f(ax["sgn"]), f(ax["min"]), f(ax["max"])))
    for r in muscles:
        q = to_quat(ax, np.array(r, dtype=float))
        lines.append("case %s %s %s" % (f(r), f(q), f(from_quat(ax, q))))
# LeftUpperLeg of human.le.bin: ZY roll of uvw, and the ZY part of q under parentQ times the post rotation.
for uvw in ([0.3, -0.5, 0.2], [1, 1, 1]):
    t = half_tan(angle_from_muscle(leg, np.array(uvw, dtype=float))) * np.sign(leg["sgn"])
    q = norm(np.array([t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0]))
    lines.append("zyroll %s %s" % (f(uvw), f(q)))
for parent, q in (([0, 0, 0, 1], [0.2, 0.3, 0.1, 0.927]), ([0.1, 0.0, 0.2, 0.97], [0.0, 0.35, 0.3, 0.887])):
    parent, q = norm(np.array(parent)), norm(np.array(q))
    local = norm(qmul(conj(parent), q))
    r = from_quat(leg, local)
    r[0] = 0
    qzy = to_quat(leg, r)
    res = norm(qmul(qmul(parent, qzy), leg["post"]))
    lines.append("zypostq %s %s %s" % (f(parent), f(q), f(res)))
open("axes.txt", "w").write("\n".join(lines) + "\n")
