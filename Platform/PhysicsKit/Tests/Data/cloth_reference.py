#!/usr/bin/env python3
"""A plain double-precision integrator of the kit cloth's constraint scheme, for a hanging grid.

Usage: cloth_reference.py COLS ROWS DX DY FRAMES DT FREQUENCY DAMPING BENDING STRETCH TETHER OUT
                          [CX CY CZ RADIUS MASS_SCALE]
The grid lies in the xy plane, row 0 at y = 0 and fixed, rows below it at -r * DY; each quad is
split into (a, c, b) and (b, c, d). Gravity (0, -9.81, 0); the stiffnesses are per 1/10 s.
With a collision sphere, after the tethers each free particle inside it moves out to its surface;
with a collision mass scale, a particle pushed out by a distance p weighs 1 + scale * p / h times
as much in the next iteration's fabric constraints (h the iteration's time).
Writes one "x y z" line per particle after FRAMES steps of DT.
"""
import heapq
import math
import sys


def main():
    cols, rows = int(sys.argv[1]), int(sys.argv[2])
    dx, dy = float(sys.argv[3]), float(sys.argv[4])
    frames, dt, freq = int(sys.argv[5]), float(sys.argv[6]), float(sys.argv[7])
    damping, bending_k = float(sys.argv[8]), float(sys.argv[9])
    stretch_k, tether_k = float(sys.argv[10]), float(sys.argv[11])
    out = sys.argv[12]
    sphere = [float(v) for v in sys.argv[13:17]] if len(sys.argv) > 16 else None
    mass_scale = float(sys.argv[17]) if len(sys.argv) > 17 else 0.0

    idx = lambda c, r: r * cols + c
    x = [[c * dx, -r * dy, 0.0] for r in range(rows) for c in range(cols)]
    w = [0.0 if r == 0 else 1.0 for r in range(rows) for c in range(cols)]
    factor = [1.0] * (rows * cols)
    prev = [p[:] for p in x]
    tris = []
    for r in range(rows - 1):
        for c in range(cols - 1):
            a, b, cc, d = idx(c, r), idx(c + 1, r), idx(c, r + 1), idx(c + 1, r + 1)
            tris += [(a, cc, b), (b, cc, d)]

    def dist(i, j):
        return math.sqrt(sum((x[i][k] - x[j][k]) ** 2 for k in range(3)))

    edges = []
    for t in tris:
        for e in range(3):
            a, b, c = t[e], t[(e + 1) % 3], t[(e + 2) % 3]
            edges.append(((min(a, b), max(a, b)), c))
    edges.sort()
    vertical, horizontal, bending = [], [], []
    for e, ((a, b), opp) in enumerate(edges):
        if e > 0 and edges[e - 1][0] == (a, b):
            c, d = edges[e - 1][1], opp
            if c != d and (w[c] != 0 or w[d] != 0):
                bending.append((c, d, dist(c, d)))
            continue
        if w[a] == 0 and w[b] == 0:
            continue
        length = dist(a, b)
        vert = length > 0 and abs(x[b][1] - x[a][1]) >= 0.70710678 * length
        (vertical if vert else horizontal).append((a, b, length))

    # Geodesic tethers: multi-source shortest paths along the unique edges.
    n = len(x)
    adjacency = [[] for _ in range(n)]
    for (a, b) in sorted(set(k for k, _ in edges)):
        adjacency[a].append(b)
        adjacency[b].append(a)
    best = [0.0 if w[i] == 0 else float('inf') for i in range(n)]
    anchor = [i if w[i] == 0 else None for i in range(n)]
    heap = [(0.0, i) for i in range(n) if w[i] == 0]
    heapq.heapify(heap)
    while heap:
        d, i = heapq.heappop(heap)
        if d > best[i]:
            continue
        for j in adjacency[i]:
            nd = d + dist(i, j)
            if nd < best[j]:
                best[j], anchor[j] = nd, anchor[i]
                heapq.heappush(heap, (nd, j))

    def stiff(k, h):
        k = min(max(k, 0.0), 1.0)
        return 1.0 if k >= 1.0 else 1.0 - (1.0 - k) ** (h * 10.0)

    iterations = max(1, math.ceil(dt * freq - 1e-3))
    h = dt / iterations
    keep = (1.0 - damping) ** (h * 60.0)
    g = -9.81 * h * h
    for _ in range(frames):
        for _ in range(iterations):
            for i in range(n):
                if w[i] == 0:
                    prev[i] = x[i][:]
                    continue
                p = x[i][:]
                v = [p[k] - prev[i][k] for k in range(3)]
                prev[i] = p
                x[i] = [p[0] + v[0] * keep, p[1] + v[1] * keep + g, p[2] + v[2] * keep]
            for phase, k in ((vertical, stretch_k), (horizontal, stretch_k), (bending, bending_k)):
                k = stiff(k, h)
                if k <= 0:
                    continue
                for a, b, rest in phase:
                    wa, wb = w[a] * factor[a], w[b] * factor[b]
                    ws = wa + wb
                    d = [x[b][m] - x[a][m] for m in range(3)]
                    length = math.sqrt(sum(c * c for c in d))
                    if ws == 0 or length < 1e-10:
                        continue
                    s = k * (length - rest) / (length * ws)
                    x[a] = [x[a][m] + d[m] * s * wa for m in range(3)]
                    x[b] = [x[b][m] - d[m] * s * wb for m in range(3)]
            kt = stiff(tether_k, h)
            for i in range(n):
                if kt <= 0 or w[i] == 0 or anchor[i] is None:
                    continue
                d = [x[i][m] - x[anchor[i]][m] for m in range(3)]
                length = math.sqrt(sum(c * c for c in d))
                if length <= best[i]:
                    continue
                x[i] = [x[i][m] - d[m] * kt * (length - best[i]) / length for m in range(3)]
            if sphere is not None:
                for i in range(n):
                    factor[i] = 1.0
                    if w[i] == 0:
                        continue
                    d = [x[i][m] - sphere[m] for m in range(3)]
                    length = math.sqrt(sum(c * c for c in d))
                    if length >= sphere[3]:
                        continue
                    pushed = [sphere[m] + d[m] * (sphere[3] / length) for m in range(3)]
                    moved = math.sqrt(sum((pushed[m] - x[i][m]) ** 2 for m in range(3)))
                    x[i] = pushed
                    if mass_scale > 0:
                        factor[i] = 1.0 / (1.0 + mass_scale * moved / h)
    with open(out, 'w') as f:
        for p in x:
            f.write('%.9g %.9g %.9g\n' % tuple(p))


if __name__ == '__main__':
    main()
