#!/usr/bin/env python3
"""Writes input_axes_le.bin: the input manager's stored fields (the "m_Axes" vector of the 18
default axes) as the little-endian streamed binary writer lays them out, encoded here by hand:
a 32-bit count, then per axis seven strings (32-bit length, bytes, aligned to 4) - the name, the two
descriptive names, and the negative, positive, alternative negative and alternative positive key
names - then gravity, dead, sensitivity (floats), snap and invert (bytes) aligned to 4, then type,
axis and joystick number (32-bit integers)."""
import os
import struct

KEY = 0      # type: keys or buttons
MOUSE = 1
JOYSTICK = 2


def key_axis(name, neg, pos, alt_neg, alt_pos):
    return dict(name=name, keys=(neg, pos, alt_neg, alt_pos), gravity=3.0, dead=0.001, sensitivity=3.0, snap=1,
                invert=0, type=KEY, axis=0)


def button_axis(name, pos, alt_pos=""):
    return dict(name=name, keys=("", pos, "", alt_pos), gravity=1000.0, dead=0.001, sensitivity=1000.0, snap=0,
                invert=0, type=KEY, axis=0)


def mouse_axis(name, axis):
    return dict(name=name, keys=("", "", "", ""), gravity=0.0, dead=0.0, sensitivity=0.1, snap=0, invert=0,
                type=MOUSE, axis=axis)


def joystick_axis(name, axis, invert=0):
    return dict(name=name, keys=("", "", "", ""), gravity=0.0, dead=0.19, sensitivity=1.0, snap=0, invert=invert,
                type=JOYSTICK, axis=axis)


AXES = [
    key_axis("Horizontal", "left", "right", "a", "d"),
    key_axis("Vertical", "down", "up", "s", "w"),
    button_axis("Fire1", "left ctrl", "mouse 0"),
    button_axis("Fire2", "left alt", "mouse 1"),
    button_axis("Fire3", "left shift", "mouse 2"),
    button_axis("Jump", "space"),
    mouse_axis("Mouse X", 0),
    mouse_axis("Mouse Y", 1),
    mouse_axis("Mouse ScrollWheel", 2),
    joystick_axis("Horizontal", 0),
    joystick_axis("Vertical", 1, invert=1),
    button_axis("Fire1", "joystick button 0"),
    button_axis("Fire2", "joystick button 1"),
    button_axis("Fire3", "joystick button 2"),
    button_axis("Jump", "joystick button 3"),
    button_axis("Submit", "return", "joystick button 0"),
    button_axis("Submit", "enter", "space"),
    button_axis("Cancel", "escape", "joystick button 1"),
]


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def string(text):
    raw = text.encode("utf-8")
    return pad(struct.pack("<i", len(raw)) + raw)


def axis_bytes(a):
    out = string(a["name"]) + string("") + string("")
    for key in a["keys"]:
        out += string(key)
    out += struct.pack("<fff", a["gravity"], a["dead"], a["sensitivity"])
    out += pad(struct.pack("<BB", a["snap"], a["invert"]))
    out += struct.pack("<iii", a["type"], a["axis"], 0)
    return out


here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "input_axes_le.bin"), "wb") as f:
    f.write(struct.pack("<i", len(AXES)) + b"".join(axis_bytes(a) for a in AXES))
