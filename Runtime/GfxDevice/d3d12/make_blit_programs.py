#!/usr/bin/env python3
"""Writes D3D12BlitPrograms.cpp: each text of BlitPrograms/*.asm assembled by the project's
ShaderAssembler (its path the first argument), as byte arrays by name. The device's tests assemble
the same texts again and compare the bytes."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "ShaderModel"))
import program_arrays  # noqa: E402

here = pathlib.Path(__file__).resolve().parent
names = sorted(p.stem for p in (here / "BlitPrograms").glob("*.asm"))
entries = program_arrays.assemble(sys.argv[1], here / "BlitPrograms", names)

lines = [
    "// Written by make_blit_programs.py from BlitPrograms/*.asm; do not edit.",
    '#include "GfxDevice/d3d12/D3D12Buffer.h"',
    "",
    "#include <cstring>",
    "",
    "namespace",
    "{",
]
lines += program_arrays.array_lines(entries, "D3D12BlitProgram", "kPrograms[]")
lines += [
    "}  // namespace",
    "",
    "const D3D12BlitProgram* FindD3D12BlitProgram(const char* name)",
    "{",
    "    for (const D3D12BlitProgram& program : kPrograms)",
    "        if (std::strcmp(program.name, name) == 0)",
    "            return &program;",
    "    return nullptr;",
    "}",
    "",
]
(here / "D3D12BlitPrograms.cpp").write_text("\n".join(lines))
