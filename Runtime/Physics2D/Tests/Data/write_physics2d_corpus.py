#!/usr/bin/env python3
"""Makes the seed corpus of the physics2d_classes fuzz target from the stored-bytes writer's cases:
each case behind its class byte, plain, flagged byte-swapped, and cut short.
Usage: write_physics2d_corpus.py <folder>"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
classes = {"settings": 0, "rigidbody": 1, "material": 2, "circle": 3, "box": 4, "edge": 5, "polygon": 6, "distance": 7,
           "spring": 8, "hinge": 9, "slider": 10, "wheel": 11, "fixed": 12, "friction": 13, "target": 14, "relative": 15,
           "area": 16, "buoyancy": 17, "point": 18, "surface": 19, "platform": 20, "constantforce": 21}
with tempfile.NamedTemporaryFile(suffix=".txt") as cases:
    subprocess.check_call([sys.executable, os.path.join(here, "write_physics2d_bytes.py"), cases.name])
    lines = open(cases.name).read().split()
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name, hexbytes in zip(lines[0::2], lines[1::2]):
    data = bytes.fromhex(hexbytes)
    # The class byte: bits 0-2 and 4-7 the class, bit 3 byte-swapped.
    which = (classes[name] & 7) | ((classes[name] >> 3) << 4)
    for suffix, head, body in (("", which, data), ("_swapped", which | 8, data), ("_short", which, data[: len(data) // 2])):
        with open(os.path.join(folder, name + suffix + ".bin"), "wb") as out:
            out.write(bytes([head]) + body)
