#!/usr/bin/env python3
"""Packs the files of a game's data folder into the player data archive "data.qorva3d".

    pack_data_archive.py <data folder> [--chunk BYTES] [--keep-loose]

Writes a "QorvaFS" block archive, version 6, written here independently of the engine's archive
creator: the header, then the block table with the directory (stored), then the data of every
member file as one stream cut into chunks. The chunks alternate between LZMA (Python's lzma, a raw
LZMA1 stream after its 5 property bytes) and LZ4 (the block inside a frame made by the lz4 tool),
so every member of a small game spans blocks of both kinds. The folders "Managed", "Mono", "lib"
and "Plugins" and the files "app.info" and the player's logs stay loose; the packed files are
removed from the folder unless --keep-loose is given.
"""
import lzma
import os
import struct
import subprocess
import sys

STAY_LOOSE = {"app.info"}
COMPRESSION_NONE, COMPRESSION_LZMA, COMPRESSION_LZ4 = 0, 1, 2
DIRECTORY_WITH_BLOCK_TABLE = 0x40
NODE_SERIALIZED_FILE = 4
LZMA_DICTIONARY = 1 << 16


def cstring(text):
    return text.encode("utf-8") + b"\0"


def lzma_block(data):
    compressor = lzma.LZMACompressor(format=lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "dict_size": LZMA_DICTIONARY, "lc": 3, "lp": 0, "pb": 2}])
    stream = compressor.compress(data) + compressor.flush()
    properties = struct.pack("<BI", (2 * 5 + 0) * 9 + 3, LZMA_DICTIONARY)
    return properties + stream


def lz4_block(data):
    """The one LZ4 block of a frame the lz4 tool writes for data of at most 64 KiB, or None when
    the tool stored the data uncompressed."""
    frame = subprocess.run(["lz4", "-q", "-c", "-9", "-B4", "--no-frame-crc"], input=data,
                           stdout=subprocess.PIPE, check=True).stdout
    if struct.unpack_from("<I", frame, 0)[0] != 0x184D2204:
        raise ValueError("lz4 wrote no LZ4 frame")
    flags = frame[4]
    at = 7 + (8 if flags & 0x08 else 0) + (4 if flags & 0x01 else 0)
    size = struct.unpack_from("<I", frame, at)[0]
    at += 4
    if size & 0x80000000:
        return None
    if struct.unpack_from("<I", frame, at + size)[0] != 0:
        raise ValueError("lz4 wrote more than one block")
    return frame[at:at + size]


def pack(folder, chunk_size, keep_loose):
    names = sorted(name for name in os.listdir(folder)
                   if os.path.isfile(os.path.join(folder, name)) and name not in STAY_LOOSE
                   and not name.startswith("output_log") and name != "data.qorva3d")
    stream = bytearray()
    nodes = []
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        flags = 0 if "." in name and not name.endswith(".assets") else NODE_SERIALIZED_FILE
        nodes.append((len(stream), len(data), flags, name))
        stream += data

    blocks = []
    payload = bytearray()
    for index, start in enumerate(range(0, len(stream), chunk_size)):
        chunk = bytes(stream[start:start + chunk_size])
        kind = COMPRESSION_LZMA if index % 2 == 0 else COMPRESSION_LZ4
        packed = lzma_block(chunk) if kind == COMPRESSION_LZMA else lz4_block(chunk)
        if packed is None:
            kind, packed = COMPRESSION_NONE, chunk
        blocks.append((len(chunk), len(packed), kind))
        payload += packed

    table = bytearray(16) + struct.pack(">I", len(blocks))
    for uncompressed, compressed, flags in blocks:
        table += struct.pack(">IIH", uncompressed, compressed, flags)
    table += struct.pack(">I", len(nodes))
    for offset, size, flags, name in nodes:
        table += struct.pack(">QQI", offset, size, flags) + cstring(name)

    signature, player_version, engine_version = "QorvaFS", "5.x.x", "1.0.0f1"
    header_size = len(signature) + 1 + 4 + len(player_version) + 1 + len(engine_version) + 1 + 8 + 4 + 4 + 4
    total = header_size + len(table) + len(payload)
    header = (cstring(signature) + struct.pack(">I", 6) + cstring(player_version) + cstring(engine_version)
              + struct.pack(">QIII", total, len(table), len(table), DIRECTORY_WITH_BLOCK_TABLE | COMPRESSION_NONE))
    assert len(header) == header_size
    with open(os.path.join(folder, "data.qorva3d"), "wb") as f:
        f.write(header + table + payload)
    if not keep_loose:
        for name in names:
            os.remove(os.path.join(folder, name))
    kinds = sorted({kind for _, _, kind in blocks})
    print("packed %d files into %d blocks of kinds %s" % (len(names), len(blocks), kinds))


def main(argv):
    args = list(argv[1:])
    keep_loose = "--keep-loose" in args
    if keep_loose:
        args.remove("--keep-loose")
    chunk_size = 16384
    if "--chunk" in args:
        at = args.index("--chunk")
        chunk_size = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 1 or not 0 < chunk_size <= 65536:
        sys.stderr.write(__doc__)
        return 2
    pack(args[0], chunk_size, keep_loose)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
