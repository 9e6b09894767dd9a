#!/usr/bin/env python3
"""Writes the PNG and JPEG fixtures of the image codec tests.

    python3 make_images.py <output folder>

PNG files are written here with zlib (the format is plain: chunks with CRC-32, filtered scanlines,
Adam7 interlacing by its published pass table). JPEG files come from libjpeg-turbo's own tools run on
a PPM source, and the expected pixels of each JPEG are djpeg's output:

    cjpeg -quality 85 source.ppm > baseline.jpg
    cjpeg -quality 85 -progressive source.ppm > progressive.jpg
    cjpeg -quality 85 -arithmetic source.ppm > arithmetic.jpg
    djpeg -rgb -pnm <file>.jpg > <file>.ppm          (the reference pixels)
    head -c 700 baseline.jpg > truncated.jpg
"""
import os
import struct
import subprocess
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth >= 8:
        return b"".join(v.to_bytes(depth // 8, "big") for v in samples)
    out = bytearray()
    per = 8 // depth
    for i in range(0, len(samples), per):
        byte = 0
        group = samples[i:i + per]
        for j, v in enumerate(group):
            byte |= v << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


def filtered(rows, depth, channels, filters=(0, 1, 2, 3, 4)):
    bpp = max(1, depth * channels // 8)
    out = bytearray()
    previous = None
    for index, row in enumerate(rows):
        kind = filters[index % len(filters)]
        prior = previous if previous is not None else bytes(len(row))
        line = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            if kind == 0:
                predictor = 0
            elif kind == 1:
                predictor = a
            elif kind == 2:
                predictor = b
            elif kind == 3:
                predictor = (a + b) // 2
            else:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line.append((x - predictor) & 0xFF)
        out.append(kind)
        out += line
        previous = row
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(path, width, height, depth, color_type, pixel, palette=None, trns=None, gamma=None, interlace=False):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    data = b""
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            rows = []
            for y in range(y0, height, dy):
                samples = []
                for x in range(x0, width, dx):
                    samples += pixel(x, y)
                if samples:
                    rows.append(pack_row(samples, depth))
            if rows:
                data += filtered(rows, depth, channels)
    else:
        rows = []
        for y in range(height):
            samples = []
            for x in range(width):
                samples += pixel(x, y)
            rows.append(pack_row(samples, depth))
        data = filtered(rows, depth, channels)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlace else 0))
    if gamma is not None:
        out += chunk(b"gAMA", struct.pack(">I", int(gamma * 100000)))
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def rgba(x, y):
    return [(x * 37 + y * 11) & 0xFF, (x * 5 + y * 53) & 0xFF, (x * 91 + 7) & 0xFF, (y * 29 + x * 3 + 60) & 0xFF]


def main():
    folder = sys.argv[1]
    p = lambda name: os.path.join(folder, name)
    png(p("rgba8.png"), 13, 7, 8, 6, rgba)
    png(p("rgb8.png"), 9, 5, 8, 2, lambda x, y: rgba(x, y)[:3])
    png(p("rgba16.png"), 7, 6, 16, 6, lambda x, y: [min(v * 257 + (x & 3), 65535) for v in rgba(x, y)])
    palette = [((i * 40) & 0xFF, (255 - i * 30) & 0xFF, (i * 90) & 0xFF) for i in range(6)]
    png(p("palette_trns.png"), 10, 6, 4, 3, lambda x, y: [(x + y) % 6], palette=palette, trns=bytes([0, 128, 255, 40]))
    for depth in (1, 2, 4):
        png(p(f"grey{depth}.png"), 11, 5, depth, 0, lambda x, y, d=depth: [(x * 3 + y) % (1 << d)])
    png(p("grey_alpha.png"), 6, 4, 8, 4, lambda x, y: [(x * 40) & 0xFF, (y * 60 + 20) & 0xFF])
    png(p("adam7.png"), 17, 11, 8, 6, rgba, interlace=True)
    png(p("noninterlaced_twin.png"), 17, 11, 8, 6, rgba)
    png(p("gamma.png"), 8, 4, 8, 2, lambda x, y: rgba(x, y)[:3], gamma=1 / 2.2)
    with open(p("not_an_image.bmp"), "wb") as f:
        f.write(b"BM" + bytes(60))

    # The JPEG source: a smooth picture with an edge, 45 x 30.
    width, height = 45, 30
    source = bytearray()
    for y in range(height):
        for x in range(width):
            source += bytes([(x * 5) & 0xFF, (y * 8) & 0xFF, 200 if x > y else 30])
    with open(p("source.ppm"), "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(source))
    for name, options in (("baseline", []), ("progressive", ["-progressive"]), ("arithmetic", ["-arithmetic"])):
        jpeg = subprocess.run(["cjpeg", "-quality", "85"] + options + [p("source.ppm")], check=True,
                              capture_output=True).stdout
        with open(p(name + ".jpg"), "wb") as f:
            f.write(jpeg)
        with open(p(name + ".ppm"), "wb") as f:
            f.write(subprocess.run(["djpeg", "-rgb", "-pnm", p(name + ".jpg")], check=True,
                                   capture_output=True).stdout)
    with open(p("baseline.jpg"), "rb") as f:
        head = f.read(700)
    with open(p("truncated.jpg"), "wb") as f:
        f.write(head)
    os.remove(p("source.ppm"))


if __name__ == "__main__":
    main()
