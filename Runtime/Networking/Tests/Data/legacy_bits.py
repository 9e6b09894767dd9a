#!/usr/bin/env python3
"""An independent bit writer for the legacy network values. Prints one line per case:
<name> <bit count> <hex of the bytes, zero-padded to whole bytes> ("-" for no bytes)."""
import struct


class Bits:
    def __init__(self):
        self.bits = []

    def bit(self, b):
        self.bits.append(1 if b else 0)

    def number(self, value, count):
        # count bits of value, most significant first
        for i in range(count - 1, -1, -1):
            self.bit((value >> i) & 1)

    def raw(self, data, count):
        # right-aligned raw write: whole bytes all 8 bits, a last partial byte its low bits
        i = 0
        while count > 0:
            take = min(8, count)
            self.number(data[i] & ((1 << take) - 1), take)
            count -= take
            i += 1

    def compressed(self, value):
        for byte in (3, 2, 1):
            current = (value >> (8 * byte)) & 0xFF
            if current == 0:
                self.bit(1)
                continue
            self.bit(0)
            for rest in range(byte, -1, -1):
                self.number((value >> (8 * rest)) & 0xFF, 8)
            return
        last = value & 0xFF
        if last & 0xF0 == 0:
            self.bit(1)
            self.number(last, 4)
        else:
            self.bit(0)
            self.number(last, 8)

    def hex(self):
        if not self.bits:
            return "-"
        padded = self.bits + [0] * (-len(self.bits) % 8)
        out = bytearray()
        for i in range(0, len(padded), 8):
            v = 0
            for b in padded[i:i + 8]:
                v = (v << 1) | b
            out.append(v)
        return out.hex()


# The string code: bytes ranked by how common they are, lengths 5/7/9/10 by rank, canonical codes
# ordered by length then byte value.
COMMON = (" etaoinshrdlucmf" "gpwybvkxjqzETAOINSHRDLUCMFGPWYBV"
          "KXJQZ0123456789.,:;!?'\"-_()/\n[]{}<>=+*&%$#@\t\r~^|")
order = [ord(c) for c in COMMON]
assert len(order) == 96 and len(set(order)) == 96
order += [b for b in range(256) if b not in set(order)]
lengths = {}
for rank, b in enumerate(order):
    lengths[b] = 5 if rank < 16 else 7 if rank < 48 else 9 if rank < 96 else 10
codes = {}
code = 0
for length in range(1, 11):
    for b in range(256):
        if lengths[b] == length:
            codes[b] = code
            code += 1
    code <<= 1
assert code == 1 << 11  # the code space is filled exactly


def text(w, data, limit=4095):
    data = data[:limit]
    w.compressed(sum(lengths[b] for b in data))
    for b in data:
        w.number(codes[b], lengths[b])


def view_id(w, kind, vid, prefix):
    def field(value, count):
        w.raw(struct.pack("<I", value), count)
    if kind == 0:
        if vid <= 16383:
            w.number(0b01, 2); field(vid, 14)
        else:
            w.number(0b101, 3); field(vid, 29)
    else:
        if vid <= 1023 and prefix <= 15:
            w.number(0b00, 2); field(prefix, 4); field(vid, 10)
        else:
            w.number(0b100, 3); field(prefix, 15); field(vid, 14)


cases = []


def case(name, build):
    w = Bits()
    build(w)
    cases.append((name, len(w.bits), w.hex()))


case("typed", lambda w: (w.bit(1), w.number(0x41, 8), w.number(0xFFFE, 16), w.number(0x12345678, 32),
                         w.raw(struct.pack(">f", 1.5), 32), w.bit(0)))
case("raw11", lambda w: w.raw(bytes([0xAB, 0x05]), 11))
case("raw3", lambda w: w.raw(bytes([0xFD]), 3))
case("vector_quaternion", lambda w: [w.raw(struct.pack(">f", v), 32) for v in (1.0, -2.5, 0.125, 0.0, 0.0, 0.0, 1.0)])
case("view_alloc_16383", lambda w: view_id(w, 0, 16383, 0))
case("view_alloc_16384", lambda w: view_id(w, 0, 16384, 0))
case("view_alloc_max", lambda w: view_id(w, 0, 536870911, 0))
case("view_scene_1023_15", lambda w: view_id(w, 1, 1023, 15))
case("view_scene_1023_16", lambda w: view_id(w, 1, 1023, 16))
case("view_scene_16383_32767", lambda w: view_id(w, 1, 16383, 32767))
case("view_unassigned", lambda w: view_id(w, 0, 0, 0))
for n in (0, 1, 15, 16, 255, 256, 65535, 65536, 0x12345678):
    case("compressed_%d" % n, lambda w, n=n: w.compressed(n))
case("text_hello", lambda w: text(w, b"hello world"))
case("text_empty", lambda w: text(w, b""))
case("text_mixed", lambda w: text(w, b"Qorva 3D!\n\x00\xff\xc3\xa9"))
case("text_5000", lambda w: text(w, bytes((i * 7) % 256 for i in range(5000))))
# Delta rules against an empty reference: an int 0, a float 0, bool false, an empty string, then an
# int 7, a float 2.0 and a string "ab".
case("delta_empty_reference", lambda w: (w.bit(0), w.bit(0), w.bit(0), w.bit(0),
                                         w.bit(1), w.number(7, 32), w.bit(1), w.raw(struct.pack(">f", 2.0), 32),
                                         w.bit(1), text(w, b"ab")))
for name, bits, hx in cases:
    print(name, bits, hx)
