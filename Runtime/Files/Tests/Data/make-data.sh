#!/usr/bin/env bash
# Makes the test data of files_tests with real tools. Run from this folder; the outputs are
# committed beside this script.
set -euo pipefail
cd "$(dirname "$0")"

# Plain input: the numbers 1 to 20000, one per line (108,894 bytes).
seq 1 20000 > numbers.txt

# LZ4 frame with independent 64 KiB blocks and no checksums, from the lz4 tool; the tests take
# its blocks apart and decode each with the engine's LZ4 adapter.
lz4 -q -f -9 -B4 -BI --no-frame-crc numbers.txt numbers.txt.lz4

# An LZMA stream in the .lzma ("LZMA alone") form: 5 property bytes, an 8-byte length, the data.
xz -q -f -k --format=lzma -6 numbers.txt
mv numbers.txt.lzma numbers.lzma

# Legacy "QorvaWeb" (LZMA through xz) and "QorvaRaw" archives holding two member files.
python3 make_legacy_archives.py
