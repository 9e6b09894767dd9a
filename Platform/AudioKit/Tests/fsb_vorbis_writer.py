#!/usr/bin/env python3
"""Writes Vorbis sound banks (bank mode 15) for the kit's tests, from Ogg Vorbis files that oggenc
(vorbis-tools, over libvorbisenc) makes of sox signals.

Usage: fsb_vorbis_writer.py <folder> [quick]

The audio packets of each Ogg stream are repacked behind the bank's size prefixes: 2-byte sizes
in the newer layout (the setup named by its zlib CRC-32 only), 20-byte packet headers with a
4-byte size in the older one (the setup inline in the sample's chunk, or left out). Each sample
gets a per-second seek table. For every case it writes <name>.fsb, and lists in cases.txt:
  <name> <result> <subsounds>, then per subsound "<ogg file> <channels> <rate> <frames> <setup id>"
where <result> is what opening the bank must answer (0 ok, 19 bad setup, 25 not a setup, 33 no such
setup) and a negative <result> the code the first read must fail with. With "quick" only the
fuzzer's seeds are written (short signals).
Nothing here uses engine code: the bank layout is the one documented for the engine.
"""
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fsb5_writer  # noqa: E402

FREQ_CODES = {32000: 7, 44100: 8, 48000: 9}


def ogg_stream(path):
    """(packets, granule of the last page) of the Ogg file's single logical stream."""
    data = open(path, 'rb').read()
    pos, cur, packets, granule = 0, b'', [], 0
    while pos < len(data):
        assert data[pos:pos + 4] == b'OggS'
        granule = struct.unpack('<q', data[pos + 6:pos + 14])[0]
        nseg = data[pos + 26]
        segs = data[pos + 27:pos + 27 + nseg]
        body = pos + 27 + nseg
        for s in segs:
            cur += data[body:body + s]
            body += s
            if s < 255:
                packets.append(cur)
                cur = b''
        pos = body
    return packets, granule


def encode(folder, name, channels, rate, seconds, synth, quality=4):
    wav, ogg = os.path.join(folder, name + '.wav'), os.path.join(folder, name + '.ogg')
    subprocess.run(['sox', '-D', '-n', '-r', str(rate), '-c', str(channels), '-b', '16', wav, 'synth', str(seconds)] + synth,
                   check=True)
    subprocess.run(['oggenc', '-Q', '-q', str(quality), '-o', ogg, wav], check=True)
    os.remove(wav)
    packets, granule = ogg_stream(ogg)
    ident = packets[0]
    assert ident[28] == 0xB8, 'the bank decoder takes 256/2048-sample blocks only'
    return {'ogg': name + '.ogg', 'channels': channels, 'rate': rate, 'setup': packets[2], 'audio': packets[3:],
            'frames': granule}


def block_sizes(stream):
    # libvorbisenc's setups have two modes: 0 short (256), 1 long (2048); the mode is bit 1.
    return [2048 if (p[0] >> 1) & 1 else 256 for p in stream['audio']]


def frame_packets(stream, newer, packets=None):
    """The sample data and its seek table (entry k: the packet whose samples reach second k + 1)."""
    packets = stream['audio'] if packets is None else packets
    sizes = block_sizes(stream)
    data, table = b'', b''
    starts = []  # per packet: (byte offset of its header, first sample the packet after it makes ready)
    ready = 0
    for i, p in enumerate(packets):
        if i > 0:
            ready += (sizes[i - 1] + sizes[i]) // 4
        starts.append((len(data), ready))
        data += struct.pack('<H', len(p)) if newer else struct.pack('<I', len(p)) + b'\x5A' * 16
        data += p
    second = 1
    while second * stream['rate'] < stream['frames']:
        # A decoder restarted at packet j makes nothing of it; the packet after it makes ready the
        # samples from starts[j][1] on. The entry names the last such packet at or before the second.
        best = max(i for i in range(len(starts)) if starts[i][1] <= second * stream['rate'])
        table += struct.pack('<II', starts[best][1], starts[best][0])
        second += 1
    return data, table


def check_block_sizes(stream):
    """The last sample position the packets make must equal the stream's final granule or pass it."""
    sizes = block_sizes(stream)
    total = sum((sizes[i - 1] + sizes[i]) // 4 for i in range(1, len(sizes)))
    assert total >= stream['frames'], (total, stream['frames'])


def sample_of(stream, newer, inline=True, packets=None, setup=None, setup_id=None, table_entries=None):
    data, table = frame_packets(stream, newer, packets)
    if table_entries is not None:
        table = table[:8 * table_entries]
    setup = stream['setup'] if setup is None else setup
    crc = zlib.crc32(stream['setup']) if setup_id is None else setup_id
    if newer:
        payload = struct.pack('<II', crc, 0) + table
    else:
        inline_bytes = setup if inline else b''
        payload = struct.pack('<IIii', 0, crc, len(table), len(inline_bytes)) + table + inline_bytes
    chunks = [(11, payload)]
    if stream['rate'] not in FREQ_CODES:
        chunks.insert(0, (2, struct.pack('<I', stream['rate'])))
    return fsb5_writer.Sample(data, stream['frames'], channels=stream['channels'], frequency=stream['rate'], chunks=chunks), crc


def bank_of(samples, newer):
    def layout(bank):
        return bank[:28] + struct.pack('<I', 1 if newer else 0) + bank[32:]
    return fsb5_writer.build(samples, 15, override=layout)


class Bits:
    def __init__(self, data):
        self.data, self.pos = bytearray(data), 0

    def read(self, n):
        v = 0
        for i in range(n):
            v |= ((self.data[self.pos >> 3] >> (self.pos & 7)) & 1) << i
            self.pos += 1
        return v

    def write_at(self, pos, n, value):
        for i in range(n):
            byte, bit = (pos + i) >> 3, (pos + i) & 7
            self.data[byte] = (self.data[byte] & ~(1 << bit)) | (((value >> i) & 1) << bit)


def ilog(v):
    return v.bit_length()


def lookup1(entries, dims):
    r = int(round(entries ** (1.0 / dims)))
    while (r + 1) ** dims <= entries:
        r += 1
    while r ** dims > entries:
        r -= 1
    return r


def damaged_setups(setup):
    """(first lookup-type-1 codebook made type 2, first floor made type 0) of a setup packet."""
    b = Bits(setup)
    b.pos = 7 * 8
    lookup_at = None
    for _ in range(b.read(8) + 1):
        b.read(24)
        dims, entries = b.read(16), b.read(24)
        if b.read(1):
            b.read(5)
            cur = 0
            while cur < entries:
                cur += b.read(ilog(entries - cur))
        else:
            sparse = b.read(1)
            for _ in range(entries):
                if not sparse or b.read(1):
                    b.read(5)
        at = b.pos
        kind = b.read(4)
        if kind == 1:
            if lookup_at is None:
                lookup_at = at
            b.read(64)
            bits = b.read(4) + 1
            b.read(1)
            b.read(bits * lookup1(entries, dims))
    for _ in range(b.read(6) + 1):
        b.read(16)
    b.read(6)
    floor_at = b.pos
    lookup2 = Bits(setup)
    lookup2.write_at(lookup_at, 4, 2)
    floor0 = Bits(setup)
    floor0.write_at(floor_at, 16, 0)
    return bytes(lookup2.data), bytes(floor0.data)


def main():
    folder = sys.argv[1]
    quick = len(sys.argv) > 2 and sys.argv[2] == 'quick'
    os.makedirs(folder, exist_ok=True)
    seconds = 0.3 if quick else 2.6
    mono = encode(folder, 'mono', 1, 44100, seconds, ['sine', '200:3000', 'vol', '0.6'])
    stereo = encode(folder, 'stereo', 2, 44100, seconds, ['sine', '330', 'sine', '1250', 'vol', '0.5'])
    other = encode(folder, 'other', 1, 44100, seconds / 2, ['square', '523', 'vol', '0.3'])
    # Stereo at 42 kHz, quality 5: the setup a bank names 0x7FC2BBEF, kept in the table.
    wide = encode(folder, 'wide', 2, 42000, seconds / 2, ['sine', '440', 'sine', '660', 'vol', '0.5'], quality=5)
    for s in (mono, stereo, other, wide):
        check_block_sizes(s)
    cases = []

    def add(name, result, samples_streams, newer):
        samples = [s for s, _ in samples_streams]
        open(os.path.join(folder, name + '.fsb'), 'wb').write(bank_of(samples, newer))
        subs = ' '.join('%s %d %d %d %d' % (st['ogg'], st['channels'], st['rate'], st['frames'], crc)
                        for (s, crc), st in zip(samples_streams, streams_of[name]))
        cases.append('%s %d %d %s' % (name, result, len(samples), subs))

    streams_of = {}

    def case(name, result, newer, parts):
        streams_of[name] = [p[0] for p in parts]
        add(name, result, [sample_of(p[0], newer, **p[1]) for p in parts], newer)

    case('mono_newer', 0, True, [(mono, {})])
    case('stereo_newer', 0, True, [(stereo, {})])
    case('stereo_older', 0, False, [(stereo, {})])
    case('table_7fc2bbef', 0, True, [(wide, {})])
    if not quick:
        case('stereo_older_bare', 0, False, [(stereo, {'inline': False})])
        case('two_mono', 0, True, [(mono, {}), (other, {})])
        case('short_table', 0, True, [(stereo, {'table_entries': 1})])
        case('unknown_setup', 33, True, [(mono, {'setup_id': 0x12345678})])
        lookup2, floor0 = damaged_setups(mono['setup'])
        case('floor0', 19, False, [(mono, {'setup': floor0, 'setup_id': zlib.crc32(floor0)})])
        case('lookup2', 19, False, [(mono, {'setup': lookup2, 'setup_id': zlib.crc32(lookup2)})])
        case('not_setup', 25, False, [(mono, {'setup': b'\x01' + mono['setup'][1:], 'setup_id': 0x0BADF00D})])
        # The third audio packet padded (trailing bytes are not read by a Vorbis decoder) to the
        # largest packet a bank may hold, and to one byte more.
        for size, result in ((6144, 0), (6145, -33)):
            packets = list(mono['audio'])
            packets[2] = packets[2] + b'\0' * (size - len(packets[2]))
            case('packet_%d' % size, result, True, [(mono, {'packets': packets})])
    open(os.path.join(folder, 'cases.txt'), 'w').write('\n'.join(cases) + '\n')


if __name__ == '__main__':
    main()
