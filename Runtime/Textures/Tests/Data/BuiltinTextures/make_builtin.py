#!/usr/bin/env python3
"""Writes the expected bytes of the generated lookup textures, from their description, for the
texture tests. Every step is rounded to single precision (an operation on two floats done in
double precision and rounded gives the float result exactly); logarithm, power, sine and cosine
are the C library's single-precision functions (logf, powf, sinf, cosf) through ctypes.

    python3 make_builtin.py <output folder>

rotation.bin        16 x 16 RGBA32: a 128-bit xorshift seeded with 0 (state 0, 1, 0x6C078966,
                    0x714ACB3F), one output per pixel; angle = (v & 0x7FFFFF) * 1.1920930e-7 * 2pi;
                    (c, 0.5 - s, s + 0.5, c) with c = cos * 0.5 + 0.5, s = sin * 0.5
halo.bin            64 x 64 Alpha8: (1 - min(dx^2 + dy^2, 1)) * 255, dx, dy from the centre
attenuation16.bin   1024 x 1 R16 (little-endian) and attenuation8.bin (Alpha8): 1 / (1 + 25u),
                    faded to 0 from u = 0.64 to 1
nhx16.bin / nhx8.bin 256 x 64: the specular lookup, gamma encoded
dither.bin          4 x 64 Alpha8: 16 tiles of a 4 x 4 threshold matrix
"""
import ctypes
import ctypes.util
import struct
import sys

_libm = ctypes.CDLL(ctypes.util.find_library("m"))
for _name in ("logf", "powf", "sinf", "cosf"):
    getattr(_libm, _name).restype = ctypes.c_float
    getattr(_libm, _name).argtypes = [ctypes.c_float] * (2 if _name == "powf" else 1)


def F(x):
    """Rounds to single precision."""
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def logf(x):
    return _libm.logf(x)


def powf(x, y):
    return _libm.powf(x, y)


def byte(t):
    t = min(max(t, 0.0), 1.0)
    return int(F(F(t * 255) + 0.5))


def rotation():
    x, y, z, w = 0, 1, 0x6C078966, 0x714ACB3F
    scale = struct.unpack("<f", struct.pack("<I", 0x34000001))[0]  # 1.1920930e-7
    two_pi = F(6.2831855)
    out = bytearray()
    for _ in range(16 * 16):
        t = (x ^ (x << 11)) & 0xFFFFFFFF
        x, y, z = y, z, w
        w = (w ^ (w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        a = F(F((w & 0x7FFFFF) * scale) * two_pi)
        c = F(F(_libm.cosf(a) * 0.5) + 0.5)
        s = F(_libm.sinf(a) * 0.5)
        out += bytes([byte(c), byte(F(0.5 - s)), byte(F(s + 0.5)), byte(c)])
    return bytes(out)


def halo(w=64, h=64):
    out = bytearray()
    for y in range(h):
        for x in range(w):
            dx = F(F(F(x - w // 2) + 0.5) / (w // 2))
            dy = F(F(F(y - h // 2) + 0.5) / (h // 2))
            d = min(F(F(dx * dx) + F(dy * dy)), 1.0)
            out.append(int(F(F(F(1 - d) * 255) + 0.5)))
    return bytes(out)


def attenuation_value(u):
    a = F(1 / F(1 + F(25 * u)))
    if u >= F(0.64):
        a = F(a * F(1 - F(F(u - F(0.64)) / F(0.36))))
    if u > 1:
        a = 0.0
    return a


def encode(v, sixteen):
    t = F(F(v * (65535 if sixteen else 255)) + 0.5)
    if t < 0:
        t = F(t - F(0.99999994))
    return int(t)


def pack(values, sixteen):
    if sixteen:
        return struct.pack("<%dH" % len(values), *values)
    return bytes(values)


def attenuation(sixteen, w=1024):
    return pack([encode(attenuation_value(F(x / w)), sixteen) for x in range(w)], sixteen)


def linear_to_gamma(v):
    if v <= 0:
        return 0.0
    if v <= F(0.0031308):
        return F(F(12.92) * v)
    if v < 1:
        return F(F(F(1.055) * powf(v, F(1 / F(2.4)))) - F(0.055))
    if v == 1:
        return 1.0
    return powf(v, F(1 / F(2.2)))


def nhx(sixteen, w=256, h=64):
    values = []
    gloss_scale = powf(16.0, F(2.2))
    for y in range(h):
        r = F(y / F(h - 0.5))
        lg = F(logf(F(F(F(1 - r) * F(0.968)) + F(0.03))) / F(0.6931472))
        q = F(10 / lg)
        n = F(F(q * q) * 0.25)
        for x in range(w):
            p = powf(powf(F(x / (w - 1)), 0.25), n)
            v = F(F(p * F(F(n + 2) / F(6.2831855))) / gloss_scale)
            v = linear_to_gamma(min(max(v, 0.0), 1.0))
            if r <= F(0.05) and x >= w - 1:
                v = F(v * F(r / F(0.05)))
            values.append(encode(v, sixteen))
    return pack(values, sixteen)


def dither():
    t = [[0, 9, 3, 9], [9, 4, 9, 7], [2, 9, 1, 9], [9, 6, 9, 5]]
    tiles = [None] * 16
    for i in range(8):
        tiles[i] = [[255 if t[r][c] < i else 0 for c in range(4)] for r in range(4)]
        tiles[15 - i] = [[255 if t[r][c] >= i else 0 for c in range(4)] for r in range(4)]
    return bytes(v for tile in tiles for row in tile for v in row)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    outputs = {
        "rotation.bin": rotation(),
        "halo.bin": halo(),
        "attenuation16.bin": attenuation(True),
        "attenuation8.bin": attenuation(False),
        "nhx16.bin": nhx(True),
        "nhx8.bin": nhx(False),
        "dither.bin": dither(),
    }
    for name, data in outputs.items():
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
