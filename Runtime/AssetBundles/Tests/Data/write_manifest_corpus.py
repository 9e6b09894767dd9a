#!/usr/bin/env python3
"""Makes the seed corpus of the asset_bundle_manifest fuzz target from write_manifest_bytes.py's two
forms: as stored (flag 0), ordered (flag 0), the stored bytes flagged byte-swapped (flag 1), and the
stored bytes cut short inside the dependency lists.

    write_manifest_corpus.py <corpus folder>
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory() as scratch:
    hex_path = os.path.join(scratch, "bytes.txt")
    subprocess.run([sys.executable, os.path.join(here, "write_manifest_bytes.py"), hex_path], check=True)
    stored, ordered = (bytes.fromhex(line) for line in open(hex_path).read().split())
os.makedirs(sys.argv[1], exist_ok=True)
seeds = (("stored", b"\0" + stored), ("ordered", b"\0" + ordered), ("swapped", b"\1" + stored),
         ("short", b"\0" + stored[:len(stored) - 30]))
for name, seed in seeds:
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        f.write(seed)
