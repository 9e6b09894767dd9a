#!/usr/bin/python3
"""Independent writer of the stored Animator component, and the parameter ids of names.

    make_animator.py component     lines "component <le|be|v2le|v2be> <hex>"
    make_animator.py hashes        lines "hash <hex of the UTF-8 name> <signed 32-bit CRC-32>"

component: the game object reference (null), m_Enabled and alignment, m_Avatar and m_Controller
(null references: a 32-bit file id and a 64-bit path id each), m_CullingMode 1, m_UpdateMode 2,
m_ApplyRootMotion true, m_LinearVelocityBlending false, alignment, m_HasTransformHierarchy false,
m_AllowConstantClipSamplingOptimization true, alignment.
v2: version 2 data whose "m_UpdateMode" slot is the old bool "m_AnimatePhysics" (true), followed by
the two bools of the root motion, alignment, the two last bools, alignment.
"""
import struct
import sys
import zlib


def component():
    for order, name in (("<", "le"), (">", "be")):
        pptr = struct.pack(order + "iq", 0, 0)
        head = pptr + struct.pack(order + "B", 1) + b"\0" * 3 + pptr + pptr
        data = head + struct.pack(order + "ii", 1, 2) + struct.pack(order + "BB", 1, 0) + b"\0" * 2
        data += struct.pack(order + "BB", 0, 1) + b"\0" * 2
        print("component", name, data.hex())
        old = head + struct.pack(order + "i", 1) + struct.pack(order + "BBB", 1, 1, 0) + b"\0"
        old += struct.pack(order + "BB", 0, 1) + b"\0" * 2
        print("component", "v2" + name, old.hex())


def hashes():
    names = ["Speed", "Go", "", "Base Layer.Move", "Geschwindigkeit\u00e4", "\u901f\u5ea6", "caf\u00e9 \U0001F600", "Sprung\u00df"]
    for text in names:
        data = text.encode("utf-8")
        value = zlib.crc32(data)
        if value >= 1 << 31:
            value -= 1 << 32
        print("hash", data.hex() or "-", value)


if __name__ == "__main__":
    {"component": component, "hashes": hashes}[sys.argv[1]]()
