#!/usr/bin/env python3
"""The side-chain ducker in double precision: a level detector on the mix of the input and its side
chain, an attack/release envelope, a soft-knee gain curve and a make-up gain.

    duck_volume_model.py <in.f32> <side.f32> <out.f64> <rate> <channels> <threshold dB> <ratio>
                         <attack s> <release s> <make-up dB> <knee dB> <side-chain mix>

Reads interleaved float32 samples, writes the output samples and then the gain of every sample as
float64.
"""
import math
import sys
from array import array


def main():
    a = sys.argv
    x, side = array("f"), array("f")
    with open(a[1], "rb") as f:
        x.frombytes(f.read())
    with open(a[2], "rb") as f:
        side.frombytes(f.read())
    rate, channels = float(a[4]), float(a[5])
    threshold, ratio, attack_time, release_time, makeup_db, knee, mix = (float(v) for v in a[6:13])

    def coefficient(time):
        n = rate * time * channels
        return 1.0 if n <= 0 else 1.0 - 0.00999999 ** (1.0 / n)

    attack, release = coefficient(attack_time), coefficient(release_time)
    makeup = 10.0 ** (0.05 * makeup_db)
    k1 = (1.0 / ratio - 1.0) * 0.5
    k2 = k1 * 0.025 / (knee if knee > 0 else 1.0)
    thr = 10.0 ** (-0.1 * threshold)
    lo = 10.0 ** (-0.1 * knee)
    hi = 1.0 / lo
    envelope = 0.0
    out = array("d", [0.0] * len(x))
    gains = array("d", [0.0] * len(x))
    for i in range(len(x)):
        d = x[i] + (side[i] - x[i]) * mix
        p = d * d + 1e-11
        envelope = (p - envelope) * (attack if p > envelope else release) + 1e-16 + envelope
        level = envelope * thr
        if level < lo:
            g = makeup
        elif level < hi:
            g = 10.0 ** (k2 * (10.0 * math.log10(level) + knee) ** 2) * makeup
        else:
            g = level ** k1 * makeup
        gains[i] = g
        out[i] = x[i] * g
    with open(a[3], "wb") as f:
        f.write((out + gains).tobytes())


if __name__ == "__main__":
    main()
