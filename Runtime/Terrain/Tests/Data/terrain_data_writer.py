#!/usr/bin/env python3
"""Writes the stored form of one terrain asset record from the layout's field tables, for the C++
stored-form test: the name, the splat part, the detail part (detail_database_writer.py's scenario,
with its tree records at fields 10 and 11) and the height part (33 x 33 samples: an odd count,
so two bytes of padding follow them).

Usage: terrain_data_writer.py OUT_RECORD OUT_DETAIL OUT_HEIGHTS
The record and its two inner parts on their own (which the test loads into the parts first).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detail_database_writer  # noqa: E402


def align(data):
    return data + b"\0" * (-len(data) % 4)


def pptr(instance_id):
    return struct.pack("<iq", instance_id, 0)


def heights():
    samples = [(x * 7 + z * 3) % 32767 for x in range(33) for z in range(33)]
    out = struct.pack("<i", len(samples)) + struct.pack("<%dh" % len(samples), *samples)
    out = align(out)
    out += struct.pack("<i", 5) + struct.pack("<5f", 0.5, 0.25, 0.125, 0.0625, 1.0)
    out += struct.pack("<i", 10) + struct.pack("<10f", *[i / 10.0 for i in range(10)])
    out += struct.pack("<iifi3f", 33, 33, 2.5, 1, 0.5, 30.0, 0.75)
    return out


def main():
    record = align(struct.pack("<i", 5) + b"Hills")
    # m_SplatDatabase: two layers (texture, normalMap, tileSize, tileOffset, specularMetallic, smoothness)
    layers = [(31, 0, (8.0, 8.0), (0.0, 0.0), (0.0, 0.0, 0.0, 0.0), 0.0),
              (32, 33, (4.0, 6.0), (1.0, 2.0), (0.5, 0.25, 0.125, 0.75), 0.5)]
    record += struct.pack("<i", len(layers))
    for texture, normal, tile, offset, specular, smooth in layers:
        record += pptr(texture) + pptr(normal) + struct.pack("<2f2f4ff", *tile, *offset, *specular, smooth)
    record += struct.pack("<i", 1) + pptr(41)  # m_AlphaTextures
    record += struct.pack("<iii", 256, 128, -1)  # alphamap and base-map resolutions, colour space
    record = align(record + struct.pack("<??", True, False))
    detail = detail_database_writer.write("<")
    height = heights()
    record += detail + height
    for path, data in zip(sys.argv[1:4], (record, detail, height)):
        open(path, "wb").write(data)


if __name__ == "__main__":
    main()
