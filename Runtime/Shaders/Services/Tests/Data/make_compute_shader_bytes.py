#!/usr/bin/env python3
"""Lays out a stored compute shader from the stored-form tables, independently of the engine.

Usage: make_compute_shader_bytes.py [native|swap] [tgs2]
Prints the object's bytes as hex. "swap" writes every 32-bit value big-endian; "tgs2" stores the
first kernel's thread-group size with a count of 2 (4, 2) instead of 3 (8, 8, 1).
"""
import struct
import sys

order = '>' if 'swap' in sys.argv[1:] else '<'
tgs2 = 'tgs2' in sys.argv[1:]


class Out:
    def __init__(self):
        self.data = bytearray()

    def i32(self, v):
        self.data += struct.pack(order + 'i', v)

    def u32(self, v):
        self.data += struct.pack(order + 'I', v)

    def raw(self, b):
        self.data += b

    def align(self):
        while len(self.data) % 4:
            self.data.append(0)

    def text(self, s):
        b = s.encode('utf-8')
        self.i32(len(b))
        self.raw(b)
        self.align()

    def name(self, s):  # a FastPropertyName: a structure with one string field "name"
        self.text(s)


def resource(o, name, generated, bind, counter_bind, counter_offset):
    o.name(name)
    o.name(generated)
    o.i32(bind)
    o.i32(counter_bind)
    o.i32(counter_offset)


def kernel(o, k):
    o.name(k['name'])
    for kind in ('cbs', 'textures'):
        o.i32(len(k[kind]))
        for r in k[kind]:
            resource(o, *r)
    o.i32(len(k['samplers']))
    for sampler, bind in k['samplers']:
        o.i32(sampler)
        o.i32(bind)
    for kind in ('inBuffers', 'outBuffers'):
        o.i32(len(k[kind]))
        for r in k[kind]:
            resource(o, *r)
    o.i32(len(k['code']))
    o.raw(k['code'])
    o.align()
    o.i32(len(k['tgs']))
    for v in k['tgs']:
        o.u32(v)


def constant_buffer(o, cb):
    o.name(cb['name'])
    o.i32(cb['byteSize'])
    o.i32(len(cb['params']))
    for name, typ, offset, array, rows, cols in cb['params']:
        o.name(name)
        for v in (typ, offset, array, rows, cols):
            o.i32(v)


def variant(o, v):
    o.i32(v['renderer'])
    o.i32(v['level'])
    o.i32(len(v['kernels']))
    for k in v['kernels']:
        kernel(o, k)
    o.i32(len(v['cbs']))
    for cb in v['cbs']:
        constant_buffer(o, cb)
    o.raw(bytes([1 if v['resolved'] else 0]))
    o.align()


blur = {
    'name': 'CSBlur',
    'cbs': [('Params', 'Params', 0, 0, 0)],
    'textures': [('_Source', 'gen_Source', 0x00020001, 0, 0), ('_Noise', 'gen_Noise', 0x7FFF0002, 0, 0)],
    'samplers': [(3, 1)],
    'inBuffers': [('Weights', 'gen_Weights', 2, -1, 0)],
    'outBuffers': [('Result', 'gen_Result', 0, 1, 4)],
    'code': bytes([0x44, 0x58, 0x42, 0x43, 0x07]),
    'tgs': [4, 2] if tgs2 else [8, 8, 1],
}
clear = {
    'name': 'CSClear', 'cbs': [], 'textures': [], 'samplers': [], 'inBuffers': [], 'outBuffers': [],
    'code': b'', 'tgs': [64, 1, 1],
}
variants = [
    {'renderer': 17, 'level': 9, 'kernels': [blur, clear], 'resolved': True,
     'cbs': [{'name': 'Params', 'byteSize': 48,
              'params': [('_Radius', 0, 0, 0, 1, 1), ('_Tint', 0, 16, 0, 1, 4), ('_Offsets', 0, 32, 1, 1, 2)]}]},
    {'renderer': 2, 'level': 0, 'kernels': [], 'cbs': [], 'resolved': False},
]

out = Out()
out.text('Blur')  # the named object's "m_Name"
out.i32(len(variants))
for v in variants:
    variant(out, v)
sys.stdout.write(out.data.hex())
