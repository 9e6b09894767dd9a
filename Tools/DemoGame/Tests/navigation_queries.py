#!/usr/bin/env python3
"""Answers the navigation test game's NavMesh queries on its own, with the path model of the
navigation tests (its search, string pulling and raycast walk) over the scene's mesh.

    navigation_queries.py < queries

Reads lines "<query> <inputs> -> ..." (what the game's query script logged) and prints, for each,
"<query> <inputs> -> <answers>" in the same form:
    path S T -> found status count corners...
    raycast S T -> blocked position normal distance mask hit
    sample P maxDistance -> found position normal distance mask hit
    edge P -> found position normal distance mask hit
    triangulation -> vertexCount indexCount areaCount vertices... indices... areas...

The mesh is the first scene's as baked (the queries run on the first frame, before the carving box
is carved in): the walkway (an L of five quads over three tiles), the island, the raised platform
and two fields, each tile's quads in the order the scene stores them; the generated
link from the walkway to the island and the scene's link from the island up to the platform, both
two-way, area 0. Every area costs 1. The query box of paths, raycasts and edges is the bake's
(walkableRadius 0.5, walkableHeight 2, walkableRadius 0.5).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Runtime", "Navigation", "Tests", "Data"))
import path_reference as ref  # noqa: E402

EXTENTS = (0.5, 2.0, 0.5)
ALL = 0xFFFFFFFF

# Tiles in the scene's order, each a list of quads (x0, x1, z0, z1, height).
TILES = [
    [(-4, -2, -4, -2, 0), (-2, 0, -4, -2, 0), (-4, -2, -2, 0, 0)],  # the walkway's corner and both arms
    [(0, 4, -4, -2, 0)],                                            # the +x arm's end
    [(-4, -2, 0, 4, 0)],                                            # the +z arm's end
    [(2, 4, 2, 4, 0)],                                              # the island
    [(6, 9, 2, 4, 1)],                                              # the platform
    [(5.5, 9.5, -4.5, -0.5, 0)],                                    # the field
    [(10.5, 14.5, -4.5, -0.5, 0)],                                  # the field where the carving box stands
]
LINKS = [((3.0, 0.0, -3.0), (3.0, 0.0, 3.0)), ((3.8, 0.0, 3.0), (6.5, 1.0, 3.0))]


class SceneMesh:
    """The interface the path model's search, corners and raycast walk ask of a mesh."""

    def __init__(self):
        self.polys = {}
        self.order = []
        for t, quads in enumerate(TILES):
            for i, (x0, x1, z0, z1, h) in enumerate(quads):
                key = (t, i)
                self.polys[key] = [ref.f32p(p) for p in ((x0, h, z0), (x0, h, z1), (x1, h, z1), (x1, h, z0))]
                self.order.append(key)
        self.links = []
        for a, b in LINKS:
            ends = [ref.f32p(a), ref.f32p(b)]
            polys = tuple(self.nearest(p, EXTENTS, ALL)[0] for p in ends)
            self.links.append({"ends": ends, "polys": polys, "area": 0, "both": True})

    def neighbours(self, key):
        """(edge index, polygon) for every edge another polygon shares, end for end."""
        v = self.polys[key]
        out = []
        for e in range(len(v)):
            a, b = v[e], v[(e + 1) % len(v)]
            for other in self.order:
                if other == key:
                    continue
                w = self.polys[other]
                if any(w[f] == b and w[(f + 1) % len(w)] == a for f in range(len(w))):
                    out.append((e, other))
        return out

    def expansions(self, key):
        if key[0] == "link":
            link = self.links[key[1]]
            return [link["polys"][1], link["polys"][0]]
        out = [("link", i) for i in reversed(range(len(self.links)))
               if self.links[i]["polys"][0] == key or (self.links[i]["both"] and self.links[i]["polys"][1] == key)]
        return out + [o for _, o in self.neighbours(key)]

    def portal(self, a, b):
        for x, y in ((a, b), (b, a)):
            if y[0] == "link":
                link = self.links[y[1]]
                end = 0 if link["polys"][0] == x else 1
                return link["ends"][end], link["ends"][end]
        v = self.polys[a]
        for e, o in self.neighbours(a):
            if o == b:
                return v[e], v[(e + 1) % len(v)]
        raise ValueError("no portal")

    def flags(self, key):
        return 1

    def cost(self, key):
        return 1.0

    def height_at(self, key, p):
        return self.polys[key][0][1]  # every polygon is level

    outline_point = ref.Mesh.outline_point
    closest_point = ref.Mesh.closest_point

    def nearest(self, center, ext, mask):
        qmin = [center[a] - ext[a] for a in range(3)]
        qmax = [center[a] + ext[a] for a in range(3)]
        best = None
        for key in self.order:
            v = self.polys[key]
            lo = [min(p[a] for p in v) for a in range(3)]
            hi = [max(p[a] for p in v) for a in range(3)]
            if not all(lo[a] <= qmax[a] and hi[a] >= qmin[a] for a in range(3)):
                continue
            q = self.closest_point(key, center)
            d = ref.dist2(q, center)
            if best is None or d < best[0]:
                best = (d, key, q)
        return (best[1], best[2]) if best else (None, None)


INF = float("inf")
NOTHING = [INF, INF, INF, 0.0, 0.0, 0.0, INF, 0, 0]


def path(mesh, s, e):
    eref, epos = mesh.nearest(e, EXTENTS, ALL)
    sref, spos = mesh.nearest(s, EXTENTS, ALL)
    if sref is None or eref is None:
        return [0, 2, 0]
    chain, partial, _ = ref.search(mesh, sref, eref, spos, epos, ALL, 4096)
    target = mesh.closest_point(chain[-1], epos) if partial else epos
    corners = ref.corners(mesh, spos, target, chain)
    out = [1, 1 if partial else 0, len(corners)]
    for p, _ in corners:
        out += list(p)
    return out


def raycast(mesh, s, e):
    sref, spos = mesh.nearest(s, EXTENTS, ALL)
    if sref is None:
        return [0] + NOTHING
    t, nx, nz, last, beyond, _ = ref.raycast(mesh, sref, spos, e, ALL)
    pos = [spos[a] + (e[a] - spos[a]) * t for a in range(3)]
    pos[1] = mesh.height_at(last, pos)
    hit = 1 if t < 1.0 else 0
    mask = mesh.flags(beyond) if beyond is not None else 0
    return [hit] + pos + [nx, 0.0, nz, ref.dist(s, pos), mask, hit]


def sample(mesh, p, d):
    key, q = mesh.nearest(p, (d, d, d), ALL)
    if key is None or ref.dist(p, q) > d:
        return [0] + NOTHING
    return [1] + list(q) + [0.0, 0.0, 0.0, ref.dist(p, q), mesh.flags(key), 1]


def edge(mesh, p):
    """The nearest wall: a Dijkstra over the polygons from the nearest one, pruned by the best wall."""
    start, center = mesh.nearest(p, EXTENTS, ALL)
    if start is None:
        return [0] + NOTHING
    best, hit, normal, flags = sys.float_info.max, None, None, 0
    nodes = {start: {"g": 0.0, "pos": center, "parent": None, "closed": False}}
    open_list = [start]
    while open_list:
        key = min(open_list, key=lambda k: nodes[k]["g"])
        open_list.remove(key)
        node = nodes[key]
        node["closed"] = True
        v = mesh.polys[key]
        n = len(v)
        across = dict(mesh.neighbours(key))
        j = n - 1
        for i in range(n):
            vj, vi = v[j], v[i]
            d2, t = ref.seg_xz(center, vj, vi)
            if j not in across and d2 <= best:
                best = d2
                hit = ref.lerp(vj, vi, t)
                normal = (vi[2] - vj[2], vj[0] - vi[0])
                flags = mesh.flags(key)
            j = i
        j = n - 1
        for i in range(n):
            other = across.get(j)
            d2, _ = ref.seg_xz(center, v[j], v[i])
            if other is not None and other != node["parent"] and d2 <= best:
                mid = ref.lerp(v[j], v[i], 0.5)
                g = node["g"] + ref.dist(node["pos"], mid if other not in nodes else nodes[other]["pos"])
                if other not in nodes:
                    nodes[other] = {"g": g, "pos": mid, "parent": key, "closed": False}
                    open_list.append(other)
                elif not nodes[other]["closed"] and g < nodes[other]["g"]:
                    nodes[other].update(g=g, parent=key)
            j = i
    vx, vz = center[0] - hit[0], center[2] - hit[2]
    if vx * normal[0] + vz * normal[1] > 1e-4:
        length = math.hypot(vx, vz)
        nx, nz = vx / length, vz / length
    else:
        length = math.hypot(normal[0], normal[1])
        nx, nz = (normal[0] / length, normal[1] / length) if length > 0 else normal
    return [1] + list(hit) + [nx, 0.0, nz, math.sqrt(best), flags, 1]


def triangulation(mesh):
    vertices, indices, areas = [], [], []
    for key in mesh.order:
        v = mesh.polys[key]
        base = len(vertices) // 3
        for p in v:
            vertices += list(p)
        for k in range(2, len(v)):
            indices += [base, base + k - 1, base + k]
            areas.append(0)
    return [len(vertices) // 3, len(indices), len(areas)] + vertices + indices + areas


def fmt(value):
    if isinstance(value, int):
        return "%d" % value
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    return "%.5f" % value


def main():
    mesh = SceneMesh()
    for line in sys.stdin:
        if " -> " not in line:
            continue
        question = line.split(" -> ")[0].strip()
        words = question.split()
        numbers = [float(w) for w in words[1:]]
        triples = [tuple(numbers[k:k + 3]) for k in range(0, len(numbers) - 2, 3)]
        kind = words[0]
        if kind == "path":
            answer = path(mesh, ref.f32p(triples[0]), ref.f32p(triples[1]))
        elif kind == "raycast":
            answer = raycast(mesh, ref.f32p(triples[0]), ref.f32p(triples[1]))
        elif kind == "sample":
            answer = sample(mesh, ref.f32p(triples[0]), ref.f32(numbers[3]))
        elif kind == "edge":
            answer = edge(mesh, ref.f32p(triples[0]))
        elif kind == "triangulation":
            answer = triangulation(mesh)
        else:
            continue
        print(question + " -> " + " ".join(fmt(a) for a in answer))


if __name__ == "__main__":
    main()
