#!/usr/bin/env python3
"""Prints zlib's CRC-32 of each argument's UTF-8 bytes, one per line (an independent reference)."""
import sys
import zlib

for name in sys.argv[1:]:
    print(zlib.crc32(name.encode("utf-8")))
