#!/usr/bin/env python3
"""Writes a small four-channel ProTracker module ("M.K.") for the tracker tests.

The song is one pattern of eight rows (a pattern break on the eighth ends it): a looped 8-bit
sine of 32 samples as sample 1 and a looped square of 16 samples as sample 2, played as notes on
the four channels. Usage: mod_writer.py <out.mod>
"""
import math
import struct
import sys

PERIODS = {'C-2': 428, 'E-2': 340, 'G-2': 285, 'C-3': 214}


def sample_sine():
    return bytes((int(round(100 * math.sin(2 * math.pi * n / 32))) & 0xFF) for n in range(32))


def sample_square():
    return bytes(((90 if n < 8 else -90) & 0xFF) for n in range(16))


def cell(sample, note, effect=0, param=0):
    period = PERIODS[note] if note else 0
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 0x0F) << 4) | effect, param])


def module():
    samples = [sample_sine(), sample_square()]
    out = bytearray(b'qorva tracker test'.ljust(20, b'\0'))
    for i in range(31):
        if i < len(samples):
            data = samples[i]
            # name, length in words, finetune, volume, loop start and length in words (the whole sample)
            out += (b'tone %d' % i).ljust(22, b'\0') + struct.pack('>HBBHH', len(data) // 2, 0, 48, 0, len(data) // 2)
        else:
            out += b'\0' * 22 + struct.pack('>HBBHH', 0, 0, 0, 0, 1)
    out += bytes([1, 127]) + bytes(128) + b'M.K.'
    rows = []
    notes = [('C-2', 1), ('E-2', 2), ('G-2', 1), ('C-3', 2)]
    for r in range(64):
        row = b''
        for c in range(4):
            if r == 0 or (r == 4 and c % 2 == 0):
                note, smp = notes[(c + r) % 4]
                row += cell(smp, note)
            elif r == 7 and c == 0:
                row += cell(0, None, 0xD, 0)  # pattern break: the song ends after this row
            else:
                row += cell(0, None)
        rows.append(row)
    out += b''.join(rows)
    for data in samples:
        out += data
    return bytes(out)


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(module())
