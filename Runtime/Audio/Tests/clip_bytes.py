#!/usr/bin/env python3
"""Prints, in hex, the stored form of an audio clip as the engine's binary writer lays it out:
the name, then the clip's fields in their documented order with 4-byte alignment after the bool
groups and the resource path. Usage: clip_bytes.py <little|big> <name> <loadType> <channels>
<frequency> <bits> <length> <tracker> <subsound> <preload> <background> <legacy3d> <source>
<offset> <size> <compression>"""
import struct
import sys


def pad(b):
    return b + b'\0' * (-len(b) % 4)


def main():
    a = sys.argv[1:]
    e = '<' if a[0] == 'little' else '>'
    name = a[1].encode()
    load, channels, freq, bits = (int(x) for x in a[2:6])
    length = float(a[6])
    tracker, sub, preload, background, legacy = int(a[7]), int(a[8]), int(a[9]), int(a[10]), int(a[11])
    source = a[12].encode()
    offset, size, compression = int(a[13]), int(a[14]), int(a[15])
    out = pad(struct.pack(e + 'i', len(name)) + name)
    out += struct.pack(e + 'iiiif', load, channels, freq, bits, length)
    out = pad(out + struct.pack('B', tracker))
    out += struct.pack(e + 'i', sub)
    out = pad(out + struct.pack('BBB', preload, background, legacy))
    out = pad(out + struct.pack(e + 'i', len(source)) + source)
    out += struct.pack(e + 'QQ', offset, size)
    out = pad(out + struct.pack(e + 'i', compression))
    print(out.hex())


if __name__ == '__main__':
    main()
