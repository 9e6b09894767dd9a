#!/usr/bin/env python3
"""Writes the stream-output skinning programs' texts (BuiltinPrograms/skin_<set>_<bones>.asm), then
D3D11BuiltinPrograms.cpp: every BuiltinPrograms/*.asm assembled by the project's ShaderAssembler (its path
the first argument), as byte arrays named after the file. The device's tests assemble the same texts
again and compare the bytes."""
import pathlib
import subprocess
import sys
import tempfile

# The stream-output skinning programs: one vertex program per channel set (1 position; 3 with the
# normal; 131 with the normal and tangent; 129 with the tangent) and bone count (1, 2, 4). Bone k's
# rows are elements 3k to 3k + 2 of the bone buffer (t0); outputs in the stream-output order:
# POSITION, then TEXCOORD0 (normal), then TEXCOORD1 or TEXCOORD0 (tangent, its w copied).
def skinning_program(channel_set, bones):
    normal = bool(channel_set & 2)
    tangent = bool(channel_set & 128)
    lines = ["// Stream-output skinning, channel set %d, %d bone%s a vertex (written by make_builtin_programs.py)."
             % (channel_set, bones, "" if bones == 1 else "s"), "vs_4_0"]
    reg = 0
    lines.append("sig_input POSITION 0 v%d.xyz float" % reg); position = reg; reg += 1
    if normal:
        lines.append("sig_input NORMAL 0 v%d.xyz float" % reg); normal_in = reg; reg += 1
    if tangent:
        lines.append("sig_input TANGENT 0 v%d.xyzw float" % reg); tangent_in = reg; reg += 1
    comps = "xyzw"[:bones]
    if bones == 1:
        lines.append("sig_input BONEINDEX 0 v%d.x int" % reg); index_in = reg; reg += 1
    else:
        lines.append("sig_input BLENDWEIGHT 0 v%d.%s float" % (reg, comps)); weight_in = reg; reg += 1
        lines.append("sig_input BLENDINDICES 0 v%d.%s int" % (reg, comps)); index_in = reg; reg += 1
    lines.append("sig_output POSITION 0 o0.xyz float")
    out = 1
    if normal:
        lines.append("sig_output TEXCOORD 0 o%d.xyz float" % out); normal_out = out; out += 1
    if tangent:
        lines.append("sig_output TEXCOORD %d o%d.xyzw float" % (1 if normal else 0, out)); tangent_out = out; out += 1
    lines.append("dcl_resource_buffer (float,float,float,float) t0")
    lines.append("dcl_input v%d.xyz" % position)
    if normal:
        lines.append("dcl_input v%d.xyz" % normal_in)
    if tangent:
        lines.append("dcl_input v%d.xyzw" % tangent_in)
    if bones == 1:
        lines.append("dcl_input v%d.x" % index_in)
    else:
        lines.append("dcl_input v%d.%s" % (weight_in, comps))
        lines.append("dcl_input v%d.%s" % (index_in, comps))
    lines.append("dcl_output o0.xyz")
    if normal:
        lines.append("dcl_output o%d.xyz" % normal_out)
    if tangent:
        lines.append("dcl_output o%d.xyzw" % tangent_out)
    lines.append("dcl_temps 9")
    # r4 = (position, 1); r6 position sum, r7 normal sum, r8 tangent sum.
    lines.append("mov r4.xyz, v%d.xyzx" % position)
    lines.append("mov r4.w, l(1.000000)")
    for k in range(bones):
        c = comps[k]
        lines.append("imul null, r0.x, v%d.%s, l(3)" % (index_in, c))
        lines.append("iadd r0.y, r0.x, l(1)")
        lines.append("iadd r0.z, r0.x, l(2)")
        lines.append("ld r1.xyzw, r0.xxxx, t0.xyzw")
        lines.append("ld r2.xyzw, r0.yyyy, t0.xyzw")
        lines.append("ld r3.xyzw, r0.zzzz, t0.xyzw")
        lines.append("dp4 r5.x, r1.xyzw, r4.xyzw")
        lines.append("dp4 r5.y, r2.xyzw, r4.xyzw")
        lines.append("dp4 r5.z, r3.xyzw, r4.xyzw")
        weight = "l(1.000000)" if bones == 1 else "v%d.%s" % (weight_in, c * 4)
        def accumulate(target):
            if k == 0:
                lines.append("mul %s.xyz, r5.xyzx, %s" % (target, weight))
            else:
                lines.append("mad %s.xyz, r5.xyzx, %s, %s.xyzx" % (target, weight, target))
        accumulate("r6")
        for on, source, target in ((normal, "v%d" % normal_in if normal else "", "r7"), (tangent, "v%d" % tangent_in if tangent else "", "r8")):
            if not on:
                continue
            lines.append("dp3 r5.x, r1.xyzx, %s.xyzx" % source)
            lines.append("dp3 r5.y, r2.xyzx, %s.xyzx" % source)
            lines.append("dp3 r5.z, r3.xyzx, %s.xyzx" % source)
            accumulate(target)
    lines.append("mov o0.xyz, r6.xyzx")
    if normal:
        lines.append("mov o%d.xyz, r7.xyzx" % normal_out)
    if tangent:
        lines.append("mov o%d.xyz, r8.xyzx" % tangent_out)
        lines.append("mov o%d.w, v%d.w" % (tangent_out, tangent_in))
    lines.append("ret")
    return "\n".join(lines) + "\n"


here = pathlib.Path(__file__).resolve().parent
for channel_set in (1, 3, 131, 129):
    for bones in (1, 2, 4):
        (here / "BuiltinPrograms" / ("skin_%d_%d.asm" % (channel_set, bones))).write_text(skinning_program(channel_set, bones))
assembler = sys.argv[1]
entries = []
with tempfile.TemporaryDirectory() as scratch:
    for source in sorted((here / "BuiltinPrograms").glob("*.asm")):
        out = pathlib.Path(scratch) / (source.stem + ".dxbc")
        subprocess.run([assembler, str(source), str(out)], check=True)
        entries.append((source.stem, out.read_bytes()))

lines = [
    "// Written by make_builtin_programs.py from BuiltinPrograms/*.asm; do not edit.",
    '#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"',
    "",
    "#include <cstring>",
    "",
    "namespace",
    "{",
]
for name, data in entries:
    lines.append("const uint8_t k_%s[%d] = {" % (name, len(data)))
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 20]) + ",")
    lines.append("};")
lines.append("const D3D11BuiltinProgram kPrograms[] = {")
for name, data in entries:
    lines.append('    {"%s", k_%s, sizeof(k_%s)},' % (name, name, name))
lines += [
    "};",
    "}  // namespace",
    "",
    "const D3D11BuiltinProgram* GetD3D11BuiltinPrograms(size_t* count)",
    "{",
    "    *count = sizeof(kPrograms) / sizeof(kPrograms[0]);",
    "    return kPrograms;",
    "}",
    "",
    "const D3D11BuiltinProgram* FindD3D11BuiltinProgram(const char* name)",
    "{",
    "    for (const D3D11BuiltinProgram& program : kPrograms)",
    "        if (std::strcmp(program.name, name) == 0)",
    "            return &program;",
    "    return nullptr;",
    "}",
    "",
]
(here / "D3D11BuiltinPrograms.cpp").write_text("\n".join(lines))
