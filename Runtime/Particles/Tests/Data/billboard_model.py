#!/usr/bin/env python3
"""Independent model of the particle billboard writers, in float64 numpy.

Reads a JSON list of cases (renderer settings, the preparation's part of the parameter block and
the particles with their render-array values) and writes, per case, one line per vertex:
position (3), normal (3), colour (integer), uv0 (2), tangent (4). The job's part of the parameter
block (camera-to-world, model-view, axes, normal bend, frame constants) is derived here too.
"""
import json
import math
import sys

import numpy as np


def mat4(values):
    # Column-major storage.
    return np.array(values, dtype=np.float64).reshape(4, 4).T


def euler_to_matrix(x, y, z):
    # Ry(y) @ Rx(x) @ Rz(z).
    cx, sx = math.cos(x), math.sin(x)
    cy, sy = math.cos(y), math.sin(y)
    cz, sz = math.cos(z), math.sin(z)
    rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    return ry @ rx @ rz


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else np.zeros(3)


def point(m, p):
    return (m @ np.append(p, 1.0))[:3]


def tile(n, tiles_x, tw, th):
    row = int(n) // tiles_x
    col = n - row * tiles_x
    left = col * tw
    bottom = (1 - th) - row * th
    return [(left, bottom + th), (left + tw, bottom + th), (left + tw, bottom), (left, bottom)]


def run_case(c):
    st = c["settings"]
    pr = c["params"]
    mode = st["renderMode"]
    view = mat4(pr["viewMatrix"])
    l2w = mat4(pr["localToWorld"])
    sysrot = mat4(pr["systemRotation"])
    c2w = np.linalg.inv(view)
    mv = view @ l2w
    v3 = view[:3, :3]
    cam_vel = v3 @ np.array(pr["cameraVelocity"])
    layout = pr["sheetLayout"]
    tiles_x = layout & 0x3FFF
    tiles_y = (layout >> 14) & 0x3FFF
    tiles_x = tiles_x if tiles_x > 0 else 1
    tiles_y = tiles_y if tiles_y > 0 else 1
    mask = (layout >> 28) & 0xF
    frame_count = tiles_x * tiles_y
    tw, th = 1.0 / tiles_x, 1.0 / tiles_y
    axis_a = np.array([-1.0, 0, 0])
    axis_b = np.array([0, 0, 1.0])
    if mode == 3:
        axis_b = np.array([0, 1.0, 0])
        zv = v3 @ np.array([0, 0, 1.0])
        cr = np.cross(axis_b, zv)
        axis_a = cr / np.linalg.norm(cr) if np.linalg.norm(cr) > 0.00001 else np.zeros(3)
    axis_a = v3 @ axis_a
    axis_b = v3 @ axis_b
    theta = st["normalDirection"] * 90 * 0.017453292
    bend = math.cos(theta) * (0.70710677 if mode == 0 else 1.0)
    facing = np.array([0, 0, 1.0])
    if mode in (2, 3):
        n = np.cross(axis_a, axis_b)
        n = n / np.linalg.norm(n) if np.linalg.norm(n) > 0.00001 else np.zeros(3)
        facing = v3 @ n
    normal_offset = math.sin(theta) * (c2w[:3, :3] @ facing)
    ps = pr["particleScale"]
    S = np.diag([ps[0], ps[2], ps[1]])
    depth = np.array(pr["depthRow"])
    lim_scale = pr["sizeLimitScale"]
    lim_bias = pr["sizeLimitBias"]
    pivot = np.array(st["pivot"])
    parts = c["particles"]
    three_d_size = c["uses3DSize"]
    three_d_rot = c["uses3DRotation"]
    full = float(pivot @ pivot) > 0.00001 or three_d_size
    rots = [p["rotation"] for p in parts]
    uniform = len(rots) > 0 and all(r == rots[0] for r in rots) if three_d_rot else all(r[2] == rots[0][2] for r in rots)
    out = []
    for p in parts:
        pos = np.array(p["position"])
        w = point(l2w, pos)
        z = depth[:3] @ pos + depth[3]
        min_limit = z * lim_scale[0] + lim_bias[0]
        max_limit = z * lim_scale[1] + lim_bias[1]
        sx = p["sizeX"]
        sy = p["sizeY"] if three_d_size else sx
        m = sy if sy > sx else sx
        if min_limit < 0 or math.isnan(min_limit):
            h = 0.0
        else:
            h = 0.5 * (min_limit if min_limit > m else m)
        if max_limit >= 0 and h > 0.5 * max_limit:
            h = 0.5 * max_limit
        hx = sx * h / m if m != 0 else 0.0
        hy = sy * h / m if m != 0 else 0.0
        px, py, pz = pivot[0] * sx, pivot[1] * sy, pivot[2] * sx
        rot = p["rotation"]
        if mode == 0:
            align = st["renderAlignment"]
            B = np.eye(3) if align == 1 else (sysrot[:3, :3] if align == 2 else c2w[:3, :3])
            M = S @ B
            if three_d_rot:
                src = rots[0] if uniform else rot
                Q = euler_to_matrix(-src[0], -src[1], -src[2])
            else:
                t = (rots[0] if uniform else rot)[2]
                Q = np.array([[math.cos(t), math.sin(t), 0], [-math.sin(t), math.cos(t), 0], [0, 0, 1]])
            T = M @ Q
            if full:
                corners = [T @ np.array(v) for v in ((px - hx, py + hy, pz), (px + hx, py + hy, pz), (px + hx, py - hy, pz), (px - hx, py - hy, pz))]
            else:
                o0 = T @ np.array([-hx, hx, 0])
                o1 = T @ np.array([hx, hx, 0])
                corners = [o0, o1, -o0, -o1]
            positions = [w + o for o in corners]
            d0, d1 = unit(corners[0]), unit(corners[1])
        elif mode == 1:
            V = np.linalg.inv(c2w)
            E = S @ c2w[:3, :3]
            vp = point(V, w)
            vel = np.array(p["velocity"]) + np.array(p["animatedVelocity"])
            u = mv[:3, :3] @ vel - st["cameraVelocityScale"] * cam_vel
            q = float(u @ u)
            r = 1 / math.sqrt(q) if q > 0.00001 else 0.0
            d = u * r
            head = vp + py * d if full else vp.copy()
            tail = head - (sy * st["lengthScale"] * r + st["velocityScale"]) * u
            a = np.array([tail[1] * head[2] - tail[2] * head[1], tail[2] * head[0] - tail[0] * head[2]])
            al = math.hypot(a[0], a[1])
            side = np.array([a[0], a[1], 0]) * hx / al if al > 0 else np.zeros(3)
            if full:
                head = head + px * side
                tail = tail + px * side
            H = point(c2w, head) if full else w
            Tl = point(c2w, tail)
            o = E @ side
            positions = [H + o, Tl + o, Tl - o, H - o]
            d0 = d1 = unit(o)
        else:
            E = S @ c2w[:3, :3]
            phi = rot[2] + 0.78539813
            a = math.sin(phi) * hx
            b = math.cos(phi) * hy
            e1 = b * axis_a + a * axis_b
            e2 = b * axis_b - a * axis_a
            o1, o2 = E @ e1, E @ e2
            # The full path moves the square within its plane by the pivot (x along axisA, y along
            # axisB), in the sizes' units.
            shift = E @ (axis_a * px + axis_b * py) if full else np.zeros(3)
            positions = [w + shift + o1, w + shift + o2, w + shift - o1, w + shift - o2]
            d0, d1 = unit(o1), unit(o2)
        normals = [normal_offset + bend * d0, normal_offset + bend * d1, normal_offset - bend * d0, normal_offset - bend * d1]
        uv = [(0, 1), (1, 1), (1, 0), (0, 0)]
        nxt = list(uv)
        blend = 0.0
        if mask != 0:
            f = p["frame"] * frame_count
            fi = int(f)
            blend = f - fi
            if mask & 1:
                uv = tile(fi, tiles_x, tw, th)
            if mask & 2:
                nxt = tile(fi + 1, tiles_x, tw, th)
        for k in range(4):
            out.append(list(positions[k]) + list(normals[k]) + [p["color"]] + list(uv[k]) + [nxt[k][0], nxt[k][1], blend, rot[2]])
    return out


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as f:
        for c in cases:
            f.write("case %s %d\n" % (c["name"], 4 * len(c["particles"])))
            for v in run_case(c):
                f.write(" ".join("%d" % x if i == 6 else "%.9g" % x for i, x in enumerate(v)) + "\n")


if __name__ == "__main__":
    main()
