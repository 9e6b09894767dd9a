#!/usr/bin/env python3
"""The camera-facing line strip computed with numpy, the independent model of the line tests.

Reads JSON from standard input: a list of cases, each {"view": 16 numbers (row-major world-to-camera
matrix), "points": [[x, y, z], ...], "startWidth", "endWidth", "start": [r, g, b, a] and "end"
(bytes)}. Writes one line per vertex: x y z r g b a u v.
"""
import json
import sys
import numpy as np

for case in json.load(sys.stdin):
    view = np.array(case["view"], dtype=np.float64).reshape(4, 4)
    inverse = np.linalg.inv(view)
    points = [np.array(p + [1.0], dtype=np.float64) for p in case["points"]]
    n = len(points)
    start = np.array(case["start"], dtype=np.float64) / 255.0
    end = np.array(case["end"], dtype=np.float64) / 255.0
    cam = [view @ p for p in points]
    d = cam[0][:3] - cam[1][:3]
    for i in range(n):
        c = cam[i][:3]
        if i < n - 1:
            d = c - cam[i + 1][:3]
        side = np.array([c[1] * d[2] - c[2] * d[1], c[2] * d[0] - c[0] * d[2]])
        length = np.hypot(side[0], side[1])
        if length != 0.0:
            side = side / length
        t = i / (n - 1)
        half = ((1 - t) * case["startWidth"] + t * case["endWidth"]) * 0.5
        o = side * half
        color = (1 - t) * start + t * end
        rgba = [int(min(max(v, 0.0), 1.0) * 255.0 + 0.5) for v in color]
        for sign, v in ((-1.0, 1.0), (1.0, 0.0)):
            q = inverse @ np.array([c[0] + sign * o[0], c[1] + sign * o[1], c[2], 1.0])
            print("%.6f %.6f %.6f %d %d %d %d %.6f %.6f" % (q[0], q[1], q[2], rgba[0], rgba[1], rgba[2], rgba[3], t, v))
