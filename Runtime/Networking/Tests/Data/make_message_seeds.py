#!/usr/bin/env python3
"""Writes the seed inputs of the manager's message fuzz target (Fuzz/LegacyMessagesFuzzer.cc).

    make_message_seeds.py <output folder>

An input is a run of (kind byte, length byte, bytes) records: kind 0 a script call (view id, mode
bits, parameters), 1 a network instantiation, 2 a destruction, 3 a view-id batch, 4 and up a state
of the probe view (bits 3-4 its synchronisation mode, bit 6 an initial state)."""
import contextlib
import io
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
with contextlib.redirect_stdout(io.StringIO()):
    import legacy_bits  # the bit writer and the view-id forms of the wire tests


def bits(build):
    w = legacy_bits.Bits()
    build(w)
    return bytes.fromhex(w.hex()) if w.bits else b""


def record(kind, payload):
    return bytes([kind, len(payload)]) + payload


def floats(w, values):
    for v in values:
        w.raw(struct.pack(">f", v), 32)


def call(w):
    legacy_bits.view_id(w, 1, 1, 0)
    w.number(3, 3)  # one player
    w.bit(1)        # relayed: a player index follows
    w.number(2, 32)


def instantiate(w, count):
    w.number(0, 32)  # group
    for word in (1, 2, 3, 4):
        w.number(word, 32)
    w.number(255, 8)
    floats(w, (1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0))
    w.number(count & 0xFFFFFFFF, 32)
    for i in range(3):
        legacy_bits.view_id(w, 0, 60 + i, 0)


def state(w):
    floats(w, (1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "call": record(0, bits(call)) + record(0, bits(lambda w: (legacy_bits.view_id(w, 1, 1, 0), w.number(2, 3)))),
        "instantiate": record(1, bits(lambda w: instantiate(w, 3))) + record(2, bits(lambda w: legacy_bits.view_id(w, 0, 60, 0))),
        "instantiate_lying_count": record(1, bits(lambda w: instantiate(w, -1))) + record(1, bits(lambda w: instantiate(w, 1 << 30))),
        "batch": record(3, struct.pack(">I", 5)) + record(3, b"\x01"),
        "states": record(0x40 | 0x08 | 4, bits(state)) + record(0x08 | 4, bits(lambda w: [w.bit(1), floats(w, (5.0,))])) +
                  record(0x10 | 4, bits(state)),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
