#!/usr/bin/env python3
"""Reference values for the math and random bindings, computed independently in float32.

usage: reference_values.py <what> [argument]
  random <seed>  the draws BindingChecks.RandomSequence makes
  halves         every half as float32 bits (struct's half format)
  perlin         the Perlin grid of BindingChecks.PerlinGrid (Ken Perlin's 2002 reference, z = 0)
  gamma          the gamma conversions of BindingChecks.Gamma
  powers         the power-of-two answers of BindingChecks.PowersOfTwo
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32


# Sine, cosine, square root and power in double through the C library, rounded once to float32.
# numpy's own float32 kernels pick a vector implementation by CPU (an AVX-512 power is an ulp off
# the correctly rounded value), which would make the expected values depend on the machine.
def fsin(v):
    return f32(math.sin(float(v)))


def fcos(v):
    return f32(math.cos(float(v)))


def fsqrt(v):
    return f32(math.sqrt(float(v)))


def fpow(v, e):
    return f32(math.pow(float(v), float(e)))


def bits(v):
    return '%08x' % struct.unpack('<I', struct.pack('<f', float(f32(v))))[0]


class XorShift:
    def __init__(self, seed):
        m = 0xFFFFFFFF
        self.x = seed & m
        self.y = (self.x * 1812433253 + 1) & m
        self.z = (self.y * 1812433253 + 1) & m
        self.w = (self.z * 1812433253 + 1) & m

    def get(self):
        t = (self.x ^ (self.x << 11)) & 0xFFFFFFFF
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFF
        return self.w

    def unit(self):
        scale = np.frombuffer(struct.pack('<I', 0x34000001), dtype=np.float32)[0]
        return f32(f32(self.get() & 0x7FFFFF) * scale)


TWO_PI = f32(6.2831855)
ONE = f32(1)


def random_sequence(seed):
    r = XorShift(seed)
    out = ['seed %08x' % r.x]
    saved = (r.x, r.y, r.z, r.w)
    for _ in range(4):
        out.append(bits(r.unit()))
    for _ in range(4):
        v = r.unit()
        out.append(bits(f32(f32(7.25) * f32(ONE - v)) + f32(f32(-3.5) * v)))
    for _ in range(4):
        out.append(str(-5 + r.get() % 22))
    out.append(str(10 - r.get() % 10))
    angle = f32((ONE - r.unit()) * TWO_PI)
    radius = f32(fpow(f32(ONE - r.unit()), f32(0.5)))
    out.append('%s %s' % (bits(f32(fcos(angle) * radius)), bits(f32(fsin(angle) * radius))))

    def on_sphere():
        u1 = r.unit()
        z = f32(f32(ONE - u1) - u1)
        rr = f32(fsqrt(f32(ONE - f32(z * z))))
        a = f32((ONE - r.unit()) * TWO_PI)
        return f32(fcos(a) * rr), f32(fsin(a) * rr), z

    out.append(' '.join(bits(c) for c in on_sphere()))
    p = on_sphere()
    scale = f32(fpow(r.unit(), f32(0.33333334)))
    out.append(' '.join(bits(f32(c * scale)) for c in p))
    g = f32(ONE - r.unit())
    a1 = f32((ONE - r.unit()) * TWO_PI)
    a2 = f32((ONE - r.unit()) * TWO_PI)
    s1, s2 = f32(fsqrt(f32(ONE - g))), f32(fsqrt(g))
    q = [f32(fsin(a1) * s1), f32(fcos(a1) * s1), f32(fsin(a2) * s2), f32(fcos(a2) * s2)]
    if q[3] < 0:
        q = [-c for c in q]
    out.append(' '.join(bits(c) for c in q))
    c = []
    for _ in range(4):
        u = r.unit()
        c.append(f32(f32(ONE - u) - u))
    length = f32(fsqrt(f32(f32(f32(c[0] * c[0]) + f32(c[1] * c[1])) + f32(c[2] * c[2])) + f32(c[3] * c[3])))
    q = [f32(v / length) for v in c] if length >= f32(0.00001) else [f32(0), f32(0), f32(0), f32(1)]
    if q[3] < 0:
        q = [-v for v in q]
    out.append(' '.join(bits(v) for v in q))
    r.x, r.y, r.z, r.w = saved
    out.append(bits(r.unit()))
    return out


PERM = [151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37,
        240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177,
        33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146,
        158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25,
        63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100,
        109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206,
        59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153,
        101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246,
        97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49,
        192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
        222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180]
P = PERM + PERM


def fade(t):
    return f32(f32(f32(t * t) * t) * f32(f32(t * f32(f32(t * f32(6)) - f32(15))) + f32(10)))


def lerp(t, a, b):
    return f32(a + f32(t * f32(b - a)))


def grad(h, x, y):
    # The reference grad at z = 0.
    h &= 15
    u = x if h < 8 else y
    v = y if h < 4 else (x if h in (12, 14) else f32(0))
    return f32((u if (h & 1) == 0 else -u) + (v if (h & 2) == 0 else -v))


def noise(x, y):
    x, y = f32(abs(x)), f32(abs(y))
    X, Y = int(math.floor(x)) & 255, int(math.floor(y)) & 255
    x, y = f32(x - f32(math.floor(x))), f32(y - f32(math.floor(y)))
    u, v = fade(x), fade(y)
    A = P[X] + Y
    AA, AB = P[A], P[A + 1]
    B = P[X + 1] + Y
    BA, BB = P[B], P[B + 1]
    return lerp(v, lerp(u, grad(P[AA], x, y), grad(P[BA], f32(x - 1), y)),
                lerp(u, grad(P[AB], x, f32(y - 1)), grad(P[BB], f32(x - 1), f32(y - 1))))


def perlin():
    out = []
    for i in range(31):
        for j in range(31):
            x = f32(f32(-9.75) + f32(f32(0.65) * f32(i)))
            y = f32(f32(-9.75) + f32(f32(0.65) * f32(j)))
            out.append(bits(f32(f32(noise(x, y) + f32(0.69)) / f32(1.483))))
    return out


def halves():
    return ['%08x' % struct.unpack('<I', struct.pack('<f', struct.unpack('<e', struct.pack('<H', h))[0]))[0]
            for h in range(65536)]


def gamma():
    # Double-precision formulas rounded to float32, against the float32 bindings within one ulp
    # (the native side compares).
    out = []
    for x in [-1.0, 0.0, 0.001, 0.0031308, 0.04045, 0.2, 0.5, 0.999, 1.0, 2.0, 7.5]:
        x = float(f32(x))
        if x <= float(f32(0.04045)):
            g2l = x / 12.92
        elif x < 1:
            g2l = ((x + 0.055) / 1.055) ** 2.4
        elif x == 1:
            g2l = 1.0
        else:
            g2l = x ** 2.2
        if x <= 0:
            l2g = 0.0
        elif x <= float(f32(0.0031308)):
            l2g = 12.92 * x
        elif x < 1:
            l2g = 1.055 * x ** (1 / 2.4) - 0.055
        elif x == 1:
            l2g = 1.0
        else:
            l2g = x ** (1 / 2.2)
        out.append('%s %s' % (bits(g2l), bits(l2g)))
    return out


def powers():
    out = []
    for v in [0, 1, 2, 3, 5, 6, 12, 1023, 1024, 1025, 65535, 1 << 30]:
        n = 0 if v == 0 else 1 << (v - 1).bit_length()
        half = n // 2
        closest = half if v - half < n - v else n
        out.append('%d %d %d %d' % (v, n, closest, 1 if (v & (v - 1)) == 0 else 0))
    return out


if __name__ == '__main__':
    what = sys.argv[1]
    lines = {'random': lambda: random_sequence(int(sys.argv[2]) & 0xFFFFFFFF), 'halves': halves, 'perlin': perlin,
             'gamma': gamma, 'powers': powers}[what]()
    sys.stdout.write('\n'.join(lines) + '\n')
