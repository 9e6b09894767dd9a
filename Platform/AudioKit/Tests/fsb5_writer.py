#!/usr/bin/env python3
"""Writes the sound banks of the kit's bank-reader tests, each with what a reader must report.

Usage: fsb5_writer.py <folder>

For every case <name> it writes:
  <name>.fsb          the bank
  <name>.txt          "open <flags> <numsubsounds> <inclusion...>" (the creation info to open with),
                      "result <code>", then one line per subsound:
                      "sub <name|-> <format> <channels> <frequency> <lengthbytes> <lengthpcm>
                       <blockalign> <loopstart> <loopend> <mode> <channelmask> <syncpoints>"
  <name>.<i>.pcm      the bytes a PCM subsound must read as (after XOR / byte swaps)
  <name>.<i>.imawav   IMA ADPCM subsounds: the same blocks wrapped as an IMA ADPCM WAVE file
  <name>.<i>.vag      VAG subsounds: the 16-bit samples a VAG decoder gives
The layout follows the bank format as documented for the engine; nothing here uses engine code.
"""
import math
import os
import random
import struct
import subprocess
import sys

FREQ_CODES = {4000: 0, 8000: 1, 11000: 2, 12000: 3, 16000: 4, 22050: 5, 24000: 6, 32000: 7, 44100: 8, 48000: 9, 96000: 10}
CHAN_CODES = {1: 0, 2: 1, 6: 2, 8: 3}
SOFTWARE = 0x40
STREAM = 0x80
COMPRESSED = 0x200
LOWMEM = 0x8000000
MEMPOINT = 0x10000000


def chunk(ctype, payload, more):
    word = (1 if more else 0) | (len(payload) << 1) | (ctype << 25)
    return struct.pack('<I', word) + payload


class Sample:
    def __init__(self, data, frames, channels=1, frequency=44100, chunks=(), name=None, freq_code=None, chan_code=None):
        self.data = data
        self.frames = frames
        self.channels = channels
        self.frequency = frequency
        self.chunks = list(chunks)  # (type, payload)
        self.name = name
        self.freq_code = freq_code
        self.chan_code = chan_code


def build(samples, mode, version=1, flags=0, identity=b'\0' * 16, names=True, bank_value=0x1122334455667788,
          num_samples=None, trailing=b'', v0_header=64, data_pad=32, override=None):
    headers = b''
    data = b''
    offsets = []
    for s in samples:
        while len(data) % 32:
            data += b'\0'
        offsets.append(len(data))
        data += s.data
    # Data offsets are in 32-byte units; a sample's bytes run to the next sample's offset, the
    # last sample's to the end of the data section.
    for k, off in enumerate(offsets):
        samples[k].length_bytes = (offsets[k + 1] if k + 1 < len(offsets) else len(data)) - off
    for s, off in zip(samples, offsets):
        fcode = s.freq_code if s.freq_code is not None else FREQ_CODES.get(s.frequency, 8)
        ccode = s.chan_code if s.chan_code is not None else CHAN_CODES.get(s.channels, 0)
        word = (1 if s.chunks else 0) | (fcode << 1) | (ccode << 5) | ((off // 32) << 7) | (s.frames << 34)
        headers += struct.pack('<Q', word)
        for i, (ctype, payload) in enumerate(s.chunks):
            headers += chunk(ctype, payload, i + 1 < len(s.chunks))
    nametable = b''
    if names:
        strings = b''
        table = b''
        base = 4 * len(samples)
        for s in samples:
            table += struct.pack('<I', base + len(strings))
            strings += (s.name or '').encode() + b'\0'
        nametable = table + strings
        while len(nametable) % 4:
            nametable += b'\0'
    n = len(samples) if num_samples is None else num_samples
    fields = [b'FSB5', struct.pack('<IiIIIIII', version, n, len(headers), len(nametable), len(data), mode, 0, flags)]
    tail = struct.pack('<Q', bank_value) + identity
    if version == 0 and v0_header == 64:
        header = b''.join(fields) + b'\xEE' * 4 + tail
    else:
        header = b''.join(fields) + tail
    bank = header + headers + nametable + data + trailing
    if override:
        bank = override(bank)
    return bank


def wave_format(s, mode, open_flags, bank_flags, index, names=True, lowmem=False):
    """What the reader must report for sample s, from the documented table."""
    channels, frequency = s.channels, s.frequency
    loop = None
    order = None
    for ctype, payload in s.chunks:
        if ctype == 1:
            channels = payload[0]
        elif ctype == 2:
            frequency = struct.unpack('<I', payload)[0]
        elif ctype == 3:
            loop = struct.unpack('<II', payload)
        elif ctype == 8:
            order = payload[0]
    compressed = bool(open_flags & COMPRESSED)
    stream = bool(open_flags & STREAM)
    if mode == 1:
        fmt, align = 1, channels
    elif mode == 2:
        fmt, align = 2, 2 * channels
    elif mode == 5:
        fmt, align = 5, 4 * channels
    elif mode == 7:
        fmt, align = (7, 36 * channels) if compressed else (2, 2 * channels)
    elif mode == 8:
        fmt, align = 8, 56 * channels
    elif mode == 11:
        fmt, align = (11, 2304 * channels) if compressed else (11, 2 * channels)
    lstart, lend = (loop if loop else (0, 0))
    if lstart >= lend:
        lstart, lend = 0, max(s.frames - 1, 0)
    mask = {0: 0x10000000, 1: 0x20000000, 2: 0x40000000}.get(order, 0) if order is not None else 0
    if mask == 0:
        mask = {4: 0x33, 6: 0x3F}.get(channels, 0)
    name = (s.name or '') if names and not lowmem else ''
    return [name or '-', fmt, channels, frequency, s.length_bytes, s.frames, align, lstart, lend, SOFTWARE, mask]


def sync_count(s):
    count = 0
    for ctype, payload in s.chunks:
        if ctype == 4:
            count = len(payload) // 260
        elif ctype == 5:
            count = len(payload) // 4
    return count


# ---- IMA ADPCM ----
IMA_STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107,
             118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
             1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894,
             6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
             32767]
IMA_INDEX = [-1, -1, -1, -1, 2, 4, 6, 8]


def ima_encode_channel(samples):
    """One channel of one block: header (first sample, index) and 64 codes encoding samples[1:65]."""
    predictor = samples[0]
    index = 20
    codes = []
    for target in samples[1:65]:
        step = IMA_STEPS[index]
        diff = target - predictor
        code = 0
        if diff < 0:
            code = 8
            diff = -diff
        if diff >= step:
            code |= 4
            diff -= step
        if diff >= step >> 1:
            code |= 2
            diff -= step >> 1
        if diff >= step >> 2:
            code |= 1
        step = IMA_STEPS[index]
        d = step >> 3
        if code & 1:
            d += step >> 2
        if code & 2:
            d += step >> 1
        if code & 4:
            d += step
        predictor = max(-32768, min(32767, predictor - d if code & 8 else predictor + d))
        index = max(0, min(88, index + IMA_INDEX[code & 7]))
        codes.append(code)
    return samples[0], 20, codes


def ima_blocks(channel_samples, blocks):
    """Encodes `blocks` blocks of a tone per channel into interleaved mono/stereo IMA blocks."""
    channels = len(channel_samples)
    out = b''
    for b in range(blocks):
        heads = []
        allcodes = []
        for c in range(channels):
            part = channel_samples[c][b * 64:b * 64 + 65]
            while len(part) < 65:
                part.append(0)
            first, index, codes = ima_encode_channel(part)
            heads.append(struct.pack('<hBB', first, index, 0))
            allcodes.append(codes)
        if channels == 1:
            body = bytes((allcodes[0][2 * i] | allcodes[0][2 * i + 1] << 4) for i in range(32))
            out += heads[0] + body
        else:
            out += heads[0] + heads[1]
            for g in range(8):
                for c in range(2):
                    codes = allcodes[c][g * 8:g * 8 + 8]
                    out += bytes((codes[2 * i] | codes[2 * i + 1] << 4) for i in range(4))
    return out


def ima_wav(blocks_bytes, channels, rate, frames_per_block=65):
    align = 36 * channels
    nblocks = len(blocks_bytes) // align
    fmt = struct.pack('<HHIIHHHH', 0x11, channels, rate, rate * align // frames_per_block, align, 4, 2, frames_per_block)
    fact = struct.pack('<I', nblocks * frames_per_block)
    body = b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'fact' + struct.pack('<I', 4) + fact
    body += b'data' + struct.pack('<I', len(blocks_bytes)) + blocks_bytes
    return b'RIFF' + struct.pack('<I', 4 + len(body)) + b'WAVE' + body


# ---- VAG ----
VAG_COEF = [(0, 0), (60, 0), (115, -52), (98, -55), (122, -60)]


def vag_decode(data, channels):
    hist = [[0, 0] for _ in range(channels)]
    out = []
    for f in range(len(data) // (16 * channels)):
        frame_out = [[0] * 28 for _ in range(channels)]
        for c in range(channels):
            fr = data[(f * channels + c) * 16:(f * channels + c) * 16 + 16]
            shift = fr[0] & 15
            pred = fr[0] >> 4
            if pred > 4:
                pred = 0
            c0, c1 = VAG_COEF[pred]
            for n in range(28):
                byte = fr[2 + n // 2]
                nib = (byte >> 4) if n & 1 else (byte & 15)
                if nib >= 8:
                    nib -= 16
                scaled = 0 if shift > 12 else (nib * 4096) >> shift
                s = scaled + ((hist[c][0] * c0 + hist[c][1] * c1 + 32) >> 6)
                s = max(-32768, min(32767, s))
                hist[c][1] = hist[c][0]
                hist[c][0] = s
                frame_out[c][n] = s
        for n in range(28):
            for c in range(channels):
                out.append(frame_out[c][n])
    return struct.pack('<%dh' % len(out), *out)


MP3_BITRATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
MP3_RATES = [44100, 48000, 32000]


def mpeg_frames(path):
    """The MPEG-1 Layer III frames of an MP3 file, without its ID3v2 tag and Xing/Info frame."""
    data = open(path, 'rb').read()
    at = 0
    if data[:3] == b'ID3':
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        at = 10 + size
    frames = []
    while at + 4 <= len(data):
        h = struct.unpack('>I', data[at:at + 4])[0]
        if (h >> 21) != 0x7FF or ((h >> 19) & 3) != 3 or ((h >> 17) & 3) != 1:
            break
        bitrate = MP3_BITRATES[(h >> 12) & 15] * 1000
        rate = MP3_RATES[(h >> 10) & 3]
        padding = (h >> 9) & 1
        length = 144 * bitrate // rate + padding
        frame = data[at:at + length]
        if not (b'Xing' in frame[:64] or b'Info' in frame[:64]):
            frames.append(frame)
        at += length
    return frames


def tone(frames, freq, rate, amp, phase=0.0):
    return [int(round(amp * math.sin(2 * math.pi * freq * i / rate + phase))) for i in range(frames)]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(61)
    cases = []

    def case(name, samples, mode, open_flags=SOFTWARE | 0x100, result=0, inclusion=None, numsub=None, names=True, expect=None,
             **kw):
        bank = build(samples, mode, names=names, **kw)
        with open(os.path.join(folder, name + '.fsb'), 'wb') as f:
            f.write(bank)
        lines = ['open %d %d %s' % (open_flags, numsub if numsub is not None else (len(inclusion) if inclusion else 0),
                                    ' '.join(str(i) for i in (inclusion or [])))]
        lines.append('result %d' % result)
        if result == 0:
            loaded = expect if expect is not None else list(range(len(samples)))
            flags = kw.get('flags', 0)
            for k, i in enumerate(loaded):
                s = samples[i]
                wf = wave_format(s, mode, open_flags, flags, i, names, bool(open_flags & LOWMEM))
                lines.append('sub ' + ' '.join(str(v) for v in wf) + ' %d' % sync_count(s))
                if mode in (1, 2, 5):
                    pcm = s.data
                    if mode == 1:
                        pcm = bytes(b ^ 0x80 for b in pcm)
                    if flags & 1 and mode == 2:
                        pcm = b''.join(pcm[j:j + 2][::-1] for j in range(0, len(pcm), 2))
                    if flags & 1 and mode == 5:
                        pcm = b''.join(pcm[j:j + 4][::-1] for j in range(0, len(pcm), 4))
                    with open(os.path.join(folder, '%s.%d.pcm' % (name, k)), 'wb') as f:
                        f.write(pcm)
                elif mode == 7:
                    with open(os.path.join(folder, '%s.%d.imawav' % (name, k)), 'wb') as f:
                        f.write(ima_wav(s.data, s.channels, s.frequency))
                elif mode == 8:
                    with open(os.path.join(folder, '%s.%d.vag' % (name, k)), 'wb') as f:
                        f.write(vag_decode(s.data, s.channels))
                elif mode == 11:
                    # The same frames as a file of their own, for an independent decoder.
                    with open(os.path.join(folder, '%s.%d.mp3' % (name, k)), 'wb') as f:
                        f.write(s.data)
        with open(os.path.join(folder, name + '.txt'), 'w') as f:
            f.write('\n'.join(lines) + '\n')
        cases.append(name)

    def pcm16(frames, channels, seed):
        r = random.Random(seed)
        return struct.pack('<%dh' % (frames * channels), *[r.randint(-32768, 32767) for _ in range(frames * channels)])

    # PCM in every accepted width, names on and off, both header versions.
    mono = Sample(pcm16(100, 1, 1), 100, 1, 44100, name='mono_a')
    stereo = Sample(pcm16(77, 2, 2), 77, 2, 22050, name='stereo_b')
    case('pcm16_v1_names', [mono, stereo], 2)
    case('pcm16_v1_nonames', [mono, stereo], 2, names=False)
    case('pcm16_v1_lowmem', [mono, stereo], 2, open_flags=SOFTWARE | 0x100 | LOWMEM)
    case('pcm16_v0_64', [mono, stereo], 2, version=0)
    case('pcm16_v0_60', [mono, stereo], 2, version=0, v0_header=60, trailing=b'\0' * 12)
    case('pcm16_bigendian', [mono, stereo], 2, flags=1)
    case('pcm8', [Sample(bytes(rng.randrange(256) for _ in range(90)), 90, 1, 8000, name='eight')], 1)
    floats = struct.pack('<40f', *[rng.uniform(-1, 1) for _ in range(40)])
    case('float', [Sample(floats, 20, 2, 48000, name='floaty')], 5)
    case('float_bigendian', [Sample(floats, 20, 2, 48000, name='floaty')], 5, flags=1)
    # Each chunk type.
    chunked = Sample(pcm16(64, 1, 3), 64, 1, 44100, name='chunky', chunks=[
        (0, struct.pack('<I', 999)), (1, bytes([1])), (2, struct.pack('<I', 37800)), (3, struct.pack('<II', 10, 50)),
        (8, bytes([1])), (5, struct.pack('<3I', 40, 5, 20))])
    badloop = Sample(pcm16(30, 1, 4), 30, 1, 44100, name='badloop', chunks=[(3, struct.pack('<II', 20, 20))])
    named = Sample(pcm16(50, 1, 5), 50, 1, 44100, name='named', chunks=[
        (4, struct.pack('<I', 30) + b'second'.ljust(256, b'\0') + struct.pack('<I', 10) + b'first'.ljust(256, b'\0'))])
    case('chunks', [chunked, badloop, named], 2)
    quad = Sample(pcm16(8, 4, 6), 8, 4, 44100, name='quad', chunks=[(1, bytes([4]))])
    six = Sample(pcm16(8, 6, 7), 8, 6, 44100, name='six')
    order = Sample(pcm16(8, 6, 8), 8, 6, 44100, name='six_order', chunks=[(8, bytes([2]))])
    odd = Sample(pcm16(8, 6, 9), 8, 6, 44100, name='six_order7', chunks=[(8, bytes([7]))])
    case('masks', [quad, six, order, odd], 2)
    # Inclusion lists: bank order whatever the list's order; a sample listed twice loads once.
    three = [Sample(pcm16(10 + i, 1, 10 + i), 10 + i, 1, 44100, name='s%d' % i) for i in range(3)]
    case('include_2_0', three, 2, inclusion=[2, 0], expect=[0, 2])
    case('include_dup', three, 2, inclusion=[1, 1], expect=[1])
    case('include_bad', three, 2, inclusion=[0, 3], result=37)
    case('shared', three, 2, identity=bytes(range(1, 17)))
    # IMA ADPCM: mono and stereo tones (the stereo one loud enough to clamp).
    mono_tone = tone(64 * 6 + 1, 440, 44100, 12000)
    case('ima_mono', [Sample(ima_blocks([mono_tone], 6), 64 * 6, 1, 44100, name='ima1')], 7)
    left = tone(64 * 5 + 1, 300, 22050, 32000)
    right = tone(64 * 5 + 1, 1234, 22050, 20000, 0.5)
    case('ima_stereo', [Sample(ima_blocks([left, right], 5), 64 * 5, 2, 22050, name='ima2')], 7)
    bad_index = bytearray(ima_blocks([mono_tone], 2))
    bad_index[36 + 2] = 89
    case('ima_bad_index', [Sample(bytes(bad_index), 128, 1, 44100, name='bad')], 7)
    # VAG frames with every predictor and a few shifts.
    vag = b''
    for f in range(10):
        vag += bytes([(f % 5) << 4 | (f * 3 % 13), 0]) + bytes(rng.randrange(256) for _ in range(14))
    case('vag_mono', [Sample(vag, 280, 1, 32000, name='vag')], 8)
    # MPEG: frames that sox (LAME) encodes, mono and stereo.
    for channels in (1, 2):
        mp3 = os.path.join(folder, 'source%d.mp3' % channels)
        if subprocess.call(['sox', '-n', '-r', '44100', '-c', str(channels), mp3, 'synth', '0.3', 'sine', '440', 'sine', '660']) == 0:
            frames = mpeg_frames(mp3)
            data = b''.join(frames)
            case('mpeg_%d' % channels, [Sample(data, 1152 * len(frames), channels, 44100, name='mp3')], 11)
    # A constant level at the output rate, for tests of exact start frames.
    case('dc48k', [Sample(struct.pack('<4096h', *([8192] * 4096)), 4096, 1, 48000, name='dc')], 2)
    # The error table.
    case('err_magic', [mono], 2, result=25, override=lambda b: b'FSB4' + b[4:])
    case('err_version', [mono], 2, result=25, version=2)
    case('err_nosamples', [mono], 2, result=19, num_samples=0)
    case('err_chunk6', [Sample(pcm16(8, 1, 1), 8, chunks=[(6, b'\0' * 8)])], 2, result=25)
    case('err_chunk12', [Sample(pcm16(8, 1, 1), 8, chunks=[(12, b'')])], 2, result=25)
    case('err_chunk_size', [Sample(pcm16(8, 1, 1), 8, chunks=[(1, b'\1\1')])], 2, result=33)
    case('err_freq_code', [Sample(pcm16(8, 1, 1), 8, freq_code=11)], 2, result=33)
    case('err_mode24', [mono], 3, result=25)
    case('err_mode_none', [mono], 0, result=25)
    case('err_software_only', [mono], 2, result=25, flags=2)
    case('err_point_bigendian', [mono], 2, open_flags=SOFTWARE | MEMPOINT, result=44, flags=1)
    case('err_headers_cut', [mono, stereo], 2, result=19, override=lambda b: b[:70])
    # A data offset past the data section.
    far = Sample(pcm16(8, 1, 1), 8)
    case('err_data_offset', [far], 2, result=19,
         override=lambda b: b[:60] + struct.pack('<Q', struct.unpack('<Q', b[60:68])[0] | (1000 << 7)) + b[68:])
    with open(os.path.join(folder, 'cases.txt'), 'w') as f:
        f.write('\n'.join(cases) + '\n')


if __name__ == '__main__':
    main()
