#!/usr/bin/env python3
"""Linear blend skinning computed with numpy: the independent model of the skinning-job tests.

Reads JSON from standard input: {"matrices": [[16 floats, column-major], ...], "meshes": [{"vertices":
[[px, py, pz, nx, ny, nz], ...], "influences": [[w0, w1, w2, w3, i0, i1, i2, i3], ...]}, ...]}.
Each vertex is placed by the weighted sum of its bones' matrices (weights as given, not
renormalised): position' = M (p, 1), normal' = M3x3 n. Writes, mesh after mesh, one line of six
numbers for every vertex.
"""
import json
import sys
import numpy as np

case = json.load(sys.stdin)
matrices = np.array([np.array(m, dtype=np.float64).reshape(4, 4).T for m in case["matrices"]])
for mesh in case["meshes"]:
    vertices = np.array(mesh["vertices"], dtype=np.float64)
    influences = np.array(mesh["influences"], dtype=np.float64)
    weights = influences[:, 0:4]
    bones = influences[:, 4:8].astype(int)
    blended = np.einsum("vk,vkij->vij", weights, matrices[bones])
    positions = np.einsum("vij,vj->vi", blended[:, 0:3, :], np.hstack([vertices[:, 0:3], np.ones((len(vertices), 1))]))
    normals = np.einsum("vij,vj->vi", blended[:, 0:3, 0:3], vertices[:, 3:6])
    for p, n in zip(positions, normals):
        print(" ".join("%.9g" % x for x in list(p) + list(n)))
