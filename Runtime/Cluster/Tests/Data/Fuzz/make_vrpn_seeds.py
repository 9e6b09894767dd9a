#!/usr/bin/env python3
"""Writes the seed corpus of the vrpn_stream fuzz target (run from this folder): the first byte
picks the cut point, then a server's stream as vrpn_server.py encodes it."""
import os
import struct

COOKIE = b"vrpn: ver. 07.35  0".ljust(24, b"\0")


def message(sender, kind, body, sequence=0):
    return struct.pack(">IiiiiI", 24 + len(body), 1, 2, sender, kind, sequence) + body + b"\0" * ((8 - len(body) % 8) % 8)


def describe(ident, kind, name):
    data = name.encode() + b"\0"
    return message(ident, kind, struct.pack(">I", len(data)) + data)


def stream():
    out = COOKIE
    for ident, name in ((0, "vrpn_Analog Channel"), (1, "vrpn_Button Change"), (2, "vrpn_Tracker Pos_Quat")):
        out += describe(ident, -2, name)
    out += describe(0, -1, "Wand") + describe(1, -1, "Head")
    return out


seeds = {
    "analog": stream() + message(0, 0, struct.pack(">d", 40) + b"".join(struct.pack(">d", i) for i in range(40))),
    "button": stream() + message(0, 1, struct.pack(">ii", 3, 1)),
    "tracker": stream() + message(1, 2, struct.pack(">i4x7d", 2, 1, 2, 3, 0, 0, 0, 1)),
    "bad_length": stream() + struct.pack(">IiiiiI", 8, 0, 0, 0, -1, 0),
    "bad_cookie": b"vrpn: ver. 08.00  0".ljust(24, b"\0") + describe(0, -1, "Wand"),
}
folder = "vrpn_stream"
os.makedirs(folder, exist_ok=True)
for index, (name, data) in enumerate(seeds.items()):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes([index * 50 % 256]) + data)
