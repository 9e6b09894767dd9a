#!/usr/bin/env python3
"""Writes legacy.qorvaweb and legacy.qorvaraw: the legacy archive header, then the uncompressed
data (an in-stream directory followed by the member files), compressed with `xz --format=lzma`
for the web kind and stored for the raw kind. Every integer is big-endian."""
import struct
import subprocess

members = [
    ("level0", open("numbers.txt", "rb").read()[:40000]),
    ("readme.txt", b"legacy archive member\n" * 50),
]


def directory_size():
    return 4 + sum(len(name) + 1 + 8 for name, _ in members)


def payload():
    data = bytearray(struct.pack(">I", len(members)))
    offset = directory_size()
    for name, content in members:
        data += name.encode() + b"\0" + struct.pack(">II", offset, len(content))
        offset += len(content)
    for _, content in members:
        data += content
    return bytes(data)


def header(signature, stored_size, uncompressed_size, complete_size):
    # version 3: no hash and checksum, with the complete file size and the trailing value
    fields = signature.encode() + b"\0" + struct.pack(">I", 3) + b"5.x.x\0" + b"1.0.0f1\0"
    rest_without_size = struct.pack(">I", 0)  # not interpreted
    levels = struct.pack(">II", 1, 1) + struct.pack(">II", stored_size, uncompressed_size)
    tail = struct.pack(">I", complete_size) + struct.pack(">I", 0)
    header_size = len(fields) + len(rest_without_size) + 4 + len(levels) + len(tail)
    return fields + rest_without_size + struct.pack(">I", header_size) + levels + tail


data = payload()
lzma = subprocess.run(["xz", "--format=lzma", "-6", "-c"], input=data, check=True, capture_output=True).stdout
for signature, stored, name in (("QorvaWeb", lzma, "legacy.qorvaweb"), ("QorvaRaw", data, "legacy.qorvaraw")):
    probe = header(signature, 0, 0, 0)
    head = header(signature, len(stored), len(data), len(probe) + len(stored))
    with open(name, "wb") as out:
        out.write(head + stored)
