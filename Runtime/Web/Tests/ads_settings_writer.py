#!/usr/bin/env python3
"""Writes the stored form of the ads settings, independently of the engine, and prints it as hex.

usage: ads_settings_writer.py [little|big ENABLED INIT_ON_STARTUP TEST_MODE PLATFORM_MASK IOS_ID ANDROID_ID]...
One line of hex per group of seven arguments. Three one-byte bools, padding to 4, the 32-bit platform mask, then two strings (32-bit byte count
and UTF-8 bytes), each padded to 4.
"""
import struct
import sys


def write(endian, enabled, init, test, mask, ios, android):
    order = '<' if endian == 'little' else '>'
    out = bytearray(struct.pack('BBB', int(enabled), int(init), int(test)))

    def align():
        while len(out) % 4:
            out.append(0)

    def text(value):
        data = value.encode('utf-8')
        out.extend(struct.pack(order + 'I', len(data)))
        out.extend(data)
        align()

    align()
    out.extend(struct.pack(order + 'I', int(mask, 0)))
    text(ios)
    text(android)
    return out.hex()


def main():
    args = sys.argv[1:]
    for i in range(0, len(args) - 6, 7):
        print(write(*args[i:i + 7]))


if __name__ == '__main__':
    main()
