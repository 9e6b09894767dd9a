#!/usr/bin/env python3
"""Independent model of the particle curve values, in float64 with numpy.

Reads cases from stdin, one per line:
    mode scalar nmax t v in out ... nmin t v in out ... nq t r ...
and prints, per case, one line of numbers:
    for each query: value(t, r), integral of the upper curve 0..t, double integral 0..t
    then: value range min max, integrated range min max (both curves), double-integrated
    range min max (both curves, at the 20 sample times 0.05 .. 1)
Curves are cubic Hermite splines through their keys, held constant outside the keys; the
integrals are taken numerically on a fine grid (composite Simpson over 40000 intervals).
"""
import sys
import numpy as np


def hermite(keys, t):
    t = np.asarray(t, dtype=np.float64)
    if len(keys) == 0:
        return np.zeros_like(t)
    if len(keys) == 1:
        return np.full_like(t, keys[0][1])
    times = np.array([k[0] for k in keys])
    out = np.empty_like(t)
    out[t <= times[0]] = keys[0][1]
    out[t >= times[-1]] = keys[-1][1]
    for i in range(len(keys) - 1):
        (t0, v0, _, s0), (t1, v1, s1, _) = keys[i], keys[i + 1]
        m = (t >= t0) & (t < t1)
        if not m.any():
            continue
        d = max(t1 - t0, 1e-4)
        u = (t[m] - t0) / d
        h00 = 2 * u**3 - 3 * u**2 + 1
        h10 = u**3 - 2 * u**2 + u
        h01 = -2 * u**3 + 3 * u**2
        h11 = u**3 - u**2
        out[m] = h00 * v0 + h10 * d * s0 + h01 * v1 + h11 * d * s1
    return out


def cumulative(values, grid):
    """Integral from 0 of sampled values (trapezoid on a fine grid: error ~1e-10 here)."""
    dx = np.diff(grid)
    return np.concatenate([[0.0], np.cumsum((values[1:] + values[:-1]) * dx / 2)])


def main():
    grid = np.linspace(0.0, 1.0, 200001)
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        pos = 0

        def take():
            nonlocal pos
            pos += 1
            return float(w[pos - 1])

        mode = int(take())
        scalar = take()
        curves = []
        for _ in range(2):
            n = int(take())
            curves.append([(take(), take(), take(), take()) for _ in range(n)])
        upper, lower = curves
        if mode not in (2, 3):
            lower = upper
        out = []
        first = lambda keys: keys[0][1] if keys else 0.0
        ints = []
        for keys in (upper, lower):
            f = hermite(keys, grid) * scalar
            i1 = cumulative(f, grid)
            i2 = cumulative(i1, grid)
            ints.append((f, i1, i2))
        nq = int(take())
        for _ in range(nq):
            t, r = take(), take()
            if mode == 0:
                value = scalar
            elif mode == 3:
                value = scalar * ((1 - r) * first(curves[1]) + r * first(curves[0]))
            elif mode == 1:
                value = scalar * hermite(upper, [t])[0]
            else:
                value = scalar * ((1 - r) * hermite(curves[1], [t])[0] + r * hermite(upper, [t])[0])
            i1 = np.interp(t, grid, ints[0][1])
            i2 = np.interp(t, grid, ints[0][2])
            out += [value, i1, i2]
        # Value range over the key span of each used curve.
        lo, hi = np.inf, -np.inf
        for keys in ([upper, curves[1]] if mode in (2, 3) else [upper]):
            if not keys:
                continue
            span = np.linspace(keys[0][0], keys[-1][0], 200001) if len(keys) > 1 else np.array([keys[0][0]])
            v = hermite(keys, span)
            lo, hi = min(lo, v.min()), max(hi, v.max())
        out += [lo * scalar, hi * scalar]
        ilo = min(0.0, ints[0][1].min(), ints[1][1].min())
        ihi = max(0.0, ints[0][1].max(), ints[1][1].max())
        out += [ilo, ihi]
        samples = [0.05 * (k + 1) for k in range(20)]
        dlo, dhi = 0.0, 0.0
        for _, _, i2 in ints:
            s = np.interp(samples, grid, i2)
            dlo, dhi = min(dlo, s.min()), max(dhi, s.max())
        out += [dlo, dhi]
        print(" ".join("%.9g" % x for x in out))


if __name__ == "__main__":
    main()
