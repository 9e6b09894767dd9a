#!/usr/bin/env python3
"""Writes two LZ4 asset bundles without any engine code: "checker" with the prefab
"assets/checker.prefab" (a game object "Checker" and its transform at the position given), and
"checkermanifest" with the manifest that lists "checker".

    write_checker_bundle.py <out folder> <x> <y> <z>

Each bundle holds one serialized file (format version 17, little-endian, no type trees, so every
object is in the streamed form the player reads directly): object 1 the bundle's table of contents,
then the bundle's objects. The archives are packed by pack_bundle.py. Prints the manifest's hash of
"checker" as hex.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_bundle import pack  # noqa: E402

ASSET_BUNDLE, GAME_OBJECT, TRANSFORM, MANIFEST = 142, 1, 4, 290
CHECKER_HASH = bytes(range(0xA0, 0xB0))
# The part after the line break is the data-compatibility tag a file without type trees must carry.
ENGINE_VERSION = "0.0.0\n2"
BUILD_TARGET = 24
DATA_ALIGN = 16


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def f32(*values):
    return b"".join(struct.pack("<f", v) for v in values)


def string(s):
    b = s.encode()
    return i32(len(b)) + b + b"\0" * (-len(b) % 4)


def pptr(path_id, file_id=0):
    return i32(file_id) + struct.pack("<q", path_id)


def asset_info(index, size, path_id):
    return i32(index) + i32(size) + pptr(path_id)


def align4(data):
    return data + b"\0" * (-len(data) % 4)


def bundle_object(name, preload, container, main=(0, 0, 0)):
    """The table of contents: name, preload table, container (in key order), main asset, class
    versions (none), run-time compatibility 1, registered name, dependencies (none), not a scene
    bundle, aligned."""
    out = string(name)
    out += i32(len(preload)) + b"".join(pptr(p) for p in preload)
    out += i32(len(container))
    for key, info in sorted(container):
        out += string(key) + asset_info(*info)
    out += asset_info(*main)
    out += i32(0)
    out += u32(1)
    out += string(name)
    out += i32(0)
    out += b"\0"
    return align4(out)


def game_object(name, components):
    out = i32(len(components))
    for class_id, path_id in components:
        out += i32(class_id) + pptr(path_id)
    out += u32(0)                     # layer
    out += string(name)
    out += struct.pack("<H", 0)       # tag
    out += b"\1"                      # active
    return out


def transform(game_object_id, position):
    out = pptr(game_object_id)
    out += f32(0, 0, 0, 1) + f32(*position) + f32(1, 1, 1)
    out += i32(0)                     # no children
    out += pptr(0)                    # no parent
    return out


def manifest(bundles):
    """Names by index, no variants, infos by index (hash, dependency indices)."""
    out = string("AssetBundleManifest")
    out += i32(len(bundles)) + b"".join(i32(i) + string(n) for i, (n, _) in enumerate(bundles))
    out += i32(0)
    out += i32(len(bundles)) + b"".join(i32(i) + h + i32(0) for i, (_, h) in enumerate(bundles))
    return out


def cstring(s):
    return s.encode() + b"\0"


def serialized_file(objects):
    """objects: (local id, class id, bytes) in ascending local id."""
    classes = []
    for _, class_id, _ in objects:
        if class_id not in classes:
            classes.append(class_id)
    meta = bytearray(cstring(ENGINE_VERSION) + i32(BUILD_TARGET))
    meta += b"\0" + i32(len(classes))          # no type trees
    for class_id in classes:
        meta += i32(class_id) + b"\0" + struct.pack("<h", -1) + bytes(16)
    meta += i32(len(objects))
    data = bytearray()
    table = []
    for local_id, class_id, body in objects:
        data += b"\0" * (-len(data) % 8)
        table.append((local_id, len(data), len(body), classes.index(class_id)))
        data += body
    for local_id, start, size, type_index in table:
        meta += b"\0" * (-len(meta) % 4)
        meta += struct.pack("<q", local_id) + u32(start) + u32(size) + i32(type_index)
    meta += i32(0)                             # script types
    meta += i32(0)                             # externals
    meta += cstring("")
    data_offset = 20 + len(meta)
    data_offset += -data_offset % DATA_ALIGN
    size = data_offset + len(data)
    header = struct.pack(">IIII", len(meta), size, 17, data_offset) + b"\0" * 4
    return header + bytes(meta) + b"\0" * (data_offset - 20 - len(meta)) + bytes(data)


def write_bundle(folder, name, objects):
    member = os.path.join(folder, "CAB-" + name)
    with open(member, "wb") as f:
        f.write(serialized_file(objects))
    pack(os.path.join(folder, name + ".bundle"), "lz4", 0, [("CAB-" + name, member, 4)])
    os.remove(member)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    folder, position = argv[1], tuple(float(v) for v in argv[2:5])
    write_bundle(folder, "checker", [
        (1, ASSET_BUNDLE, bundle_object("checker", [2, 3], [("assets/checker.prefab", (0, 2, 2))])),
        (2, GAME_OBJECT, game_object("Checker", [(TRANSFORM, 3)])),
        (3, TRANSFORM, transform(2, position)),
    ])
    write_bundle(folder, "checkermanifest", [
        (1, ASSET_BUNDLE, bundle_object("checkermanifest", [2], [("assetbundlemanifest", (0, 1, 2))])),
        (2, MANIFEST, manifest([("checker", CHECKER_HASH)])),
    ])
    print(CHECKER_HASH.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
