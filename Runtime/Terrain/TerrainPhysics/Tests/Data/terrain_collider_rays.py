#!/usr/bin/env python3
"""Independent model of a terrain collider's surface and of rays cast at it.

A terrain of side x side 16-bit samples (stored value s = height fraction x 32766) stands at
`position`; sample (x, z) lies at position + (x * size.x / (side - 1), s * size.y / 32766,
z * size.z / (side - 1)). Each cell is split along its diagonal from (x, z) to (x + 1, z + 1) into
two triangles; outside the grid there is nothing. A ray hits the nearest point of the closed
triangles (edges and corners included) within its length.

All inputs are written as numbers a 32-bit float holds exactly, and the heights are whole 4096ths
(the y sizes are 32766 / 4096 and three quarters of it); the geometry is worked out in exact
rational arithmetic, so a ray through a vertex or along an edge has one true answer.

Usage: terrain_collider_rays.py <out.txt>
       terrain_collider_rays.py heights <in.txt> <out.txt>
The second form reads a terrain (side, size x y z, then side * side samples, z rows of x) and
points (their count, then x z pairs, from the terrain's corner in world units) and writes the
surface height over each point above the terrain's corner, one a line.
The first form writes, per terrain:
  terrain <name> <side> <size x y z> <position x y z>
  samples <side * side values, z rows of x>
  ray <k> <origin x y z> <direction x y z> <length> <what>
  hit <k> <distance> <point x y z>      or      miss <k>
"""
import math
import struct
import sys
from fractions import Fraction as F

MAX = 32766


def plateau(side):
    """A plateau in the middle and slopes rising towards +x (as the collider tests' terrain)."""
    mid = side // 2
    def fraction(x, z):
        d = max(abs(x - mid), abs(z - mid))
        return 0.25 if d <= 6 else 0.25 + 0.02 * (d - 6) + 0.004 * x
    return [[int(math.floor(fraction(x, z) * MAX + 0.5)) for x in range(side)] for z in range(side)]


def waves(side):
    return [[int(math.floor((0.4 + 0.25 * math.sin(0.37 * x) * math.cos(0.23 * z) + 0.003 * (x + z)) * MAX + 0.5))
             for x in range(side)] for z in range(side)]


class Terrain:
    def __init__(self, name, side, size, position, samples):
        self.name, self.side, self.size, self.position, self.samples = name, side, size, position, samples
        self.cell = (F(size[0]) / (side - 1), F(size[2]) / (side - 1))

    def vertex(self, x, z):
        return (F(self.position[0]) + x * self.cell[0], F(self.position[1]) + F(self.samples[z][x]) * F(self.size[1]) / MAX,
                F(self.position[2]) + z * self.cell[1])

    def world(self, gx, gz):
        """The world point over grid coordinates (gx, gz) on the surface."""
        x0, z0 = min(int(gx), self.side - 2), min(int(gz), self.side - 2)
        a, b = F(gx) - x0, F(gz) - z0
        h = lambda i, j: self.vertex(i, j)[1]
        y = h(x0, z0) + (h(x0 + 1, z0) - h(x0, z0)) * a + (h(x0 + 1, z0 + 1) - h(x0 + 1, z0)) * b if a > b else \
            h(x0, z0) + (h(x0, z0 + 1) - h(x0, z0)) * b + (h(x0 + 1, z0 + 1) - h(x0, z0 + 1)) * a
        return (F(self.position[0]) + F(gx) * self.cell[0], y, F(self.position[2]) + F(gz) * self.cell[1])

    def triangles(self, xs, zs):
        """The two triangles of every cell within one cell of the grid ranges xs and zs."""
        for z in range(max(0, math.floor(zs[0]) - 1), min(self.side - 2, math.floor(zs[1]) + 1) + 1):
            for x in range(max(0, math.floor(xs[0]) - 1), min(self.side - 2, math.floor(xs[1]) + 1) + 1):
                a, b, c, d = self.vertex(x, z), self.vertex(x + 1, z), self.vertex(x + 1, z + 1), self.vertex(x, z + 1)
                yield (a, b, c)
                yield (a, c, d)


def sub(p, q):
    return (p[0] - q[0], p[1] - q[1], p[2] - q[2])


def cross(p, q):
    return (p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0])


def dot(p, q):
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]


def ray_triangle(o, d, tri):
    """The ray parameter (in units of d) where the line crosses the closed triangle, or None."""
    a, b, c = tri
    e1, e2 = sub(b, a), sub(c, a)
    p = cross(d, e2)
    det = dot(e1, p)
    if det == 0:
        return None
    s = sub(o, a)
    u = dot(s, p) / det
    if u < 0 or u > 1:
        return None
    q = cross(s, e1)
    v = dot(d, q) / det
    if v < 0 or u + v > 1:
        return None
    t = dot(e2, q) / det
    return t if t >= 0 else None


def cast(terrain, origin, direction, length):
    o = tuple(F(c) for c in origin)
    d = tuple(F(c) for c in direction)
    norm = math.sqrt(float(dot(d, d)))
    reach = F(length) / F(norm)  # in units of d; the length as a float is close enough for the cut
    # Only cells the segment's footprint touches can be crossed.
    xs = sorted(((o[0] - F(terrain.position[0])) / terrain.cell[0], (o[0] + d[0] * reach - F(terrain.position[0])) / terrain.cell[0]))
    zs = sorted(((o[2] - F(terrain.position[2])) / terrain.cell[1], (o[2] + d[2] * reach - F(terrain.position[2])) / terrain.cell[1]))
    best = None
    for tri in terrain.triangles(xs, zs):
        t = ray_triangle(o, d, tri)
        if t is not None and t <= reach and (best is None or t < best):
            best = t
    if best is None:
        return None
    point = tuple(o[i] + d[i] * best for i in range(3))
    return float(best) * norm, point


def rays_for(terrain):
    """The table: straight down at every corner, along the edges, at inner vertices, on a diagonal
    and inside cells; slanted rays that first touch the grid at a corner or on an edge; rays just
    beyond the grid; a ray cut short; a long grazing ray across the whole terrain."""
    n = terrain.side - 1
    rays = []
    def down(gx, gz, what):
        p = terrain.world(gx, gz)
        # 50 above the point (as a float: exactly the point where the grid line is a float)
        rays.append(((f32(p[0]), 50.0 + terrain.position[1], f32(p[2])), (0.0, -1.0, 0.0), 200.0, what))
    for gx, gz, what in [(0, 0, "corner_first"), (n, 0, "corner_x"), (0, n, "corner_z"), (n, n, "corner_last"),
                         (n, n / 2 + 0.5, "edge_x_end"), (n / 2 + 0.25, n, "edge_z_end"), (0, 7.75, "edge_x_start"),
                         (11.5, 0, "edge_z_start"), (n, 5, "edge_vertex_x_end"), (9, n, "edge_vertex_z_end"),
                         (16, 16, "inner_vertex"), (10.5, 10.5, "diagonal"), (3.25, 4.75, "cell_upper"), (3.75, 4.25, "cell_lower"),
                         (12, 13.5, "cell_edge_x"), (27.875, 2.125, "slope")]:
        down(gx, gz, what)
    # Slanted rays aimed at a corner or an edge point from outside the grid, above it: the aim is
    # the first point of the surface they meet.
    # (Edge points that are no floats are left out: a ray cannot pass exactly through them.)
    for gx, gz, step, what in [(n, n, (1.0, 1.0), "slanted_corner_last"), (0, 0, (-1.0, -1.0), "slanted_corner_first"),
                               (n, 0, (1.0, -1.0), "slanted_corner_x"), (n, 9.5, (1.0, 0.0), "slanted_edge_x_end"),
                               (6.5, n, (0.0, 1.0), "slanted_edge_z_end")]:
        p = terrain.world(gx, gz)
        if any(F(f32(c)) != c for c in p) and what.startswith("slanted_edge"):
            continue
        origin = (float(p[0]) + 4.0 * step[0], float(p[1]) + 4.0, float(p[2]) + 4.0 * step[1])
        direction = (-4.0 * step[0], -4.0, -4.0 * step[1])
        if any(F(origin[i]) + F(direction[i]) != p[i] for i in range(3)):
            raise SystemExit("%s does not pass through its aim" % what)
        rays.append((origin, direction, 100.0, what))
    # Just beyond the last corner and beyond the far edges: nothing there.
    last = terrain.world(n, n)
    for dx, dz, what in [(0.015625, 0.015625, "beyond_corner_last"), (0.015625, -3.0, "beyond_edge_x"), (-3.0, 0.015625, "beyond_edge_z")]:
        rays.append(((float(last[0]) + dx, 50.0 + terrain.position[1], float(last[2]) + dz), (0.0, -1.0, 0.0), 200.0, what))
    # Cut short above the surface.
    p = terrain.world(5.5, 6.25)
    rays.append(((f32(p[0]), f32(p[1] + 2), f32(p[2])), (0.0, -1.0, 0.0), 1.75, "short"))
    # Grazing: from beyond the first corner, low, across the whole terrain towards the last corner.
    o = (terrain.position[0] - 2.0, terrain.position[1] + terrain.size[1] * 0.5, terrain.position[2] - 1.0)
    rays.append((o, (terrain.size[0], -terrain.size[1] * 0.375, terrain.size[2]), 1000.0, "grazing"))
    rays.append((o, (terrain.size[0], 0.0625, terrain.size[2] * 0.5), 1000.0, "grazing_rising"))
    return rays


def f32(v):
    return struct.unpack("f", struct.pack("f", float(v)))[0]


def fmt(v):
    return repr(float(v))


def heights(in_path, out_path):
    words = open(in_path).read().split()
    side = int(words[0])
    size = tuple(float(w) for w in words[1:4])
    flat = [int(w) for w in words[4:4 + side * side]]
    terrain = Terrain("heights", side, size, (0.0, 0.0, 0.0), [flat[z * side:(z + 1) * side] for z in range(side)])
    rest = words[4 + side * side:]
    count = int(rest[0])
    out = []
    for k in range(count):
        x, z = F(rest[1 + 2 * k]), F(rest[2 + 2 * k])
        out.append(fmt(terrain.world(x / terrain.cell[0], z / terrain.cell[1])[1]))
    with open(out_path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "heights":
        heights(sys.argv[2], sys.argv[3])
        return
    terrains = [Terrain("plateau", 33, (32.0, MAX / 4096.0, 32.0), (-5.0, 2.0, 7.0), plateau(33)),
                # sizes of full 24-bit floats: the grid's inner lines are no floats, its outer ones are
                Terrain("uneven", 33, (f32(10.1), 0.75 * MAX / 4096.0, f32(7.3)), (0.5, -1.25, 0.25), waves(33))]
    out = []
    for terrain in terrains:
        out.append("terrain %s %d %s %s" % (terrain.name, terrain.side, " ".join(fmt(v) for v in terrain.size),
                                            " ".join(fmt(v) for v in terrain.position)))
        out.append("samples " + " ".join(str(s) for row in terrain.samples for s in row))
        for k, (origin, direction, length, what) in enumerate(rays_for(terrain)):
            for value in origin + direction + (length,):
                if struct.unpack("f", struct.pack("f", value))[0] != value:
                    raise SystemExit("not a 32-bit float: %r" % value)
            out.append("ray %d %s %s %s %s" % (k, " ".join(fmt(v) for v in origin), " ".join(fmt(v) for v in direction), fmt(length), what))
            result = cast(terrain, origin, direction, length)
            out.append("miss %d" % k if result is None else "hit %d %s %s" % (k, fmt(result[0]), " ".join(fmt(c) for c in result[1])))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
