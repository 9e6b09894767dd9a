#!/usr/bin/env python3
"""An independent model of path queries on a generated mesh of 8 x 8 tiles, in double precision.

    path_reference.py <output folder>

Writes "path_tiles.bin" (the tiles: int32 size, then the blob, per tile, written with struct from
the stored layout by navmesh_tiles.py), "path_links.txt" (off-mesh links: start, end, area,
direction) and "path_cases.txt" (500 queries with the answers of this model: nearest polygons and
points, the polygon corridor with its partial flag and out-of-nodes flag, the corners with their
flags, the ground height under probes, and the raycast from the start point towards the end point:
the fraction reached, the normal of the wall hit, the last polygon, the one beyond, the polygons
crossed).

The mesh: tiles of 4 x 4 units, each 3 x 3 square cells (one polygon per cell, four vertices of its
own), about one cell in eight a hole, vertex heights from a random field so that cells are bent
quads (two detail triangles), interior cells raised by a step, three areas with costs 1, 2 and 3.
Reachability comes from networkx over the same graph (a partial path must mean an unreachable goal).

The search follows the engine's rules for paths: A* over polygons whose node position is the point
of the shared edge nearest to the parent's position (kept from the first visit, clamped to 5..95 %
of the edge), cost = area cost of the polygon left times the distance between node positions,
heuristic 0.999 times the distance from the goal to the nearest point of a polygon's outline, the
best-heuristic node as the end of a partial path; corners by string pulling in the x-z plane.
"""
import heapq
import math
import os
import random
import struct
import sys

import networkx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from navmesh_tiles import tile as write_tile  # noqa: E402

TILES = 8
CELLS = 3
TILE = 4.0
CELL = TILE / CELLS
COSTS = {0: 1.0, 2: 2.0, 4: 3.0}
EXTENTS = (0.6, 1.5, 0.6)
SMALL_POOL = 64


def f32(v):
    """The value as the blob's 32-bit float stores it."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def f32p(p):
    return (f32(p[0]), f32(p[1]), f32(p[2]))


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dist(a, b):
    d = sub(a, b)
    return math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])


def dist2(a, b):
    d = sub(a, b)
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2]


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def seg_xz(p, a, b):
    dx, dz = b[0] - a[0], b[2] - a[2]
    l2 = dx * dx + dz * dz
    t = 0.0
    if l2 > 0:
        t = min(1.0, max(0.0, ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / l2))
    ex, ez = a[0] + t * dx - p[0], a[2] + t * dz - p[2]
    return ex * ex + ez * ez, t


def seg_3d(p, a, b):
    d = sub(b, a)
    w = sub(p, a)
    l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
    t = 0.0
    if l2 > 0:
        t = min(1.0, max(0.0, (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / l2))
    return t


def tri_height(p, a, b, c):
    gx, gz = c[0] - a[0], c[2] - a[2]
    hx, hz = b[0] - a[0], b[2] - a[2]
    wx, wz = p[0] - a[0], p[2] - a[2]
    gg, gh, hh = gx * gx + gz * gz, gx * hx + gz * hz, hx * hx + hz * hz
    gw, hw = gx * wx + gz * wz, hx * wx + hz * wz
    den = gg * hh - gh * gh
    if den == 0:
        return None
    u = (hh * gw - gh * hw) / den
    v = (gg * hw - gh * gw) / den
    if u >= -1e-4 and v >= -1e-4 and u + v <= 1.0001:
        return a[1] + u * (c[1] - a[1]) + v * (b[1] - a[1])
    return None


class Mesh:
    def __init__(self, rng):
        n = TILES * CELLS
        self.field = [[rng.uniform(0.0, 0.35) for _ in range(n + 1)] for _ in range(n + 1)]
        # Grid nodes moved a little so that corners are rarely collinear; nodes on a tile border
        # move only along it, so that the two tiles' edges still meet.
        self.node = {}
        for gx in range(n + 1):
            for gz in range(n + 1):
                jx = 0.0 if gx % CELLS == 0 else rng.uniform(-0.2, 0.2)
                jz = 0.0 if gz % CELLS == 0 else rng.uniform(-0.2, 0.2)
                self.node[(gx, gz)] = ((gx + jx) * CELL, (gz + jz) * CELL)
        self.holes = {(x, z) for x in range(n) for z in range(n) if rng.random() < 0.12}
        self.area = {(x, z): rng.choice((0, 0, 0, 2, 4)) for x in range(n) for z in range(n)}
        self.step = {(x, z): (x % CELLS == 1 and z % CELLS == 1 and rng.random() < 0.5) for x in range(n) for z in range(n)}
        self.polys = {}  # (x, z) cell -> vertices
        for (x, z) in [(x, z) for z in range(n) for x in range(n)]:
            if (x, z) in self.holes:
                continue
            up = 0.3 if self.step[(x, z)] else 0.0
            corners = [(x, z), (x, z + 1), (x + 1, z + 1), (x + 1, z)]
            self.polys[(x, z)] = [f32p((self.node[c][0], self.field[c[0]][c[1]] + up, self.node[c][1])) for c in corners]
        self.links = []

    def cell_of(self, key):
        return key

    def neighbours(self, key):
        """Ground neighbours across shared edges: (edge index, neighbour cell)."""
        x, z = key
        out = []
        for e, (dx, dz) in enumerate(((-1, 0), (0, 1), (1, 0), (0, -1))):
            other = (x + dx, z + dz)
            if other in self.polys:
                out.append((e, other))
        return out

    def tile_blob(self, tx, ty):
        verts, polys = [], []
        cells = [(tx * CELLS + cx, ty * CELLS + cz) for cz in range(CELLS) for cx in range(CELLS)]
        index = {}
        for c in cells:
            if c in self.polys:
                index[c] = len(index)
        sides = (4, 2, 0, 6)
        for c in cells:
            if c not in self.polys:
                continue
            base = len(verts)
            verts.extend(self.polys[c])
            neis = []
            x, z = c
            for e, (dx, dz) in enumerate(((-1, 0), (0, 1), (1, 0), (0, -1))):
                o = (x + dx, z + dz)
                inside = o[0] // CELLS == tx and o[1] // CELLS == ty
                if not inside:
                    neis.append(0x8000 | sides[e])
                elif o in index:
                    neis.append(index[o] + 1)
                else:
                    neis.append(0)
            polys.append(((base, base + 1, base + 2, base + 3), tuple(neis), self.area[c]))
        return write_tile(tx, ty, verts, polys, tree=False), index

    # Heights and closest points on one ground polygon.
    def height_at(self, key, p):
        v = self.polys[key]
        for tri in ((0, 1, 2), (0, 2, 3)):
            h = tri_height(p, v[tri[0]], v[tri[1]], v[tri[2]])
            if h is not None:
                return h
        best = None
        for tri in ((0, 1, 2), (0, 2, 3)):
            for e in range(3):
                a, b = v[tri[e]], v[tri[(e + 1) % 3]]
                d, s = seg_xz(p, a, b)
                if best is None or d < best[0]:
                    best = (d, a[1] + (b[1] - a[1]) * s)
        return best[1]

    def outline_point(self, key, p):
        if key[0] == "link":
            s0, s1 = self.links[key[1]]["ends"]
            return s0 if dist2(p, s0) < dist2(p, s1) else s1
        v = self.polys[key]
        inside = False
        dists = []
        n = len(v)
        j = n - 1
        for i in range(n):
            vi, vj = v[i], v[j]
            if ((vi[2] > p[2]) != (vj[2] > p[2])) and (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]):
                inside = not inside
            dists.append((j,) + seg_xz(p, vj, vi))
            j = i
        if inside:
            return p
        by_edge = {e: (d, t) for e, d, t in dists}
        best = min(range(n), key=lambda e: (by_edge[e][0], e))
        return lerp(v[best], v[(best + 1) % n], by_edge[best][1])

    def closest_point(self, key, p):
        q = self.outline_point(key, p)
        if key[0] == "link":
            return q
        return (q[0], self.height_at(key, q), q[2])

    def nearest(self, center, ext, mask):
        qmin = [center[a] - ext[a] for a in range(3)]
        qmax = [center[a] + ext[a] for a in range(3)]
        tx0, tx1 = math.floor(qmin[0] / TILE), math.floor(qmax[0] / TILE)
        ty0, ty1 = math.floor(qmin[2] / TILE), math.floor(qmax[2] / TILE)
        best = None
        for ty in range(max(ty0, 0), min(ty1, TILES - 1) + 1):
            for tx in range(max(tx0, 0), min(tx1, TILES - 1) + 1):
                for cz in range(CELLS):
                    for cx in range(CELLS):
                        key = (tx * CELLS + cx, ty * CELLS + cz)
                        if key not in self.polys or (self.flags(key) & mask) == 0:
                            continue
                        v = self.polys[key]
                        lo = [min(p[a] for p in v) for a in range(3)]
                        hi = [max(p[a] for p in v) for a in range(3)]
                        if not all(lo[a] <= qmax[a] and hi[a] >= qmin[a] for a in range(3)):
                            continue
                        q = self.closest_point(key, center)
                        d = dist2(q, center)
                        if best is None or d < best[0]:
                            best = (d, key, q)
        return (best[1], best[2]) if best else (None, None)

    # The graph a search walks: ground edges and off-mesh links.
    def expansions(self, key):
        """Neighbours in the order the engine's link lists hold them (it matters when the node pool
        runs out): the off-mesh links, last added first; the links to other tiles, newest first
        (tiles go in row by row, so north, east, south, west); the tile's own edges in edge order."""
        if key[0] == "link":
            link = self.links[key[1]]
            return [link["polys"][1], link["polys"][0]]
        out = []
        for i in reversed(range(len(self.links))):
            link = self.links[i]
            if link["polys"][0] == key or (link["both"] and link["polys"][1] == key):
                out.append(("link", i))
        x, z = key
        tile = (x // CELLS, z // CELLS)
        edges = dict((e, o) for e, o in self.neighbours(key))
        external = [e for e in (1, 2, 3, 0) if e in edges and (edges[e][0] // CELLS, edges[e][1] // CELLS) != tile]
        internal = [e for e in (0, 1, 2, 3) if e in edges and (edges[e][0] // CELLS, edges[e][1] // CELLS) == tile]
        return out + [edges[e] for e in external + internal]

    def portal(self, a, b):
        if a[0] == "link":
            link = self.links[a[1]]
            end = 0 if link["polys"][0] == b else 1
            return link["ends"][end], link["ends"][end]
        if b[0] == "link":
            link = self.links[b[1]]
            end = 0 if link["polys"][0] == a else 1
            return link["ends"][end], link["ends"][end]
        for e, o in self.neighbours(a):
            if o == b:
                v = self.polys[a]
                return v[e], v[(e + 1) % 4]
        raise ValueError("no portal")

    def flags(self, key):
        area = self.links[key[1]]["area"] if key[0] == "link" else self.area[key]
        return 1 << area

    def cost(self, key):
        return COSTS[self.links[key[1]]["area"]] if key[0] == "link" else COSTS[self.area[key]]


def search(mesh, start, end, spos, epos, mask, pool):
    """The sliced search run to its end: (corridor, partial, out of nodes)."""
    if start == end:
        return [start], False, False
    nodes = {}
    out_of_nodes = False

    def acquire(key):
        nonlocal out_of_nodes
        if key in nodes:
            return nodes[key]
        if len(nodes) >= pool:
            out_of_nodes = True
            return None
        nodes[key] = {"key": key, "pos": None, "g": 0.0, "f": 0.0, "parent": None, "state": 0}
        return nodes[key]

    sp = mesh.closest_point(start, epos)
    h0 = 0.999 * dist(epos, sp)
    first = acquire(start)
    first.update(pos=spos, g=0.0, f=h0, state=1)
    heap = [(h0, 0, start)]
    seq = 1
    last_best, last_h = first, h0
    while heap:
        f, _, key = heapq.heappop(heap)
        best = nodes[key]
        if best["state"] != 1 or best["f"] != f:
            continue
        best["state"] = 2
        if key == end:
            last_best = best
            break
        parent_key = best["parent"]["key"] if best["parent"] else None
        for n in mesh.expansions(key):
            if n == parent_key or (mesh.flags(n) & mask) == 0:
                continue
            node = acquire(n)
            if node is None:
                continue
            seen = node["state"] != 0
            if not seen:
                left, right = mesh.portal(key, n)
                if dist2(left, right) <= 1e-4:
                    node["pos"] = left
                else:
                    t = min(0.95, max(0.05, seg_3d(best["pos"], left, right)))
                    node["pos"] = lerp(left, right, t)
            g = best["g"] + mesh.cost(key) * dist(best["pos"], node["pos"])
            h = 0.0
            if n == end:
                g += mesh.cost(n) * dist(node["pos"], epos)
            else:
                h = 0.999 * dist(epos, mesh.outline_point(n, epos))
            if h < last_h:
                last_best, last_h = node, h
            if seen and g + h >= node["f"]:
                continue
            node.update(g=g, f=g + h, parent=best, state=1)
            heapq.heappush(heap, (g + h, seq, n))
            seq += 1
    chain = []
    node = last_best
    while node is not None:
        chain.append(node["key"])
        node = node["parent"]
    chain.reverse()
    return chain, chain[-1] != end, out_of_nodes


def clip(p0, p1, v):
    """The part of the segment p0-p1 inside the polygon in x-z: (inside, tmin, tmax, entry, exit)."""
    tmin, tmax, entry, exit_ = 0.0, 1.0, -1, -1
    dx, dz = p1[0] - p0[0], p1[2] - p0[2]
    n = len(v)
    j = n - 1
    for i in range(n):
        vi, vj = v[i], v[j]
        ex, ez = vi[0] - vj[0], vi[2] - vj[2]
        num = ez * (p0[0] - vj[0]) - ex * (p0[2] - vj[2])
        den = dz * ex - dx * ez
        if abs(den) < 1e-8:
            if num < 0:
                return False, tmin, tmax, entry, exit_
        else:
            t = num / den
            if den < 0:
                if t > tmin:
                    tmin, entry = t, j
                    if tmin > tmax:
                        return False, tmin, tmax, entry, exit_
            elif t < tmax:
                tmax, exit_ = t, j
                if tmax < tmin:
                    return False, tmin, tmax, entry, exit_
        j = i
    return True, tmin, tmax, entry, exit_


def raycast(mesh, start, p0, p1, mask):
    """Walks the ray over the polygons it crosses: (t, normal x, normal z, last, beyond, visited)."""
    t, nx, nz = 0.0, 0.0, 0.0
    visited = []
    current, last, beyond = start, None, None
    stalls = 0
    while True:
        v = mesh.polys[current]
        last = current
        inside, tmin, tmax, entry, exit_ = clip(p0, p1, v)
        if not inside and exit_ >= 0:
            beyond = current
            break
        if tmax > t:
            t = tmax
            stalls = 0
        elif current != start:
            stalls += 1
            if stalls > 16:
                beyond = current
                break
        visited.append(current)
        if exit_ < 0:
            t, beyond = 1.0, current
            break
        nxt = dict(mesh.neighbours(current)).get(exit_)
        if nxt is None or (mesh.flags(nxt) & mask) == 0:
            beyond = nxt
            a, b = v[exit_], v[(exit_ + 1) % len(v)]
            dx, dz = b[0] - a[0], b[2] - a[2]
            length = math.sqrt(dx * dx + dz * dz)
            if length > 0:
                nx, nz = dz / length, -dx / length
            break
        current = nxt
    return t, nx, nz, last, beyond, visited


def area2(a, b, c):
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2])


def same(a, b):
    return dist2(a, b) < 1.0 / (16384.0 * 16384.0)


def corners(mesh, spos, epos, path, limit=64):
    """String pulling: (point, flag) with flags 1 start, 2 end, 4 off-mesh link start, 0 turns."""
    out = [(spos, 1)]

    def put(p, flag):
        if out and same(out[-1][0], p):
            out[-1] = (out[-1][0], flag)
            return False
        out.append((p, flag))
        return True

    if len(path) >= 2:
        apex = left_p = right_p = spos
        apex_i = left_i = right_i = 0
        left_ref = right_ref = path[0]
        left_off = right_off = False
        i = 0
        while i < len(path):
            if i + 1 < len(path):
                left, right = mesh.portal(path[i], path[i + 1])
                off = path[i + 1][0] == "link"
                if i == 0 and seg_xz(apex, left, right)[0] < 1.0000001e-6:
                    if off:
                        put(left, 4)
                    i += 1
                    continue
            else:
                left = right = epos
                off = False
            next_ref = path[i + 1] if i + 1 < len(path) else None
            restarted = False
            if area2(apex, right_p, right) <= 0.0:
                if same(apex, right_p) or area2(apex, left_p, right) > 0.0:
                    right_p, right_ref, right_off, right_i = right, next_ref, off, i
                else:
                    flag = 2 if left_ref is None else (4 if left_off else 0)
                    if put(left_p, flag) and flag == 2:
                        return out
                    apex, apex_i = left_p, left_i
                    right_p = apex
                    right_i = left_i = apex_i
                    right_ref = left_ref
                    right_off = left_off
                    i = apex_i + 1
                    restarted = True
            if not restarted and area2(apex, left_p, left) >= 0.0:
                if same(apex, left_p) or area2(apex, right_p, left) < 0.0:
                    left_p, left_ref, left_off, left_i = left, next_ref, off, i
                else:
                    flag = 2 if right_ref is None else (4 if right_off else 0)
                    if put(right_p, flag) and flag == 2:
                        return out
                    apex, apex_i = right_p, right_i
                    left_p = apex
                    left_i = right_i = apex_i
                    left_ref = right_ref
                    left_off = right_off
                    i = apex_i + 1
                    restarted = True
            if not restarted:
                i += 1
    if same(out[-1][0], epos):
        out[-1] = (epos, 2)
    else:
        out.append((epos, 2))
    return out


def name(key):
    """A polygon as "tile x,tile y,polygon index", a link as "L<index>"."""
    if key[0] == "link":
        return "L%d" % key[1]
    return "%d,%d,%d" % (key[0] // CELLS, key[1] // CELLS, POLY_INDEX[key])


POLY_INDEX = {}


def fmt(p):
    return "%.9g %.9g %.9g" % p


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261219)
    mesh = Mesh(rng)
    with open(os.path.join(folder, "path_tiles.bin"), "wb") as f:
        for ty in range(TILES):
            for tx in range(TILES):
                blob, index = mesh.tile_blob(tx, ty)
                for key, i in index.items():
                    POLY_INDEX[key] = i
                f.write(struct.pack("<i", len(blob)) + blob)
    # Off-mesh links between cell centres a few cells apart (their ends lie on the surface).
    keys = sorted(mesh.polys)
    for i in range(12):
        a = rng.choice(keys)
        b = (a[0] + rng.choice((-3, -2, 2, 3)), a[1] + rng.choice((-2, 0, 2)))
        if b not in mesh.polys:
            continue
        ends = []
        for c in (a, b):
            p = ((c[0] + rng.uniform(0.3, 0.7)) * CELL, 0.0, (c[1] + rng.uniform(0.3, 0.7)) * CELL)
            p = f32p(p)
            ends.append(f32p((p[0], mesh.height_at(c, p), p[2])))
        mesh.links.append({"ends": ends, "polys": (a, b), "area": rng.choice((0, 2)), "both": rng.random() < 0.5})
    with open(os.path.join(folder, "path_links.txt"), "w") as f:
        for link in mesh.links:
            f.write("%s %s %d %d\n" % (fmt(link["ends"][0]), fmt(link["ends"][1]), link["area"], 1 if link["both"] else 0))

    graph = networkx.DiGraph()
    graph.add_nodes_from(mesh.polys)
    for key in mesh.polys:
        for n in mesh.expansions(key):
            graph.add_edge(key, n)
    for i in range(len(mesh.links)):
        for n in mesh.expansions(("link", i)):
            graph.add_edge(("link", i), n)

    lines = []
    while len(lines) < 500:
        case = len(lines)
        mask = 0xFFFFFFFF if case % 5 else ~(1 << 4) & 0xFFFFFFFF
        pool = SMALL_POOL if case % 10 == 3 else 4096

        def probe():
            c = rng.choice(keys)
            return ((c[0] + rng.uniform(0.02, 0.98)) * CELL, mesh.field[c[0]][c[1]] + rng.uniform(-0.3, 0.5),
                    (c[1] + rng.uniform(0.02, 0.98)) * CELL)

        s, e = probe(), probe()
        if case % 7 == 6:  # a goal near, but not on, the surface: in a hole or beyond the edge
            e = (e[0] + rng.uniform(-0.5, 0.5), e[1], e[2] + rng.uniform(-0.5, 0.5))
        s, e = f32p(s), f32p(e)
        sref, spos = mesh.nearest(s, EXTENTS, mask)
        eref, epos = mesh.nearest(e, EXTENTS, mask)
        if sref is None or eref is None:
            continue
        path, partial, oon = search(mesh, sref, eref, spos, epos, mask, pool)
        sub_graph = graph.subgraph([k for k in graph.nodes if mesh.flags(k) & mask])
        reachable = sref == eref or networkx.has_path(sub_graph, sref, eref)
        if not oon and partial == reachable:
            raise SystemExit("case %d: the search and the graph disagree" % case)
        target = epos
        if partial:
            target = mesh.closest_point(path[-1], epos)
        cs = corners(mesh, spos, target, path)
        probe_h = mesh.height_at(sref, s)
        # The ray runs between the two nearest points moved 1e-3 towards their polygons' centres, so that
        # neither end lies on an outline, where the rounding of the clip alone would decide.
        def inward(key, p):
            v = mesh.polys[key]
            c = [sum(q[a] for q in v) / len(v) for a in range(3)]
            d = math.hypot(c[0] - p[0], c[2] - p[2])
            k = 1e-3 / d if d > 1e-3 else 0.0
            return f32p((p[0] + (c[0] - p[0]) * k, p[1], p[2] + (c[2] - p[2]) * k))
        r0, r1 = inward(sref, spos), inward(eref, epos)
        rt, rnx, rnz, rlast, rbeyond, rvisited = raycast(mesh, sref, r0, r1, mask)
        lines.append("case %d mask %u pool %d start %s end %s | near %s %s %s | path %d %d %s | corners %d %s | height %.9g"
                     " | ray %s %s %.9g %.9g %.9g %s %s %s" % (
            case, mask, pool, fmt(s), fmt(e), name(sref), fmt(spos), name(eref) + " " + fmt(epos),
            1 if partial else 0, 1 if oon else 0, " ".join(name(k) for k in path),
            len(cs), " ".join("%s %d" % (fmt(p), flag) for p, flag in cs), probe_h,
            fmt(r0), fmt(r1), rt, rnx, rnz, name(rlast), name(rbeyond) if rbeyond is not None else "-", " ".join(name(k) for k in rvisited)))
    with open(os.path.join(folder, "path_cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
