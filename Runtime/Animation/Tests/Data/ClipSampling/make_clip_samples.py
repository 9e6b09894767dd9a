#!/usr/bin/python3
"""Independent reference of clip sampling (numpy float32, one rounding per operation as the sampler does).

Writes samples.txt: a clip of 7 streamed curves (keys at irregular times, not every curve in every
frame, two frames at one time), 6 dense curves and 3 constants, then a sequence of sample times (forwards,
a repeat, backwards jumps, exact frame times, before the first key, past both ends, f = -0.5 of the
dense part) each with the value of every curve.

Lines:
  streamed <S> <word count>      then the words in hex, 8 per line
  dense <D> <frames> <rate> <begin>   then frames x D samples, one frame per line
  constant <K> <values...>
  sample <time> <S + D + K values>
"""
import random
import struct

import numpy as np

f32 = np.float32
random.seed(72)


def bits(x):
    return struct.unpack("<I", struct.pack("<f", float(x)))[0]


def q(x):
    return float(f32(x))


S, D, K = 7, 6, 3

# Keys per streamed curve: (time, a, b, c, d), times on a grid so that frames share times.
grid = [q(i * 0.125) for i in range(0, 17)]
keys = {c: [] for c in range(S)}
for c in range(S):
    times = sorted(set([0.0] + random.sample(grid[1:], 5)))
    if c == 6:
        times = [t for t in times if t > 0.2]  # a curve keyed only later: 0 before its first key
    for t in times:
        keys[c].append((t, q(random.uniform(-2, 2)), q(random.uniform(-2, 2)), q(random.uniform(-2, 2)),
                        q(random.uniform(-3, 3))))

# Frames in time order; the keys of one time split over two frames for the first time > 0.
frame_times = sorted(set(t for c in keys for (t, *_r) in keys[c]))
frames = []
for t in frame_times:
    ks = [(c, k) for c in range(S) for k in keys[c] if k[0] == t]
    if t == frame_times[1] and len(ks) > 1:
        frames.append((t, ks[:1]))
        frames.append((t, ks[1:]))
    else:
        frames.append((t, ks))
words = []
for t, ks in frames:
    words.append(bits(t))
    words.append(len(ks))
    for c, (kt, a, b, cc, d) in ks:
        words += [c, bits(a), bits(b), bits(cc), bits(d)]

frame_count, rate, begin = 7, q(10.0), q(0.2)
samples = [[q(random.uniform(-5, 5)) for _ in range(D)] for _ in range(frame_count)]
constants = [q(1.5), q(-0.25), q(7.0)]


def streamed_value(c, t):
    seg = None
    for kt, a, b, cc, d in keys[c]:
        if kt <= t:
            seg = (kt, a, b, cc, d)
    if seg is None:
        return f32(0.0)
    kt, a, b, cc, d = (f32(v) for v in seg)
    u = f32(t) - kt
    return ((a * u + b) * u + cc) * u + d


def dense_value(k, t):
    f = (f32(t) - f32(begin)) * f32(rate)
    i = int(f)  # toward zero
    frac = f - f32(i)
    i0 = min(max(i, 0), frame_count - 1)
    i1 = min(max(i + 1, 0), frame_count - 1)
    s0, s1 = f32(samples[i0][k]), f32(samples[i1][k])
    return s0 + (s1 - s0) * frac


times = [0.05, 0.3, 0.3, 0.41, grid[4], grid[4], 0.9, 0.2, 1.55, 2.5, -1.0, 0.15, 0.7, grid[9], 0.02, -0.3]
times = [q(t) for t in times]

with open("samples.txt", "w") as out:
    out.write("streamed %d %d\n" % (S, len(words)))
    for i in range(0, len(words), 8):
        out.write(" ".join("%08x" % w for w in words[i:i + 8]) + "\n")
    out.write("dense %d %d %.9g %.9g\n" % (D, frame_count, rate, begin))
    for row in samples:
        out.write(" ".join("%.9g" % v for v in row) + "\n")
    out.write("constant %d %s\n" % (K, " ".join("%.9g" % v for v in constants)))
    for t in times:
        values = [streamed_value(c, t) for c in range(S)] + [dense_value(k, t) for k in range(D)] + constants
        out.write("sample %.9g %s\n" % (t, " ".join("%.9g" % float(v) for v in values)))

# Seeds of the clip_sampling fuzz target: this clip in the target's layout (see ClipSamplingFuzzer.cc),
# with a few flag sets, and one with its stream cut short.
import os

seed_dir = os.path.join("..", "Fuzz", "clip_sampling")
os.makedirs(seed_dir, exist_ok=True)
dense_words = [bits(v) for row in samples for v in row]
const_words = [bits(v) for v in constants]
rest = dense_words + [0] * (len(words) - len(dense_words) - len(const_words)) + const_words
assert len(rest) == len(words)
for name, memory_curves, flags, stream in [("reference", S + D + K, 0, words),
                                           ("first-curves", S + D + 1, 1 | (0x0300 << 8) | (3 << 16), words),
                                           ("looping-mirrored", 0, 2 | 4 | 8 | 16 | 32 | 512 | 2048 | (4 << 16), words),
                                           ("baked-target-end", S, 2 | 4 | 64 | 128 | 1024 | (6 << 16), words)]:
    header = struct.pack("<IIiffIII", S, D, frame_count, rate, begin, K, memory_curves, flags)
    with open(os.path.join(seed_dir, name + ".bin"), "wb") as out:
        out.write(header + b"".join(struct.pack("<I", w) for w in stream + rest))
cut = words[:len(words) // 3]
with open(os.path.join(seed_dir, "cut-stream.bin"), "wb") as out:
    out.write(struct.pack("<IIiffIII", S, D, 99, rate, begin, K, S + D + K, 4) + b"".join(struct.pack("<I", w) for w in cut + rest[:len(cut)]))
