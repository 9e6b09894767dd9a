#!/usr/bin/env python3
"""An independent port of the 2D contact pair table's open addressing: the pair hash on two
instance ids, the triangular probe, the deleted marker, growth above half load and shrinking below
a fifth (never under 32 buckets). Reads operations, one a line ("insert a b", "erase a b", "dump"),
and for every dump writes the bucket count and the keys in slot order.
Usage: pair_table_port.py <operations file> <output file>"""
import sys

M = 0xFFFFFFFF
EMPTY = None
DELETED = "deleted"

def pair_hash(a, b):
    h = (a * 4097 + 0x7ED55D16) & M
    h = (((b & M) ^ (h >> 19) ^ h ^ 0xC761C23C) * 33 + 0x165667B1) & M
    h = ((h - 0x2C5D9B94) & M) ^ ((h << 9) & M)
    return h

class Table:
    def __init__(self):
        self.slots = [EMPTY] * 32
        self.elements = 0
        self.deleted = 0
        self.consider_shrink = False

    def find(self, key):
        n = len(self.slots)
        s = pair_hash(*key) & (n - 1)
        probe = 1
        while True:
            k = self.slots[s]
            if k is EMPTY:
                return None
            if k != DELETED and k == key:
                return s
            s = (s + probe) & (n - 1)
            probe += 1

    def rebuild(self, n):
        live = [k for k in self.slots if k is not EMPTY and k != DELETED]
        self.slots = [EMPTY] * n
        for key in live:
            s = pair_hash(*key) & (n - 1)
            probe = 1
            while self.slots[s] is not EMPTY:
                s = (s + probe) & (n - 1)
                probe += 1
            self.slots[s] = key
        self.elements = len(live)
        self.deleted = 0

    def live(self):
        return self.elements - self.deleted

    def insert(self, key):
        if self.consider_shrink:
            n = len(self.slots)
            if self.live() < int(n * 0.2) and n > 32:
                c = n // 2
                while c > 32 and self.live() < c * 0.2:
                    c //= 2
                self.rebuild(c)
            self.consider_shrink = False
        if self.elements + 1 > int(len(self.slots) * 0.5):
            def smallest(count):
                c = 32
                while count >= c * 0.5:
                    c *= 2
                return c
            if smallest(self.elements + 1) > len(self.slots):
                self.rebuild(smallest(self.live() + 1))
        if self.find(key) is not None:
            return
        n = len(self.slots)
        s = pair_hash(*key) & (n - 1)
        probe = 1
        first_deleted = None
        while self.slots[s] is not EMPTY:
            if self.slots[s] == DELETED and first_deleted is None:
                first_deleted = s
            s = (s + probe) & (n - 1)
            probe += 1
        if first_deleted is not None:
            s = first_deleted
            self.deleted -= 1
        else:
            self.elements += 1
        self.slots[s] = key

    def erase(self, key):
        s = self.find(key)
        if s is None:
            return
        self.slots[s] = DELETED
        self.deleted += 1
        self.consider_shrink = True

table = Table()
with open(sys.argv[1]) as ops, open(sys.argv[2], "w") as out:
    for line in ops:
        words = line.split()
        if not words:
            continue
        if words[0] == "insert":
            table.insert((int(words[1]), int(words[2])))
        elif words[0] == "erase":
            table.erase((int(words[1]), int(words[2])))
        elif words[0] == "dump":
            keys = [k for k in table.slots if k is not EMPTY and k != DELETED]
            out.write("%d %s\n" % (len(table.slots), " ".join("%d:%d" % k for k in keys)))
