#!/usr/bin/env python3
"""Plain models of the kit's echo and chorus units, for their tests.

Usage: effect_models.py echo <in.f32> <out.f32> <rate> <delay ms> <decay> <dry> <wet>
       effect_models.py chorus <in.f32> <out.f32> <rate> <dry> <wet1> <wet2> <wet3> <delay ms> <mod rate> <depth>
The input is mono little-endian float32; the output the model's, in double precision, as float32.
Echo: out[n] = dry x[n] + wet e[n - D], e[n] = x[n] + decay e[n - D], D = round(delay x rate / 1000).
Chorus: out[n] = dry x[n] + sum_i wet_i x(n - d_i(n)), d_i(n) = delay (1 + depth sin(2 pi (rate n / fs + i / 3))),
x at a fractional time by linear interpolation between its neighbours, x before the start 0.
"""
import math
import struct
import sys


def read(path):
    data = open(path, 'rb').read()
    return list(struct.unpack('<%df' % (len(data) // 4), data))


def write(path, values):
    with open(path, 'wb') as f:
        f.write(struct.pack('<%df' % len(values), *values))


def echo(x, rate, delay_ms, decay, dry, wet):
    D = max(1, int(round(delay_ms * 0.001 * rate)))
    e = [0.0] * len(x)
    out = []
    for n in range(len(x)):
        delayed = e[n - D] if n >= D else 0.0
        e[n] = x[n] + decay * delayed
        out.append(dry * x[n] + wet * delayed)
    return out


def chorus(x, rate, dry, wets, delay_ms, mod_rate, depth):
    delay = delay_ms * 0.001 * rate

    def at(i):
        return x[i] if 0 <= i < len(x) else 0.0

    out = []
    phase = 0.0
    for n in range(len(x)):
        s = dry * x[n]
        for tap in range(3):
            d = delay * (1 + depth * math.sin(2 * math.pi * (phase + tap / 3.0)))
            whole = int(math.floor(d))
            frac = d - whole
            a, b = at(n - whole), at(n - whole - 1)
            s += wets[tap] * (a + (b - a) * frac)
        out.append(s)
        phase = math.fmod(phase + mod_rate / rate, 1.0)
    return out


def main():
    kind, src, dst, rate = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    args = [float(a) for a in sys.argv[5:]]
    x = read(src)
    if kind == 'echo':
        write(dst, echo(x, rate, *args))
    else:
        dry, w1, w2, w3, delay_ms, mod_rate, depth = args
        write(dst, chorus(x, rate, dry, [w1, w2, w3], delay_ms, mod_rate, depth))


if __name__ == '__main__':
    main()
