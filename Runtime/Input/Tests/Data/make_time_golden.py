#!/usr/bin/env python3
"""Writes the golden files of the time manager's serialization tests, encoded independently with
Python's struct module from the format's description.

Run from this folder: python3 make_time_golden.py

  time_fields_le.bin        the stored fields, little-endian: "Fixed Timestep" 0.0125,
                            "Maximum Allowed Timestep" 0.25, "m_TimeScale" 1.5 (3 x float)
  time_fields_be.bin        the same, big-endian
  time_fields_no_max_le.bin the stored fields of an older layout without "Maximum Allowed Timestep"
  time_typetree.bin         the class's type tree in the nested stored form of file version 9
                            (little-endian): per node type, name, byte size, index, array flag,
                            version, meta flags, child count, then the children
  time_typetree_no_max.bin  the type tree of that older layout
  time_state.bin            the 173-byte state record (native little-endian order, no padding)
"""
import struct

SIMPLE_EDITOR = 0x800


def node(type_name, name, size, index, flags, children=()):
    out = bytearray()
    out += type_name.encode() + b'\0' + name.encode() + b'\0'
    out += struct.pack('<iiiiIi', size, index, 0, 1, flags, len(children))
    for child in children:
        out += child
    return bytes(out)


def type_tree(fields):
    children = [node('float', name, 4, i + 1, SIMPLE_EDITOR) for i, name in enumerate(fields)]
    return node('TimeManager', 'Base', 4 * len(fields), 0, 0, children)


FIELDS = ['Fixed Timestep', 'Maximum Allowed Timestep', 'm_TimeScale']
FIELDS_NO_MAX = ['Fixed Timestep', 'm_TimeScale']


def state_record():
    out = bytearray()
    out += struct.pack('<???', False, True, False)           # first frame after reset/pause, first fixed step
    out += struct.pack('<iiii', 1234, 1230, 0, 60)           # frame count, rendered frames, reserved, capture
    out += struct.pack('<ddddd', 11.5, 100.25, -3.75, 20.5, 0.015625)  # zero, start, level offset, unscaled, delta
    out += struct.pack('<??', True, False)                   # frozen, in fixed step
    out += struct.pack('<ff', 2.0, 0.5)                      # time scale, maximum allowed timestep
    out += struct.pack('<d', 99.125)                         # last frame start
    out += struct.pack('<ddffff', 8.75, 8.5, 0.25, 0.125, 0.75, 4.0)       # dynamic holder
    out += struct.pack('<ddffff', 8.5, 8.4375, 0.0625, 0.0625, 1.0, 16.0)  # fixed holder
    out += struct.pack('<ddffff', 8.75, 8.5, 0.25, 0.125, 0.75, 4.0)       # active holder (the dynamic)
    assert len(out) == 173
    return bytes(out)


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


write('time_fields_le.bin', struct.pack('<fff', 0.0125, 0.25, 1.5))
write('time_fields_be.bin', struct.pack('>fff', 0.0125, 0.25, 1.5))
write('time_fields_no_max_le.bin', struct.pack('<ff', 0.0125, 1.5))
write('time_typetree.bin', type_tree(FIELDS))
write('time_typetree_no_max.bin', type_tree(FIELDS_NO_MAX))
write('time_state.bin', state_record())
