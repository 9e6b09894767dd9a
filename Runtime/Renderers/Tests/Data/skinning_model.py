#!/usr/bin/env python3
"""Linear blend skinning computed with numpy, the independent model of the CPU skinning tests.

Usage: skinning_model.py <input.bin> <output.bin>
input: int32 vertexCount, boneCount, bonesPerVertex, stride, normalOffset, tangentOffset,
       hasNormals, hasTangents; float32 matrices[boneCount][16] (column-major); the source vertex
       bytes (vertexCount * stride); the influence records (4, 16 or 32 bytes a vertex).
output: the destination vertex bytes the skinning must produce, starting from the source bytes.
"""
import sys
import numpy as np

data = open(sys.argv[1], 'rb').read()
head = np.frombuffer(data, dtype='<i4', count=8)
count, bones, per, stride, noff, toff, has_n, has_t = (int(v) for v in head)
at = 32
mats = np.frombuffer(data, dtype='<f4', count=bones * 16, offset=at).reshape(bones, 4, 4).transpose(0, 2, 1).astype(np.float64)
at += bones * 64
src = bytearray(data[at:at + count * stride])
at += count * stride
record = {1: 4, 2: 16, 4: 32}[per]
infl = data[at:at + count * record]
out = bytearray(src)


def blended(i):
    r = infl[i * record:(i + 1) * record]
    if per == 1:
        return mats[int(np.frombuffer(r, dtype='<i4')[0])]
    w = np.frombuffer(r, dtype='<f4', count=per).astype(np.float64)
    idx = np.frombuffer(r, dtype='<i4', count=per, offset=4 * per)
    return sum(w[k] * mats[idx[k]] for k in range(per))


def get3(buf, off):
    return np.frombuffer(bytes(buf[off:off + 12]), dtype='<f4').astype(np.float64)


def put3(buf, off, v):
    buf[off:off + 12] = np.asarray(v, dtype='<f4').tobytes()


groups = []
for i in range(count):
    m = blended(i)
    base = i * stride
    p = get3(src, base)
    values = [(base, m[:3, :3] @ p + m[:3, 3])]
    if has_n:
        values.append((base + noff, m[:3, :3] @ get3(src, base + noff)))
        if has_t:
            values.append((base + toff, m[:3, :3] @ get3(src, base + toff)))
    for off, v in values:
        put3(out, off, v)
open(sys.argv[2], 'wb').write(bytes(out))
