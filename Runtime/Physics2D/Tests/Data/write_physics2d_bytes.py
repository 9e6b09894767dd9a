#!/usr/bin/env python3
"""Writes the stored bytes of the 2D physics classes (little-endian streamed form) as hex lines,
one per case, from their field lists: references are (file id int32, path id int64); bools and
bytes are one byte; strings are a length and their bytes; the stream aligns to 4 bytes where the
class says so. Usage: write_physics2d_bytes.py <output file>"""
import struct
import sys

def align(data):
    return data + b"\0" * (-len(data) % 4)

NULL_REF = struct.pack("<iq", 0, 0)

def string(text):
    raw = text.encode()
    return align(struct.pack("<i", len(raw)) + raw)

def collider(enabled, density, trigger, effector, offset):
    # Behaviour: game object, enabled, aligned; then the collider's own fields.
    head = align(NULL_REF + struct.pack("<?", enabled))
    return head + align(struct.pack("<f", density) + NULL_REF + struct.pack("<??", trigger, effector)) + struct.pack("<2f", *offset)

INF = float("inf")

def joint(collide, break_force, break_torque):
    # Behaviour (game object, enabled, aligned), then the connected body (none) and thresholds.
    return align(NULL_REF + struct.pack("<?", True)) + align(struct.pack("<?", collide)) + NULL_REF + struct.pack("<2f", break_force, break_torque)

def anchored(auto, anchor, connected, collide=False, break_force=INF, break_torque=INF):
    return joint(collide, break_force, break_torque) + align(struct.pack("<?", auto)) + struct.pack("<4f", *anchor, *connected)

def flag(value):
    return align(struct.pack("<?", value))

def effector(use_mask, mask):
    return align(NULL_REF + struct.pack("<?", True)) + flag(use_mask) + struct.pack("<I", mask)

# Layers 4 and 9 do not collide.
matrix = [0xFFFFFFFF] * 32
matrix[4] &= ~(1 << 9)
matrix[9] &= ~(1 << 4)

cases = {
    "settings": align(struct.pack("<2f", 0, -20) + NULL_REF + struct.pack("<ii", 6, 2)
                      + struct.pack("<11f", 1.5, 0.2, 8, 100, 360, 0.02, 0.2, 0.75, 0.5, 0.01, 2)
                      + struct.pack("<???", False, True, True))
                + struct.pack("<i", 32) + struct.pack("<32I", *matrix),
    "rigidbody": align(NULL_REF + struct.pack("<?", True)) + align(struct.pack("<4f?BBB", 2.5, 0.5, 0.25, -2, True, 1, 2, 1))
                 + struct.pack("<i", 5),
    "material": string("Ice") + struct.pack("<2f", 0.05, 0.8),
    "circle": collider(True, 1.0, True, False, (0.5, -0.25)) + struct.pack("<f", 1.25),
    "box": collider(False, 1.0, False, True, (0, 1)) + struct.pack("<2f", 3, 0.5),
    "edge": collider(True, 1.0, False, False, (0, 0)) + struct.pack("<i", 3) + struct.pack("<6f", -1, 0, 0, 0.5, 1, 0),
    "polygon": collider(True, 1.0, False, False, (0, 0)) + struct.pack("<i", 2)
               + struct.pack("<i", 3) + struct.pack("<6f", 0, 0, 1, 0, 0, 1)
               + struct.pack("<i", 4) + struct.pack("<8f", 2, 2, 3, 2, 3, 3, 2, 3),
    "hinge": anchored(True, (0, 1.5), (0, 0), break_force=50) + flag(True) + struct.pack("<2f", 90, 200)
             + flag(True) + struct.pack("<2f", 60, -45),
    "distance": anchored(False, (0.5, 0), (1, 2)) + flag(False) + struct.pack("<f", 2.5) + flag(True),
    "spring": anchored(False, (0, 0), (0, 3), collide=True) + flag(True) + struct.pack("<3f", 1, 0.5, 4),
    "slider": anchored(False, (0, 0), (0, 0)) + flag(False) + struct.pack("<f", 30) + flag(False) + struct.pack("<2f", 0, 10000)
              + flag(True) + struct.pack("<2f", -1, 2),
    "wheel": anchored(True, (0, -0.5), (0, 0)) + struct.pack("<3f", 0.5, 4, 90) + flag(True) + struct.pack("<2f", -180, 30),
    "fixed": anchored(True, (1, 0), (0, 0), break_torque=5) + struct.pack("<2f", 0.25, 2),
    "friction": anchored(True, (0, 0), (0, 0)) + struct.pack("<2f", 3, 0.5),
    "target": joint(True, INF, INF) + struct.pack("<4f", 0.25, 0, 3, 4) + flag(False) + struct.pack("<3f", 500, 0.5, 2),
    "area": effector(True, 0xFFFFFFDF) + flag(True) + struct.pack("<5f", 45, -20, 5, 0.5, 0.25) + align(struct.pack("<B", 1)),
    "buoyancy": effector(False, 0xFFFFFFFF) + struct.pack("<7f", 1.5, 3, 4, 2, 90, 1, 0.5),
    "point": effector(True, 0xFFFFFFFF) + struct.pack("<5f", -10, 2, 0.5, 1, 0) + align(struct.pack("<3B", 1, 0, 2)),
    "surface": effector(True, 0x0000FFFF) + struct.pack("<3f", 2, 0.5, 1) + align(struct.pack("<???", True, False, True)),
    "platform": effector(True, 0xFFFFFFFF) + align(struct.pack("<??", True, True)) + struct.pack("<f", 120)
                + align(struct.pack("<??", False, True)) + struct.pack("<f", 10),
    "constantforce": align(NULL_REF + struct.pack("<?", True)) + struct.pack("<5f", 1, 2, -3, 0.5, 90),
    "relative": joint(False, INF, INF) + struct.pack("<3f", 100, 20, 0.5) + flag(False) + struct.pack("<3f", 1, -2, 45),
}

with open(sys.argv[1], "w") as out:
    for name, data in cases.items():
        out.write("%s %s\n" % (name, data.hex()))
