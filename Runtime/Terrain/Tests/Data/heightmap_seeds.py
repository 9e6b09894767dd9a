#!/usr/bin/env python3
"""Writes the heightmap fuzz seeds: stored heightmaps (a byte-order byte, then the stream) of a
valid 33x33 and 65x65 field, big-endian, with bad level counts, short sample and range arrays,
negative and out-of-range samples, and cut short.
Usage: heightmap_seeds.py <folder>
"""
import math
import os
import struct
import sys


def stored(levels, samples, errors, ranges, width, height, thickness, scale, big=False):
    e = ">" if big else "<"
    out = struct.pack(e + "i", len(samples)) + struct.pack(e + "%dh" % len(samples), *samples)
    out += b"\0" * (-len(out) % 4)
    out += struct.pack(e + "i", len(errors)) + struct.pack(e + "%df" % len(errors), *errors)
    out += struct.pack(e + "i", len(ranges)) + struct.pack(e + "%df" % len(ranges), *ranges)
    out += struct.pack(e + "iifi3f", width, height, thickness, levels, *scale)
    return (b"\1" if big else b"\0") + out


def field(levels):
    side = (1 << levels) * 16 + 1
    samples = [int(16383 + 12000 * math.sin(x * 0.3) * math.cos(y * 0.2)) for x in range(side) for y in range(side)]
    patches = (4 ** (levels + 1) - 1) // 3
    return side, samples, [0.0] * patches, [0.0] * (2 * patches)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    side, samples, errors, ranges = field(1)
    seeds["valid_33"] = stored(1, samples, errors, ranges, side, side, 1.0, (1.0, 600.0, 1.0))
    seeds["valid_33_big_endian"] = stored(1, samples, errors, ranges, side, side, 2.0, (0.5, 100.0, 2.0), big=True)
    side65, samples65, errors65, ranges65 = field(2)
    seeds["valid_65"] = stored(2, samples65, errors65, ranges65, side65, side65, 1.0, (2.0, 300.0, 2.0))
    seeds["negative_levels"] = stored(-3, samples, errors, ranges, side, side, 1.0, (1.0, 1.0, 1.0))
    seeds["levels_11"] = stored(11, samples, errors, ranges, side, side, 1.0, (1.0, 1.0, 1.0))
    seeds["levels_huge"] = stored(0x7FFFFFFF, samples, errors, ranges, side, side, 1.0, (1.0, 1.0, 1.0))
    seeds["levels_0"] = stored(0, samples[:17 * 17], [0.0], [0.0, 0.0], 17, 17, 1.0, (1.0, 1.0, 1.0))
    seeds["short_samples"] = stored(1, samples[:100], errors, ranges, side, side, 1.0, (1.0, 1.0, 1.0))
    seeds["short_ranges"] = stored(2, samples65, errors65, ranges65[:3], side65, side65, 1.0, (1.0, 1.0, 1.0))
    seeds["wrong_width"] = stored(1, samples, errors, ranges, 7, 900, 1.0, (1.0, 1.0, 1.0))
    bad = [(-1 if i % 3 == 0 else 32767) for i in range(len(samples))]
    seeds["out_of_range_samples"] = stored(1, bad, errors, ranges, side, side, -1.0, (0.0, float("nan"), float("inf")))
    seeds["cut_short"] = seeds["valid_33"][:1500]
    seeds["empty_arrays"] = stored(1, [], [], [], 0, 0, 0.0, (1.0, 1.0, 1.0))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
