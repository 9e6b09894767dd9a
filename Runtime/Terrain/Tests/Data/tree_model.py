#!/usr/bin/env python3
"""An independent model of the terrain's spatial tree over its mesh trees and of the near-tree
walk of one camera pass, written from their description with numpy in single precision.

    tree_model.py <in> <out>

<in>:  terrain px py pz sx sy sz / prototype cx cy cz ex ey ez / camera kx ky kz billboard tree /
       tree x y z widthScale heightScale (one line per instance, in order)
<out>: the tree, depth first ("split x" or "split z" for an inner node, then its left and its right
       child; "leaf i j ..." with the instance indices in order), then "near i j ..." (the
       instances drawn as meshes, in walk order). Without billboards a pass's trees end at the
       billboard distance, so the fade end and the tree distance are both that distance.
"""
import sys

import numpy as np

f32 = np.float32
LEAF_SIZE = 500


def read(path):
    trees = []
    with open(path) as text:
        for line in text:
            w = line.split()
            if w[0] == "terrain":
                position = np.array(w[1:4], dtype=f32)
                size = np.array(w[4:7], dtype=f32)
            elif w[0] == "prototype":
                centre = np.array(w[1:4], dtype=f32)
                extents = np.array(w[4:7], dtype=f32)
            elif w[0] == "camera":
                camera = np.array(w[1:4], dtype=f32)
                billboard, tree_distance = f32(w[4]), f32(w[5])
            elif w[0] == "tree":
                trees.append((np.array(w[1:4], dtype=f32), f32(w[4]), f32(w[5])))
    return position, size, centre, extents, camera, billboard, tree_distance, trees


class Node:
    def __init__(self, indices):
        self.indices = indices
        self.left = self.right = None
        self.axis = None
        self.d = f32(0)
        self.lo = np.full(3, np.inf, dtype=f32)
        self.hi = np.full(3, -np.inf, dtype=f32)


def main():
    position, size, centre, extents, camera, billboard, tree_distance, trees = read(sys.argv[1])
    world = [(p * size + position).astype(f32) for p, _, _ in trees]

    def box(i):
        _, w, h = trees[i]
        s = np.array([w, h, w], dtype=f32)
        lo = (world[i] + (centre - extents) * s).astype(f32)
        hi = (world[i] + (centre + extents) * s).astype(f32)
        # Kept as centre and half size, as the engine's boxes are.
        c, e = ((lo + hi) * f32(0.5)).astype(f32), ((hi - lo) * f32(0.5)).astype(f32)
        return (c - e).astype(f32), (c + e).astype(f32)

    def left_side(node, p):
        return f32(p[node.axis] + node.d) > 0

    def build(node):
        qlo = np.full(3, np.inf, dtype=f32)
        qhi = np.full(3, -np.inf, dtype=f32)
        for i in node.indices:
            lo, hi = box(i)
            node.lo, node.hi = np.minimum(node.lo, lo), np.maximum(node.hi, hi)
            qlo, qhi = np.minimum(qlo, world[i]), np.maximum(qhi, world[i])
        if len(node.indices) <= LEAF_SIZE:
            return
        hx, hz = f32((qhi[0] - qlo[0]) / f32(2)), f32((qhi[2] - qlo[2]) / f32(2))
        if abs(hx) <= 1e-6 and abs(hz) <= 1e-6:
            return
        node.axis = 0 if hx > hz else 2
        node.d = f32(-((qlo + qhi) * f32(0.5)).astype(f32)[node.axis])
        left = [i for i in node.indices if left_side(node, world[i])]
        right = [i for i in node.indices if not left_side(node, world[i])]
        if not left or not right:
            node.axis = None
            return
        node.indices = []
        node.left, node.right = Node(left), Node(right)
        build(node.left)
        build(node.right)

    root = Node(list(range(len(trees))))
    build(root)

    out = []

    def dump(node):
        if node.left is None:
            out.append(" ".join(["leaf"] + [str(i) for i in node.indices]))
            return
        out.append("split " + ("x" if node.axis == 0 else "z"))
        dump(node.left)
        dump(node.right)

    dump(root)

    tree2 = f32(billboard * billboard)
    near = []

    def gap(v, lo, hi):
        return f32(lo - v) if v < lo else (f32(v - hi) if v > hi else f32(0))

    def cull(node):
        dx, dz = gap(camera[0], node.lo[0], node.hi[0]), gap(camera[2], node.lo[2], node.hi[2])
        if f32(dx * dx + dz * dz) > tree2:
            return
        if node.left is not None:
            first, second = (node.right, node.left) if left_side(node, camera) else (node.left, node.right)
            cull(first)
            cull(second)
            return
        for i in node.indices:
            p = world[i]
            dist2 = f32(f32((p[0] - camera[0]) * (p[0] - camera[0])) + f32((p[2] - camera[2]) * (p[2] - camera[2])))
            if dist2 < tree2:
                near.append(i)

    cull(root)
    out.append(" ".join(["near"] + [str(i) for i in near]))
    with open(sys.argv[2], "w") as text:
        text.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
