#!/usr/bin/env python3
"""Writes KitFsbVorbisSetupTable.cpp: the setup packets of the Vorbis encoder configurations our
sound banks are made with (oggenc over libvorbisenc; 256/2048-sample blocks only), keyed by the
zlib CRC-32 of the whole packet. A packet of the same size as an earlier whole row that differs
from it in one run of at most 33 bytes is stored as a patch of that row.

Besides the grid, the configurations in EXTRA: stereo at 42 kHz, quality 5 makes the setup that
banks name 0x7FC2BBEF (4,225 bytes; as do stereo 41.5 to 42 kHz at quality 5 and 88.2 kHz at 5.8).
Banks naming the smaller setups of 2,182 and 2,474 bytes (0x9F62E5DD, 0x6760A9B4, 0x39E4F39A) do
not decode: no configuration of this libvorbis makes them (its smallest setups for 256/2048-sample
blocks are 3,006 bytes; at 8 and 11 kHz it makes 2,184 and 2,476 bytes, with 512-sample blocks).

Usage: vorbis_setup_table.py <out.cpp>
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

CHANNELS = (1, 2)
RATES = (32000, 44100, 48000)
QUALITIES = range(0, 11)
MAX_PATCH = 33
EXTRA = ((2, 42000, 5),)


def ogg_packets(data):
    """The packets of an Ogg file's (single) logical stream."""
    pos, cur, out = 0, b'', []
    while pos < len(data):
        if data[pos:pos + 4] != b'OggS':
            raise ValueError('not an Ogg page at %d' % pos)
        nseg = data[pos + 26]
        segs = data[pos + 27:pos + 27 + nseg]
        body = pos + 27 + nseg
        for s in segs:
            cur += data[body:body + s]
            body += s
            if s < 255:
                out.append(cur)
                cur = b''
        pos = body
    return out


class Bits:
    """Vorbis bit reader: least significant bit first."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def read(self, n):
        v = 0
        for i in range(n):
            byte = self.pos >> 3
            if byte >= len(self.data):
                raise EOFError
            v |= ((self.data[byte] >> (self.pos & 7)) & 1) << i
            self.pos += 1
        return v


def ilog(v):
    n = 0
    while v:
        n += 1
        v >>= 1
    return n


def lookup1_values(entries, dims):
    r = int(entries ** (1.0 / dims))
    while (r + 1) ** dims <= entries:
        r += 1
    while r ** dims > entries:
        r -= 1
    return r


def setup_is_supported(packet):
    """Our decoder's limits: floor type 1 only, lookup types 0 and 1, value bits x dimensions <= 16."""
    b = Bits(packet[7:])
    for _ in range(b.read(8) + 1):
        if b.read(24) != 0x564342:
            return False
        dims, entries = b.read(16), b.read(24)
        if b.read(1):
            cur = 0
            b.read(5)
            while cur < entries:
                cur += b.read(ilog(entries - cur))
        else:
            sparse = b.read(1)
            for _ in range(entries):
                if not sparse or b.read(1):
                    b.read(5)
        kind = b.read(4)
        if kind > 1:
            return False
        if kind == 1:
            b.read(32)
            b.read(32)
            bits = b.read(4) + 1
            b.read(1)
            if bits * dims > 16:
                return False
            b.read(bits * lookup1_values(entries, dims))
    for _ in range(b.read(6) + 1):
        if b.read(16) != 0:
            return False
    for _ in range(b.read(6) + 1):
        if b.read(16) != 1:
            return False
        parts = b.read(5)
        classes = [b.read(4) for _ in range(parts)]
        dims = []
        for _ in range(max(classes) + 1 if classes else 0):
            d = b.read(3) + 1
            sub = b.read(2)
            if sub:
                b.read(8)
            for _ in range(1 << sub):
                b.read(8)
            dims.append(d)
        b.read(2)
        rangebits = b.read(4)
        for c in classes:
            b.read(rangebits * dims[c])
    return True


def encode_setup(channels, rate, quality, work):
    wav, ogg = os.path.join(work, 's.wav'), os.path.join(work, 's.ogg')
    subprocess.run(['sox', '-D', '-n', '-r', str(rate), '-c', str(channels), '-b', '16', wav, 'synth', '0.05', 'sine', '440',
                    'vol', '0.5'], check=True)
    subprocess.run(['oggenc', '-Q', '-q', str(quality), '-o', ogg, wav], check=True)
    packets = ogg_packets(open(ogg, 'rb').read())
    blocks = packets[0][28]
    return packets[2], (1 << (blocks & 15), 1 << (blocks >> 4))


def main():
    rows = []  # (packet, configs, base index or None, patch offset, patch length)
    ids = {}
    with tempfile.TemporaryDirectory() as work:
        configs = [(c, r, q) for c in CHANNELS for r in RATES for q in QUALITIES] + list(EXTRA)
        for channels, rate, quality in configs:
            packet, blocks = encode_setup(channels, rate, quality, work)
            if blocks != (256, 2048) or not setup_is_supported(packet):
                continue
            crc = zlib.crc32(packet)
            config = '%d ch %d Hz q%d' % (channels, rate, quality)
            if crc in ids:
                rows[ids[crc]][1].append(config)
                continue
            entry = [packet, [config], None, 0, 0]
            for k, other in enumerate(rows):
                if other[2] is not None or len(other[0]) != len(packet):
                    continue
                diff = [i for i in range(len(packet)) if packet[i] != other[0][i]]
                if diff and diff[-1] - diff[0] + 1 <= MAX_PATCH:
                    entry[2:] = [k, diff[0], diff[-1] - diff[0] + 1]
                    break
            ids[crc] = len(rows)
            rows.append(entry)
    out = ['// Generated by Platform/AudioKit/Tools/vorbis_setup_table.py: do not edit.',
           '// The Vorbis setup packets of the encoder configurations our sound banks are made with.',
           '#include "Platform/AudioKit/KitFsbVorbis.h"', '', 'namespace AudioKit', '{', 'namespace', '{']
    for k, (packet, configs, base, offset, length) in enumerate(rows):
        data = packet if base is None else packet[offset:offset + length]
        out.append('// %s' % ', '.join(configs))
        out.append('const uint8_t kRow%d[%d] = {' % (k, len(data)))
        for i in range(0, len(data), 24):
            out.append('    ' + ','.join('0x%02X' % c for c in data[i:i + 24]) + ',')
        out.append('};')
    out.append('}  // namespace')
    out.append('')
    out.append('const FsbVorbisSetupRow kFsbVorbisSetupTable[] = {')
    for k, (packet, configs, base, offset, length) in enumerate(rows):
        if base is None:
            out.append('    {kRow%d, %du, 0x%08Xu, nullptr, 0u, 0u},' % (k, len(packet), zlib.crc32(packet)))
        else:
            out.append('    {kRow%d, %du, 0x%08Xu, kRow%d, %du, %du},' % (k, len(packet), zlib.crc32(packet), base, offset, length))
    out.append('};')
    out.append('const size_t kFsbVorbisSetupTableSize = sizeof(kFsbVorbisSetupTable) / sizeof(kFsbVorbisSetupTable[0]);')
    out.append('}  // namespace AudioKit')
    open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
    whole = sum(1 for r in rows if r[2] is None)
    print('%d rows: %d whole, %d patched' % (len(rows), whole, len(rows) - whole))


if __name__ == '__main__':
    main()
