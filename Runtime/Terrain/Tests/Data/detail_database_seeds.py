#!/usr/bin/env python3
"""Writes the detail database fuzz seeds: a byte-order byte, then the stored record of the writer's
scenario (both byte orders), the record cut short, with a patch count that does not match its
patches, with a layer index past the prototypes, and with a huge element count.
Usage: detail_database_seeds.py <folder>
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import detail_database_writer  # noqa: E402


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    little = detail_database_writer.write('<')
    big = detail_database_writer.write('>')
    seeds = {
        'little': b'\0' + little,
        'big': b'\1' + big,
        'cut_short': b'\0' + little[:200],
        'huge_patch_count': b'\0' + struct.pack('<i', 0x7fffffff) + little[4:],
    }
    # Patch 0's first layer index (after the patch count, the bounds and the index count) names 200.
    bad_layer = bytearray(little)
    bad_layer[4 + 24 + 4] = 200
    seeds['invalid_layer'] = b'\0' + bytes(bad_layer)
    # m_PatchCount 3 with four patches stored.
    at = little.find(struct.pack('<ii', 2, 2), 300)
    mismatch = bytearray(little)
    mismatch[at:at + 4] = struct.pack('<i', 3)
    seeds['patch_count_mismatch'] = b'\0' + bytes(mismatch)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
