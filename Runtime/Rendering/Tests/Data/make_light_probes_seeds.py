#!/usr/bin/env python3
"""Writes the seed corpus of the light-probe reader's fuzz target (Fuzz/light_probes/): a LightProbes
asset stored in the streamed form, little-endian ("streamed_le", first byte 0) and big-endian
("streamed_be", first byte 1). The asset is the eight corners of the unit cube cut into six
tetrahedra along its main diagonal (boundary faces name their own cell), one probe set, one
non-tetrahedralized probe set entry, coefficients linear in the position and one occlusion record
per probe. Written independently of the engine from the stored field order:

    python3 Runtime/Rendering/Tests/Data/make_light_probes_seeds.py
"""
import itertools
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def cube():
    positions = [(float(x), float(y), float(z)) for z in (0, 1) for y in (0, 1) for x in (0, 1)]
    index = {p: i for i, p in enumerate(positions)}
    cells = []
    for path in itertools.permutations(range(3)):
        p = [0, 0, 0]
        corners = [index[tuple(float(v) for v in p)]]
        for axis in path:
            p[axis] += 1
            corners.append(index[tuple(float(v) for v in p)])
        cells.append(corners)
    # Weights of corners 0..2 from the position relative to corner 3: the inverse of the edge matrix.
    matrices = []
    for corners in cells:
        o = positions[corners[3]]
        m = [[positions[corners[c]][r] - o[r] for c in range(3)] for r in range(3)]
        det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
               + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
        inv = [[0.0] * 4 for _ in range(3)]
        for r in range(3):
            for c in range(3):
                r1, r2, c1, c2 = (c + 1) % 3, (c + 2) % 3, (r + 1) % 3, (r + 2) % 3
                inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det
        matrices.append(inv)
    neighbours = []
    faces = {}
    for i, corners in enumerate(cells):
        row = []
        for c in range(4):
            face = tuple(sorted(corners[o] for o in range(4) if o != c))
            row.append(i)  # a boundary face names its own cell
            faces.setdefault(face, []).append((i, c))
        neighbours.append(row)
    for shared in faces.values():
        if len(shared) == 2:
            (a, ca), (b, cb) = shared
            neighbours[a][ca] = b
            neighbours[b][cb] = a
    return positions, cells, neighbours, matrices


def asset(endian):
    positions, cells, neighbours, matrices = cube()
    out = bytearray()
    i32 = lambda v: out.extend(struct.pack(endian + "i", v))
    f32 = lambda v: out.extend(struct.pack(endian + "f", v))
    name = b"Seed Probes"
    i32(len(name))
    out.extend(name)
    out.extend(b"\0" * (-len(out) % 4))
    i32(len(cells))  # m_Data.m_Tetrahedralization.m_Tetrahedra
    for corners, near, matrix in zip(cells, neighbours, matrices):
        for v in corners:
            i32(v)
        for v in near:
            i32(v)
        for row in matrix:
            for v in row:
                f32(v)
    i32(0)  # m_HullRays
    i32(1)  # m_ProbeSets: hash, offset, size
    out.extend(bytes(range(16)))
    i32(0)
    i32(len(positions))
    i32(len(positions))  # m_Positions
    for p in positions:
        for v in p:
            f32(v)
    i32(1)  # m_NonTetrahedralizedProbeSetIndexMap
    out.extend(bytes(range(16, 32)))
    i32(0)
    i32(len(positions))  # m_BakedCoefficients
    for p in positions:
        for k in range(27):
            f32(p[0] if k == 0 else (p[1] + 2.0 * p[2] if k == 9 else 0.0))
    i32(len(positions))  # m_BakedLightOcclusion: one light index and one occlusion each
    for i in range(len(positions)):
        i32(1)
        i32(i % 2)
        i32(1)
        f32(0.5)
    return bytes(out)


def main():
    folder = os.path.join(HERE, "Fuzz", "light_probes")
    os.makedirs(folder, exist_ok=True)
    for name, selector, endian in (("streamed_le", 0, "<"), ("streamed_be", 1, ">")):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([selector]) + asset(endian))


if __name__ == "__main__":
    main()
