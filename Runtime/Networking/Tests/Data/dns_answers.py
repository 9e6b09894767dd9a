#!/usr/bin/env python3
"""DNS answers of an independent encoder: one line per case, <name> <hex of the message>."""
import struct


def name(text):
    out = b""
    for label in text.split("."):
        out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def message(question, records, answer_count=None):
    header = struct.pack(">HHHHHH", 0x1234, 0x8180, 1, len(records) if answer_count is None else answer_count, 0, 0)
    body = name(question) + struct.pack(">HH", 1, 1)
    for rr_name, rr_type, rdata in records:
        body += rr_name + struct.pack(">HHIH", rr_type, 1, 60, len(rdata)) + rdata
    return header + body


POINTER_TO_QUESTION = b"\xc0\x0c"  # the question name right after the 12-byte header
cases = {
    "a_host": message("host.test", [(POINTER_TO_QUESTION, 1, bytes([10, 1, 2, 3]))]),
    "cname_alias": message("alias.test", [(POINTER_TO_QUESTION, 5, name("host.test"))]),
    # The alias's target written with a pointer into the question ("test" at offset 12 + 1 + 5).
    "cname_compressed": message("www.test", [(POINTER_TO_QUESTION, 5, b"\x04host\xc0\x10")]),
    "a_bad_length": message("host.test", [(POINTER_TO_QUESTION, 1, bytes([10, 1, 2]))]),
    "no_answer": message("host.test", []),
    "count_lies": message("host.test", [], answer_count=3),
    "pointer_loop": message("loop.test", [(POINTER_TO_QUESTION, 5, b"\xc0\x27")]),
}
full = cases["a_host"]
cases["truncated"] = full[:len(full) - 2]
for key, value in cases.items():
    print(key, value.hex())
