#!/usr/bin/env python3
"""The real-time GI test game's expected picture, from an independent model with numpy.

  DemoGIRealtimeReference.py <GI folder> <radiosity hash> <light r g b> <out.raw> [atlas | overlay | sphere <probe-set hash>
      [at <x y z>]] [floor <r g b>]

Reads the system's blocks from the game's GI data folder (H.iws.sse, H.vis, H.caw, H.rsc.sse under
the folder named by the hash's first two digits; the kit's little-endian layout: a magic word,
version 1, then the fields), takes the scene's own numbers (tests/DemoGIRealtimeSettings.h, given
again below), solves the radiosity system directly (numpy.linalg.solve of
(I - s diag(rho) F) B = E + s rho (D + S env)), gathers G = F B + S env, writes each output texel's
irradiance as RGBM for the decode 5 a^(1/2.2) rgb (gamma colour space: the value taken to the power
1/2.2 first, the multiplier rounded up to a step of a), places the 32 x 24 output at (0, 0) of a
32 x 32 atlas and draws the 320 x 240 view of the wall: each pixel samples the atlas bilinearly
(texel centres, repeat wrap) at the wall's lightmap position, decodes and multiplies by the wall's
albedo. The picture is written as 320 x 240 x 3 bytes, rows from the top.

With "atlas" it writes the encoded 32 x 32 atlas instead (RGBA bytes, rows from v = 0), for the
plain GL program that draws the wall with it as the player does (the device's 8-bit filtering of
the RGBM texels is then the same on both sides).

With "sphere" it writes the light the probe-lit sphere receives instead, as 27 numbers of text (nine
spherical-harmonics coefficients for each of red, green and blue): the probe set's block (H.rpc.sse,
magic 'QRPC': its id, its system's id, the probe and cluster counts, then per probe the transfer of
every cluster's radiosity and of the six environment faces to the nine coefficients) turns the
solved radiosity B and the environment into each probe's coefficients; the four probes form one
tetrahedron, whose barycentric weights at the sphere's centre blend them ("at x y z": at that point,
which must lie inside the tetrahedron; the scene's baked probes are all zero).

With "overlay" the picture is the GI debug view's overlay of the system's irradiance instead: on a
320 x 240 screen at scale 1 the 32 x 24 output fits (W - 10) x (H - 10) by its height, h = 230,
w = int(h / (24 / 32)) = 306, drawn at (5, 5) from the bottom left of the screen inside a white
border from (4, 4) of (w + 2) x (h + 2), the texture's first row at the top (the overlay's
projection turns y over) and every texel shown point for point as 5 a^(1/2.2) rgb; pixels outside
the border are 0.

With "floor r g b" at the end the floor's albedo is those bytes instead of the scene's (the game's
script paints the floor terrain's layer).
"""
import math
import struct
import sys

import numpy as np

ALBEDO = {0: (204, 204, 204), 1: (77, 179, 77), 2: (26, 26, 26)}
FLOOR = 1
EMISSION = {0: (0, 0, 0, 0), 1: (0, 0, 0, 0), 2: (255, 153, 51, 5)}
WALL_RECT = (0, 0, 16, 12)
ATLAS = 32
WIDTH, HEIGHT, PIXELS_PER_UNIT = 320, 240, 80.0
LIGHT_ANGLE = math.radians(50.0)
SPHERE_CENTRE = (0.9, 0.3, -1.0)
PROBES = ((0.9, 1.2, -1.0), (0.1, -0.3, -0.5), (1.7, -0.3, -0.5), (0.9, -0.3, -1.8))
AMBIENT = {"sky": (51, 77, 128), "equator": (51, 51, 51), "ground": (26, 26, 26)}


def srgb_to_linear(c):
    if c <= 0.04045:
        return c / 12.92
    if c < 1.0:
        return ((c + 0.055) / 1.055) ** 2.4
    return 1.0 if c == 1.0 else c ** 2.2


class Reader:
    def __init__(self, path, magic):
        with open(path, "rb") as f:
            self.data = f.read()
        self.pos = 0
        m, v = self.take("I", 2)
        assert m == struct.unpack("<I", magic.encode())[0] and v == 1, path

    def take(self, fmt, n):
        out = struct.unpack_from("<%d%s" % (n, fmt), self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt) * n
        return out

    def floats(self, n):
        return np.array(self.take("f", n), dtype=np.float64)


def encode(value):
    v = [max(x, 0.0) ** (1.0 / 2.2) for x in value]
    largest = max(v) / 5.0
    if largest <= 0.0:
        return (0, 0, 0, 0)
    a = min(largest, 1.0) ** 2.2
    ab = max(1, math.ceil(a * 255.0))
    m = (ab / 255.0) ** (1.0 / 2.2)
    rgb = [int(math.floor(min(max(x / (5.0 * m), 0.0), 1.0) * 255.0 + 0.5)) for x in v]
    return (rgb[0], rgb[1], rgb[2], ab)


def write_overlay(atlas, tw, th, out_path):
    wb, hb = int((WIDTH - 10 + 0.5) * 1.0), int((HEIGHT - 10 + 0.5) * 1.0)
    oh = min(int(wb * th / tw), hb)
    ow = int(oh / (th / tw))
    picture = np.zeros((HEIGHT, WIDTH, 3), dtype=np.uint8)
    top = HEIGHT - 4 - (oh + 2)  # the border's first row from the top
    picture[top:top + oh + 2, 4:4 + ow + 2] = 255
    for row in range(oh):
        v = (row + 0.5) / oh
        for column in range(ow):
            u = (column + 0.5) / ow
            e = atlas[int(v * th), int(u * tw)]
            value = 5.0 * (e[3] ** (1.0 / 2.2)) * e[:3]
            picture[top + 1 + row, 5 + column] = [int(min(max(c, 0.0), 1.0) * 255.0 + 0.5) for c in value]
    with open(out_path, "wb") as f:
        f.write(picture.tobytes())


def main():
    if len(sys.argv) > 4 and sys.argv[-4] == "floor":
        ALBEDO[FLOOR] = tuple(int(x) for x in sys.argv[-3:])
        del sys.argv[-4:]
    folder, hash_hex = sys.argv[1], sys.argv[2]
    light = [float(x) for x in sys.argv[3:6]]
    out_path = sys.argv[6]
    base = folder + "/" + hash_hex[:2] + "/" + hash_hex
    iws = Reader(base + ".iws.sse", "QIWS")
    iws.take("B", 16)
    n = iws.take("i", 1)[0]
    nrm = iws.floats(3 * n)  # positions first
    nrm = iws.floats(3 * n).reshape(n, 3)
    vis = Reader(base + ".vis", "QVIS")
    vis.take("B", 16)
    vis.take("i", 1)
    visibility = vis.floats(n)
    caw = Reader(base + ".caw", "QCAW")
    caw.take("B", 16)
    caw.take("i", 1)
    instances = caw.take("i", 1)[0]
    caw.take("B", 16 * instances)
    cluster_instance = caw.take("i", n)
    rsc = Reader(base + ".rsc.sse", "QRSC")
    rsc.take("B", 16)
    w, h, nc = rsc.take("i", 3)
    assert nc == n
    F = rsc.floats(n * n).reshape(n, n)
    S = rsc.floats(n * 6).reshape(n, 6)
    tc = np.array(rsc.take("i", w * h * 4)).reshape(w * h, 4)
    tw = rsc.floats(w * h * 4).reshape(w * h, 4)

    rho = np.array([[c / 255.0 for c in ALBEDO[i]] for i in cluster_instance])
    E = np.array([[c / 255.0 * EMISSION[i][3] / 255.0 * 97.0 for c in EMISSION[i][:3]] for i in cluster_instance])
    forward = np.array([0.0, -math.sin(LIGHT_ANGLE), math.cos(LIGHT_ANGLE)])
    colour = np.array([srgb_to_linear(c) for c in light])
    D = np.maximum(nrm @ (-forward), 0.0)[:, None] * visibility[:, None] * colour[None, :]
    face = {k: [srgb_to_linear(c / 255.0) for c in v] for k, v in AMBIENT.items()}
    env = np.array([face["equator"], face["equator"], face["sky"], face["ground"], face["equator"], face["equator"]])
    sky = S @ env
    B = np.zeros((n, 3))
    for c in range(3):
        B[:, c] = np.linalg.solve(np.eye(n) - rho[:, c:c + 1] * F, E[:, c] + rho[:, c] * (D[:, c] + sky[:, c]))
    G = F @ B + sky

    if len(sys.argv) > 8 and sys.argv[7] == "sphere":
        probe_hash = sys.argv[8]
        rpc = Reader(folder + "/" + probe_hash[:2] + "/" + probe_hash + ".rpc.sse", "QRPC")
        rpc.take("B", 32)
        p, clusters = rpc.take("i", 2)
        assert p == len(PROBES) and clusters == n
        T = rpc.floats(p * n * 9).reshape(p, n, 9)
        U = rpc.floats(p * 6 * 9).reshape(p, 6, 9)
        sh = np.zeros((p, 3, 9))
        for q in range(p):
            for c in range(3):
                sh[q, c] = U[q].T @ env[:, c] + T[q].T @ B[:, c]
        corners = np.array(PROBES)
        m = (corners[:3] - corners[3]).T
        point = SPHERE_CENTRE
        if len(sys.argv) > 12 and sys.argv[9] == "at":
            point = tuple(float(v) for v in sys.argv[10:13])
        w = np.linalg.solve(m, np.array(point) - corners[3])
        weights = np.append(w, 1.0 - w.sum())
        assert (weights > 0).all()
        blended = np.tensordot(weights, sh, axes=1)
        with open(out_path, "w") as f:
            f.write(" ".join("%.9g" % v for v in blended.reshape(27)) + "\n")
        return

    atlas = np.zeros((ATLAS, ATLAS, 4))
    for t in range(w * h):
        value = np.zeros(3)
        for k in range(4):
            if tc[t, k] >= 0:
                value += tw[t, k] * G[tc[t, k]]
        atlas[t // w, t % w] = np.array(encode(value)) / 255.0

    if len(sys.argv) > 7 and sys.argv[7] == "overlay":
        write_overlay(atlas, w, h, out_path)
        return
    if len(sys.argv) > 7 and sys.argv[7] == "atlas":
        with open(out_path, "wb") as f:
            f.write(np.round(atlas * 255.0).astype(np.uint8).tobytes())
        return

    def sample(u, v):
        x, y = u * ATLAS - 0.5, v * ATLAS - 0.5
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        texel = lambda i, j: atlas[j % ATLAS, i % ATLAS]
        return ((1 - fx) * (1 - fy) * texel(x0, y0) + fx * (1 - fy) * texel(x0 + 1, y0) +
                (1 - fx) * fy * texel(x0, y0 + 1) + fx * fy * texel(x0 + 1, y0 + 1))

    picture = bytearray()
    rx, ry, rw, rh = WALL_RECT
    for row in range(HEIGHT):
        for column in range(WIDTH):
            x = -2.0 + (column + 0.5) / PIXELS_PER_UNIT
            y = 1.5 - (row + 0.5) / PIXELS_PER_UNIT
            s, t = (2.0 - x) / 4.0, (y + 1.5) / 3.0
            e = sample((rx + s * rw) / ATLAS, (ry + t * rh) / ATLAS)
            lit = 5.0 * (e[3] ** (1.0 / 2.2)) * e[:3] * (np.array(ALBEDO[0]) / 255.0)
            picture += bytes(int(min(max(c, 0.0), 1.0) * 255.0 + 0.5) for c in lit)
    with open(out_path, "wb") as f:
        f.write(picture)


if __name__ == "__main__":
    main()
