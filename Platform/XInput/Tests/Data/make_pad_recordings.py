#!/usr/bin/env python3
"""Writes the pad recordings of the tests in evemu-record's format: the capabilities the kernel's
xpad driver gives an Xbox 360 pad and an Xbox One pad, a keyboard-like node and a game session of
the 360 pad (frames of events, each ended by SYN_REPORT)."""
import os

EV_SYN, EV_KEY, EV_ABS, EV_FF = 0x00, 0x01, 0x03, 0x15
MAX = {EV_SYN: 0x1f, EV_KEY: 0x2ff, EV_ABS: 0x3f, EV_FF: 0x7f}
BTN = dict(A=0x130, B=0x131, X=0x133, Y=0x134, TL=0x136, TR=0x137, SELECT=0x13a, START=0x13b, MODE=0x13c,
           THUMBL=0x13d, THUMBR=0x13e)
ABS = dict(X=0x00, Y=0x01, Z=0x02, RX=0x03, RY=0x04, RZ=0x05, HAT0X=0x10, HAT0Y=0x11)
FF = [0x50, 0x51, 0x58, 0x59, 0x5a, 0x60]  # rumble, periodic, square, triangle, sine, gain


def mask(codes, top):
    data = bytearray(top // 8 + 1)
    for c in codes:
        data[c // 8] |= 1 << (c % 8)
    return data


def describe(name, ids, keys, axes, ff):
    lines = ["# EVEMU 1.3", "N: " + name, "I: %04x %04x %04x %04x" % ids, "P: 00 00 00 00 00 00 00 00"]
    types = {EV_SYN: [EV_SYN, EV_KEY, EV_ABS] + ([EV_FF] if ff else []), EV_KEY: keys, EV_ABS: [a[0] for a in axes]}
    if ff:
        types[EV_FF] = ff
    for t in sorted(types):
        data = mask(types[t], MAX[t])
        for at in range(0, len(data), 8):
            lines.append("B: %02x " % t + " ".join("%02x" % b for b in data[at:at + 8]))
    for code, lo, hi, fuzz, flat in axes:
        lines.append("A: %02x %d %d %d %d 0" % (code, lo, hi, fuzz, flat))
    return lines


def frames(steps):
    lines, time = [], 0
    for comment, events in steps:
        lines.append("# " + comment)
        for t, c, v in events + [(EV_SYN, 0, 0)]:
            lines.append("E: %d.%06d %04x %04x %04d" % (time // 1000000, time % 1000000, t, c, v))
        time += 8000
    return lines


stick = [(ABS[a], -32768, 32767, 16, 128) for a in ("X", "Y", "RX", "RY")]
hat = [(ABS["HAT0X"], -1, 1, 0, 0), (ABS["HAT0Y"], -1, 1, 0, 0)]
keys = sorted(BTN.values())
here = os.path.dirname(os.path.abspath(__file__))
K, A = lambda n, v: (EV_KEY, BTN[n], v), lambda n, v: (EV_ABS, ABS[n], v)
session = [
    ("A down", [K("A", 1)]),
    ("A up", [K("A", 0)]),
    ("left stick right and up", [A("X", 32767), A("Y", -32768)]),
    ("left stick left and down", [A("X", -32768), A("Y", 32767)]),
    ("left stick a little right, Y at rest (the driver flips the pad's 0 to -1)", [A("X", 5000), A("Y", -1)]),
    ("left trigger full, right trigger at 51", [A("X", 0), A("Z", 255), A("RZ", 51)]),
    ("triggers released, d-pad up and right", [A("Z", 0), A("RZ", 0), A("HAT0X", 1), A("HAT0Y", -1)]),
    ("d-pad released, right shoulder and start down", [A("HAT0X", 0), A("HAT0Y", 0), K("TR", 1), K("START", 1)]),
    ("right shoulder and start up, right stick half right and half up",
     [K("TR", 0), K("START", 0), A("RX", 16384), A("RY", -16384)]),
]
with open(os.path.join(here, "xbox360.evemu"), "w") as f:
    f.write("\n".join(describe("Microsoft X-Box 360 pad", (3, 0x045e, 0x028e, 0x0114), keys,
                               stick[:2] + [(ABS["Z"], 0, 255, 0, 0)] + stick[2:] + [(ABS["RZ"], 0, 255, 0, 0)] + hat, FF)
                      + frames(session)) + "\n")
with open(os.path.join(here, "xboxone.evemu"), "w") as f:
    f.write("\n".join(describe("Microsoft X-Box One S pad", (3, 0x045e, 0x02ea, 0x0301), keys,
                               stick[:2] + [(ABS["Z"], 0, 1023, 0, 0)] + stick[2:] + [(ABS["RZ"], 0, 1023, 0, 0)] + hat, FF))
            + "\n")
with open(os.path.join(here, "keyboard.evemu"), "w") as f:
    f.write("\n".join(describe("AT Translated Set 2 keyboard", (0x11, 1, 1, 0xab41), list(range(1, 0x78)), [], None)) + "\n")
