#!/usr/bin/env python3
"""The shortest path over the navigation test game's walkway, computed on its own.

The walkway of the demo's navigation mesh is five axis-aligned quads (an L two units wide along
z = -4..-2 and x = -4..-2). The script finds the chain of quads from the start's quad to the
end's quad (breadth first over shared edges), takes the shared edges as portals and pulls the
string through them (the funnel method), printing one corner a line as "x y z".

usage: navigation_funnel.py sx sz ex ez
"""
import sys

QUADS = [(-4, -2, -4, -2), (-2, 0, -4, -2), (-4, -2, -2, 0), (0, 4, -4, -2), (-4, -2, 0, 4)]  # x0, x1, z0, z1


def contains(q, x, z):
    return q[0] <= x <= q[1] and q[2] <= z <= q[3]


def shared_edge(a, b):
    """The segment two quads share, as two (x, z) points, or None."""
    x0, x1 = max(a[0], b[0]), min(a[1], b[1])
    z0, z1 = max(a[2], b[2]), min(a[3], b[3])
    if x0 == x1 and z0 < z1:
        return (x0, z0), (x0, z1)
    if z0 == z1 and x0 < x1:
        return (x0, z0), (x1, z0)
    return None


def chain(start, end):
    s = next(i for i, q in enumerate(QUADS) if contains(q, *start))
    e = next(i for i, q in enumerate(QUADS) if contains(q, *end))
    previous = {s: None}
    queue = [s]
    while queue:
        i = queue.pop(0)
        for j in range(len(QUADS)):
            if j not in previous and shared_edge(QUADS[i], QUADS[j]):
                previous[j] = i
                queue.append(j)
    path = [e]
    while previous[path[-1]] is not None:
        path.append(previous[path[-1]])
    return path[::-1]


def area2(a, b, c):
    """Twice the signed area of the triangle a, b, c in the x-z plane."""
    return (c[0] - a[0]) * (b[1] - a[1]) - (b[0] - a[0]) * (c[1] - a[1])


def funnel(start, end):
    quads = chain(start, end)
    portals = [(start, start)]
    for a, b in zip(quads, quads[1:]):
        p, q = shared_edge(QUADS[a], QUADS[b])
        centre_a = ((QUADS[a][0] + QUADS[a][1]) / 2, (QUADS[a][2] + QUADS[a][3]) / 2)
        # Left and right as seen walking out of quad a through the edge.
        if area2(centre_a, p, q) < 0:
            p, q = q, p
        portals.append((p, q))
    portals.append((end, end))
    corners = [start]
    apex, left, right = start, portals[0][0], portals[0][1]
    apex_i = left_i = right_i = 0
    i = 1
    while i < len(portals):
        l, r = portals[i]
        if area2(apex, right, r) <= 0:
            if apex == right or area2(apex, left, r) > 0:
                right, right_i = r, i
            else:
                corners.append(left)
                apex, apex_i = left, left_i
                left, right, left_i, right_i = apex, apex, apex_i, apex_i
                i = apex_i + 1
                continue
        if area2(apex, left, l) >= 0:
            if apex == left or area2(apex, right, l) < 0:
                left, left_i = l, i
            else:
                corners.append(right)
                apex, apex_i = right, right_i
                left, right, left_i, right_i = apex, apex, apex_i, apex_i
                i = apex_i + 1
                continue
        i += 1
    if corners[-1] != end:
        corners.append(end)
    return corners


if __name__ == '__main__':
    sx, sz, ex, ez = (float(v) for v in sys.argv[1:5])
    for x, z in funnel((sx, sz), (ex, ez)):
        print('%.4f 0.0000 %.4f' % (x, z))
