#!/usr/bin/env python3
"""Compares the demo controller as the tool stored it with an independent writer's bytes.

    check_demo_controller.py <scene file> <controller id> <idle clip id> <move clip id> <logger id>

Reads the serialized file's object table (read_serialized_file.py's reader), takes the bytes of the
controller object and compares them with make_animator_controller.asset_bytes() for the same
content, the two clip references (file 0, the given path ids) and the states' behaviour (the logger
asset on "Base Layer.Idle" and "Base Layer.Move", layer 0). Prints "controller bytes match"
or where they first differ; exits 1 on a difference.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Runtime", "Animation", "Tests", "Data", "Controllers"))
import make_animator_controller  # noqa: E402
import read_serialized_file as rsf  # noqa: E402


def object_bytes(path, wanted):
    data = open(path, "rb").read()
    _, _, version, data_offset = struct.unpack_from(">IIII", data, 0)
    if version != 17:
        raise ValueError("format version %d, not 17" % version)
    r = rsf.Reader(data, 20, data[16] == 0)
    r.cstring()
    r.take("i")
    has_trees = r.take("B") != 0
    for _ in range(r.take("i")):
        class_id = r.take("i")
        r.take("B")
        r.take("h")
        if class_id == rsf.MONO_BEHAVIOUR:
            r.take("16s")
        r.take("16s")
        if has_trees:
            rsf.read_tree(r)
    for _ in range(r.take("i")):
        r.align4()
        local_id = r.take("q")
        start, size, _ = r.take("IIi")
        if local_id == wanted:
            return data[data_offset + start:data_offset + start + size]
    raise ValueError("no object %d" % wanted)


def main(path, controller, idle, move, logger):
    stored = object_bytes(path, controller)
    expected = make_animator_controller.asset_bytes("DemoController", ((0, idle), (0, move)), behaviours=((0, logger),),
                                                    ranges=(("Base Layer.Idle", 0, 0, 1), ("Base Layer.Move", 0, 1, 1)), indices=(0, 0))
    if stored == expected:
        print("controller bytes match (%d bytes)" % len(stored))
        return 0
    first = next((i for i in range(min(len(stored), len(expected))) if stored[i] != expected[i]), min(len(stored), len(expected)))
    print("controller bytes differ at %d (stored %d bytes, expected %d)" % (first, len(stored), len(expected)))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])))
