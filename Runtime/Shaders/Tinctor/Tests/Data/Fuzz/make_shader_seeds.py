#!/usr/bin/env python3
"""Writes seed inputs of fuzz_shader: a stored Shader (memory pass: name, text, path name, the
decompressed size, the LZ4 program blob, dependencies, baked flag), preceded by one byte that
chooses the reader (0 native, 1 byte-swapped, 2 through the type tree). The program blob is the
one of ../Blob/program_blob.bin, stored as an LZ4 block of literals only."""
import struct
import sys
from pathlib import Path

TEXT = '''Shader "Seed/Blob" {
Properties { _Color ("Colour", Color) = (1, 0.5, 0.25, 1) _MainTex ("Base", 2D) = "white" {} }
SubShader {
  Tags { "Queue" = "Geometry" } LOD 200
  Pass {
    Name "Base" Tags { "LightMode" = "ForwardBase" }
    Cull Back ZWrite On Blend SrcAlpha OneMinusSrcAlpha
    Program "vp" { SubProgram "glcore " { GpuProgramIndex 0 } SubProgram { GpuProgramIndex 1 } }
    Program "fp" { SubProgram { GpuProgramIndex 1 } SubProgram { "text" Vector 0 [_Color] SetTexture 0 [_MainTex] 2D 0 } }
  }
}
SubShader { UsePass "Seed/Blob/BASE" }
Fallback "Seed/Other"
Dependency "Other" = "Seed/Other"
}
'''


def word(v, big):
    return struct.pack('>I' if big else '<I', v & 0xFFFFFFFF)


def data(b, big):
    return word(len(b), big) + b + b'\0' * (-len(b) % 4)


def lz4_literals(b):
    """An LZ4 block holding one sequence of literals only (valid for any length)."""
    n = len(b)
    out = bytes([min(n, 15) << 4])
    if n >= 15:
        rest = n - 15
        while rest >= 255:
            out += b'\xff'
            rest -= 255
        out += bytes([rest])
    return out + b


def shader(text, blob, dependencies, big):
    out = data(b'Seed', big) + data(text.encode(), big) + data(b'', big)
    out += word(len(blob) if blob else 0, big)
    out += data(lz4_literals(blob) if blob else b'', big)
    out += word(len(dependencies), big)
    for file_id, path_id in dependencies:
        out += word(file_id, big) + (struct.pack('>q' if big else '<q', path_id))
    out += b'\x01' + b'\0' * 3
    return out


def main(folder):
    blob = (Path(__file__).parent.parent / 'Blob' / 'program_blob.bin').read_bytes()
    seeds = {
        'native_blob.bin': b'\x00' + shader(TEXT, blob, [(0, 0)], False),
        'swapped_blob.bin': b'\x01' + shader(TEXT, blob, [(0, 0)], True),
        'tree_blob.bin': b'\x02' + shader(TEXT, blob, [], False),
        'native_text_only.bin': b'\x00' + shader('Shader "Seed/Text" { SubShader { Pass { } } }', b'', [], False),
    }
    for name, content in seeds.items():
        Path(folder, name).write_bytes(content)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).parent / 'shader'))
