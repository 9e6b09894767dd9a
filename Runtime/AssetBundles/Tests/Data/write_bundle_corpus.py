#!/usr/bin/env python3
"""Makes the seed corpus of the asset_bundle_object fuzz target from write_bundle_bytes.py's object:
plain (flag 0), the same bytes flagged byte-swapped (flag 1), and cut short after 40 bytes.

    write_bundle_corpus.py <corpus folder>
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory() as scratch:
    hex_path = os.path.join(scratch, "bytes.txt")
    subprocess.run([sys.executable, os.path.join(here, "write_bundle_bytes.py"), hex_path], check=True)
    stored = bytes.fromhex(open(hex_path).read().strip())
os.makedirs(sys.argv[1], exist_ok=True)
for name, seed in (("plain", b"\0" + stored), ("swapped", b"\1" + stored), ("short", b"\0" + stored[:40])):
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        f.write(seed)
