#!/usr/bin/env python3
"""Writes the twelve GPU skinning programs' texts (SkinningPrograms/skin_<mask>_<bones>.asm), then
D3D12SkinningPrograms.cpp: each text assembled by the project's ShaderAssembler (its path the first
argument), as byte arrays in the order layout x 3 + bone group. The device's tests assemble the same
texts again and compare the bytes."""
import pathlib
import sys

import program_arrays

# One vertex program per channel mask (1 position; 3 with the normal; 131 with the normal and
# tangent; 129 with the tangent) and bone count (1, 2, 4). Bone k is element k of the structured
# bone buffer (t0, 48 bytes: the first three rows of its matrix). The skinned vertex (position, then
# normal, then tangent with its w copied) is element SV_VertexID of the output buffer (u0); normals
# and tangents are normalised after the bones' 3 x 3 part turned them.
LAYOUTS = (1, 3, 131, 129)


def stride(mask):
    return 12 + (12 if mask & 2 else 0) + (16 if mask & 128 else 0)


def skinning_program(mask, bones):
    normal = bool(mask & 2)
    tangent = bool(mask & 128)
    lines = ["// GPU skinning into a structured buffer, channel mask %d, %d bone%s a vertex (written by make_skinning_programs.py)."
             % (mask, bones, "" if bones == 1 else "s"), "vs_5_0"]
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
    lines.append("sig_input SV_VertexID 0 v%d.x uint" % reg); vertex_id = reg; reg += 1
    lines.append("dcl_globalFlags refactoringAllowed")
    lines.append("dcl_resource_structured t0, 48")
    lines.append("dcl_uav_structured u0, %d" % stride(mask))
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
    lines.append("dcl_input_sgv v%d.x, vertex_id" % vertex_id)
    lines.append("dcl_temps 9")
    # r4 = (position, 1); r6 position sum, r7 normal sum, r8 tangent sum.
    lines.append("mov r4.xyz, v%d.xyzx" % position)
    lines.append("mov r4.w, l(1.000000)")
    for k in range(bones):
        c = comps[k]
        lines.append("ld_structured r1.xyzw, v%d.%s, l(0), t0.xyzw" % (index_in, c))
        lines.append("ld_structured r2.xyzw, v%d.%s, l(16), t0.xyzw" % (index_in, c))
        lines.append("ld_structured r3.xyzw, v%d.%s, l(32), t0.xyzw" % (index_in, c))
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
    lines.append("store_structured u0.xyz, v%d.x, l(0), r6.xyzx" % vertex_id)
    offset = 12
    for on, target in ((normal, "r7"), (tangent, "r8")):
        if not on:
            continue
        lines.append("dp3 r0.x, %s.xyzx, %s.xyzx" % (target, target))
        lines.append("rsq r0.x, r0.x")
        lines.append("mul %s.xyz, %s.xyzx, r0.xxxx" % (target, target))
        if target == "r8":
            lines.append("mov r8.w, v%d.w" % tangent_in)
            lines.append("store_structured u0.xyzw, v%d.x, l(%d), r8.xyzw" % (vertex_id, offset))
        else:
            lines.append("store_structured u0.xyz, v%d.x, l(%d), r7.xyzx" % (vertex_id, offset))
        offset += 12
    lines.append("ret")
    return "\n".join(lines) + "\n"


here = pathlib.Path(__file__).resolve().parent
names = []
for mask in LAYOUTS:
    for bones in (1, 2, 4):
        name = "skin_%d_%d" % (mask, bones)
        (here / "SkinningPrograms" / (name + ".asm")).write_text(skinning_program(mask, bones))
        names.append(name)
entries = program_arrays.assemble(sys.argv[1], here / "SkinningPrograms", names)

lines = [
    "// Written by make_skinning_programs.py from SkinningPrograms/*.asm; do not edit.",
    '#include "GfxDevice/d3d12/D3D12Skinning.h"',
    "",
    "namespace",
    "{",
]
lines += program_arrays.array_lines(entries, "D3D12SkinningProgram", "kPrograms[12]", "// Layout x 3 + bone group.")
lines += [
    "}  // namespace",
    "",
    "const D3D12SkinningProgram& GetD3D12SkinningProgram(int index)",
    "{",
    "    return kPrograms[index];",
    "}",
    "",
]
(here / "D3D12SkinningPrograms.cpp").write_text("\n".join(lines))
