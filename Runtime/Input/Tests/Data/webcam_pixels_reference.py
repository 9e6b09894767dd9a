#!/usr/bin/env python3
"""The picture a texture receives from one captured frame, computed on its own.

Usage: webcam_pixels_reference.py <width> <height> <stride> <fill> <frame.bgrx> <out>
The frame holds width x height pixels of four bytes (blue, green, red, unused), in the order the
capture layer hands them over. The picture has rows `stride` bytes apart, every byte first `fill`;
each pixel's bytes 1, 2 and 3 take red, green and blue, byte 0 and the bytes past a row stay `fill`.
"""
import sys


def main():
    width, height, stride, fill = (int(v) for v in sys.argv[1:5])
    frame = open(sys.argv[5], "rb").read()
    assert len(frame) == width * height * 4
    picture = bytearray([fill]) * (stride * height)
    for row in range(height):
        for x in range(width):
            src = (row * width + x) * 4
            dst = row * stride + x * 4
            blue, green, red = frame[src], frame[src + 1], frame[src + 2]
            picture[dst + 1] = red
            picture[dst + 2] = green
            picture[dst + 3] = blue
    open(sys.argv[6], "wb").write(bytes(picture))


if __name__ == "__main__":
    main()
