#!/usr/bin/env python3
"""Makes the seed corpus of the physics2d_classes fuzz target from the stored-bytes writer's cases:
each case behind its class byte, plain, flagged byte-swapped, and cut short.
Usage: write_physics2d_corpus.py <folder>"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
classes = {"settings": 0, "rigidbody": 1, "material": 2, "circle": 3, "box": 4, "edge": 5, "polygon": 6}
with tempfile.NamedTemporaryFile(suffix=".txt") as cases:
    subprocess.check_call([sys.executable, os.path.join(here, "write_physics2d_bytes.py"), cases.name])
    lines = open(cases.name).read().split()
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name, hexbytes in zip(lines[0::2], lines[1::2]):
    data = bytes.fromhex(hexbytes)
    which = classes[name]
    for suffix, head, body in (("", which, data), ("_swapped", which | 8, data), ("_short", which, data[: len(data) // 2])):
        with open(os.path.join(folder, name + suffix + ".bin"), "wb") as out:
            out.write(bytes([head]) + body)
