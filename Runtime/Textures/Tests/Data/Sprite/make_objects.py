#!/usr/bin/env python3
"""Writes the golden serialized "Sprite" objects of the texture tests, in both byte orders.

    python3 make_objects.py <output folder>

A sprite is stored as: name; m_Rect (x, y, width, height); m_Offset (x, y); m_Border (x, y, z, w);
m_PixelsToUnits; m_Pivot (x, y); m_Extrude (unsigned); m_IsPolygon (one byte), padding to 4;
then m_RD: texture and alphaTexture (file id as a 32-bit integer, path id as a 64-bit integer),
the vertex count and the vertices (x, y, z; vertex version 1 also stores u, v after them), the
index count and the 16-bit indices, padding to 4, textureRect, textureRectOffset, settingsRaw
(unsigned) and uvTransform, padding to 4.
"""
import struct
import sys


def align(data):
    return data + b"\0" * (-len(data) % 4)


def string(order, text):
    raw = text.encode()
    return align(struct.pack(order + "i", len(raw)) + raw)


# A 64 x 32 pixel rectangle at (16, 8), pivot at its centre, 32 pixels per unit, a tight mesh of
# five vertices (a house outline) with three triangles.
VERTICES = [(-1.0, -0.5, 0.0), (1.0, -0.5, 0.0), (1.0, 0.25, 0.0), (0.0, 0.5, 0.0), (-1.0, 0.25, 0.0)]
OLD_UVS = [(0.9, 0.9)] * 5
INDICES = [0, 1, 2, 0, 2, 4, 4, 2, 3]


def sprite(order, vertex_version):
    out = string(order, "GoldenSprite")
    out += struct.pack(order + "4f", 16.0, 8.0, 64.0, 32.0)       # m_Rect
    out += struct.pack(order + "2f", 0.0, 0.0)                    # m_Offset
    out += struct.pack(order + "4f", 1.0, 2.0, 3.0, 4.0)          # m_Border
    out += struct.pack(order + "f", 32.0)                         # m_PixelsToUnits
    out += struct.pack(order + "2f", 0.5, 0.5)                    # m_Pivot
    out += struct.pack(order + "I", 2)                            # m_Extrude
    out = align(out + struct.pack("B", 0))                        # m_IsPolygon
    out += struct.pack(order + "iq", 0, 0)                        # texture (none)
    out += struct.pack(order + "iq", 0, 0)                        # alphaTexture
    out += struct.pack(order + "i", len(VERTICES))
    for v, uv in zip(VERTICES, OLD_UVS):
        out += struct.pack(order + "3f", *v)
        if vertex_version == 1:
            out += struct.pack(order + "2f", *uv)
    out += struct.pack(order + "i", len(INDICES))
    out = align(out + struct.pack(order + "%dH" % len(INDICES), *INDICES))
    out += struct.pack(order + "4f", 16.0, 8.0, 64.0, 32.0)       # textureRect
    out += struct.pack(order + "2f", 0.0, 0.0)                    # textureRectOffset
    out += struct.pack(order + "I", 0x41)                         # packed, tight mesh
    out += struct.pack(order + "4f", 32.0, 48.0, 32.0, 24.0)      # uvTransform
    return align(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for suffix, order in (("le", "<"), ("be", ">")):
        for version in (1, 2):
            with open(f"{folder}/sprite_v{version}.{suffix}.bin", "wb") as f:
                f.write(sprite(order, version))


if __name__ == "__main__":
    main()
