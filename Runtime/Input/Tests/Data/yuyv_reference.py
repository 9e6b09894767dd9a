#!/usr/bin/env python3
"""Converts a raw YUYV 4:2:2 frame to BGRX, bottom row first, with numpy in floating point
(BT.601, studio range: R = 1.164(Y-16) + 1.596(V-128), G = 1.164(Y-16) - 0.392(U-128) - 0.813(V-128),
B = 1.164(Y-16) + 2.017(U-128)), rounded and clamped.

Usage: yuyv_reference.py <width> <height> <yuyv file> <bgrx output file>
"""
import sys
import numpy as np

width, height = int(sys.argv[1]), int(sys.argv[2])
raw = np.fromfile(sys.argv[3], dtype=np.uint8).reshape(height, width // 2, 4).astype(np.float64)
y = np.empty((height, width))
y[:, 0::2] = raw[:, :, 0]
y[:, 1::2] = raw[:, :, 2]
u = np.repeat(raw[:, :, 1], 2, axis=1) - 128.0
v = np.repeat(raw[:, :, 3], 2, axis=1) - 128.0
c = 1.164 * (y - 16.0)
r = c + 1.596 * v
g = c - 0.392 * u - 0.813 * v
b = c + 2.017 * u
out = np.stack([b, g, r, np.full_like(r, 255.0)], axis=2)
out = np.clip(np.rint(out), 0, 255).astype(np.uint8)[::-1]
out.tofile(sys.argv[4])
