#!/usr/bin/env python3
"""The playable graph's topology hash, computed independently of the engine.

    topology_hash.py <inputs of node 1> [<inputs of node 2> ...]

Each argument is the comma-separated source pointer values (decimal, 0 for an empty input) of one
reached node's inputs, in walk order. Every input i contributes rotl64(pointer * 0x106689d45497fdb5
mod 2^64, i + 1); the terms are combined by exclusive or. Prints the hash in decimal.
"""
import sys

MASK = (1 << 64) - 1


def rotl(x, r):
    r &= 63
    return ((x << r) | (x >> (64 - r))) & MASK if r else x


h = 0
for node in sys.argv[1:]:
    for i, p in enumerate(node.split(',')):
        h ^= rotl((int(p) * 0x106689d45497fdb5) & MASK, i + 1)
print(h)
