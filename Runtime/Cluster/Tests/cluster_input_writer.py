#!/usr/bin/env python3
"""Writes the stored form of the cluster input manager, independently of the engine, as hex.

usage: cluster_input_writer.py little|big [NAME DEVICE SERVER INDEX TYPE]...
A 32-bit count of inputs, then per input three strings (32-bit byte count and UTF-8 bytes, each
padded to 4) and two 32-bit integers, the index and the type.
"""
import struct
import sys


def main():
    order = '<' if sys.argv[1] == 'little' else '>'
    fields = sys.argv[2:]
    out = bytearray(struct.pack(order + 'i', len(fields) // 5))
    for i in range(0, len(fields) - 4, 5):
        for text in fields[i:i + 3]:
            data = text.encode('utf-8')
            out += struct.pack(order + 'I', len(data)) + data
            while len(out) % 4:
                out.append(0)
        out += struct.pack(order + 'ii', int(fields[i + 3]), int(fields[i + 4]))
    print(out.hex())


if __name__ == '__main__':
    main()
