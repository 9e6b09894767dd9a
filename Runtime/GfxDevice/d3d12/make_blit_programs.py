#!/usr/bin/env python3
"""Writes D3D12BlitPrograms.cpp: each text of BlitPrograms/*.asm assembled by the project's
ShaderAssembler (its path the first argument), as byte arrays by name. The device's tests assemble
the same texts again and compare the bytes."""
import pathlib
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
names = sorted(p.stem for p in (here / "BlitPrograms").glob("*.asm"))
assembler = sys.argv[1]
entries = []
with tempfile.TemporaryDirectory() as scratch:
    for name in names:
        out = pathlib.Path(scratch) / (name + ".dxbc")
        subprocess.run([assembler, str(here / "BlitPrograms" / (name + ".asm")), str(out)], check=True)
        entries.append((name, out.read_bytes()))

lines = [
    "// Written by make_blit_programs.py from BlitPrograms/*.asm; do not edit.",
    '#include "GfxDevice/d3d12/D3D12Buffer.h"',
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
lines.append("const D3D12BlitProgram kPrograms[] = {")
for name, data in entries:
    lines.append('    {"%s", k_%s, sizeof(k_%s)},' % (name, name, name))
lines += [
    "};",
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
