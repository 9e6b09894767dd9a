#!/usr/bin/env python3
"""Independent reference of the blend-tree child weights, in double precision.

Writes blend_weights.txt: one block per case with the node's data (thresholds or positions,
magnitudes, pair vectors, inverse average magnitudes, neighbour lists), the input and the weights.
Run: python3 make_blend_weights.py > blend_weights.txt
"""
import math
import random

PI = math.pi


def weights_1d(t, x):
    n = len(t)
    x = min(max(x, t[0]), t[-1])
    w = []
    for i in range(n):
        if x >= t[i]:
            if i == n - 1:
                w.append(1.0)
                continue
            f = t[i + 1]
            w.append((1.0 if t[i] == f else (x - f) / (t[i] - f)) if x <= f else 0.0)
        else:
            if i == 0:
                w.append(1.0)
                continue
            f = t[i - 1]
            w.append((1.0 if t[i] == f else (x - f) / (t[i] - f)) if x >= f else 0.0)
    return w


def zero(p):
    return p[0] == 0.0 and p[1] == 0.0


def simple_directional(p, q):
    n = len(p)
    w = [0.0] * n
    if n == 0:
        return w
    if n == 1:
        return [1.0]
    x, y = q
    if x == 0 and y == 0:
        for i in range(n):
            if zero(p[i]):
                w[i] = 1.0
                return w
        return [1.0 / n] * n
    centre = None
    a = b = None
    best_a = best_b = -100000.0
    for i in range(n):
        if zero(p[i]):
            if centre is not None:
                return [0.0] * n
            centre = i
            continue
        l = math.hypot(p[i][0], p[i][1])
        ux, uy = p[i][0] / l, p[i][1] / l
        d = ux * x + uy * y
        if ux * y - uy * x > 0:
            if d > best_a:
                best_a, a = d, i
        elif d > best_b:
            best_b, b = d, i
    c = 1.0
    if a is not None and b is not None:
        det = p[a][0] * p[b][1] - p[a][1] * p[b][0]
        wa = (p[b][1] * x - p[b][0] * y) / det
        wb = (p[a][0] * y - p[a][1] * x) / det
        c = 1.0 - wa - wb
        if c > 1:
            c = 1.0
        elif c < 0:
            w[a], w[b] = wa / (wa + wb), wb / (wa + wb)
            c = 0.0
        else:
            w[a], w[b] = wa, wb
    if centre is not None:
        w[centre] = c
    else:
        w = [v + c / n for v in w]
    return w


def normalise(w):
    s = sum(w)
    return [v / s for v in w] if s > 0 else [1.0 / len(w)] * len(w)


def freeform_directional(p, mag, pair, inv, nbr, q):
    n = len(p)
    x, y = q
    ql = math.hypot(x, y)
    alpha, rho = [], []
    for i in range(n):
        a = 0.0
        if not zero(q) and not zero(p[i]):
            c = (p[i][0] * x + p[i][1] * y) / (math.hypot(*p[i]) * ql)
            a = math.acos(min(max(c, -1.0), 1.0))
            if y * p[i][0] - x * p[i][1] < 0:
                a = -a
        alpha.append(a)
        rho.append(ql - mag[i])
    w = []
    for i in range(n):
        v = 1.0 - abs(alpha[i]) / PI
        for j in nbr[i]:
            phi, lam = pair[i + j * n]
            m = inv[i + j * n]
            al = alpha[i]
            if zero(p[i]):
                phi = alpha[j]
            elif zero(p[j]):
                phi = alpha[i]
            elif phi == 0:
                al = 0.0
            elif zero(q):
                al = phi
            den = phi * phi + lam * lam
            if den == 0:
                continue
            h = 1.0 - (phi * al + lam * m * rho[i]) / den
            if h <= 0:
                v = 0.0
                break
            v = min(v, h)
        w.append(v)
    return normalise(w)


def freeform_cartesian(p, pair, inv, nbr, q):
    n = len(p)
    w = []
    for i in range(n):
        v = 1.0
        for j in nbr[i]:
            if j == i:
                continue
            vx, vy = pair[i + j * n]
            h = 1.0 - ((q[0] - p[i][0]) * vx + (q[1] - p[i][1]) * vy) * inv[i + j * n]
            if h < 0:
                v = 0.0
                break
            v = min(v, h)
        w.append(v)
    return normalise(w)


def f32(v):
    # Values the test stores as floats are written so that both sides read the same numbers.
    return float('%.9g' % v)


def directional_pairs(p):
    n = len(p)
    pair, inv = [None] * (n * n), [0.0] * (n * n)
    for i in range(n):
        for j in range(n):
            mi, mj = math.hypot(*p[i]), math.hypot(*p[j])
            if zero(p[i]) or zero(p[j]):
                ang = 0.0
            else:
                c = (p[i][0] * p[j][0] + p[i][1] * p[j][1]) / (mi * mj)
                ang = math.acos(min(max(c, -1.0), 1.0))
                if p[j][1] * p[i][0] - p[j][0] * p[i][1] < 0:
                    ang = -ang
            pair[i + j * n] = (f32(ang), f32(mj - mi))
            inv[i + j * n] = f32(2.0 / (mi + mj)) if mi + mj > 0 else 0.0
    return pair, inv


def cartesian_pairs(p):
    n = len(p)
    pair, inv = [None] * (n * n), [0.0] * (n * n)
    for i in range(n):
        for j in range(n):
            v = (p[j][0] - p[i][0], p[j][1] - p[i][1])
            d = v[0] * v[0] + v[1] * v[1]
            pair[i + j * n] = (f32(v[0]), f32(v[1]))
            inv[i + j * n] = f32(1.0 / d) if d > 0 else 0.0
    return pair, inv


def emit(name, kind, data, q, w):
    print('case %s %d' % (name, kind))
    for key, values in data:
        print(key, ' '.join('%.9g' % v for v in values))
    print('input %.9g %.9g' % q)
    print('weights', ' '.join('%.9g' % v for v in w))
    print('end')


def emit_2d(name, kind, p, q):
    n = len(p)
    mag = [f32(math.hypot(*c)) for c in p]
    pair, inv = (directional_pairs if kind == 2 else cartesian_pairs)(p)
    nbr = [[j for j in range(n) if j != i] for i in range(n)]
    if kind == 1:
        w = simple_directional(p, q)
    elif kind == 2:
        w = freeform_directional(p, mag, pair, inv, nbr, q)
    else:
        w = freeform_cartesian(p, pair, inv, nbr, q)
    data = [('pos', [c for xy in p for c in xy]), ('mag', mag), ('pair', [c for xy in pair for c in xy]), ('inv', inv)]
    data += [('nbr', [i] + nbr[i]) for i in range(n)]
    emit(name, kind, data, q, w)


def main():
    rng = random.Random(20261219)
    for i, x in enumerate([1.5, -3.0, 1.0, 0.25, 2.0, 7.0]):
        emit('oneD%d' % i, 0, [('thr', [0.0, 1.0, 2.0])], (x, 0.0), weights_1d([0.0, 1.0, 2.0], x))
    emit('oneDShared', 0, [('thr', [0.0, 1.0, 1.0, 3.0])], (1.0, 0.0), weights_1d([0.0, 1.0, 1.0, 3.0], 1.0))
    cross = [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0)]
    simple = [('corner', [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0)], (0.5, 0.5)),
              ('centreOnly', cross, (0.0, 0.0)),
              ('twoCentres', [(0.0, 0.0), (0.0, 0.0), (1.0, 0.0)], (0.3, 0.2)),
              ('beyond', cross, (2.0, 1.0)),
              ('inside', cross, (0.2, -0.3)),
              ('noCentre', [(1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0)], (0.3, 0.1)),
              ('noCentreZero', [(1.0, 0.0), (0.0, 1.0), (-1.0, 0.0)], (0.0, 0.0)),
              ('oneSide', [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)], (0.5, -0.5)),
              ('single', [(1.0, 0.0)], (0.4, 0.4))]
    for name, p, q in simple:
        emit_2d('simple_' + name, 1, p, q)
    rings = [(0.0, 0.0)] + [(math.cos(a * PI / 4) * r, math.sin(a * PI / 4) * r) for r in (1.0, 2.5) for a in range(0, 8, 2)]
    rings = [(f32(x), f32(y)) for x, y in rings]
    for k in range(12):
        q = (f32(rng.uniform(-3, 3)), f32(rng.uniform(-3, 3)))
        emit_2d('directional%d' % k, 2, rings, q)
    emit_2d('directionalCentre', 2, rings, (0.0, 0.0))
    grid = [(f32(x), f32(y)) for x in (-1.0, 0.0, 1.5) for y in (-1.0, 0.5, 1.0)]
    for k in range(12):
        q = (f32(rng.uniform(-2, 2)), f32(rng.uniform(-2, 2)))
        emit_2d('cartesian%d' % k, 3, grid, q)


if __name__ == "__main__":
    main()
