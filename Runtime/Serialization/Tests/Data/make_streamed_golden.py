#!/usr/bin/env python3
"""Writes streamed_sample_be.bin: the big-endian streamed form of the sample object of the
streamed-transfer tests, encoded independently with Python's struct module.

Run from this folder: python3 make_streamed_golden.py
"""
import struct

out = bytearray()


def put(fmt, *values):
    out.extend(struct.pack('>' + fmt, *values))


def align():
    while len(out) % 4:
        out.append(0)


def string(text):
    data = text.encode('utf-8')
    put('i', len(data))
    out.extend(data)
    align()


put('?', True)                       # m_Bool
put('B', 0xAB)                       # m_UInt8
put('h', -2)                         # m_SInt16
put('H', 0xBEEF)                     # m_UInt16
put('i', -123456)                    # m_Int
put('I', 0xDEADBEEF)                 # m_UInt
put('q', -0x123456789)               # m_SInt64
put('Q', 0xFEDCBA9876543210)         # m_UInt64
put('f', 1.5)                        # m_Float
put('d', -2.25)                      # m_Double
string('hello')                      # m_String
put('i', 3); put('3i', 1, -2, 3)     # m_Ints
put('i', 3); put('3h', 7, -8, 9)     # m_Shorts
align()
put('i', 2)                          # m_Map
put('i', 1); string('a')
put('i', 2); string('bc')
put('i', 5); out.extend(bytes([1, 2, 3, 4, 5])); align()  # m_Blob (typeless)
string('')                           # m_Empty

with open('streamed_sample_be.bin', 'wb') as f:
    f.write(out)
