#!/usr/bin/env python3
"""Writes the golden serialized "RenderTexture" objects of the texture tests, in both byte orders.

    python3 make_objects.py <output folder>

The streamed form: the name, then width, height, anti-aliasing, depth format and colour format as
32-bit integers (depth format before colour format), the three flags mip map, generate mips and sRGB
as bytes, padding to 4 bytes, then the sampler settings (filter, aniso, mip bias as a float, wrap).
"""
import struct
import sys


def align(data):
    return data + b"\0" * (-len(data) % 4)


def string(order, text):
    raw = text.encode()
    return align(struct.pack(order + "i", len(raw)) + raw)


def render_texture(order, name, width, height, aa, depth, color, mip, gen, srgb, filt, aniso, bias, wrap):
    out = string(order, name)
    out += struct.pack(order + "iiiii", width, height, aa, depth, color)
    out += struct.pack("BBB", mip, gen, srgb)
    out = align(out)
    out += struct.pack(order + "iifi", filt, aniso, bias, wrap)
    return out


CASES = {
    # name: arguments after the byte order
    "plain": ("GoldenTarget", 512, 256, 4, 2, 0, 0, 1, 0, 1, 1, 0.0, 1),
    "hdrmips": ("GoldenHDR", 128, 128, 1, 1, 2, 1, 0, 1, 2, 0, -0.25, 0),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for key, args in CASES.items():
        for suffix, order in (("le", "<"), ("be", ">")):
            with open(f"{folder}/{key}.{suffix}.bin", "wb") as f:
                f.write(render_texture(order, *args))


if __name__ == "__main__":
    main()
