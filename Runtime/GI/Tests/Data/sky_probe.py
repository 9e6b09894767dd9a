#!/usr/bin/env python3
"""Independent projection of a sky into a second-order spherical-harmonics probe (27 numbers, the
nine coefficients of red, then green, then blue), with numpy.

  sky_probe.py faces <sky rgb> <horizon rgb> <ground rgb> <n> <out>
      writes six n x n faces of the gradient sky as 8-bit ARGB texels (rows in order) after the
      face count and size, then the 27 coefficients projected from exactly those bytes
  sky_probe.py probe <sky rgb> <horizon rgb> <ground rgb> <n>
      prints the 27 coefficients of the gradient sky sampled at the texel centres of n x n faces
  sky_probe.py sixsided <rgb of pass 0> ... <rgb of pass 5> <n>
      the same for a six-sided skybox: one colour per cube face, the face of pass 0 towards +z, then
      -z, +x, -x, +y and -y (the skybox cube's face order)

The gradient sky: colour from the horizon towards the sky colour above and the ground colour below
by the square root of the direction's height. Colours are in gamma space and decoded with the sRGB
curve before projection; every face counts for a sixth of the sphere.
"""
import math
import struct
import sys

import numpy as np

# Each face: the two axes across it and the axis it looks away from (it looks along -third).
FACES = [
    ((0, 0, -1), (0, -1, 0), (-1, 0, 0)),
    ((0, 0, 1), (0, -1, 0), (1, 0, 0)),
    ((1, 0, 0), (0, 0, 1), (0, -1, 0)),
    ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
    ((1, 0, 0), (0, -1, 0), (0, 0, -1)),
    ((-1, 0, 0), (0, -1, 0), (0, 0, 1)),
]


def face_directions(face, n):
    across, down, back = (np.array(a, dtype=np.float64) for a in FACES[face])
    centres = -1.0 + (2.0 * np.arange(n) + 1.0) / n
    v = centres[:, None, None]  # rows
    u = centres[None, :, None]  # columns
    d = -back + u * across + v * down
    d = d / np.linalg.norm(d, axis=2, keepdims=True)
    uu = np.broadcast_to(centres[None, :], (n, n))
    vv = np.broadcast_to(centres[:, None], (n, n))
    t = 1.0 + uu * uu + vv * vv
    return d, 4.0 / (np.sqrt(t) * t)


def real_sh(d):
    x, y, z = d[..., 0], d[..., 1], d[..., 2]
    c0 = 0.5 / math.sqrt(math.pi)
    c1 = math.sqrt(3.0 / (4.0 * math.pi))
    c2 = 0.5 * math.sqrt(15.0 / math.pi)
    c3 = 0.25 * math.sqrt(5.0 / math.pi)
    # The engine's order and signs: constant; -y, z, -x; xy; -yz; 3z^2 - 1; -xz; x^2 - y^2.
    return np.stack([np.full_like(x, c0), -c1 * y, c1 * z, -c1 * x, c2 * x * y, -c2 * y * z, c3 * (3.0 * z * z - 1.0), -c2 * x * z,
                     0.5 * c2 * (x * x - y * y)])


def convolution_factors():
    # Band convolution with the cosine lobe (1, 2/3, 1/4) times each basis function's normalisation,
    # with the basis sign.
    rp = math.sqrt(math.pi)
    return np.array([1 / (2 * rp), -math.sqrt(3) / (3 * rp), math.sqrt(3) / (3 * rp), -math.sqrt(3) / (3 * rp),
                     math.sqrt(15) / (8 * rp), -math.sqrt(15) / (8 * rp), math.sqrt(5) / (16 * rp), -math.sqrt(15) / (8 * rp),
                     math.sqrt(15) / (16 * rp)])


def srgb_decode(c):
    c = np.asarray(c, dtype=np.float64)
    return np.where(c <= 0.04045, c / 12.92, np.where(c < 1.0, ((c + 0.055) / 1.055) ** 2.4, np.where(c == 1.0, 1.0, c ** 2.2)))


def gradient(d, sky, horizon, ground):
    h = d[..., 1]
    far = np.where(h[..., None] >= 0.0, np.array(sky), np.array(ground))
    s = np.sqrt(np.abs(h))[..., None]
    return np.array(horizon) * (1.0 - s) + far * s


def six_sided(d, passes):
    # The colour of the skybox cube's face a direction meets: its largest component picks the face.
    major = np.argmax(np.abs(d), axis=-1)
    positive = np.take_along_axis(d, major[..., None], axis=-1)[..., 0] >= 0.0
    face = np.select([(major == 2) & positive, major == 2, (major == 0) & positive, major == 0, positive], [0, 1, 2, 3, 4], 5)
    return np.array(passes, dtype=np.float64)[face]


def project(faces_rgb, n):
    out = np.zeros(27)
    factors = convolution_factors()
    for face in range(6):
        d, w = face_directions(face, n)
        basis = real_sh(d)
        c = srgb_decode(faces_rgb[face]) * w[..., None]
        acc = np.einsum('bij,ijk->kb', basis, c) * factors[None, :]
        out += (acc * (4.0 * math.pi / w.sum() / 6.0)).reshape(27)
    return out


def colours(args):
    return [tuple(float(v) for v in a.split(',')) for a in args]


def main():
    mode = sys.argv[1]
    if mode == 'sixsided':
        passes = colours(sys.argv[2:8])
        n = int(sys.argv[8])
        faces = [six_sided(face_directions(f, n)[0], passes) for f in range(6)]
        print(' '.join(repr(float(v)) for v in project(faces, n)))
        return
    sky, horizon, ground = colours(sys.argv[2:5])
    n = int(sys.argv[5])
    faces = [gradient(face_directions(f, n)[0], sky, horizon, ground) for f in range(6)]
    if mode == 'probe':
        print(' '.join(repr(float(v)) for v in project(faces, n)))
        return
    quantised = [np.clip(np.floor(f * 255.0 + 0.5), 0, 255).astype(np.uint8) for f in faces]
    with open(sys.argv[6], 'wb') as out:
        out.write(struct.pack('<ii', 6, n))
        for q in quantised:
            argb = np.concatenate([np.full((n, n, 1), 255, np.uint8), q], axis=2)
            out.write(argb.tobytes())
        out.write(struct.pack('<27f', *project([q / 255.0 for q in quantised], n)))


if __name__ == '__main__':
    main()
