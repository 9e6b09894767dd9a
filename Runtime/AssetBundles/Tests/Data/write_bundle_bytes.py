#!/usr/bin/env python3
"""Writes the streamed little-endian form of one bundle object, as hex, to the file named first.

The object: name "bundle_a"; preload table of instance ids 11, 12, 13; container
"assets/a.png" -> (0, 1, 11) twice (the second (1, 2, 12)), "assets/b/hero.prefab" -> (2, 1, 13);
main asset (0, 3, 11); class versions (48, 1), (115, 2); compatibility 1; registered name
"bundle_a"; dependencies "shared", "tex"; not a scene bundle.
"""
import struct
import sys


def i32(v):
    return struct.pack("<i", v)


def string(s):
    b = s.encode()
    return i32(len(b)) + b + b"\0" * (-len(b) % 4)


def pptr(instance_id):
    # Memory passes store the instance id in the file id's place and a zero path id.
    return i32(instance_id) + struct.pack("<q", 0)


def info(index, size, asset):
    return i32(index) + i32(size) + pptr(asset)


out = string("bundle_a")
out += i32(3) + pptr(11) + pptr(12) + pptr(13)
container = [("assets/a.png", (0, 1, 11)), ("assets/a.png", (1, 2, 12)), ("assets/b/hero.prefab", (2, 1, 13))]
out += i32(len(container))
for key, value in container:
    out += string(key) + info(*value)
out += info(0, 3, 11)
out += i32(2) + i32(48) + i32(1) + i32(115) + i32(2)
out += struct.pack("<I", 1)
out += string("bundle_a")
out += i32(2) + string("shared") + string("tex")
out += b"\0"
out += b"\0" * (-len(out) % 4)
with open(sys.argv[1], "w") as f:
    f.write(out.hex())
