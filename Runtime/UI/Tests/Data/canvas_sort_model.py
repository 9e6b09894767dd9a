#!/usr/bin/env python3
"""Independent model of the canvas element order, without a grid.

Input, one element per line: min_x min_y max_x max_y material texture alpha_only clip cx cy cw ch flat marker
Output: the element positions in drawing order, one per line.

An element's layer is found by comparing it with every earlier element since the last run of
barriers: it sits on the highest layer among the elements it overlaps (open rectangles), one above
when any of those on that layer would not share a draw call with it. A barrier (a nested-canvas
marker or an element off the canvas plane) takes a layer above everything before it, and what
follows it lies above it.
"""
import sys


def compatible(a, b):
    if (a["mat"], a["tex"], a["alpha_only"], a["clip"]) != (b["mat"], b["tex"], b["alpha_only"], b["clip"]):
        return False
    if not a["clip"]:
        return True
    return all(abs(x - y) <= 1e-6 for x, y in zip(a["clip_rect"], b["clip_rect"]))


def overlap(a, b):
    return a["x0"] < b["x1"] and b["x0"] < a["x1"] and a["y0"] < b["y1"] and b["y0"] < a["y1"]


def order(elements):
    depth = [0] * len(elements)
    top = 0          # highest layer given so far
    base = 0         # layer the current stretch of plain elements starts at
    stretch = []     # plain elements since the last barrier run, with their layer above base
    previous_barrier = False
    for i, e in enumerate(elements):
        if e["marker"] or not e["flat"]:
            top += 1
            depth[i] = top
            previous_barrier = True
            continue
        if previous_barrier:
            top += 1
            base = top
            stretch = []
            previous_barrier = False
        under = [(j, layer) for j, layer in stretch if overlap(elements[j], e)]
        if not under:
            layer = 0
        else:
            best = max(layer for _, layer in under)
            clash = any(not compatible(elements[j], e) for j, layer in under if layer == best)
            layer = best + 1 if clash else best
        stretch.append((i, layer))
        depth[i] = base + layer
        top = max(top, depth[i])
    return sorted(range(len(elements)),
                  key=lambda i: (depth[i], elements[i]["mat"], elements[i]["tex"], i))


def main():
    elements = []
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        elements.append({
            "x0": float(f[0]), "y0": float(f[1]), "x1": float(f[2]), "y1": float(f[3]),
            "mat": int(f[4]), "tex": int(f[5]), "alpha_only": int(f[6]), "clip": int(f[7]),
            "clip_rect": [float(v) for v in f[8:12]], "flat": int(f[12]), "marker": int(f[13]),
        })
    for i in order(elements):
        print(i)


if __name__ == "__main__":
    main()
