#!/usr/bin/env python3
"""An independent model of the terrain's two base maps, written from the description of the
build (16.16 fixed-point layer samplers, weight lookup without half-texel offset, byte and
linear blends, specular-metallic map) with numpy, every float step in single precision.

    base_map_model.py <case folder>

The folder holds case.txt (one "key value..." per line) and the raw RGBA bytes it names:
  base L / alpha R / size x z / linear 0|1 / metallic 0|1 / smoothness 0|1
  alphamap i <file>                       (R x R RGBA bytes, or "-" when the texture is missing)
  layer i missing specr specg specb metal
  layer i w h mips multiple srgb hasalpha tilex tiley offx offy specr specg specb metal smooth
  mip i m <file>                          (decoded RGBA bytes of mip m of layer i)
It writes basemap.rgba (L x L) and specular.rgba (N x N) into the folder.
"""
import os
import sys

import numpy as np

f32 = np.float32
np.seterr(all="ignore")


def trunc_div2(v):
    return -((-v) // 2) if v < 0 else v // 2


def f2i(value):
    value = float(value)
    if value != value:
        return 0
    return int(max(-4.0e18, min(4.0e18, value)))


def to_byte(value):
    v = f32(min(max(float(value), 0.0), 1.0))
    return int(f32(v * f32(255)) + f32(0.5))


def read_case(folder):
    case = {"alphamaps": {}, "layers": {}, "mips": {}}
    with open(os.path.join(folder, "case.txt")) as text:
        for line in text:
            words = line.split()
            if not words:
                continue
            key = words[0]
            if key == "alphamap":
                case["alphamaps"][int(words[1])] = None if words[2] == "-" else os.path.join(folder, words[2])
            elif key == "layer":
                if words[2] == "missing":
                    v = words[3:]
                    case["layers"][int(words[1])] = {"missing": True, "srgb": False, "specular": (f32(v[0]), f32(v[1]), f32(v[2])),
                                                     "metal": f32(v[3])}
                else:
                    v = words[2:]
                    case["layers"][int(words[1])] = {
                        "w": int(v[0]), "h": int(v[1]), "mips": int(v[2]), "multiple": int(v[3]), "srgb": v[4] == "1",
                        "missing": False, "hasalpha": v[5] == "1", "tile": (f32(v[6]), f32(v[7])), "offset": (f32(v[8]), f32(v[9])),
                        "specular": (f32(v[10]), f32(v[11]), f32(v[12])), "metal": f32(v[13]), "smooth": f32(v[14])}
            elif key == "mip":
                case["mips"][(int(words[1]), int(words[2]))] = os.path.join(folder, words[3])
            elif key == "size":
                case["size"] = (f32(words[1]), f32(words[2]))
            else:
                case[key] = int(words[1])
    return case


def weights_of(case):
    R, n = case["alpha"], case["layers_count"]
    weights = np.zeros((R * R, n), dtype=np.uint32)
    for i in range((n + 3) // 4):
        path = case["alphamaps"].get(i)
        if path is None:
            continue
        rgba = np.frombuffer(open(path, "rb").read(), dtype=np.uint8).reshape(R * R, 4)
        for c in range(min(4, n - 4 * i)):
            weights[:, 4 * i + c] = rgba[:, c]
    return weights


def sampler(case, i):
    L = case["base"]
    layer = case["layers"][i]
    if layer["missing"]:
        return {"pixels": np.array([0xFFFFFFFF], dtype=np.uint32), "mw": 1, "xstep": 0, "zstep": 0,
                "xmask": 0xFFFF, "zmask": 0xFFFF, "xoff": 0, "z": 0}
    sx, sz = case["size"]
    tx, tz = f32(sx / layer["tile"][0]), f32(sz / layer["tile"][1])
    tx = f32(1) if (not np.isfinite(tx) or tx == 0) else tx
    tz = f32(1) if (not np.isfinite(tz) or tz == 0) else tz
    ox, oz = f32(layer["offset"][0] / sx), f32(layer["offset"][1] / sz)
    ox = f32(0) if not np.isfinite(ox) else ox
    oz = f32(0) if not np.isfinite(oz) else oz

    def side(q):
        q = float(q)
        return 1 if not q >= 1.0 else min(int(q), 1000000000)

    px, pz = side(f32(f32(L) / tx)), side(f32(f32(L) / tz))
    w, h = layer["w"], layer["h"]
    q = (w * h) // (px * pz)
    mip = 0
    if q >= 1:
        mip = int(f32(f32(f32(0.5) * np.log(f32(q))) / np.log(f32(2))))
    mip = max(0, min(mip, layer["mips"] - 1))
    mw, mh = max(w >> mip, layer["multiple"]), max(h >> mip, layer["multiple"])
    rgba = np.frombuffer(open(case["mips"][(i, mip)], "rb").read(), dtype=np.uint8).reshape(mw * mh, 4).astype(np.uint32)
    pixels = rgba[:, 0] | (rgba[:, 1] << 8) | (rgba[:, 2] << 16) | (rgba[:, 3] << 24)
    if case["smoothness"] and not layer["hasalpha"]:
        s = min(max(float(layer["smooth"]), 0.0), 1.0)
        pixels = (pixels & 0x00FFFFFF) | (int(f32(f32(s) * f32(255))) << 24)
    s = {"pixels": pixels.astype(np.uint32), "mw": mw}
    s["xstep"] = f2i(f32(f32(f32(f32(mw) * tx) / f32(L)) * f32(65536)))
    s["zstep"] = f2i(f32(f32(f32(f32(mh) * tz) / f32(L)) * f32(65536)))
    s["xmask"], s["zmask"] = mw * 65536 - 1, mh * 65536 - 1
    s["xoff"] = f2i(f32(f32(f32(ox * tx) * f32(mw)) * f32(65536)))
    s["z"] = (trunc_div2(s["zstep"]) + f2i(f32(f32(f32(oz * tz) * f32(mh)) * f32(65536)))) & s["zmask"]
    return s


def texel_grid(s, L):
    """The texel index each base-map texel reads: rows from the z walk, columns from the x walk."""
    xs, x = [], (trunc_div2(s["xstep"]) + s["xoff"]) & s["xmask"]
    for _ in range(L):
        xs.append(x >> 16)
        x = (x + s["xstep"]) & s["xmask"]
    zs, z = [], s["z"]
    for _ in range(L):
        zs.append((z >> 16) * s["mw"])
        z = (z + s["zstep"]) & s["zmask"]
    return np.array(zs, dtype=np.int64)[:, None] + np.array(xs, dtype=np.int64)[None, :]


def byte_blend(pixel, w):
    pixel = pixel.astype(np.uint32)
    w = w.astype(np.uint32)
    return ((((pixel & 0x00FF00FF) * w) >> 8) & 0x00FF00FF) + ((((pixel >> 8) & 0x00FF00FF) * w) & 0xFF00FF00)


def main():
    folder = sys.argv[1]
    case = read_case(folder)
    L, R = case["base"], case["alpha"]
    n = len(case["layers"])
    case["layers_count"] = n
    N = min(R, L // 4)
    weights = weights_of(case)
    u = np.arange(L, dtype=np.int64)
    a = (R * 65536) // L
    cell = (((u[:, None] * a) >> 16) * R + ((u[None, :] * a) >> 16))  # [v, u]
    srgb = any(layer["srgb"] for layer in case["layers"].values())
    linear = srgb and case["linear"] == 1
    if n == 0:
        base = np.full((L, L), 0xFFFFFFFF, dtype=np.uint32)
    elif not linear:
        base = np.zeros((L, L), dtype=np.uint32)
        for i in range(n):
            s = sampler(case, i)
            base = base + byte_blend(s["pixels"][texel_grid(s, L)], weights[cell, i])
    else:
        sums = np.zeros((L, L, 4), dtype=f32)
        for i in range(n):
            s = sampler(case, i)
            pixel = s["pixels"][texel_grid(s, L)]
            w = weights[cell, i].astype(f32) / f32(255)
            for c in range(4):
                ch = ((pixel >> (8 * c)) & 0xFF).astype(f32) / f32(255)
                sums[:, :, c] = sums[:, :, c] + (ch * ch) * w
        value = np.sqrt(sums) * f32(255)
        value = np.where(value >= f32(255), f32(255), value)
        channels = np.trunc(value).astype(np.uint32)
        base = channels[:, :, 0] | (channels[:, :, 1] << 8) | (channels[:, :, 2] << 16) | (channels[:, :, 3] << 24)
    base.astype("<u4").tofile(os.path.join(folder, "basemap.rgba"))

    specular = np.zeros((N, N), dtype=np.uint32)
    if N > 0 and n > 0:
        un = np.arange(N, dtype=np.int64)
        a2 = (R * 65536) // N
        cell2 = (((un[:, None] * a2) >> 16) * R + ((un[None, :] * a2) >> 16))
        for i in range(n):
            layer = case["layers"][i]
            sr, sg, sb = layer["specular"]
            m = layer["metal"]
            colour = (m, m, m) if case["metallic"] else (sr, sg, sb)
            packed = to_byte(colour[0]) | (to_byte(colour[1]) << 8) | (to_byte(colour[2]) << 16) | 0xFF000000
            specular = specular + byte_blend(np.full((N, N), packed, dtype=np.uint32), weights[cell2, i])
    specular.astype("<u4").tofile(os.path.join(folder, "specular.rgba"))


if __name__ == "__main__":
    main()
