#!/usr/bin/env python3
"""Writes D3D11BuiltinPrograms.cpp: every BuiltinPrograms/*.asm assembled by the project's ShaderAssembler
(its path the first argument), as byte arrays named after the file. The device's tests assemble the same
texts again and compare the bytes."""
import pathlib
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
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
