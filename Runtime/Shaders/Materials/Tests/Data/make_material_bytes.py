#!/usr/bin/env python3
"""Lays out the stored bytes of the test material "Rock" and the checksum bytes of a material.

  make_material_bytes.py material <shader instance id> <texture instance id> [swap]
      The material as the streamed writer of a memory pass stores it (references as the instance
      id followed by a 64-bit zero), little-endian, or big-endian with "swap". Hex on stdout.
  make_material_bytes.py crc <json>
      The byte sequence a material's checksum covers, from a description of its shader id, keyword
      words and saved maps (keyed by numeric name id). Hex on stdout.

Written from the stored-form tables alone: maps sorted by the names' bytes, every string as a
32-bit length, its bytes and zero padding to a multiple of four.
"""
import json
import struct
import sys


class Out:
    def __init__(self, endian):
        self.e = endian
        self.b = bytearray()

    def u32(self, v):
        self.b += struct.pack(self.e + "I", v & 0xFFFFFFFF)

    def i32(self, v):
        self.b += struct.pack(self.e + "i", v)

    def i64(self, v):
        self.b += struct.pack(self.e + "q", v)

    def f32(self, v):
        self.b += struct.pack(self.e + "f", v)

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


def by_text(items):
    return sorted(items, key=lambda item: item[0].encode("utf-8"))


def material(shader_id, texture_id, swap):
    o = Out(">" if swap else "<")
    o.string("Rock")                          # m_Name
    o.pptr(shader_id)                         # m_Shader
    o.string("FOG_LINEAR SPOT")               # m_ShaderKeywords
    o.align()
    o.u32(5)                                  # m_LightmapFlags
    o.i32(3001)                               # m_CustomRenderQueue
    tags = {"RenderType": "Transparent", "Other": "Kept"}
    o.u32(len(tags))                          # stringTagMap
    for key, value in by_text(tags.items()):
        o.string(key)
        o.string(value)
    tex_envs = {"_MainTex": (texture_id, (2.0, 2.0), (0.5, 0.0)), "_Detail": (0, (1.0, 1.0), (0.0, 0.0))}
    o.u32(len(tex_envs))                      # m_SavedProperties.m_TexEnvs
    for name, (texture, scale, offset) in by_text(tex_envs.items()):
        o.string(name)
        o.pptr(texture)
        o.f32(scale[0]); o.f32(scale[1])
        o.f32(offset[0]); o.f32(offset[1])
    floats = {"_zeta": 3.0, "_Alpha": 0.25, "_Cutoff": 0.5, "_Shininess": 0.7, "_ZWrite": 1.0}
    o.u32(len(floats))                        # m_Floats
    for name, value in by_text(floats.items()):
        o.string(name)
        o.f32(value)
    colors = {"_EmissionColor": (0.5, 0.5, 0.5, 1.0), "_Color": (1.0, 0.0, 0.0, 1.0)}
    o.u32(len(colors))                        # m_Colors
    for name, rgba in by_text(colors.items()):
        o.string(name)
        for c in rgba:
            o.f32(c)
    return o.b


def crc_bytes(description):
    o = Out("<")
    o.i32(description["shader"])
    for word in description["keywords"]:
        o.b += struct.pack("<Q", word)
    for name_id, texture, sx, sy, ox, oy in sorted(description["texEnvs"]):
        o.i32(name_id)
        o.f32(sx); o.f32(sy); o.f32(ox); o.f32(oy)
        o.i32(texture)
    for name_id, value in sorted(description["floats"]):
        o.i32(name_id)
        o.f32(value)
    for name_id, r, g, b, a in sorted(description["colors"]):
        o.i32(name_id)
        o.f32(r); o.f32(g); o.f32(b); o.f32(a)
    return o.b


def main(argv):
    if len(argv) >= 4 and argv[1] == "material":
        data = material(int(argv[2]), int(argv[3]), len(argv) > 4 and argv[4] == "swap")
    elif len(argv) == 3 and argv[1] == "crc":
        data = crc_bytes(json.loads(argv[2]))
    else:
        sys.stderr.write(__doc__)
        return 2
    sys.stdout.write(data.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
