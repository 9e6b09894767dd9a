#!/usr/bin/env python3
"""An independent writer of the network manager's and the network view's streamed fields, as a
memory pass streams them (an object reference is its instance id as the file id, path id 0).

    network_stored.py <little|big> manager <debugLevel> <sendRate> <g0,g1,g2,g3=instanceID> ...
    network_stored.py <little|big> view <gameObject> <enabled> <mode> <observed> <id> <kind>

Prints the bytes as hex. Map entries are written ordered by their GUID's four words, as unsigned
numbers, first word first."""
import struct
import sys


def pptr(order, instance_id):
    return struct.pack(order + "iq", instance_id, 0)


def main(argv):
    order = "<" if argv[1] == "little" else ">"
    out = b""
    if argv[2] == "manager":
        out += struct.pack(order + "if", int(argv[3]), float(argv[4]))
        entries = []
        for text in argv[5:]:
            guid, instance_id = text.split("=")
            entries.append((tuple(int(word, 0) for word in guid.split(",")), int(instance_id)))
        entries.sort()
        out += struct.pack(order + "i", len(entries))
        for guid, instance_id in entries:
            out += struct.pack(order + "4I", *guid) + pptr(order, instance_id)
    else:
        game_object, enabled, mode, observed, view_id, kind = (int(v) for v in argv[3:9])
        out += pptr(order, game_object)
        out += struct.pack(order + "B", enabled) + b"\0\0\0"  # the flag, then alignment to 4
        out += struct.pack(order + "i", mode) + pptr(order, observed)
        out += struct.pack(order + "II", view_id, kind)
    print(out.hex())


if __name__ == "__main__":
    main(sys.argv)
