#!/usr/bin/env python3
"""Writes the stored bytes of a ScriptMapper (native byte order, memory pass: a reference is the
instance id and a zero 64-bit path id) for the shader asset tests, independently of the engine.

scriptmapper.bin: shaders 1000 "Legacy Shaders/Diffuse" and 1002 "UI/Default", preload false.
scriptmapper_dup.bin: two entries for instance 1000 ("First", then "Second") and preload true."""
import struct
import sys
from pathlib import Path


def string(s):
    b = s.encode()
    return struct.pack('<i', len(b)) + b + b'\0' * (-len(b) % 4)


def mapper(entries, preload):
    out = struct.pack('<i', len(entries))
    for instance_id, name in entries:
        out += struct.pack('<iq', instance_id, 0) + string(name)
    return out + struct.pack('<B', 1 if preload else 0)


def main(folder):
    Path(folder, 'scriptmapper.bin').write_bytes(
        mapper([(1000, 'Legacy Shaders/Diffuse'), (1002, 'UI/Default')], False))
    Path(folder, 'scriptmapper_dup.bin').write_bytes(mapper([(1000, 'First'), (1000, 'Second')], True))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).parent))
