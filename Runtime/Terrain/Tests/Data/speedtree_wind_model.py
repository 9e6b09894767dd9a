#!/usr/bin/env python3
"""Independent model of the SpeedTree wind simulation, written from its description.

Reads a stored wind record (the layout of speedtree_wind_writer.py) and a list of operations, one a
line: "vector x y z" (set the wind vector), "advance t enabled"; writes after every advance one line
"table" with the 60 floats of the shader table, the ten increments and the transition flag.
Single precision is kept by rounding every step to float32; times are doubles.

Usage: speedtree_wind_model.py <record> <operations> <out>
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from speedtree_wind_writer import FLOATS  # noqa: E402


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def norm(v):
    length = f32(math.sqrt(f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])))
    return [f32(c / length) for c in v] if length > 0 else [0.0, 0.0, 0.0]


class Wind:
    def __init__(self, p, flags):
        self.p = p
        self.flags = flags
        self.last = -1.0
        self.cur_s = self.tgt_s = self.from_s = 0.0
        self.s_start = self.s_end = 0.0
        self.cur_d = [1.0, 0.0, 0.0]
        self.tgt_d = [1.0, 0.0, 0.0]
        self.mid_d = [1.0, 0.0, 0.0]
        self.from_d = [1.0, 0.0, 0.0]
        self.d_start = self.d_end = 0.0
        self.inc = [0.0] * 10
        self.times = [0.0] * 10
        self.table = [[0.0] * 4 for _ in range(15)]

    def curve(self, name):
        return f32(f32(self.p[name + "_%d" % self.I] * f32(1 - self.f)) + f32(self.p[name + "_%d" % self.J] * self.f))

    def set_direction_and_strength(self, d, s):
        T = self.last
        if d != self.tgt_d:
            R = self.p["m_fDirectionResponse"]
            self.from_d = list(self.cur_d)
            self.tgt_d = list(d)
            self.mid_d = norm([f32(f32(a + b) * 0.5) for a, b in zip(self.cur_d, d)])
            self.d_start = T
            dot = f32(sum(f32(a * b) for a, b in zip(self.cur_d, d)))
            g = f32(1 - f32(f32(dot + 1) * 0.5))
            self.d_end = T + f32(f32(f32(1 - g) * R * 0.5) + f32(R * g))
        if s != self.tgt_s:
            S = self.p["m_fStrengthResponse"]
            self.s_start = T
            self.from_s = self.cur_s
            a = f32(abs(s - self.cur_s))
            self.s_end = T + f32(f32(f32(1 - a) * S * 0.5) + f32(S * a))
            self.tgt_s = s

    def set_vector(self, v):
        length = f32(math.sqrt(f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])))
        if abs(length) <= 1e-6:
            self.set_direction_and_strength(list(self.tgt_d), 0.0)
        else:
            self.set_direction_and_strength([f32(c / length) for c in v], length)

    def in_transition(self):
        return self.cur_d != self.tgt_d or self.cur_s != self.tgt_s

    def advance(self, enabled, t):
        dt = 0.0 if self.last == -1.0 else t - self.last
        self.last = t
        w = self.table
        if not enabled:
            w[0] = [1, 0, 0, 0]
            w[1] = [0, 0, 1, 1]
            for i in (2, 3, 9, 12):
                w[i] = [0, 0, 0, 0]
            for i in (4, 7):
                w[i][0] = w[i][1] = 0
            for i in (5, 6, 10, 13):
                w[i][0] = w[i][1] = w[i][2] = 0
            for i in (8, 11):
                w[i][0] = w[i][1] = 0
                w[i][2] = 1
            w[14] = [0, 0, 0, 1]
            return
        g = 1.0 if self.d_end == self.d_start else f32(min(1.0, max(0.0, (t - self.d_start) / (self.d_end - self.d_start))))
        h = f32(f32(f32(3 - 2 * g) * g * g) * 0.5 + g * 0.5)
        if h < 0.5:
            k = f32(2 * h)
            d = [f32(a * (1 - k) + b * k) for a, b in zip(self.from_d, self.mid_d)]
        else:
            k = f32((h - 0.5) * 2)
            d = [f32(a * (1 - k) + b * k) for a, b in zip(self.mid_d, self.tgt_d)]
        self.cur_d = norm(d)
        c = 1.0 if self.s_end == self.s_start else f32(min(1.0, max(0.0, (t - self.s_start) / (self.s_end - self.s_start))))
        b = f32(f32(3 - 2 * c) * c * c)
        self.cur_s = f32(self.from_s * (1 - b) + self.tgt_s * b)
        F = min(1.0, max(0.0, self.cur_s))
        I = int(f32(F * 9))
        J = I + 1
        f = f32(f32(F * 9) - I)
        if J >= 10:
            I = J = 9
            f = 0.0
        self.I, self.J, self.f = I, J, f
        p = self.p
        for r in range(10):
            self.inc[r] = f32(self.curve("Oscillation%d" % r) * dt)
            self.times[r] = f32(self.times[r] + self.inc[r])
        v = norm([self.cur_d[0], f32(self.cur_d[1] + p["m_fAnchorOffset"]), self.cur_d[2]])
        scale = f32(p["m_fMaxBranchLevel1Length"] * p["m_fAnchorDistanceScale"])
        anchor = [f32(f32(v[i] * scale) + p["BranchWindAnchor%d" % i]) for i in range(3)]
        alen = f32(math.sqrt(sum(a * a for a in anchor)))
        d = self.cur_d
        w[0] = [d[0], d[1], d[2], F]
        gh = p["m_fGlobalHeight"]
        w[1] = [self.times[0], self.curve("m_afGlobalDistance"), 1.0 if gh == 0 else f32(1 / gh), p["m_fGlobalHeightExponent"]]
        w[2] = [self.times[1], self.curve("B1.m_afDistance"), self.times[2], self.curve("B2.m_afDistance")]
        w[3] = [p["B1.m_fTwitch"], p["B1.m_fTwitchFreqScale"], p["B2.m_fTwitch"], p["B2.m_fTwitchFreqScale"]]
        w[4][0] = self.curve("B1.m_afWhip")
        w[4][1] = self.curve("B2.m_afWhip")
        w[5] = [0, 0, 0, 0] if alen == 0 else [f32(a / alen) for a in anchor] + [alen]
        w[6][0] = self.curve("m_afGlobalDirectionAdherence")
        w[6][1] = f32(self.curve("B1.m_afDirectionAdherence") * (p["m_fMaxBranchLevel1Length"] if self.flags[3] else 1.0))
        w[6][2] = f32(self.curve("B2.m_afDirectionAdherence") * (p["m_fMaxBranchLevel1Length"] if self.flags[9] else 1.0))
        w[7][0] = p["B1.m_fTurbulence"]
        w[7][1] = p["B2.m_fTurbulence"]
        for group, base, clock in (("L1", 8, 3), ("L2", 11, 6)):
            w[base][0] = self.times[clock]
            w[base][1] = self.curve(group + ".m_afRippleDistance")
            w[base][2] = p[group + ".m_fLeewardScalar"]
            w[base + 1] = [self.times[clock + 1], self.curve(group + ".m_afTumbleFlip"), self.curve(group + ".m_afTumbleTwist"),
                           self.curve(group + ".m_afTumbleDirectionAdherence")]
            q = self.curve("Oscillation%d" % (clock + 2))
            w[base + 2][0] = self.curve(group + ".m_afTwitchThrow")
            w[base + 2][1] = 0.0 if q < 2.0 ** -23 else f32(f32(f32(1 / q) * p[group + ".m_fTwitchSharpness"]) * 10)
            w[base + 2][2] = self.times[clock + 2]
        w[14] = [self.times[9], self.curve("m_afFrondRippleDistance"), p["m_fFrondRippleTile"], p["m_fFrondRippleLightingScalar"]]


def qualified_names():
    # The nested records' fields get their record's prefix so that the two levels and groups differ.
    names = []
    seen = {}
    for name, _ in FLOATS:
        names.append(name)
    out = []
    i = 0
    layout = [(4 + 100 + 2 + 20, "")] + [(33, "B1."), (33, "B2."), (56, "L1."), (56, "L2.")] + [(len(FLOATS) - 126 - 178, "")]
    for count, prefix in layout:
        for _ in range(count):
            out.append(prefix + names[i])
            i += 1
    assert i == len(FLOATS)
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    names = qualified_names()
    values = struct.unpack("<%df" % len(names), data[:4 * len(names)])
    params = dict(zip(names, values))
    flags = [b != 0 for b in data[4 * len(names):]]
    wind = Wind(params, flags)
    out = []
    for line in open(sys.argv[2]):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "vector":
            wind.set_vector([f32(float(x)) for x in parts[1:4]])
        elif parts[0] == "advance":
            wind.advance(parts[2] == "1", float(parts[1]))
            flat = [c for row in wind.table for c in row] + wind.inc + [1.0 if wind.in_transition() else 0.0]
            out.append("table " + " ".join("%r" % float(c) for c in flat))
    open(sys.argv[3], "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
