#!/usr/bin/env python3
"""Independent float32 model of the step and sheet modules, written from the engine's rules.

Reads cases from stdin, one per line, and prints one line of results per case. A curve is
three words "mode a b": mode 0 the constant a, 3 a random blend of the constants a and b, 1 the
straight line from a at t = 0 to b at t = 1 (scalar 1). A particle is "seed age" (age in percent).

    clamp <separate> <dampen> <dt> <inWorld> <local> <turn> <magnitude> <x> <y> <z> <seed> <age> vx vy vz ax ay az
        -> the velocity after the limit (vx vy vz); turn is the system's rotation about z in radians.
    rotation <separate> <randomize> <z> <x> <y> <seed> <age>
        -> the angular speed added (z x y)
    rotspeed <separate> <randomize> <range0> <range1> <z> <x> <y> <seed> vx vy vz
        -> the angular speed added (z x y)
    sheet <tilesX> <tilesY> <type> <row> <cycles> <randomRow> <frameOverTime> <startFrame> <seed> <age>
        -> the sheet position, then the tile and the blend for tilesX * tilesY frames
    inherit <mode> <curve> <local> ex ey ez bx by bz <seed> <age>
        -> the animated velocity added (x y z): e the emitter's velocity now, b at the particle's birth
    wind <local> <turn> tx ty tz <multiplier> <dt> <time> minx miny minz maxx maxy maxz <n> n × (mode px py pz fx fy fz
         radius main magnitude frequency) px py pz
        -> the velocity added (x y z); the world-to-local matrix turns by -turn about z then moves by t
"""
import math
import sys

import numpy as np

from particle_model import Rand, fraction

F = np.float32
M32 = 0xFFFFFFFF


def first_fraction(seed, offset):
    return Rand((seed + offset) & M32).get_float()


def curve_value(curve, t, r):
    mode, a, b = curve
    if mode == 0:
        return F(a)
    if mode == 3:
        return F(F(F(1) - r) * F(a) + F(r * F(b)))
    return F(F(a) + F(F(F(b) - F(a)) * F(t)))


def take_curve(w, pos):
    return (int(w[pos]), float(w[pos + 1]), float(w[pos + 2])), pos + 3


def rotation_matrix(turn):
    c, s = math.cos(turn), math.sin(turn)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]], dtype=np.float64)


def clamp(w):
    separate, dampen, dt, in_world, local, turn = int(w[0]), F(w[1]), F(w[2]), int(w[3]), int(w[4]), float(w[5])
    pos = 6
    curves = []
    for _ in range(4):
        c, pos = take_curve(w, pos)
        curves.append(c)
    magnitude, cx, cy, cz = curves
    seed, age = int(w[pos]), F(w[pos + 1])
    v = np.array([F(x) for x in w[pos + 2:pos + 5]], dtype=F)
    av = np.array([F(x) for x in w[pos + 5:pos + 8]], dtype=F)
    d = min(max(dampen, F(0)), F(1))
    damp = F(F(1) - F(np.power(F(F(1) - d), F(dt * F(30)))))
    t = F(age * F(0.01))
    total = (v + av).astype(F)
    if not separate:
        speed = F(np.sqrt(np.sum(total.astype(np.float64) ** 2)))
        direction = total / speed if speed > F(0.00001) else np.zeros(3, dtype=F)
        limit = curve_value(magnitude, t, first_fraction(seed, 0x13371337))
        if speed > limit:
            speed = F(F(F(1) - damp) * speed + F(damp * limit))
        out = direction * speed - av
        return list(out)
    r = Rand((seed + 0x13371337) & M32)
    rs = [r.get_float() for _ in range(3)]
    m = rotation_matrix(turn)  # local to world
    to_module = None
    if (not local) and not in_world:
        to_module = m.T  # world to local
    elif local and in_world:
        to_module = m
    vec = total.astype(np.float64)
    if to_module is not None:
        vec = to_module @ vec
    for k, c in enumerate((cx, cy, cz)):
        limit = float(curve_value(c, t, rs[k]))
        a = abs(vec[k])
        if a > limit:
            a = (1 - float(damp)) * a + float(damp) * limit
        vec[k] = -a if vec[k] < 0 else a
    if to_module is not None:
        vec = to_module.T @ vec
    return list(vec - av.astype(np.float64))


def spin(separate, randomize, curves, seed, t, blend_offset):
    direction = F(1) if first_fraction(seed, 0xFF2BB1A4) > randomize else F(-1)
    r = first_fraction(seed, blend_offset)
    z, x, y = curves
    out = [F(curve_value(z, t, r) * direction), F(0), F(0)]
    if separate:
        out[1] = F(curve_value(x, t, r) * direction)
        out[2] = F(curve_value(y, t, r) * direction)
    return out


def rotation(w):
    separate, randomize = int(w[0]), F(w[1])
    pos = 2
    curves = []
    for _ in range(3):
        c, pos = take_curve(w, pos)
        curves.append(c)
    seed, age = int(w[pos]), F(w[pos + 1])
    return spin(separate, randomize, curves, seed, F(age * F(0.01)), 0x6AED452E)


def rotspeed(w):
    separate, randomize, lo, hi = int(w[0]), F(w[1]), F(w[2]), F(w[3])
    pos = 4
    curves = []
    for _ in range(3):
        c, pos = take_curve(w, pos)
        curves.append(c)
    seed = int(w[pos])
    v = [F(x) for x in w[pos + 1:pos + 4]]
    speed = F(math.sqrt(sum(float(x) * float(x) for x in v)))
    if lo == hi:
        t = F(1) if speed >= lo else F(0)
    else:
        scale = F(F(1) / F(hi - lo))
        t = min(max(F(F(speed * scale) + F(-lo * scale)), F(0)), F(1))
    return spin(separate, randomize, curves, seed, t, 0xDEC4AEA1)


def sheet(w):
    tx, ty, kind, row_index, cycles, random_row = int(w[0]), int(w[1]), int(w[2]), int(w[3]), F(w[4]), int(w[5])
    tx, ty = max(tx, 1), max(ty, 1)
    frame_curve, pos = take_curve(w, 6)
    start_curve, pos = take_curve(w, pos)
    seed, age = int(w[pos]), F(w[pos + 1])
    t = F(age * F(0.01))
    start = curve_value(start_curve, F(0), first_fraction(seed, 0x56B3DBB0))
    progress = curve_value(frame_curve, t, first_fraction(seed, 0x13740583))
    p = F(F(progress * cycles) + start)
    frac = F(p - F(math.floor(p)))
    if kind != 1:
        position = frac
    else:
        e = F(F(F(1) / F(tx * ty)) * F(tx))
        if random_row:
            row = min(F(math.floor(F(first_fraction(seed, 0xAF502044) * F(ty)))), F(ty - 1))
            base = F(row * e)
        else:
            index = min(max(row_index, 0), ty - 1)
            base = F(F(math.floor(F(F(F(index) * e) * F(ty)))) * e)
        position = F(F(F(F(1) - frac) * base) + F(frac * F(base + e)))
        position = min(max(position, F(0)), F(0.99999994))
    f = F(position * F(tx * ty))
    tile = math.floor(f)
    return [position, tile, F(f - F(tile))]


def inherit(w):
    mode = int(w[0])
    curve, pos = take_curve(w, 1)
    local = int(w[pos])
    now = [F(x) for x in w[pos + 1:pos + 4]]
    birth = [F(x) for x in w[pos + 4:pos + 7]]
    seed, age = int(w[pos + 7]), F(w[pos + 8])
    if local or (mode == 0 and curve[0] in (0, 3)):
        return [0.0, 0.0, 0.0]
    share = curve_value(curve, F(age * F(0.01)), first_fraction(seed, 3401255))
    source = now if mode == 1 else birth
    return [F(s * share) for s in source]


def wind(w):
    local, turn = int(w[0]), float(w[1])
    t = np.array([float(x) for x in w[2:5]])
    multiplier, dt, time = F(w[5]), F(w[6]), F(w[7])
    lo = np.array([float(x) for x in w[8:11]])
    hi = np.array([float(x) for x in w[11:14]])
    n = int(w[14])
    pos = 15
    zones = []
    for _ in range(n):
        zones.append([float(x) for x in w[pos:pos + 11]])
        pos += 11
    p = np.array([float(x) for x in w[pos:pos + 3]])
    m = rotation_matrix(-turn)
    out = np.zeros(3)
    for z in zones:
        mode, c, f, radius, main, magnitude, frequency = int(z[0]), np.array(z[1:4]), np.array(z[4:7]), z[7], z[8], z[9], z[10]
        b = F(F(time * F(3.1415927)) * F(frequency))
        strength = F(main) * F(F(1) + F(F(F(magnitude) * F(0.333)) * F(F(np.cos(F(0.375) * b)) + F(np.cos(b)) + F(np.cos(F(0.05) * b)))))
        if local:
            c = m @ c + t
            f = m @ f
        s = float(strength) * float(multiplier) * float(dt)
        if mode == 0:
            out += f * s
        elif mode == 1 and radius > 0:
            closest = np.minimum(np.maximum(c, lo), hi)
            if np.sum((closest - c) ** 2) > radius * radius:
                continue
            o = c - p
            length = math.sqrt(np.sum(o ** 2))
            u = o / length if length > 1e-5 else np.zeros(3)
            k = min(max(length / radius, 0.0), 1.0)
            out += u * s * (1 - k * k)
    return list(out)


def main():
    handlers = {"clamp": clamp, "rotation": rotation, "rotspeed": rotspeed, "sheet": sheet, "inherit": inherit, "wind": wind}
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        out = handlers[w[0]](w[1:])
        print(" ".join("%.9g" % float(x) for x in out))


if __name__ == "__main__":
    main()
