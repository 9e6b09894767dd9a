#!/usr/bin/env python3
"""Lays out the stored bytes of the procedural classes from their field tables, as the streamed
writer of a memory pass stores them (references as the instance id and a 64-bit zero).

  procedural_bytes.py archive <name> <package hex> [swap]
  procedural_bytes.py material <json> [swap]
Hex on stdout; "swap" writes big-endian.
"""
import json
import struct
import sys


class Out:
    def __init__(self, endian):
        self.e = endian
        self.b = bytearray()

    def u8(self, v): self.b += struct.pack("B", v)
    def u32(self, v): self.b += struct.pack(self.e + "I", v & 0xFFFFFFFF)
    def i32(self, v): self.b += struct.pack(self.e + "i", v)
    def u64(self, v): self.b += struct.pack(self.e + "Q", v)
    def i64(self, v): self.b += struct.pack(self.e + "q", v)
    def f32(self, v): self.b += struct.pack(self.e + "f", v)

    def align(self):
        while len(self.b) % 4:
            self.b.append(0)

    def string(self, s):
        data = s.encode("utf-8")
        self.u32(len(data))
        self.b += data
        self.align()

    def pptr(self, instance_id):
        self.i32(instance_id)
        self.i64(0)


def archive(name, package, swap):
    o = Out(">" if swap else "<")
    o.string(name)                # m_Name
    o.u32(len(package))           # m_PackageData
    o.b += package
    o.align()
    return o.b


def empty_material_part(o, name):
    o.string(name)                # m_Name
    o.pptr(0)                     # m_Shader
    o.string("")                  # m_ShaderKeywords
    o.align()
    o.u32(5)                      # m_LightmapFlags (a new material's)
    o.i32(-1)                     # m_CustomRenderQueue
    o.u32(0)                      # stringTagMap
    o.u32(0); o.u32(0); o.u32(0)  # m_SavedProperties: texture, float and colour maps


def material(d, swap):
    o = Out(">" if swap else "<")
    empty_material_part(o, d["name"])
    o.i32(d["width"]); o.i32(d["height"])
    o.u8(1 if d["mipmaps"] else 0)
    o.align()
    o.u32(len(d["textures"]))                 # m_Textures
    for t in d["textures"]:
        o.pptr(t)
    o.u32(d["flags"])                         # m_Flags
    o.i32(d["loading"])                       # m_LoadingBehavior
    o.pptr(d["package"])                      # m_SubstancePackage
    o.u32(len(d["inputs"]))                   # m_Inputs
    for i in d["inputs"]:
        for key in ("name", "label", "group", "visibleIf"):
            o.string(i[key])
        o.i32(i["type"])
        for v in i["value"]:
            o.f32(v)
        o.pptr(i["texture"])
        o.i32(i["internalType"])
        o.u32(i["internalIndex"])
        o.u32(i["internalIdentifier"])
        o.u32(len(i["componentLabels"]))
        for label in i["componentLabels"]:
            o.string(label)
        o.f32(i["minimum"]); o.f32(i["maximum"]); o.f32(i["step"])
        o.u32(i["flags"])
        o.u32(len(i["altered"]))
        for a in sorted(i["altered"]):
            o.u32(a)
        o.u32(len(i["enum"]))
        for value, text in i["enum"]:
            o.i32(value)
            o.string(text)
    o.string(d["prototype"])                  # m_PrototypeName
    o.i32(d["rate"])                          # m_AnimationUpdateRate
    for byte in bytes.fromhex(d["hash"]):     # m_Hash
        o.u8(byte)
    return o.b


def main(argv):
    swap = argv[-1] == "swap"
    if argv[1] == "archive":
        data = archive(argv[2], bytes.fromhex(argv[3]), swap)
    elif argv[1] == "material":
        data = material(json.loads(argv[2]), swap)
    else:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.write(data.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
