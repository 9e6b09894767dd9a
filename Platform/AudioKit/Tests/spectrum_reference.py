#!/usr/bin/env python3
"""Magnitude spectra by a plain discrete Fourier transform, for the kit's spectrum tests.

Usage: spectrum_reference.py <samples.f32> <start> <count> <bins> <window> <out.txt>
Reads little-endian float32 samples, takes `count` = 2 x bins of them from `start`, weights them with
the window (rect, triangle, hamming, hanning, blackman, blackmanharris over count - 1), and writes one
line per bin k < bins: 2 |X(k)| / (sum of the weights).
"""
import cmath
import math
import struct
import sys


def weight(window, n, N):
    x = n / (N - 1)
    a = 2 * math.pi * x
    if window == 'triangle':
        return 1 - abs(2 * x - 1)
    if window == 'hamming':
        return 0.54 - 0.46 * math.cos(a)
    if window == 'hanning':
        return 0.5 - 0.5 * math.cos(a)
    if window == 'blackman':
        return 0.42 - 0.5 * math.cos(a) + 0.08 * math.cos(2 * a)
    if window == 'blackmanharris':
        return 0.35875 - 0.48829 * math.cos(a) + 0.14128 * math.cos(2 * a) - 0.01168 * math.cos(3 * a)
    return 1.0


def main():
    path, start, count, bins, window, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6]
    data = open(path, 'rb').read()
    samples = struct.unpack('<%df' % (len(data) // 4), data)[start:start + count]
    w = [weight(window, n, count) for n in range(count)]
    x = [samples[n] * w[n] for n in range(count)]
    total = sum(w)
    with open(out, 'w') as f:
        for k in range(bins):
            step = -2j * math.pi * k / count
            s = sum(x[n] * cmath.exp(step * n) for n in range(count))
            f.write('%.9g\n' % (2 * abs(s) / total))


if __name__ == '__main__':
    main()
