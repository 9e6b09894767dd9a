#!/usr/bin/env python3
"""Packs files into a bundle archive ("QorvaFS" block archive, version 6), independently of the
engine's archive writer, and prints the zlib CRC-32 of the archive's uncompressed data.

    pack_bundle.py <out> <stored|lz4|lzma|lzma-streamed> <prefix bytes> <name=path:flags>...

The member files form one stream. "stored", "lz4" and "lzma" cut it into 16 KiB blocks of that
kind (LZ4 through the lz4 tool, LZMA as a raw LZMA1 stream after its 5 property bytes);
"lzma-streamed" makes one LZMA block marked streamed (0x40), which cannot be read at random.
The archive is written after <prefix bytes> bytes of filler, so it lies at that offset.
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "Tools", "DemoGame", "Tests"))
from pack_data_archive import cstring, lz4_block, lzma_block  # noqa: E402

NONE, LZMA, LZ4, STREAMED = 0, 1, 2, 0x40
CHUNK = 16384


def pack(out, mode, prefix, members):
    stream = bytearray()
    nodes = []
    for name, path, flags in members:
        with open(path, "rb") as f:
            data = f.read()
        nodes.append((len(stream), len(data), flags, name))
        stream += data
    blocks = []
    payload = bytearray()
    if mode == "lzma-streamed":
        packed = lzma_block(bytes(stream))
        blocks.append((len(stream), len(packed), LZMA | STREAMED))
        payload += packed
    else:
        for start in range(0, len(stream), CHUNK):
            chunk = bytes(stream[start:start + CHUNK])
            kind, packed = NONE, chunk
            if mode == "lzma":
                kind, packed = LZMA, lzma_block(chunk)
            elif mode == "lz4":
                packed = lz4_block(chunk)
                kind, packed = (NONE, chunk) if packed is None else (LZ4, packed)
            blocks.append((len(chunk), len(packed), kind))
            payload += packed

    table = bytearray(16) + struct.pack(">I", len(blocks))
    for uncompressed, compressed, flags in blocks:
        table += struct.pack(">IIH", uncompressed, compressed, flags)
    table += struct.pack(">I", len(nodes))
    for offset, size, flags, name in nodes:
        table += struct.pack(">QQI", offset, size, flags) + cstring(name)
    head = cstring("QorvaFS") + struct.pack(">I", 6) + cstring("5.x.x") + cstring("1.0.0f1")
    total = len(head) + 20 + len(table) + len(payload)
    header = head + struct.pack(">QIII", total, len(table), len(table), 0x40)
    with open(out, "wb") as f:
        f.write(b"\xa5" * prefix + header + table + payload)
    return zlib.crc32(bytes(stream)) & 0xFFFFFFFF


def main(argv):
    if len(argv) < 5 or argv[2] not in ("stored", "lz4", "lzma", "lzma-streamed"):
        sys.stderr.write(__doc__)
        return 2
    members = []
    for member in argv[4:]:
        name, rest = member.split("=", 1)
        path, flags = rest.rsplit(":", 1)
        members.append((name, path, int(flags)))
    print(pack(argv[1], argv[2], int(argv[3]), members))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
