#!/usr/bin/env python3
"""Lays out a stored shader variant collection from the stored-form table, independently of the engine.

Usage: make_variant_collection_bytes.py <first shader instance id> <second shader instance id>
Prints the bytes (native order, references as written in memory passes: the instance id, then a
64-bit path id of 0) as hex. The first shader lists (pass 1, "FOG_LINEAR") and (pass 4, the keywords
"LIGHTMAP_ON _EMISSION"); the second lists (pass 0, no keywords).
"""
import struct
import sys

first, second = int(sys.argv[1]), int(sys.argv[2])
out = bytearray()


def align():
    while len(out) % 4:
        out.append(0)


def text(s):
    b = s.encode()
    out.extend(struct.pack('<i', len(b)))
    out.extend(b)
    align()


text('Preload')  # m_Name
entries = [(first, [('FOG_LINEAR', 1), ('LIGHTMAP_ON _EMISSION', 4)]), (second, [('', 0)])]
out.extend(struct.pack('<i', len(entries)))
for instance, variants in entries:
    out.extend(struct.pack('<iq', instance, 0))
    out.extend(struct.pack('<i', len(variants)))
    for keywords, pass_type in variants:
        text(keywords)
        out.extend(struct.pack('<i', pass_type))
sys.stdout.write(out.hex())
