#!/usr/bin/env python3
"""Blend shapes added to vertices, computed with numpy: the independent model of the blend shape tests.

Reads JSON from standard input: {"vertices": [[px, py, pz, nx, ny, nz, tx, ty, tz, tw], ...],
"hasNormals": bool, "hasTangents": bool, "channels": [{"weight": w, "frames": [{"full": f,
"hasNormals": bool, "hasTangents": bool, "deltas": [[index, px, py, pz, nx, ny, nz, tx, ty, tz]]}]}]}.
Writes the blended vertices, one line of ten numbers each.
"""
import json
import sys
import numpy as np

case = json.load(sys.stdin)
out = np.array(case["vertices"], dtype=np.float64)


def apply_frame(frame, x):
    if x <= 0.0001:
        return
    x = min(x, 1.0)
    normals = case["hasNormals"] and frame["hasNormals"]
    tangents = normals and case["hasTangents"] and frame["hasTangents"]
    for d in frame["deltas"]:
        i = int(d[0])
        if i >= len(out):  # a delta naming a vertex the buffer does not have moves nothing
            continue
        out[i, 0:3] += x * np.array(d[1:4])
        if normals:
            out[i, 3:6] += x * np.array(d[4:7])
        if tangents:
            out[i, 6:9] += x * np.array(d[7:10])


for channel in case["channels"]:
    w = channel["weight"]
    frames = channel["frames"]
    full = [f["full"] for f in frames]
    if w <= 0.0001:
        continue
    if w < full[0] or len(frames) == 1:
        apply_frame(frames[0], w / full[0])
        continue
    for j in range(len(frames) - 1):
        if w <= full[j + 1]:
            t = (w - full[j]) / (full[j + 1] - full[j])
            apply_frame(frames[j], 1 - t)
            apply_frame(frames[j + 1], t)
            break
    else:
        apply_frame(frames[-1], 1.0)

for row in out:
    print(" ".join("%.7f" % v for v in row))
