#!/usr/bin/env python3
"""Writes camera_shader_values.txt: camera set-ups and the built-in shader values a render of each
must set, computed here in double precision from the usual OpenGL-style camera formulas.

Each case is a line "case name ortho size fov near far px py pz yaw width height explicit" followed
by "vec name x y z w" and "mat name m0 .. m15" (column-major) lines; "end" closes it. An explicit
case gives the camera an orthographic projection matrix of its own (left -3, right 5, bottom -2,
top 4) so near and far come from the matrix."""
import math
import os

CASES = [
    # name, ortho, size, fov, near, far, position, yaw (degrees about +y), width, height, explicit
    ("perspective", 0, 5.0, 60.0, 0.3, 1000.0, (1.0, 2.0, -10.0), 30.0, 640, 480, 0),
    ("wide", 0, 5.0, 90.0, 0.01, 50.0, (-4.0, 0.5, 3.0), -120.0, 1024, 256, 0),
    ("orthographic", 1, 5.0, 60.0, 0.5, 50.0, (0.0, 10.0, 0.0), 45.0, 800, 600, 0),
    ("ortho-near-zero", 1, 2.5, 60.0, 0.0, 20.0, (3.0, 3.0, 3.0), 0.0, 300, 300, 0),
    ("explicit-ortho", 0, 5.0, 60.0, 1.0, 100.0, (0.0, 0.0, -5.0), 10.0, 640, 480, 1),
]


def mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def inverse(m):
    n = 4
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(m)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        p = a[col][col]
        a[col] = [v / p for v in a[col]]
        for r in range(n):
            if r != col:
                f = a[r][col]
                a[r] = [v - f * w for v, w in zip(a[r], a[col])]
    return [row[n:] for row in a]


def perspective(fov, aspect, near, far):
    f = 1.0 / math.tan(math.radians(fov) / 2.0)
    return [[f / aspect, 0, 0, 0], [0, f, 0, 0], [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]]


def ortho(l, r, b, t, n, f):
    return [[2 / (r - l), 0, 0, -(r + l) / (r - l)], [0, 2 / (t - b), 0, -(t + b) / (t - b)],
            [0, 0, -2 / (f - n), -(f + n) / (f - n)], [0, 0, 0, 1]]


def column_major(m):
    return [m[r][c] for c in range(4) for r in range(4)]


def case_values(ortho_cam, size, fov, near, far, pos, yaw, width, height, explicit):
    aspect = width / height
    y = math.radians(yaw)
    rot = [[math.cos(y), 0, math.sin(y), 0], [0, 1, 0, 0], [-math.sin(y), 0, math.cos(y), 0], [0, 0, 0, 1]]
    trans = [[1, 0, 0, pos[0]], [0, 1, 0, pos[1]], [0, 0, 1, pos[2]], [0, 0, 0, 1]]
    world_to_local = inverse(mul(trans, rot))
    if explicit:
        proj = ortho(-3.0, 5.0, -2.0, 4.0, near, far)
    elif ortho_cam:
        proj = ortho(-size * aspect, size * aspect, -size, size, near, far)
    else:
        proj = perspective(fov, aspect, near, far)
    inv_near = 1.0 if near == 0 else 1.0 / near
    inv_far = 1.0 if far == 0 else 1.0 / far
    zc0 = 1.0 - far * inv_near
    zc1 = far * inv_near
    ortho_row = 1.0 if proj[3] == [0, 0, 0, 1] else 0.0
    vecs = [
        ("_WorldSpaceCameraPos", (pos[0], pos[1], pos[2], 0.0)),
        ("_ProjectionParams", (1.0, near, far, inv_far)),
        ("_ScreenParams", (width, height, 1.0 + 1.0 / width, 1.0 + 1.0 / height)),
        ("_ZBufferParams", (zc0, zc1, zc0 * inv_far, zc1 * inv_far)),
        ("qorva_OrthoParams", (size * aspect, size, 0.0, ortho_row)),
    ]
    mats = [
        ("qorva_WorldToCamera", world_to_local),
        ("qorva_CameraToWorld", inverse(world_to_local)),
        ("qorva_CameraProjection", proj),
        ("qorva_CameraInvProjection", inverse(proj)),
    ]
    return vecs, mats


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "camera_shader_values.txt")
    with open(out, "w") as f:
        for name, o, size, fov, near, far, pos, yaw, w, h, explicit in CASES:
            f.write("case %s %d %r %r %r %r %r %r %r %r %d %d %d\n" % (name, o, size, fov, near, far, pos[0], pos[1], pos[2], yaw, w, h, explicit))
            vecs, mats = case_values(o, size, fov, near, far, pos, yaw, w, h, explicit)
            for vname, v in vecs:
                f.write("vec %s %s\n" % (vname, " ".join("%.17g" % x for x in v)))
            for mname, m in mats:
                f.write("mat %s %s\n" % (mname, " ".join("%.17g" % x for x in column_major(m))))
            f.write("end\n")


if __name__ == "__main__":
    main()
