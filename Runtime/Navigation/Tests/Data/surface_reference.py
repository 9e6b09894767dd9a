#!/usr/bin/env python3
"""An independent model of the surface queries on one tile (closest point on a polygon outline,
height over the fan detail triangles, nearest polygon in a box), written from the rules alone in
double precision. Prints the tile and the cases; the C++ test builds the same tile and compares.

    surface_reference.py   -> lines: "v x y z", "p i0 i1 ... ", then "q x y z ex ey ez ref ox oy oz"
"""
import math
import random

SIZE = 2.0


def height_of(x, z):
    return 0.3 * x + 0.1 * z + (0.5 if x >= 4 else 0.0)


def build():
    verts, polys = [], []
    index = {}

    def vert(x, z, step):
        key = (x, z, step)
        if key not in index:
            index[key] = len(verts)
            verts.append((x, 0.3 * x + 0.1 * z + (0.5 if step else 0.0), z))
        return index[key]

    for gz in range(3):
        for gx in range(3):
            x0, z0 = gx * SIZE, gz * SIZE
            step = gx == 2
            polys.append([vert(x0, z0, step), vert(x0, z0 + SIZE, step), vert(x0 + SIZE, z0 + SIZE, step),
                          vert(x0 + SIZE, z0, step)])
    return verts, polys


def closest_outline(poly, p):
    n = len(poly)
    inside = False
    dists = []
    j = n - 1
    for i in range(n):
        vi, vj = poly[i], poly[j]
        if (vi[2] > p[2]) != (vj[2] > p[2]) and p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]:
            inside = not inside
        j = i
    if inside:
        return list(p)
    best = None
    for k in range(n):
        a, b = poly[k], poly[(k + 1) % n]
        dx, dz = b[0] - a[0], b[2] - a[2]
        l2 = dx * dx + dz * dz
        t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / l2))
        ex, ez = a[0] + t * dx - p[0], a[2] + t * dz - p[2]
        d = ex * ex + ez * ez
        if best is None or d < best[0]:
            best = (d, [a[c] + (b[c] - a[c]) * t for c in range(3)])
    return best[1]


def height(poly, p):
    tris = [(poly[0], poly[i - 1], poly[i]) for i in range(2, len(poly))]
    for a, b, c in tris:
        gx, gz, hx, hz = c[0] - a[0], c[2] - a[2], b[0] - a[0], b[2] - a[2]
        wx, wz = p[0] - a[0], p[2] - a[2]
        gg, gh, hh = gx * gx + gz * gz, gx * hx + gz * hz, hx * hx + hz * hz
        gw, hw = gx * wx + gz * wz, hx * wx + hz * wz
        den = gg * hh - gh * gh
        u = (hh * gw - gh * hw) / den
        v = (gg * hw - gh * gw) / den
        if u >= -1e-4 and v >= -1e-4 and u + v <= 1.0001:
            return a[1] + u * (c[1] - a[1]) + v * (b[1] - a[1])
    best = None
    for tri in tris:
        for e in range(3):
            a, b = tri[e], tri[(e + 1) % 3]
            dx, dz = b[0] - a[0], b[2] - a[2]
            l2 = dx * dx + dz * dz
            t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / l2))
            ex, ez = a[0] + t * dx - p[0], a[2] + t * dz - p[2]
            d = ex * ex + ez * ez
            if best is None or d < best[0]:
                best = (d, a[1] + (b[1] - a[1]) * t)
    return best[1]


def main():
    verts, polys = build()
    for v in verts:
        print("v %r %r %r" % v)
    for p in polys:
        print("p " + " ".join(str(i) for i in p))
    rng = random.Random(90)
    for _ in range(300):
        q = (rng.uniform(-1.5, 7.5), rng.uniform(-1.0, 3.0), rng.uniform(-1.5, 7.5))
        ext = (rng.uniform(0.2, 2.0), rng.uniform(0.5, 3.0), rng.uniform(0.2, 2.0))
        best = None
        for i, poly in enumerate(polys):
            pv = [verts[k] for k in poly]
            lo = [min(v[c] for v in pv) for c in range(3)]
            hi = [max(v[c] for v in pv) for c in range(3)]
            if any(lo[c] > q[c] + ext[c] or hi[c] < q[c] - ext[c] for c in range(3)):
                continue
            pt = closest_outline(pv, q)
            pt[1] = height(pv, pt)
            d = sum((pt[c] - q[c]) ** 2 for c in range(3))
            if best is None or d < best[0]:
                best = (d, i, pt)
        if best is None:
            best = (0, -1, [0.0, 0.0, 0.0])
        print("q %r %r %r %r %r %r %d %r %r %r" % (q + ext + (best[1],) + tuple(best[2])))


if __name__ == "__main__":
    main()
