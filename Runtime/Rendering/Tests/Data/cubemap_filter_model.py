#!/usr/bin/env python3
"""Model of the cube-map blur chain for the GL test of the cube-map filters.

Input (argv[1]): int32 size, mip count, call count; per call int32 face mask, first mip, last mip,
skip-seed flag, convolve flag, then four cubes of RGBA8 bytes (cube 1 and cube 2 before the call,
then after it), each mip 0 first, within a mip face +X first, rows from t = 0.

Output (argv[2]): per call int32 expected result and cube-1 filter mode (0 point, 2 trilinear),
then per cube (1, 2) float32 low bounds, float32 high bounds and a uint8 kind per byte
(0 exact: untouched or a copy; 1 blur; 2 trilinear sample).

The routine's schedule is replayed on tokens: each face of each mip holds the token of what was
last drawn there; a copy at the same level moves the token, a blur or a trilinear sample makes a
new one from the tokens of its source. The sources are taken from the read-back data of wherever a
source token still is after the call, so every blurred or sampled face is checked against the data
it was really made from, and every copy must equal its source exactly.
"""
import struct
import sys

import numpy as np

# Direction of each face's corners at screen (0, 0), (1, 0), (1, 1), (0, 1) as the face quad
# draws them; texel (i, j) of a face of width w is at screen ((i + .5) / w, (j + .5) / w).
CORNERS = [
    [(1, 1, 1), (1, 1, -1), (1, -1, -1), (1, -1, 1)],
    [(-1, 1, -1), (-1, 1, 1), (-1, -1, 1), (-1, -1, -1)],
    [(-1, 1, -1), (1, 1, -1), (1, 1, 1), (-1, 1, 1)],
    [(-1, -1, 1), (1, -1, 1), (1, -1, -1), (-1, -1, -1)],
    [(-1, 1, 1), (1, 1, 1), (1, -1, 1), (-1, -1, 1)],
    [(1, 1, -1), (-1, 1, -1), (-1, -1, -1), (1, -1, -1)],
]


def face_directions(face, width):
    c = np.array(CORNERS[face], dtype=np.float64)
    x = (np.arange(width) + 0.5) / width
    xx, yy = np.meshgrid(x, x)  # [row j, column i]
    return c[0] + xx[..., None] * (c[1] - c[0]) + yy[..., None] * (c[3] - c[0])


def project(d):
    """GL cube-map face selection: face, s, t for directions (N, 3)."""
    ax = np.abs(d)
    major = np.argmax(ax, axis=1)
    x, y, z = d[:, 0], d[:, 1], d[:, 2]
    face = np.where(major == 0, np.where(x > 0, 0, 1), np.where(major == 1, np.where(y > 0, 2, 3), np.where(z > 0, 4, 5)))
    sc = np.select([face == 0, face == 1, face == 2, face == 3, face == 4], [-z, z, x, x, x], -x)
    tc = np.select([face == 0, face == 1, face == 2, face == 3, face == 4], [-y, -y, z, -z, -y], -y)
    ma = ax[np.arange(len(d)), major]
    return face, 0.5 * (sc / ma + 1.0), 0.5 * (tc / ma + 1.0)


def unproject(face, sc, tc):
    """The direction of face coordinates sc, tc in -1..1 (also beyond, on the face's plane)."""
    one = np.ones_like(sc)
    table = {0: (one, -tc, -sc), 1: (-one, -tc, sc), 2: (sc, one, tc), 3: (sc, -one, -tc), 4: (sc, -tc, one), 5: (-sc, -tc, -one)}
    return np.stack(table[face], axis=-1)


def nearest_index(d, width):
    face, s, t = project(d)
    i = np.clip(np.floor(s * width).astype(int), 0, width - 1)
    j = np.clip(np.floor(t * width).astype(int), 0, width - 1)
    return face, j, i


# A point sample on a texel boundary may fall either way on the GPU: every texel within a small
# neighbourhood of the direction is a candidate, and the bounds take the lowest and highest.
PERTURB = np.array([(a, b, c) for a in (-1, 0, 1) for b in (-1, 0, 1) for c in (-1, 0, 1)], dtype=np.float64) * 1e-4


def nearest_bounds(level, d):
    """Lowest and highest candidate texel of point samples at directions (..., 3)."""
    width = level.shape[1]
    n = np.linalg.norm(d, axis=-1, keepdims=True)
    moved = d[None] + PERTURB.reshape((len(PERTURB),) + (1,) * (d.ndim - 1) + (3,)) * n[None]
    face, j, i = nearest_index(moved.reshape(-1, 3), width)
    values = level[face, j, i].reshape(moved.shape[:-1] + (4,))
    return values.min(axis=0), values.max(axis=0)


def blur(source, target_width):
    """The blur kernel: 7 x 7 directions around the normalized direction, 2 texels of the target
    mip apart along a tangent frame, Gaussian weights exp(-(i^2 + j^2) / 9), point-sampled."""
    texel = 1.0 / target_width
    steps = np.arange(-3, 4, dtype=np.float64)
    si, sj = [a.reshape(-1) for a in np.meshgrid(steps, steps, indexing='ij')]
    weights = np.exp(-(si * si + sj * sj) / 9.0)
    low = np.zeros((6, target_width, target_width, 4))
    high = np.zeros_like(low)
    for face in range(6):
        n = face_directions(face, target_width).reshape(-1, 3)
        n = n / np.linalg.norm(n, axis=1, keepdims=True)
        up = np.where((np.abs(n[:, 1]) < 0.999)[:, None], np.array([0.0, 1.0, 0.0]), np.array([1.0, 0.0, 0.0]))
        t = np.cross(up, n)
        t = t / np.linalg.norm(t, axis=1, keepdims=True)
        b = np.cross(n, t)
        d = n[None] + (si[:, None, None] * t[None] + sj[:, None, None] * b[None]) * (2.0 * texel)
        a, c = nearest_bounds(source, d)
        w = weights[:, None, None]
        low[face] = ((w * a).sum(axis=0) / weights.sum()).reshape(target_width, target_width, 4)
        high[face] = ((w * c).sum(axis=0) / weights.sum()).reshape(target_width, target_width, 4)
    return low, high


def bilinear(level, d):
    """Seamless bilinear sample: texels past a face edge come from the neighbouring face, and the
    missing corner texel of a footprint at a cube corner is the average of the other three."""
    width = level.shape[1]
    face, s, t = project(d)
    u = s * width - 0.5
    v = t * width - 0.5
    i0 = np.floor(u).astype(int)
    j0 = np.floor(v).astype(int)
    a = (u - i0)[:, None]
    b = (v - j0)[:, None]
    texels = {}
    outside = {}
    for di in (0, 1):
        for dj in (0, 1):
            i = i0 + di
            j = j0 + dj
            out_i = (i < 0) | (i >= width)
            out_j = (j < 0) | (j >= width)
            value = np.zeros((len(d), 4))
            inside = ~out_i & ~out_j
            value[inside] = level[face[inside], j[inside], i[inside]]
            edge = out_i ^ out_j
            for f in range(6):
                sel = edge & (face == f)
                if not np.any(sel):
                    continue
                sc = 2.0 * (i[sel] + 0.5) / width - 1.0
                tc = 2.0 * (j[sel] + 0.5) / width - 1.0
                nf, nj, ni = nearest_index(unproject(f, sc, tc), width)
                value[sel] = level[nf, nj, ni]
            texels[(di, dj)] = value
            outside[(di, dj)] = out_i & out_j
    for key in texels:
        corner = outside[key]
        if np.any(corner):
            others = [texels[k] for k in texels if k != key]
            texels[key][corner] = (others[0][corner] + others[1][corner] + others[2][corner]) / 3.0
    return ((1 - a) * (1 - b) * texels[(0, 0)] + a * (1 - b) * texels[(1, 0)] + (1 - a) * b * texels[(0, 1)] + a * b * texels[(1, 1)])


def trilinear(levels, target_width, lod):
    top = len(levels) - 1
    lod = min(max(lod, 0.0), float(top))
    d1 = int(np.floor(lod))
    d2 = min(d1 + 1, top)
    frac = lod - d1
    out = np.zeros((6, target_width, target_width, 4))
    for face in range(6):
        d = face_directions(face, target_width).reshape(-1, 3)
        value = (1 - frac) * bilinear(levels[d1], d) + frac * bilinear(levels[d2], d)
        out[face] = value.reshape(target_width, target_width, 4)
    return out


def convolution_level(k, width):
    """u = (k/6)^1.9 x width x 2; 7 - log2(256/P) + (u - P)/P for the power of two P <= u
    (searched from 256 down); 7 for the 1-texel mip."""
    if (width >> k) <= 1:
        return 7.0
    u = (k / 6.0) ** 1.9 * width * 2.0
    p, v = 256.0, 7
    while p > u:
        p *= 0.5
        v -= 1
    return v + (u - p) / p


class Token:
    def __init__(self, kind, sources=None, mip=0, lod=0.0, initial=None):
        self.kind = kind  # 'initial', 'blur' or 'trilinear'
        self.sources = sources  # blur: 6 face tokens of the source mip; trilinear: [mip][face]
        self.mip = mip
        self.lod = lod
        self.initial = initial  # (cube, mip, face) of the data before the call


def replay(size, mips, mask, first, last, skip, convolve):
    """The routine's schedule on two different cubes; state[cube][mip][face] is a token."""
    state = {c: [[Token('initial', initial=(c, m, f)) for f in range(6)] for m in range(mips)] for c in (1, 2)}
    faces = [f for f in range(6) if mask & (1 << f)]
    result = 0
    reached = False
    m = 1
    while (size >> m) > 0:
        if last < 0 or m <= last:
            if m >= first:
                src, dst = (1, 2) if m % 2 == 1 else (2, 1)
                sources = list(state[src][m - 1])
                for f in faces:
                    state[dst][m][f] = Token('blur', sources=sources, mip=m)
            elif m == first - 1 and m % 2 == 1 and not skip:
                for f in faces:
                    state[2][m][f] = state[1][m][f]
            reached = (size >> m) == 1
        m += 1
    if reached and convolve:
        for j in range(mips):
            if j < first or j % 2 == 0:
                for f in range(6):
                    state[2][j][f] = state[1][j][f]
        sources = [list(state[2][j]) for j in range(mips)]
        for k in range(1, mips):
            lod = convolution_level(k, size)
            for f in range(6):
                state[1][k][f] = Token('trilinear', sources=sources, mip=k, lod=lod)
        result = 1 if mask & 32 else 0
    else:
        for m in range(1, mips, 2):
            if m < first or (last >= 0 and m > last):
                continue
            for f in faces:
                state[1][m][f] = state[2][m][f]
                result = 1 if (size >> m) == 1 and mask & 32 else 0
    return state, result


def split(raw, size, mips):
    cube, offset = [], 0
    for m in range(mips):
        w = size >> m
        n = 6 * w * w * 4
        cube.append(np.frombuffer(raw[offset:offset + n], np.uint8).reshape(6, w, w, 4).astype(np.float64))
        offset += n
    return cube, offset


def main():
    data = open(sys.argv[1], 'rb').read()
    size, mips, calls = struct.unpack_from('<3i', data, 0)
    offset = 12
    cube_bytes = sum(6 * (size >> m) ** 2 * 4 for m in range(mips))
    out = bytearray()
    for _ in range(calls):
        mask, first, last, skip, convolve = struct.unpack_from('<5i', data, offset)
        offset += 20
        cubes = []
        for _ in range(4):
            cube, _ = split(data[offset:offset + cube_bytes], size, mips)
            cubes.append(cube)
            offset += cube_bytes
        before = {1: cubes[0], 2: cubes[1]}
        after = {1: cubes[2], 2: cubes[3]}
        state, result = replay(size, mips, mask, first, last, bool(skip), bool(convolve))

        # Where each token is after the call: its read-back data is what later draws read.
        where = {}
        for c in (1, 2):
            for m in range(mips):
                for f in range(6):
                    where.setdefault(id(state[c][m][f]), (c, m, f))

        def data_of(token):
            if token.kind == 'initial':
                c, m, f = token.initial
                return before[c][m][f]
            if id(token) in where:
                c, m, f = where[id(token)]
                return after[c][m][f]
            raise RuntimeError('a source of a draw is nowhere after the call')

        bounds = {}
        drawn = {}

        def bounds_of(token):
            if id(token) in bounds:
                return bounds[id(token)]
            key = (id(token.sources), token.mip)
            if token.kind == 'initial':
                value = data_of(token)
                b = (value, value, 0)
            elif token.kind == 'blur':
                # The six faces of one mip share their sources: drawn once for all.
                if key not in drawn:
                    drawn[key] = blur(np.stack([data_of(t) for t in token.sources]), size >> token.mip)
                low, high = drawn[key]
                b = (low, high, 1)
            else:
                if key not in drawn:
                    levels = [np.stack([data_of(t) for t in faces]) for faces in token.sources]
                    drawn[key] = trilinear(levels, size >> token.mip, token.lod)
                b = (drawn[key], drawn[key], 2)
            bounds[id(token)] = b
            return b

        out += struct.pack('<2i', result, 2 if result == 1 else 0)
        for c in (1, 2):
            lows, highs, kinds = [], [], []
            for m in range(mips):
                for f in range(6):
                    token = state[c][m][f]
                    w = size >> m
                    if token.kind != 'initial' and where[id(token)] != (c, m, f):
                        # A copy of a drawn face: exactly the data where the draw is checked.
                        value = data_of(token)
                        low, high, kind = value, value, 0
                    else:
                        low, high, kind = bounds_of(token)
                        if kind != 0:
                            low, high = low[f], high[f]
                    lows.append(np.asarray(low, np.float32).reshape(-1))
                    highs.append(np.asarray(high, np.float32).reshape(-1))
                    kinds.append(np.full(w * w * 4, kind, np.uint8))
            out += np.concatenate(lows).astype('<f4').tobytes()
            out += np.concatenate(highs).astype('<f4').tobytes()
            out += np.concatenate(kinds).tobytes()
    open(sys.argv[2], 'wb').write(bytes(out))


if __name__ == '__main__':
    main()
