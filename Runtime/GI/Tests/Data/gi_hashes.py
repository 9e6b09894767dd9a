#!/usr/bin/env python3
"""Independent SpookyHash V2 (128-bit) in plain Python, and the GI fingerprints built by chaining it.

  gi_hashes.py vectors <n>
      prints the low 32 bits of the hash (seeds 0, 0) of the messages buf[0:i], buf[k] = k + 128,
      for i in 0..n-1 (the author's published self-test)
  gi_hashes.py light <type> <16 matrix floats> <range> <spot> <r g b a> <intensity> <bounce> <shadows>
      prints the light's GI fingerprint as two 64-bit words in hex: chained from zero over the type,
      the quantised matrix hash (translation replaced by 0, 0, 0, 1 for directional lights), range,
      spot angle, colour, intensity, bounce intensity, shadow type, two zero floats, eight zero bytes
  gi_hashes.py keys <hex key>...
      prints the combined hash of a sorted set of 16-byte keys (32 hex digits each, in memory order)
"""
import struct
import sys

M = (1 << 64) - 1
SC = 0xdeadbeefdeadbeef


def rot(x, k):
    return ((x << k) | (x >> (64 - k))) & M


def short_mix(h):
    h0, h1, h2, h3 = h
    for r in ((50, 52, 30, 41), (54, 48, 38, 37), (62, 34, 5, 36)):
        h2 = rot(h2, r[0]); h2 = (h2 + h3) & M; h0 ^= h2
        h3 = rot(h3, r[1]); h3 = (h3 + h0) & M; h1 ^= h3
        h0 = rot(h0, r[2]); h0 = (h0 + h1) & M; h2 ^= h0
        h1 = rot(h1, r[3]); h1 = (h1 + h2) & M; h3 ^= h1
    return [h0, h1, h2, h3]


def short_end(h):
    h0, h1, h2, h3 = h
    for r in ((15, 52, 26, 51), (28, 9, 47, 54), (32, 25, 63, None)):
        h3 ^= h2; h2 = rot(h2, r[0]); h3 = (h3 + h2) & M
        h0 ^= h3; h3 = rot(h3, r[1]); h0 = (h0 + h3) & M
        h1 ^= h0; h0 = rot(h0, r[2]); h1 = (h1 + h0) & M
        if r[3] is None:
            break
        h2 ^= h1; h1 = rot(h1, r[3]); h2 = (h2 + h1) & M
    return [h0, h1, h2, h3]


def u64(data, i):
    return struct.unpack_from("<Q", data, i)[0]


def short(data, seed1, seed2):
    length = len(data)
    remainder = length % 32
    a, b, c, d = seed1, seed2, SC, SC
    p = 0
    if length > 15:
        for _ in range(length // 32):
            c = (c + u64(data, p)) & M
            d = (d + u64(data, p + 8)) & M
            a, b, c, d = short_mix([a, b, c, d])
            a = (a + u64(data, p + 16)) & M
            b = (b + u64(data, p + 24)) & M
            p += 32
        if remainder >= 16:
            c = (c + u64(data, p)) & M
            d = (d + u64(data, p + 8)) & M
            a, b, c, d = short_mix([a, b, c, d])
            p += 16
            remainder -= 16
    d = (d + (length << 56)) & M
    tail = data[p:p + remainder] + bytes(16)
    if remainder == 0:
        c = (c + SC) & M
        d = (d + SC) & M
    elif remainder >= 12:
        c = (c + u64(tail, 0)) & M
        d = (d + struct.unpack_from("<I", tail, 8)[0]) & M
        for k in range(12, remainder):
            d = (d + (tail[k] << (8 * (k - 8)))) & M
    elif remainder >= 8:
        c = (c + u64(tail, 0)) & M
        for k in range(8, remainder):
            d = (d + (tail[k] << (8 * (k - 8)))) & M
    elif remainder >= 4:
        c = (c + struct.unpack_from("<I", tail, 0)[0]) & M
        for k in range(4, remainder):
            c = (c + (tail[k] << (8 * k))) & M
    else:
        for k in range(remainder):
            c = (c + (tail[k] << (8 * k))) & M
    a, b, c, d = short_end([a, b, c, d])
    return a, b


MIX_ROT = (11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46)
END_ROT = (44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54)


def mix(data, p, s):
    for i in range(12):
        s[i] = (s[i] + u64(data, p + 8 * i)) & M
        s[(i + 2) % 12] ^= s[(i + 10) % 12]
        s[(i + 11) % 12] ^= s[i]
        s[i] = rot(s[i], MIX_ROT[i])
        s[(i + 11) % 12] = (s[(i + 11) % 12] + s[(i + 1) % 12]) & M


def end_partial(h):
    for i in range(12):
        h[(i + 11) % 12] = (h[(i + 11) % 12] + h[(i + 1) % 12]) & M
        h[(i + 2) % 12] ^= h[(i + 11) % 12]
        h[(i + 1) % 12] = rot(h[(i + 1) % 12], END_ROT[i])


def spooky128(data, seed1=0, seed2=0):
    if len(data) < 192:
        return short(data, seed1, seed2)
    h = [seed1, seed2, SC] * 4
    blocks = len(data) // 96
    for k in range(blocks):
        mix(data, 96 * k, h)
    rest = data[96 * blocks:]
    buf = bytearray(rest + bytes(96 - len(rest)))
    buf[95] = len(rest)
    for i in range(12):
        h[i] = (h[i] + u64(buf, 8 * i)) & M
    for _ in range(3):
        end_partial(h)
    return h[0], h[1]


class Hash:
    def __init__(self):
        self.w = (0, 0)

    def append(self, data):
        self.w = spooky128(bytes(data), self.w[0], self.w[1])

    def bytes(self):
        return struct.pack("<QQ", *self.w)


def quantize(v):
    # (value x 1000 + 0.5) in single precision, truncated toward zero
    return int(f32(f32(f32(v) * f32(1000.0)) + f32(0.5)))


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def main():
    mode = sys.argv[1]
    if mode == "vectors":
        buf = bytes((k + 128) & 0xff for k in range(int(sys.argv[2])))
        print(" ".join(str(spooky128(buf[:i])[0] & 0xffffffff) for i in range(len(buf))))
    elif mode == "light":
        v = [float(x) for x in sys.argv[2:]]
        t = int(v[0])
        m = v[1:17]
        if t == 1:
            m[12:16] = [0.0, 0.0, 0.0, 1.0]
        rng, spot = v[17], v[18]
        colour = v[19:23]
        intensity, bounce, shadows = v[23], v[24], int(v[25])
        mh = Hash()
        mh.append(struct.pack("<16i", *[quantize(x) for x in m]))
        h = Hash()
        h.append(struct.pack("<i", t))
        h.append(mh.bytes())
        for f in (rng, spot):
            h.append(struct.pack("<f", f))
        h.append(struct.pack("<4f", *colour))
        h.append(struct.pack("<f", intensity))
        h.append(struct.pack("<f", bounce))
        h.append(struct.pack("<i", shadows))
        h.append(struct.pack("<f", 0.0))
        h.append(struct.pack("<f", 0.0))
        h.append(bytes(8))
        print("%016x %016x" % h.w)
    elif mode == "keys":
        keys = sorted(bytes.fromhex(k) for k in sys.argv[2:])
        keys = sorted(keys, key=lambda k: struct.unpack("<QQ", k))
        h = Hash()
        for k in keys:
            h.append(k)
        print("%016x %016x" % h.w)


if __name__ == "__main__":
    main()
