#!/usr/bin/env python3
"""Writes the stored form of one terrain asset record from the layout's field tables, for the C++
stored-form test: the name, the splat part, the detail part (detail_database_writer.py's scenario,
with its tree records at fields 10 and 11) and the height part (33 x 33 samples: an odd count,
so two bytes of padding follow them).

Usage: terrain_data_writer.py OUT_RECORD OUT_DETAIL OUT_HEIGHTS
The record and its two inner parts on their own (which the test loads into the parts first).
       terrain_data_writer.py --variants OUT_BASE PREFAB
The record in both byte orders (OUT_BASE.le, OUT_BASE.be), and again with the second detail
layer's prototype reference (55) replaced by PREFAB and its stored mesh flag (1) by 0
(OUT_BASE-prefab.le, OUT_BASE-prefab.be).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detail_database_writer  # noqa: E402


def align(data):
    return data + b"\0" * (-len(data) % 4)


ORDER = "<"


def pptr(instance_id):
    return struct.pack(ORDER + "iq", instance_id, 0)


def heights():
    samples = [(x * 7 + z * 3) % 32767 for x in range(33) for z in range(33)]
    out = struct.pack(ORDER + "i", len(samples)) + struct.pack(ORDER + "%dh" % len(samples), *samples)
    out = align(out)
    out += struct.pack(ORDER + "i", 5) + struct.pack(ORDER + "5f", 0.5, 0.25, 0.125, 0.0625, 1.0)
    out += struct.pack(ORDER + "i", 10) + struct.pack(ORDER + "10f", *[i / 10.0 for i in range(10)])
    out += struct.pack(ORDER + "iifi3f", 33, 33, 2.5, 1, 0.5, 30.0, 0.75)
    return out


def write(order, prefab=55, use_mesh=1):
    """(record, detail part, height part) in the byte order."""
    global ORDER
    ORDER = order
    record = align(struct.pack(ORDER + "i", 5) + b"Hills")
    # m_SplatDatabase: two layers (texture, normalMap, tileSize, tileOffset, specularMetallic, smoothness)
    layers = [(31, 0, (8.0, 8.0), (0.0, 0.0), (0.0, 0.0, 0.0, 0.0), 0.0),
              (32, 33, (4.0, 6.0), (1.0, 2.0), (0.5, 0.25, 0.125, 0.75), 0.5)]
    record += struct.pack(ORDER + "i", len(layers))
    for texture, normal, tile, offset, specular, smooth in layers:
        record += pptr(texture) + pptr(normal) + struct.pack(ORDER + "2f2f4ff", *tile, *offset, *specular, smooth)
    record += struct.pack(ORDER + "i", 1) + pptr(41)  # m_AlphaTextures
    record += struct.pack(ORDER + "iii", 256, 128, -1)  # alphamap and base-map resolutions, colour space
    record = align(record + struct.pack(ORDER + "??", True, False))
    detail = detail_database_writer.write(ORDER, prefab, use_mesh)
    height = heights()
    return record + detail + height, detail, height


def main():
    if sys.argv[1] == "--variants":
        # OUT_BASE PREFAB: OUT_BASE.le/.be (as below) and OUT_BASE-prefab.le/.be, whose second detail
        # layer names PREFAB with the mesh flag 0 stored.
        base, prefab = sys.argv[2], int(sys.argv[3])
        for order, suffix in (("<", ".le"), (">", ".be")):
            open(base + suffix, "wb").write(write(order)[0])
            open(base + "-prefab" + suffix, "wb").write(write(order, prefab, 0)[0])
        return
    for path, data in zip(sys.argv[1:4], write("<")):
        open(path, "wb").write(data)


if __name__ == "__main__":
    main()
