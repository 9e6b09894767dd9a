#!/usr/bin/env python3
"""Writes a stored AudioMixer (its fields in transfer order, then its run-time constant) in little- or
big-endian byte order, independently of the engine's own writer.

    mixer_asset_writer.py <out file> <little|big>

The test mixer of four groups (Master, Music, SFX below Master, Quiet below SFX), four
effects (a low-pass on SFX, a send on Music into a receive on SFX, an embedded fader on Quiet), two
snapshots ("Start", "Loud") and two exposed parameters ("MusicVolume", "CutOff").
Prints one line per name: "<crc32 in decimal> <name>" (zlib's CRC-32, the hash the mixer matches).
"""
import struct
import sys
import zlib


class Writer:
    def __init__(self, endian):
        self.e = "<" if endian == "little" else ">"
        self.out = bytearray()

    def i32(self, v):
        self.out += struct.pack(self.e + "i", v)

    def u32(self, v):
        self.out += struct.pack(self.e + "I", v & 0xFFFFFFFF)

    def i64(self, v):
        self.out += struct.pack(self.e + "q", v)

    def f32(self, v):
        self.out += struct.pack(self.e + "f", v)

    def b(self, v):
        self.out += bytes([1 if v else 0])

    def align(self):
        while len(self.out) % 4:
            self.out += b"\0"

    def string(self, text):
        data = text.encode()
        self.i32(len(data))
        self.out += data
        self.align()

    def pptr(self, file_id=0, path_id=0):
        self.i32(file_id)
        self.i64(path_id)

    def guid(self, words):
        for w in words:
            self.u32(w)

    def chars(self, names):
        data = b"".join(n.encode() + b"\0" for n in names)
        self.i32(len(data))
        self.out += data
        self.align()


NONE = 0xFFFFFFFF


def test_mixer():
    groups = [  # name, parent, volume index, pitch index, mute, solo, bypass effects
        ("Master", -1, 0, 1, False, False, False),
        ("Music", 0, 2, 3, False, False, False),
        ("SFX", 0, 4, 5, False, False, True),
        ("Quiet", 2, 6, 7, True, False, False),
    ]
    effects = [  # type, group, send target, wet level index, previous effect, bypass, parameter indices
        (3, 2, NONE, NONE, NONE, False, [8, 10]),
        (-3, 1, 2, 9, NONE, False, []),
        (-4, 2, NONE, NONE, 0, False, []),
        (-2, 3, NONE, NONE, NONE, False, []),
    ]
    snapshots = [  # name, values, transition types, transition indices
        ("Start", [0.0, 1.0, -3.0, 1.0, 0.0, 1.0, -6.0206, 1.0, 22000.0, -80.0, 1.0], [], []),
        ("Loud", [0.0, 1.0, 0.0, 1.0, 6.0, 1.0, 0.0, 1.0, 5000.0, 0.0, 2.0], [1, 4], [2, 8]),
    ]
    exposed = [("MusicVolume", 2), ("CutOff", 8)]
    return "TestMixer", groups, effects, 1, snapshots, exposed, ["Ours"]


def write(w, mixer):
    name, groups, effects, side_chains, snapshots, exposed, plugins = mixer
    w.string(name)
    w.pptr()  # m_OutputGroup
    w.pptr()  # m_MasterGroup
    w.i32(0)  # m_Snapshots
    w.pptr()  # m_StartSnapshot
    w.f32(-80.0)  # m_SuspendThreshold
    w.b(True)  # m_EnableSuspend
    w.align()
    w.i32(0)  # m_UpdateMode
    w.align()
    # m_MixerConstant
    w.i32(len(groups))
    for _, parent, volume, pitch, mute, solo, bypass in groups:
        w.i32(parent)
        w.u32(volume)
        w.u32(pitch)
        w.b(mute)
        w.b(solo)
        w.b(bypass)
        w.align()
    w.i32(len(groups))
    for i in range(len(groups)):
        w.guid([0x1000 + i, 0x2000, 0x3000, 0x4000 + i])
    w.i32(len(effects))
    for kind, group, target, wet, previous, bypass, parameters in effects:
        w.i32(kind)
        w.u32(group)
        w.u32(target)
        w.u32(wet)
        w.u32(previous)
        w.b(bypass)
        w.align()
        w.i32(len(parameters))
        for p in parameters:
            w.u32(p)
    w.i32(len(effects))
    for i in range(len(effects)):
        w.guid([0x5000 + i, 0, 0, 1])
    w.u32(side_chains)
    w.i32(len(snapshots))
    for snapshot_name, values, types, indices in snapshots:
        w.u32(zlib.crc32(snapshot_name.encode()))
        w.i32(len(values))
        for v in values:
            w.f32(v)
        w.i32(len(types))
        for t in types:
            w.u32(t)
        w.i32(len(indices))
        for i in indices:
            w.u32(i)
    w.i32(len(snapshots))
    for i in range(len(snapshots)):
        w.guid([0x6000 + i, 0, 0, 2])
    w.chars([g[0] for g in groups])
    w.chars([s[0] for s in snapshots])
    w.chars(plugins)
    w.i32(len(exposed))
    for exposed_name, _ in exposed:
        w.u32(zlib.crc32(exposed_name.encode()))
    w.i32(len(exposed))
    for _, index in exposed:
        w.u32(index)
    w.align()
    names = [g[0] for g in groups] + [s[0] for s in snapshots] + [e[0] for e in exposed]
    return names


def main():
    path, endian = sys.argv[1], sys.argv[2]
    mixer = test_mixer()
    w = Writer(endian)
    names = write(w, mixer)
    with open(path, "wb") as f:
        f.write(bytes(w.out))
    for n in names:
        print(zlib.crc32(n.encode()), n)


if __name__ == "__main__":
    main()
