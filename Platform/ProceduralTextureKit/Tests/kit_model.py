#!/usr/bin/env python3
"""An independent model of the procedural kit's node graphs, in numpy.

    kit_model.py <package> <out folder> <graph>:<output id>:<log2 w>:<log2 h>:<seed>:<mips>[:<input>=<x>,<y>,<z>,<w>...] ...

Reads the package with its own reader, evaluates the output's node (inputs at their defaults, the
size and seed given) and writes <out folder>/<output id>.rgba: the RGBA bytes of the mip chain
(mips 0 = the full chain); inputs named after the mips take the values given. Noise follows stb_perlin's algorithm with the tables read from the
Debian header, so the model shares no code with the kit.
"""
import os
import re
import struct
import sys

import numpy as np

F = np.float32


def read_package(data):
    pos = [0]

    def u32():
        v = struct.unpack_from("<I", data, pos[0])[0]
        pos[0] += 4
        return v

    def f32():
        v = struct.unpack_from("<f", data, pos[0])[0]
        pos[0] += 4
        return v

    def text():
        n = u32()
        s = data[pos[0]:pos[0] + n].decode()
        pos[0] += n
        return s

    assert u32() == 0x4B545051 and u32() == 1
    graphs = []
    for _ in range(u32()):
        graph = {"name": text(), "inputs": {}, "nodes": [], "outputs": {}}
        for _ in range(u32()):
            ident, kind, image_format = u32(), u32(), u32()
            name = text()
            graph["inputs"][ident] = {"type": kind, "name": name, "value": [f32() for _ in range(4)]}
        for _ in range(u32()):
            op, count = u32(), u32()
            operands = []
            for _ in range(count):
                kind = u32()
                operands.append((kind, [f32() for _ in range(4)] if kind == 0 else u32()))
            graph["nodes"].append((op, operands))
        for _ in range(u32()):
            ident, node = u32(), u32()
            text()
            graph["outputs"][ident] = node
        graphs.append(graph)
    return graphs


def perlin_tables():
    header = open("/usr/include/stb/stb_perlin.h").read()

    def table(name):
        body = re.search(name + r"\[512\]\s*=\s*\{(.*?)\};", header, re.S).group(1)
        body = re.sub(r"//.*", "", body)
        return np.array([int(v) for v in re.findall(r"\d+", body)], dtype=np.int64)

    return table("stb__perlin_randtab"), table("stb__perlin_randtab_grad_idx")


BASIS = np.array([[1, 1, 0], [-1, 1, 0], [1, -1, 0], [-1, -1, 0], [1, 0, 1], [-1, 0, 1], [1, 0, -1], [-1, 0, -1],
                  [0, 1, 1], [0, -1, 1], [0, 1, -1], [0, -1, -1]], dtype=F)


def perlin(x, y, wrap, seed):
    """stb_perlin_noise3_seed(x, y, 0, wrap, wrap, 0, seed) over arrays."""
    randtab, gradidx = perlin_tables()
    mask = (wrap - 1) & 255
    px = np.floor(x).astype(np.int64)
    py = np.floor(y).astype(np.int64)
    x0, x1 = px & mask, (px + 1) & mask
    y0, y1 = py & mask, (py + 1) & mask
    fx = (x - px).astype(F)
    fy = (y - py).astype(F)
    ease = lambda a: (((a * F(6) - F(15)) * a + F(10)) * a * a * a).astype(F)
    u, v = ease(fx), ease(fy)
    r0, r1 = randtab[x0 + seed], randtab[x1 + seed]
    grad = lambda r, gx, gy: (BASIS[gradidx[r], 0] * gx + BASIS[gradidx[r], 1] * gy).astype(F)
    n000 = grad(randtab[r0 + y0], fx, fy)
    n010 = grad(randtab[r0 + y1], fx, fy - F(1))
    n100 = grad(randtab[r1 + y0], fx - F(1), fy)
    n110 = grad(randtab[r1 + y1], fx - F(1), fy - F(1))
    lerp = lambda a, b, t: (a + (b - a) * t).astype(F)
    return lerp(lerp(n000, n010, v), lerp(n100, n110, v), u)


def evaluate(graph, index, w, h, seed, cache):
    if index in cache:
        return cache[index]
    op, operands = graph["nodes"][index]

    def operand(i):
        if i >= len(operands):
            return np.zeros((h, w, 4), F)
        kind, value = operands[i]
        if kind == 0:
            return np.broadcast_to(np.array(value, F), (h, w, 4))
        if kind == 1:
            inp = graph["inputs"].get(value)
            return np.broadcast_to(np.array(inp["value"] if inp else [0] * 4, F), (h, w, 4))
        return evaluate(graph, value, w, h, seed, cache)

    if op == 0:
        out = operand(0)
    elif op == 1:
        a, b, axis = operand(0), operand(1), operand(2)[0, 0, 0]
        if axis < 0.5:
            t = ((np.arange(w, dtype=F) + F(0.5)) / F(w))[None, :, None]
        else:
            t = ((np.arange(h, dtype=F) + F(0.5)) / F(h))[:, None, None]
        out = a + (b - a) * t
    elif op == 2:
        s = max(1, int(operand(0)[0, 0, 0]))
        ys, xs = np.mgrid[0:h, 0:w].astype(F)
        n = perlin((xs + F(0.5)) * F(s) / F(w), (ys + F(0.5)) * F(s) / F(h), s, seed & 255)
        g = np.clip(F(0.5) + F(0.5) * n, 0, 1).astype(F)
        out = np.stack([g, g, g, np.ones_like(g)], axis=-1)
    elif op == 3:
        a, b, t = operand(0), operand(1), operand(2)
        out = a + (b - a) * t[..., 0:1]
    elif op == 4:
        src, low, high = operand(0), operand(1)[0, 0, 0], operand(2)[0, 0, 0]
        out = np.array(src, F)
        out[..., :3] = np.clip((src[..., :3] - low) / (high - low), 0, 1)
    elif op == 5:
        height = operand(0)[..., 0]
        k = operand(1)[0, 0, 0]
        nx = -(np.roll(height, -1, axis=1) - np.roll(height, 1, axis=1)) * k * F(0.5)
        ny = -(np.roll(height, -1, axis=0) - np.roll(height, 1, axis=0)) * k * F(0.5)
        nz = np.ones_like(nx)
        length = np.sqrt(nx * nx + ny * ny + nz * nz)
        out = np.stack([(nx / length + 1) * F(0.5), (ny / length + 1) * F(0.5), (nz / length + 1) * F(0.5),
                        np.ones_like(nx)], axis=-1)
    else:
        raise SystemExit("node %d not modelled" % op)
    out = np.array(out, F)
    cache[index] = out
    return out


def to_bytes(image):
    return (np.clip(image, 0, 1) * F(255) + F(0.5)).astype(np.int64).astype(np.uint8)


def chain(level0, mips):
    levels = [level0]
    full = 1
    side = max(level0.shape[0], level0.shape[1])
    while side > 1:
        side >>= 1
        full += 1
    count = full if mips == 0 else min(mips, full)
    while len(levels) < count:
        src = levels[-1].astype(np.int64)
        h, w = src.shape[:2]
        if w > 1:
            src = src[:, 0::2] + src[:, 1::2]
        else:
            src = src * 2
        if h > 1:
            src = src[0::2] + src[1::2]
        else:
            src = src * 2
        levels.append(((src + 2) // 4).astype(np.uint8))
    return b"".join(level.tobytes() for level in levels)


def main():
    graphs = read_package(open(sys.argv[1], "rb").read())
    out = sys.argv[2]
    for request in sys.argv[3:]:
        name, ident, lw, lh, seed, mips, *overrides = request.split(":")
        graph = next(g for g in graphs if g["name"] == name)
        for override in overrides:
            key, values = override.split("=")
            for inp in graph["inputs"].values():
                if inp["name"] == key:
                    inp["value"] = [float(v) for v in values.split(",")] + [0.0] * (4 - len(values.split(",")))
        w, h = 1 << int(lw), 1 << int(lh)
        image = evaluate(graph, graph["outputs"][int(ident)], w, h, int(seed), {})
        with open(os.path.join(out, ident + ".rgba"), "wb") as f:
            f.write(chain(to_bytes(image), int(mips)))


if __name__ == "__main__":
    main()
