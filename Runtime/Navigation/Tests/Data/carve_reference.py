#!/usr/bin/env python3
"""An independent check of carved tiles with shapely.

    carve_reference.py cases <folder>   writes "carve_cases.bin": per case the tile blob and one shape
    carve_reference.py check <folder>   reads "carve_results.txt" (the carved polygons the engine
                                        wrote) and prints one line per case: "case k ok" or the fault

The tiles: a grid of g x g quads (g from 2 to 4) over a tile of 8 units, on a gentle slope, each quad
with a detail vertex at its middle raised a little, fanned into four detail triangles, areas 0 to 3.
The shape: an upright box (turned about the vertical) or capsule with its middle inside the tile,
standing on the ground. Its footprint, as carving grows it: the box's outline, or the octagon that
encloses the capsule's circle (radius r / cos(pi / 8)), grown by the agent radius with mitred
corners.

Checked per case: the carved horizontal area equals the baked area less the footprint within 1e-3 of
the tile's area; no carved polygon reaches into the footprint by more than tol beyond the 0.01 to
which carving welds and simplifies the points where the volume meets the surface (twice: welded,
then simplified), except for slivers no wider than that distance; every polygon is convex (area2 above 0 at each corner) and a merged one (four
or more corners) turns by area2 above 0.01 at each; every vertex lies on the baked detail surface
within 1e-4.
"""
import math
import os
import random
import struct
import sys

from shapely.geometry import Polygon, box as shapely_box
from shapely.ops import unary_union

MAGIC = 0x444E4156
TILE = 8.0
RADIUS = 0.5
HEIGHT = 2.0
TOL = TILE / 16384.0
CASES = 60


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


class Tile:
    def __init__(self, rng, case):
        self.tx, self.ty = rng.randint(-3, 3), rng.randint(-3, 3)
        self.g = rng.randint(2, 4)
        self.a, self.b, self.c = rng.uniform(-0.05, 0.05), rng.uniform(-0.05, 0.05), rng.uniform(-1, 1)
        self.bump = rng.uniform(0.0, 0.08)
        self.x0, self.z0 = self.tx * TILE, self.ty * TILE
        self.cell = TILE / self.g
        self.areas = [rng.randint(0, 3) for _ in range(self.g * self.g)]

    def plane(self, x, z):
        return self.a * (x - self.x0) + self.b * (z - self.z0) + self.c

    def quad(self, i, j):
        x0, z0 = self.x0 + i * self.cell, self.z0 + j * self.cell
        x1, z1 = x0 + self.cell, z0 + self.cell
        corners = [(x0, z0), (x0, z1), (x1, z1), (x1, z0)]
        pts = [tuple(f32(v) for v in (x, self.plane(x, z), z)) for x, z in corners]
        mx, mz = (x0 + x1) / 2, (z0 + z1) / 2
        mid = tuple(f32(v) for v in (mx, self.plane(mx, mz) + self.bump, mz))
        return pts, mid

    def blob(self):
        g = self.g
        verts, polys, dverts, meshes, tris = [], [], [], [], []
        for j in range(g):
            for i in range(g):
                pts, mid = self.quad(i, j)
                base = len(verts)
                verts.extend(pts)
                neis = []
                for (di, dj), side in (((-1, 0), 4), ((0, 1), 2), ((1, 0), 0), ((0, -1), 6)):
                    ni, nj = i + di, j + dj
                    neis.append((nj * g + ni + 1) if 0 <= ni < g and 0 <= nj < g else 0x8000 | side)
                polys.append(([base, base + 1, base + 2, base + 3], neis, self.areas[j * g + i]))
                meshes.append((len(dverts), len(tris), 1, 4))
                dverts.append(mid)
                for k in range(4):
                    tris.append((k, (k + 1) % 4, 4, 0))
        bmin = [min(v[a] for v in verts + dverts) for a in range(3)]
        bmax = [max(v[a] for v in verts + dverts) for a in range(3)]
        out = struct.pack("<IiiiIiiiiii3f3ff", MAGIC, 16, self.tx, self.ty, 0, len(polys), len(verts), len(meshes), len(dverts), len(tris), 0,
                          *bmin, *bmax, 4.0)
        for v in verts:
            out += struct.pack("<3f", *v)
        for indices, neis, area in polys:
            out += struct.pack("<6H6HI", *(indices + [0, 0]), *(neis + [0, 0]), 1 << area) + struct.pack("BBxx", 4, area)
        for m in meshes:
            out += struct.pack("<IIHH", *m)
        for v in dverts:
            out += struct.pack("<3f", *v)
        for t in tris:
            out += struct.pack("<4H", *t)
        return out

    def surface_height(self, x, z):
        """The height of the detail surface (the quad's four triangles) at (x, z)."""
        i = min(max(int((x - self.x0) // self.cell), 0), self.g - 1)
        j = min(max(int((z - self.z0) // self.cell), 0), self.g - 1)
        pts, mid = self.quad(i, j)
        best = None
        for k in range(4):
            a, b, c = pts[k], pts[(k + 1) % 4], mid
            h = tri_height(x, z, a, b, c)
            if h is not None:
                return h
            d = min(seg_dist(x, z, p, q) for p, q in ((a, b), (b, c), (c, a)))
            best = d if best is None or d[0] < best[0] else best
        return best[1]


def tri_height(x, z, a, b, c):
    v0 = (c[0] - a[0], c[2] - a[2])
    v1 = (b[0] - a[0], b[2] - a[2])
    v2 = (x - a[0], z - a[2])
    den = v0[0] * v1[1] - v0[1] * v1[0]
    if abs(den) < 1e-12:
        return None
    u = (v1[1] * v2[0] - v1[0] * v2[1]) / den
    v = (v0[0] * v2[1] - v0[1] * v2[0]) / den
    if u >= -1e-6 and v >= -1e-6 and u + v <= 1 + 1e-6:
        return a[1] + (c[1] - a[1]) * u + (b[1] - a[1]) * v
    return None


def seg_dist(x, z, p, q):
    dx, dz = q[0] - p[0], q[2] - p[2]
    l2 = dx * dx + dz * dz
    t = 0.0 if l2 == 0 else min(1.0, max(0.0, ((x - p[0]) * dx + (z - p[2]) * dz) / l2))
    ex, ez = p[0] + t * dx - x, p[2] + t * dz - z
    return ex * ex + ez * ez, p[1] + (q[1] - p[1]) * t


def make_shape(rng, tile):
    kind = rng.randint(0, 1)
    cx = tile.x0 + rng.uniform(0.5, TILE - 0.5)
    cz = tile.z0 + rng.uniform(0.5, TILE - 0.5)
    if kind == 1:
        ext = (rng.uniform(0.2, 1.4), rng.uniform(0.6, 1.2), rng.uniform(0.2, 1.4))
    else:
        r = rng.uniform(0.2, 1.0)
        ext = (r, rng.uniform(0.8, 1.5), r)
    cy = tile.plane(cx, cz) + rng.uniform(0.0, 0.2)
    yaw = rng.uniform(0, math.pi)
    ax = (math.cos(yaw), 0.0, -math.sin(yaw))
    az = (math.sin(yaw), 0.0, math.cos(yaw))
    return kind, (cx, cy, cz), ext, yaw, ax, az


def footprint(shape):
    kind, c, ext, yaw, ax, az = shape
    if kind == 1:
        pts = [(c[0] + sx * ext[0] * ax[0] + sz * ext[2] * az[0], c[2] + sx * ext[0] * ax[2] + sz * ext[2] * az[2])
               for sx in (-1, 1) for sz in (-1, 1)]
        outline = Polygon(pts).convex_hull
    else:
        m = ext[0] / math.cos(math.pi / 8)
        pts = []
        for i in range(8):
            t = i * math.pi / 4
            u = (math.cos(t) * ax[0] + math.sin(t) * az[0], math.cos(t) * ax[2] + math.sin(t) * az[2])
            pts.append((c[0] + m * u[0], c[2] + m * u[1]))
        outline = Polygon(pts).convex_hull
    return outline.buffer(RADIUS, join_style=2, mitre_limit=10.0)


def cases(folder):
    rng = random.Random(20261220)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "carve_cases.bin"), "wb") as f:
        f.write(struct.pack("<i", CASES))
        for case in range(CASES):
            tile = Tile(rng, case)
            shape = make_shape(rng, tile)
            blob = tile.blob()
            kind, c, ext, yaw, ax, az = shape
            f.write(struct.pack("<ii", len(blob), kind) + blob)
            f.write(struct.pack("<3f3f3f3f", *c, *ext, *ax, *az))


def check(folder):
    rng = random.Random(20261220)
    results = {}
    with open(os.path.join(folder, "carve_results.txt")) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            case = int(words[1])
            results.setdefault(case, {"polys": [], "verts": [], "status": None})
            if words[0] == "status":
                results[case]["status"] = int(words[2])
            elif words[0] == "poly":
                n = int(words[2])
                nums = [float(w) for w in words[3:3 + 3 * n]]
                results[case]["polys"].append([tuple(nums[3 * k:3 * k + 3]) for k in range(n)])
            elif words[0] == "vert":
                results[case]["verts"].append(tuple(float(w) for w in words[2:5]))
    faults = 0
    for case in range(CASES):
        tile = Tile(rng, case)
        shape = make_shape(rng, tile)
        r = results.get(case)
        fault = None
        square = shapely_box(tile.x0, tile.z0, tile.x0 + TILE, tile.z0 + TILE)
        foot = footprint(shape)
        expected = square.area - square.intersection(foot).area
        if r is None or r["status"] != 0:
            fault = "status %s" % (r["status"] if r else "missing")
        else:
            shapes = [Polygon([(p[0], p[2]) for p in poly]) for poly in r["polys"]]
            carved = unary_union(shapes).area if shapes else 0.0
            inner = foot.buffer(-(TOL + 0.02), join_style=2)
            if abs(carved - expected) > 1e-3 * TILE * TILE:
                fault = "area %.6f expected %.6f" % (carved, expected)
            for k, (poly, s) in enumerate(zip(r["polys"], shapes)):
                if fault:
                    break
                # What lies inside may only be a sliver no wider than the welding distance, left where a
                # tile corner's point was welded into a neighbour 0.01 away.
                deep = s.intersection(inner)
                if deep.area > 1e-6 and 2.0 * deep.area / deep.length > 0.012:
                    fault = "polygon %d reaches %.3g into the footprint" % (k, deep.area)
                n = len(poly)
                for i in range(n):
                    a, b, c = poly[i - 1], poly[i], poly[(i + 1) % n]
                    area2 = (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2])
                    if area2 <= (0.01 if n > 3 else 0.0):
                        fault = "polygon %d corner %d area2 %.4g" % (k, i, area2)
                        break
            for v in r["verts"]:
                if fault:
                    break
                h = tile.surface_height(v[0], v[2])
                if abs(h - v[1]) > 1e-4:
                    fault = "vertex (%.4f, %.4f, %.4f) off the surface %.5f" % (v[0], v[1], v[2], h)
        faults += 1 if fault else 0
        print("case %d %s" % (case, fault if fault else "ok"))
    return 1 if faults else 0


if __name__ == "__main__":
    if sys.argv[1] == "cases":
        cases(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2]))
