#!/usr/bin/env python3
"""Independent model of the GI kit's radiosity with numpy, read from the kit's own block files.

  gi_solve.py <folder> <out.json>

The folder holds system.iws, system.vis, system.rsc, probes.rpc (the kit's little-endian blocks:
magic, version 1, then the fields) and inputs.json: the per-cluster albedo and emission, the lights
(type 0 spot, 1 point, 2 directional; position, direction, linear colour, range, outer and inner
angles in radians), the environment cube (6 faces x r x r x 4 floats, faces +X -X +Y -Y +Z -Z),
the bounce scale and the indirect output scale.

Unlike the kit (Jacobi iteration to a change below 1e-6) this solves the linear system
(I - s diag(rho) F) B = E + s rho (D + S env) directly. The output: the gathered indirect
light G = F B + S env per cluster, the output texels' irradiance (scaled) and the probes' 27
coefficients (nine red, nine green, nine blue), written as three lines of text: a name ("indirect",
"output", "probes") and its numbers.
"""
import json
import struct
import sys

import numpy as np


class Reader:
    def __init__(self, path, magic):
        with open(path, "rb") as f:
            self.data = f.read()
        self.pos = 0
        m, v = self.u32(2)
        assert m == magic and v == 1, path

    def take(self, fmt, n):
        size = struct.calcsize("<" + fmt) * n
        out = struct.unpack_from("<%d%s" % (n, fmt), self.data, self.pos)
        self.pos += size
        return out

    def u32(self, n=1):
        return self.take("I", n)

    def i32(self, n=1):
        return self.take("i", n)

    def f32(self, n):
        return np.array(self.take("f", n), dtype=np.float64)

    def guid(self):
        return self.take("B", 16)


def magic(text):
    return struct.unpack("<I", text.encode())[0]


def main():
    folder, out_path = sys.argv[1], sys.argv[2]
    iws = Reader(folder + "/system.iws", magic("QIWS"))
    iws.guid()
    n = iws.i32()[0]
    pos = iws.f32(3 * n).reshape(n, 3)
    nrm = iws.f32(3 * n).reshape(n, 3)
    vis_r = Reader(folder + "/system.vis", magic("QVIS"))
    vis_r.guid()
    assert vis_r.i32()[0] == n
    vis = vis_r.f32(n)
    rsc = Reader(folder + "/system.rsc", magic("QRSC"))
    rsc.guid()
    w, h, nc = rsc.i32(3)
    assert nc == n
    F = rsc.f32(n * n).reshape(n, n)
    S = rsc.f32(n * 6).reshape(n, 6)
    tc = np.array(rsc.i32(w * h * 4)).reshape(w * h, 4)
    tw = rsc.f32(w * h * 4).reshape(w * h, 4)
    rpc = Reader(folder + "/probes.rpc", magic("QRPC"))
    rpc.guid()
    rpc.guid()
    p, pc = rpc.i32(2)
    T = rpc.f32(p * pc * 9).reshape(p, pc, 9)
    U = rpc.f32(p * 6 * 9).reshape(p, 6, 9)
    with open(folder + "/inputs.json") as f:
        inputs = json.load(f)
    rho = np.array(inputs["albedo"], dtype=np.float64).reshape(n, 3)
    E = np.array(inputs["emission"], dtype=np.float64).reshape(n, 3)
    s = inputs["bounceScale"]
    scale = inputs["outputScale"]
    cube = np.array(inputs["environment"], dtype=np.float64).reshape(6, -1, 4)
    env = cube[:, :, :3].mean(axis=1)  # 6 x 3

    D = np.zeros((n, 3))
    for light in inputs["lights"]:
        col = np.array(light["colour"])
        for i in range(n):
            if light["type"] == 2:
                L = -np.array(light["direction"])
                factor = vis[i]
            else:
                v = np.array(light["position"]) - pos[i]
                d = np.linalg.norm(v)
                L = v / d
                x = (d / light["range"]) ** 2
                att = 0.0 if x >= 1 else 1.0 / (1.0 + 25.0 * x)
                if 0.64 < x < 1:
                    att *= (1.0 - x) / 0.36
                factor = vis[i] * att
                if light["type"] == 0:
                    co = np.cos(light["outer"] * 0.5)
                    ci = np.cos(light["inner"] * 0.5)
                    c = -np.dot(L, light["direction"])
                    factor *= min(max((c - co) / (ci - co), 0.0), 1.0)
            D[i] += col * max(0.0, float(np.dot(nrm[i], L))) * factor
    sky = S @ env
    B = np.zeros((n, 3))
    for c in range(3):
        A = np.eye(n) - s * rho[:, c:c + 1] * F
        B[:, c] = np.linalg.solve(A, E[:, c] + s * rho[:, c] * (D[:, c] + sky[:, c]))
    G = F @ B + sky
    out = np.zeros((w * h, 3))
    for t in range(w * h):
        for k in range(4):
            if tc[t, k] >= 0:
                out[t] += tw[t, k] * G[tc[t, k]] * scale
    probes = np.zeros((p, 27))
    for q in range(p):
        for c in range(3):
            probes[q, 9 * c:9 * c + 9] = U[q].T @ env[:, c] + T[q].T @ B[:, c]
    with open(out_path, "w") as f:
        for name, values in (("indirect", G), ("output", out), ("probes", probes)):
            f.write(name + " " + " ".join("%.9g" % v for v in values.reshape(-1)) + "\n")


if __name__ == "__main__":
    main()
