#!/usr/bin/env python3
"""Makes the seed corpus of the asset_bundle fuzz target: bundles of pack_bundle.py holding a
serialized file of the serialization corpus and a resource member, stored, LZ4, LZMA and streamed
LZMA; one without a serialized file; and the LZ4 one cut short.

    write_bundle_archive_corpus.py <corpus folder>
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
serialized = os.path.join(here, "..", "..", "..", "Serialization", "Tests", "Data", "Fuzz", "serialized_file",
                          "sf_invalid_bool_gameobject_active.bin")
os.makedirs(sys.argv[1], exist_ok=True)
with tempfile.TemporaryDirectory() as scratch:
    resource = os.path.join(scratch, "resource")
    with open(resource, "wb") as f:
        f.write(b"".join(bytes([i % 251, (i * 7) % 13]) for i in range(3000)))
    members = ["CAB-f00d=%s:4" % serialized, "CAB-f00d.resS=%s:0" % resource]
    seeds = [(mode, mode, members) for mode in ("stored", "lz4", "lzma", "lzma-streamed")]
    seeds.append(("no_serialized_file", "stored", ["CAB-f00d.resS=%s:0" % resource]))
    for name, mode, files in seeds:
        out = os.path.join(sys.argv[1], name)
        subprocess.run([sys.executable, os.path.join(here, "pack_bundle.py"), out, mode, "0"] + files,
                       check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(sys.argv[1], "lz4"), "rb") as f:
        whole = f.read()
    with open(os.path.join(sys.argv[1], "lz4_cut"), "wb") as f:
        f.write(whole[:len(whole) * 2 // 3])
