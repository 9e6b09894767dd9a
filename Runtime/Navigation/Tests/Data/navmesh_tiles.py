#!/usr/bin/env python3
"""Writes tile blobs with struct from the stored layout alone (header, vertices, polygons, detail
meshes, detail vertices, detail triangles, tree nodes), as seeds for the navmesh_tile fuzz target.

    navmesh_tiles.py <output folder>
"""
import os
import struct
import sys

MAGIC = 0x444E4156


def tile(x, y, verts, polys, tree=True, version=16, order="<", detail=None, quant=4.0):
    detail = detail or [[] for _ in polys]
    tris = []
    meshes = []
    vbase = tbase = 0
    for p, d in zip(polys, detail):
        n = len(p[0])
        meshes.append((vbase, tbase, len(d), n - 2))
        for i in range(2, n):
            flags = 4 | (1 if i == 2 else 0) | (0x10 if i == n - 1 else 0)
            tris.append((0, i - 1, i, flags))
        vbase += len(d)
        tbase += n - 2
    dverts = [v for d in detail for v in d]
    bmin = [min(v[a] for v in verts) for a in range(3)]
    bmax = [max(v[a] for v in verts) for a in range(3)]
    nodes = []
    if tree and polys:
        q = lambda v, a, up: max(0, min(65535, int((v - bmin[a]) * quant + (0.999 if up else 0))))
        nodes.append(([q(bmin[a], a, 0) for a in range(3)], [q(bmax[a], a, 1) for a in range(3)], -(len(polys) + 1)))
        for i, p in enumerate(polys):
            pv = [verts[k] for k in p[0]]
            lo = [min(v[a] for v in pv) for a in range(3)]
            hi = [max(v[a] for v in pv) for a in range(3)]
            nodes.append(([q(lo[a], a, 0) for a in range(3)], [q(hi[a], a, 1) for a in range(3)], i))
        nodes.append(([0, 0, 0], [0, 0, 0], 0))
    out = struct.pack(order + "IiiiIiiiiii3f3ff", MAGIC, version, x, y, 0, len(polys), len(verts), len(meshes),
                      len(dverts), len(tris), len(nodes), *bmin, *bmax, quant)
    for v in verts:
        out += struct.pack(order + "3f", *v)
    for indices, neis, area in polys:
        vi = list(indices) + [0] * (6 - len(indices))
        ni = list(neis) + [0] * (6 - len(neis))
        out += struct.pack(order + "6H6HI", *vi, *ni, 1 << area) + struct.pack("BBxx", len(indices), area)
    for m in meshes:
        out += struct.pack(order + "IIHH", *m)
    for v in dverts:
        out += struct.pack(order + "3f", *v)
    for t in tris:
        out += struct.pack(order + "4H", *t)
    for lo, hi, i in nodes:
        out += struct.pack(order + "6Hi", *lo, *hi, i)
    return out


def square(x, y, size=10.0, h=0.0, **kw):
    x0, x1, z0, z1 = x * size, (x + 1) * size, y * size, (y + 1) * size
    verts = [(x0, h, z0), (x0, h, z1), (x1, h, z1), (x1, h, z0)]
    return tile(x, y, verts, [((0, 1, 2, 3), (0x8004, 0x8002, 0x8000, 0x8006), 0)], **kw)


def split(x, y, **kw):
    # Two polygons over the cell, split at z = 5, each with a border on three sides.
    x0, x1, z0, z1 = x * 10.0, (x + 1) * 10.0, y * 10.0, (y + 1) * 10.0
    verts = [(x0, 0, z0), (x0, 0, z0 + 5), (x0, 0, z1), (x1, 0.1, z1), (x1, 0.1, z0 + 5), (x1, 0.1, z0)]
    polys = [((0, 1, 4, 5), (0x8004, 2, 0x8000, 0x8006), 1), ((1, 2, 3, 4), (0x8004, 0x8002, 0x8000, 1), 2)]
    return tile(x, y, verts, polys, **kw)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "square.bin": square(0, 0),
        "square_swapped.bin": square(0, 0, order=">"),
        "square_no_tree.bin": square(2, -1, tree=False),
        "square_detail.bin": square(0, 0, detail=[[(10.0, 1.0, 5.0)]]),
        "split.bin": split(-1, 0),
        "split_swapped.bin": split(3, 3, order=">"),
        "version15.bin": square(0, 0, version=15),
        "triangle.bin": tile(0, 0, [(0, 0, 0), (0, 0, 3), (3, 0, 0)], [((0, 1, 2), (0, 0x8006, 0), 31)]),
    }
    # A polygon given as its own neighbour (refused; it once made removal walk a list it was editing).
    seeds["self_neighbour.bin"] = tile(0, 0, [(0, 0, 0), (0, 0, 3), (3, 0, 0)], [((0, 1, 2), (1, 0x8006, 0), 0)])
    seeds["one_byte_more.bin"] = seeds["square.bin"] + b"\0"
    seeds["cut_short.bin"] = seeds["split.bin"][:100]
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
