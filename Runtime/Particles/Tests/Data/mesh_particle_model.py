#!/usr/bin/env python3
"""Independent model of the mesh particle vertex writer, in float64 numpy.

Reads a JSON list of cases from stdin, each: "mesh" (positions, normals or null, colours [r g b a] bytes or
null, uv: a list of four channels each null or a list of per-vertex value lists, tangents or
null), "layout" (normals, tangents, uv dimensions per channel), "pivot", "particleScale",
"local", "threeD", "sheet" (null or tilesX, tilesY, mask) and "particles" (position, size [3],
rotation [3], axis, colour bytes, frame). Prints one line per written vertex: position (3),
normal (3 when the layout has normals), colour bytes (4), the UV channels' floats, tangent (4).
"""
import json
import math
import sys

import numpy as np


def euler(x, y, z):
    cx, sx = math.cos(x), math.sin(x)
    cy, sy = math.cos(y), math.sin(y)
    cz, sz = math.cos(z), math.sin(z)
    rx = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    rz = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    return ry @ rx @ rz


def axis_angle(axis, angle):
    a = np.array(axis, dtype=np.float64)
    n = np.linalg.norm(a)
    a = a / n if n > 1e-5 else np.array([0.0, 1.0, 0.0])
    x, y, z = a
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s],
                     [y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s],
                     [z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)]])


def main():
    for c in json.load(sys.stdin):
        run_case(c)


def run_case(c):
    for out in case_vertices(c):
        print(" ".join("%.9g" % float(x) for x in out))


def case_vertices(c):
    """The written vertices of one case, each a list of its values in layout order."""
    rows = []
    mesh, layout = c["mesh"], c["layout"]
    pivot = np.array(c["pivot"])
    scale = np.array(c["particleScale"]) if not c["local"] else np.ones(3)
    sheet = c["sheet"]
    for p in c["particles"]:
        r = euler(*p["rotation"]) if c["threeD"] else axis_angle(p["axis"], p["rotation"][2])
        s = np.array(p["size"])
        o = s * pivot
        for k, v in enumerate(mesh["positions"]):
            out = list(r @ (s * scale * (np.array(v) + o)) + np.array(p["position"]))
            if layout["normals"]:
                out += list(r @ np.array(mesh["normals"][k])) if mesh["normals"] else [0.0, 0.0, 0.0]
            mc = mesh["colours"][k] if mesh["colours"] else [255, 255, 255, 255]
            out += [((mc[j] + 1) * p["colour"][j]) >> 8 for j in range(4)]
            for j, d in enumerate(layout["uv"]):
                src = mesh["uv"][j][k] if mesh["uv"][j] else []
                vals = []
                if sheet is not None and (sheet["mask"] >> j) & 1:
                    tiles_x, tiles_y = sheet["tilesX"], sheet["tilesY"]
                    f = tiles_x * tiles_y * p["frame"]
                    tile = int(f)
                    u0 = src[0] if len(src) > 0 else 0.0
                    v0 = src[1] if len(src) > 1 else 0.0
                    vals = [u0 / tiles_x + (tile % tiles_x) / tiles_x, v0 / tiles_y + 1 - 1 / tiles_y - (tile // tiles_x) / tiles_y]
                    if len(src) >= 3 and d > 2:
                        vals.append(f - tile)
                else:
                    vals = list(src[:d])
                out += vals + [0.0] * (d - len(vals))
            if layout["tangents"]:
                t = mesh["tangents"][k] if mesh["tangents"] else [0, 0, 0, 0]
                out += list(r @ np.array(t[:3])) + [t[3]]
            rows.append(out)
    return rows


if __name__ == "__main__":
    main()
