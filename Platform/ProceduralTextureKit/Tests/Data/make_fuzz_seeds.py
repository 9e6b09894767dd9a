#!/usr/bin/env python3
"""Writes the seed packages of the procedural_package fuzz target: python3 make_fuzz_seeds.py"""
import os
import struct

def u32(v): return struct.pack("<I", v)
def f32(*v): return b"".join(struct.pack("<f", x) for x in v)
def text(s): return u32(len(s)) + s.encode()

def inp(ident, kind, name, *value, image=0):
    value = list(value) + [0.0] * (4 - len(value))
    return u32(ident) + u32(kind) + u32(image) + text(name) + f32(*value)

def node(op, *operands):
    out = u32(op) + u32(len(operands))
    for kind, v in operands:
        out += u32(kind) + (f32(*v) if kind == 0 else u32(v))
    return out

def graph(name, inputs, nodes, outputs):
    out = text(name) + u32(len(inputs)) + b"".join(inputs) + u32(len(nodes)) + b"".join(nodes)
    out += u32(len(outputs)) + b"".join(u32(i) + u32(n) + text(l) for i, n, l in outputs)
    return out

def package(*graphs):
    return u32(0x4B545051) + u32(1) + u32(len(graphs)) + b"".join(graphs)

C = lambda *v: (0, list(v) + [0.0] * (4 - len(v)))
I = lambda ident: (1, ident)
N = lambda index: (2, index)
every = graph("every", [inp(1, 8, "$outputsize", 3, 2), inp(2, 4, "$randomseed", 5), inp(3, 3, "tint", 1, .5, .2, 1),
                        inp(4, 5, "picture", image=12)],
              [node(0, I(3)), node(1, C(0, 0, 0, 1), C(1, 1, 1, 1), C(0)), node(2, C(4)), node(3, N(0), N(1), N(2)),
               node(4, N(3), C(.2), C(.8)), node(5, N(2), C(3)), node(6, I(4))],
              [(10 + i, i, "o%d" % i) for i in range(7)])
small = graph("small", [inp(20, 8, "$outputsize", 1, 1)], [node(0, C(1, 0, 0, 1))], [(21, 0, "red")])
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Fuzz", "procedural_package")
os.makedirs(here, exist_ok=True)
for name, data in {"every_node": package(every), "two_graphs": package(every, small), "empty": package()}.items():
    open(os.path.join(here, name), "wb").write(data)
