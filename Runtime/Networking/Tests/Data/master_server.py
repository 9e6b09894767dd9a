#!/usr/bin/env python3
"""An independent writer of the master-server client's requests, on the wire tests' bit writer and
string code. Prints "<bit count> <hex>".

    master_server.py query <table>
    master_server.py update <table> <row|-> <nat> <name> <players> <limit> <password> <address block hex|-> <port> <comment>
    master_server.py remove <table> <row>
Strings are cut to their limit less the terminator: table names 31 bytes, column names 63, texts 65534."""
import contextlib
import io
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
with contextlib.redirect_stdout(io.StringIO()):
    import legacy_bits

VERSION = (2, 0, 0)


def text(w, value, limit):
    legacy_bits.text(w, value.encode(), limit - 1)


def cell(w, column, kind, value):
    text(w, column, 64)
    w.number(kind, 8)
    w.bit(0)  # not empty
    if kind == 0:
        w.raw(struct.pack(">d", float(value)), 64)
    elif kind == 1:
        text(w, value, 65535)
    else:
        w.number(len(value), 32)
        while len(w.bits) % 8:
            w.bit(0)
        w.raw(value, len(value) * 8)


def main(argv):
    w = legacy_bits.Bits()
    kind, table = argv[1], argv[2]
    if kind == "query":
        w.number(75, 8)
        for b in VERSION:
            w.number(b, 8)
        text(w, table, 32)
        w.bit(0)
        for _ in range(3):
            w.number(0, 8)
    elif kind == "update":
        row, nat, name, players, limit, password, block, port, comment = argv[3:12]
        w.number(76, 8)
        for b in VERSION:
            w.number(b, 8)
        text(w, table, 32)
        w.bit(0)
        w.number(1, 8)
        w.bit(row != "-")
        if row != "-":
            w.number(int(row), 32)
        w.number(8, 8)
        cell(w, "NAT", 0, nat)
        cell(w, "Game name", 1, name)
        cell(w, "Connected players", 0, players)
        cell(w, "Player limit", 0, limit)
        cell(w, "Password protected", 0, password)
        cell(w, "IP address", 2, b"" if block == "-" else bytes.fromhex(block))
        cell(w, "Port", 0, port)
        cell(w, "Comment", 1, comment)
    else:
        w.number(77, 8)
        text(w, table, 32)
        w.bit(0)
        w.number(int(argv[3]), 32)
    print(len(w.bits), w.hex())


if __name__ == "__main__":
    main(sys.argv)
