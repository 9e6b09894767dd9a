#!/usr/bin/env python3
"""Writes compiled sub-program records (little-endian 32-bit words; strings as length, bytes,
zero padding to 4) for the Tinctor blob tests, independently of the engine's reader.

subprogram.bin: one record. program_blob.bin: a program blob (count, offset/length pairs, entries)
holding that record and a second one, as a shader asset stores it after decompression."""
import struct
import sys
from pathlib import Path

VERSION = 0x0C02CD60


def word(v):
    return struct.pack('<i' if v < 0 else '<I', v)


def string(s):
    b = s.encode()
    return word(len(b)) + b + b'\0' * (-len(b) % 4)


def record(program_type, keywords, code, source_mask, bindings, buffers, resources):
    out = word(VERSION) + word(program_type) + word(7) + word(8) + word(9)
    out += word(len(keywords)) + b''.join(string(k) for k in keywords)
    out += word(len(code)) + code + b'\0' * (-len(code) % 4)
    out += word(source_mask)
    out += word(len(bindings)) + b''.join(word(s) + word(t) for s, t in bindings)
    out += word(len(buffers))
    for name, size, constants in buffers:
        out += string(name) + word(size) + word(len(constants))
        for cname, ctype, rows, dim, is_matrix, array, index in constants:
            out += string(cname) + b''.join(word(v) for v in (ctype, rows, dim, is_matrix, array, index))
    out += word(len(resources))
    for name, kind, index, extra in resources:
        out += string(name) + word(kind) + word(index) + struct.pack('<I', extra)
    return out


def main(folder):
    first = record(
        program_type=9,
        keywords=['BLOB_ON', 'SHADOWS_SCREEN'],
        code=b'#version 330\nvoid main(){}',
        source_mask=0x80,
        bindings=[(0, 0), (3, 4), (7, 27), (1, -1), (2, 99)],
        buffers=[('', 0, [('_Outside', 0, 1, 4, 0, 0, 16), ('_OutMatrix', 3, 4, 4, 1, 2, 32)]),
                 ('PerDraw', 112, [('_InBuffer', 1, 1, 3, 0, 4, 0), ('_InMatrix', 0, 3, 4, 1, 0, 64)]),
                 ('Empty', 16, [])],
        resources=[('_MainTex', 0, 3, 0x00000102), ('_NoSampler', 0, 4, 0xFFFFFF02),
                   ('PerDraw', 1, 1, 0), ('_Buf', 2, 5, 0), ('_Skipped', 7, 1, 0)])
    second = record(program_type=5, keywords=[], code=b'x', source_mask=1, bindings=[], buffers=[], resources=[])
    Path(folder, 'subprogram.bin').write_bytes(first)
    entries = [first, second]
    header = 4 + 8 * len(entries)
    blob = word(len(entries))
    offset = header
    for e in entries:
        blob += word(offset) + word(len(e))
        offset += len(e)
    blob += b''.join(entries)
    Path(folder, 'program_blob.bin').write_bytes(blob)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).parent))
