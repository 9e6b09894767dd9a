#!/usr/bin/env python3
"""Independent model of a detail patch's mesh, written from its description.

Reads a scene (heights, detail prototypes with their atlas-space render data, patches and their
per-cell counts) and a list of cases (patch, render mode, density); writes, per case, the mesh the
patch gets: every vertex's position, first and second UV, colour and corner offset, and the
triangle list. Single precision is kept by rounding every step to float32.

Input (whitespace separated):
  N S sizeX sizeY sizeZ side
  side*side samples, x slow, y fast
  prototypeCount, per prototype:
    mode minW maxW minH maxH spread  healthy r g b a  dry r g b a
    vertexCount, per vertex: x y z u v r g b a   (colour bytes)
    normalCount, per normal: x y z
    indexCount, indices
  per patch (N*N, index px + py*N): slotCount, slot layers, then slotCount*S*S counts
  caseCount, per case: px py mode density
Output, per case: "case <k> <vertexCount> <indexCount>", then per vertex
  "v x y z u0 v0 u1 v1 r g b a tx ty", then "i <indices...>".
Usage: detail_mesh_model.py <in> <out>
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from perlin_reference import noise  # noqa: E402

LIMIT = 65000
DITHER = [
    [1, 49, 13, 61, 4, 52, 16, 64], [33, 17, 45, 29, 36, 20, 48, 32], [9, 57, 5, 53, 12, 60, 8, 56],
    [41, 25, 37, 21, 44, 28, 40, 24], [3, 51, 15, 63, 2, 50, 14, 62], [35, 19, 47, 31, 34, 18, 46, 30],
    [11, 59, 7, 55, 10, 58, 6, 54], [43, 27, 39, 23, 42, 26, 38, 22],
]
M32 = 0xFFFFFFFF


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class Xorshift:
    def __init__(self, seed):
        self.x = seed & M32
        self.y = (self.x * 1812433253 + 1) & M32
        self.z = (self.y * 1812433253 + 1) & M32
        self.w = (self.z * 1812433253 + 1) & M32

    def get(self):
        t = (self.x ^ (self.x << 11)) & M32
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & M32
        return self.w

    def get_float(self):
        scale = struct.unpack("f", struct.pack("I", 0x34000001))[0]
        return f32((self.get() & 0x7FFFFF) * scale)


def byte(c):
    c = max(0.0, min(1.0, c))
    return int(math.floor(c * 255.0 + 0.5))


def main():
    tokens = open(sys.argv[1]).read().split()
    pos = 0

    def take(kind=float):
        nonlocal pos
        pos += 1
        return kind(tokens[pos - 1])

    N, S = take(int), take(int)
    size = [f32(take()) for _ in range(3)]
    side = take(int)
    samples = [[0] * side for _ in range(side)]
    for x in range(side):
        for y in range(side):
            samples[x][y] = take(int)
    protos = []
    for _ in range(take(int)):
        p = {"mode": take(int)}
        p["minW"], p["maxW"], p["minH"], p["maxH"], p["spread"] = [f32(take()) for _ in range(5)]
        p["healthy"] = [f32(take()) for _ in range(4)]
        p["dry"] = [f32(take()) for _ in range(4)]
        p["verts"] = [[take() for _ in range(5)] + [take(int) for _ in range(4)] for _ in range(take(int))]
        p["normals"] = [[take() for _ in range(3)] for _ in range(take(int))]
        p["tris"] = [take(int) for _ in range(take(int))]
        protos.append(p)
    patches = []
    for _ in range(N * N):
        layers = [take(int) for _ in range(take(int))]
        counts = [take(int) for _ in range(len(layers) * S * S)]
        patches.append((layers, counts))

    def height(x, y):
        x = max(0, min(side - 1, x))
        y = max(0, min(side - 1, y))
        return f32(samples[x][y] * f32(size[1] * f32(1.0 / 32766.0)))

    def interpolated_height(u, v):
        fx = f32((side - 1) * u)
        fy = f32((side - 1) * v)
        x0, y0 = int(fx), int(fy)
        a, b = f32(fx - x0), f32(fy - y0)
        h00, h10, h01, h11 = height(x0, y0), height(x0 + 1, y0), height(x0, y0 + 1), height(x0 + 1, y0 + 1)
        if a > b:
            return h00 + (h10 - h00) * a + (h11 - h10) * b
        return h00 + (h01 - h00) * b + (h11 - h01) * a

    def count(x, y, n, limit, density):
        if n <= 0:
            return 0
        return int(f32(f32((DITHER[x & 7][y & 7] - 0.5) * 0.015625) + f32(min(n, limit) * density)))

    out = []
    for k in range(take(int)):
        px, py, mode, density = take(int), take(int), take(int), f32(take())
        layers, counts = patches[px + py * N]
        verts, idx = [], []
        for slot, layer in enumerate(layers):
            if layer >= len(protos) or protos[layer]["mode"] != mode or not protos[layer]["verts"]:
                continue
            p = protos[layer]
            pv = len(p["verts"])
            for y in range(S):
                for x in range(S):
                    n = counts[slot * S * S + y * S + x]
                    if n <= 0:
                        continue
                    rng = Xorshift((py + px * N) * 1013 + slot * S * S + y * S + x)
                    for _ in range(count(x, y, n, (LIMIT - len(verts)) // pv, density)):
                        step = 1.0 / (S * N)
                        u = f32(rng.get_float() * step + px / N + x / (N * S))
                        v = f32(rng.get_float() * step + py / N + y / (N * S))
                        position = (u * size[0], interpolated_height(u, v), v * size[2])
                        t = (noise(position[0] * p["spread"], position[2] * p["spread"], 0.0) + 0.69) / 1.483
                        tint = [byte(p["dry"][c] * (1 - t) + p["healthy"][c] * t) for c in range(4)]
                        base = len(verts)
                        if mode == 0:
                            h = t * (p["maxH"] - p["minH"]) + p["minH"]
                            w = t * (p["maxW"] - p["minW"]) * 0.5 + p["minW"] * 0.5
                            corners = [(-w, 0), (-w, h), (w, h), (w, 0)]
                            places = [position] * pv
                        else:
                            theta = rng.get_float() * 6.283185 * 0.5
                            s, c = math.sin(theta), math.cos(theta)
                            sw = t * p["maxW"] + (1 - t) * p["minW"]
                            sh = (1 - t) * p["minH"] + t * p["maxH"]
                            corners = [(0, 0)] * pv
                            places = []
                            for vert in p["verts"]:
                                lx, ly, lz = vert[0] * sw, vert[1] * sh, vert[2] * sw
                                # A turn of theta*2 about y (the quaternion (0, sin, 0, cos)).
                                c2, s2 = math.cos(2 * theta), math.sin(2 * theta)
                                places.append((position[0] + c2 * lx + s2 * lz, position[1] + ly, position[2] - s2 * lx + c2 * lz))
                        for j, vert in enumerate(p["verts"]):
                            colour = [((tint[c] + 1) * vert[5 + c]) >> 8 for c in range(4)]
                            verts.append((places[j], (vert[3], vert[4]), (u, v), colour, corners[j] if j < 4 else (0, 0)))
                        idx.extend(base + i for i in p["tris"])
        out.append("case %d %d %d" % (k, len(verts), len(idx)))
        for (pp, uv0, uv1, col, corner) in verts:
            out.append("v %r %r %r %r %r %r %r %d %d %d %d %r %r" % (pp + uv0 + uv1 + tuple(col) + corner))
        out.append("i " + " ".join(str(i) for i in idx))
    open(sys.argv[2], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
