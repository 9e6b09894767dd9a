#!/usr/bin/env python3
"""Writes ambient_probes.txt: the final ambient probe of the render settings for a few ambient
modes and colours, computed with numpy in double precision from the gradient's closed form
(per channel, S, E, G the sky, equator and ground colours made linear):
  c0 = E + 4/17 (S - E) + 4/17 (G - E),  c1 = 8/17 (S - G),
  c6 = -15/204 (S + G - 2E),  c8 = -15/68 (S + G - 2E),  the others 0.
Flat ambient and skybox mode without a skybox use the sky colour for all three.

Run from this folder with Debian's interpreter (python3-numpy): /usr/bin/python3 make_ambient_probes.py
Each line: mode, the sky, equator and ground colours (r g b), then the 27 coefficients.
"""
import numpy as np


def to_linear(v):
    v = np.asarray(v, dtype=np.float64)
    return np.where(v <= 0.04045, v / 12.92, np.where(v < 1.0, ((v + 0.055) / 1.055) ** 2.4, np.where(v == 1.0, 1.0, v ** 2.2)))


def final_probe(mode, sky, equator, ground):
    s, e, g = to_linear(sky), to_linear(equator), to_linear(ground)
    if mode in (0, 3):
        e, g = s, s
    probe = np.zeros((3, 9))
    probe[:, 0] = e + 4.0 / 17.0 * (s - e) + 4.0 / 17.0 * (g - e)
    probe[:, 1] = 8.0 / 17.0 * (s - g)
    probe[:, 6] = -15.0 / 204.0 * (s + g - 2.0 * e)
    probe[:, 8] = -15.0 / 68.0 * (s + g - 2.0 * e)
    return probe.reshape(27)


CASES = [
    (1, (0.8, 0.6, 0.4), (0.3, 0.35, 0.4), (0.05, 0.1, 0.02)),
    (2, (0.8, 0.6, 0.4), (0.3, 0.35, 0.4), (0.05, 0.1, 0.02)),
    (3, (0.212, 0.227, 0.259), (0.114, 0.125, 0.133), (0.047, 0.043, 0.035)),
    (0, (0.5, 0.25, 1.0), (0.9, 0.9, 0.9), (0.0, 0.0, 0.0)),
    (1, (1.5, 0.02, 0.0), (0.0, 1.0, 0.5), (0.75, 0.75, 0.75)),
]

with open('ambient_probes.txt', 'w') as out:
    for mode, sky, equator, ground in CASES:
        values = [mode] + list(sky) + list(equator) + list(ground) + list(final_probe(mode, sky, equator, ground))
        out.write(' '.join('%.9g' % v for v in values) + '\n')
