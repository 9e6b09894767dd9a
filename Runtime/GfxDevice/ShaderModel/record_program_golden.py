#!/usr/bin/env python3
"""Writes program_golden.txt: the size and MD5 of every built-in program each device embeds, read from
the byte arrays of a program table source (const uint8_t k_<name>[<size>] = {...};). It was run once
on the tables written by hand-kept generators, before they gave way to the shared one, so the test of
each device can check that its programs are still the same bytes.

usage: record_program_golden.py <out> <device>=<table.cpp> [<device>=<table.cpp> ...]"""
import hashlib
import re
import sys

ARRAY = re.compile(r"const uint8_t k_(\w+)\[(\d+)\] = \{([^}]*)\};")


def programs(source):
    """[(name, bytes)] in the order of the source."""
    found = []
    for name, size, body in ARRAY.findall(source):
        data = bytes(int(value, 16) for value in re.findall(r"0x[0-9a-fA-F]{2}", body))
        if len(data) != int(size):
            raise SystemExit("%s: %d bytes where %s are declared" % (name, len(data), size))
        found.append((name, data))
    return found


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    lines = ["# device program size md5 (written by record_program_golden.py)"]
    for pair in argv[2:]:
        device, path = pair.split("=", 1)
        with open(path, encoding="utf-8") as f:
            entries = programs(f.read())
        if not entries:
            raise SystemExit("%s: no programs" % path)
        for name, data in entries:
            lines.append("%s %s %d %s" % (device, name, len(data), hashlib.md5(data).hexdigest()))
    with open(argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv)
