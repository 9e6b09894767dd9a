#!/usr/bin/env python3
"""Makes the Shader Model 4/5 devices' built-in programs at build time: both devices' skinning program
texts from the one source (skinning_programs.py), each text assembled by the project's assembler, and
each device's program table as a header of byte arrays.

usage: make_programs.py <assembler> <out folder> <D3D11 BuiltinPrograms folder>

Writes <out>/d3d11/*.asm (the skinning texts, and the device's hand-written blit texts copied beside
them, so that the folder holds every text the device's table is made from), <out>/d3d12/*.asm, and
<out>/D3D11BuiltinProgramTable.h and <out>/D3D12SkinningProgramTable.h. A file whose text is already
what it would be is left alone, so its users are not built again."""
import pathlib
import sys

import program_arrays
import skinning_programs


def write_if_changed(path, text):
    path = pathlib.Path(path)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def table_header(device, entries, table_type, table_name, comment=None):
    lines = ["// Written by ShaderModel/make_programs.py from the %s program texts; do not edit." % device,
             "#pragma once", "", "namespace", "{"]
    lines += program_arrays.array_lines(entries, table_type, table_name, comment)
    lines += ["}  // namespace", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    assembler, out, d3d11_sources = argv[1], pathlib.Path(argv[2]), pathlib.Path(argv[3])
    texts = {
        "d3d11": dict(skinning_programs.all_programs("d3d11")),
        "d3d12": dict(skinning_programs.all_programs("d3d12")),
    }
    for source in d3d11_sources.glob("*.asm"):
        texts["d3d11"][source.stem] = source.read_text(encoding="utf-8")
    for device, programs in texts.items():
        (out / device).mkdir(parents=True, exist_ok=True)
        for name, text in programs.items():
            write_if_changed(out / device / (name + ".asm"), text)

    # Direct3D 11 looks its programs up by name, in the order of their names; Direct3D 12 takes its
    # skinning programs by index (layout x 3 + bone group), the order all_programs gives.
    d3d11 = program_arrays.assemble(assembler, out / "d3d11", sorted(texts["d3d11"]))
    d3d12 = program_arrays.assemble(assembler, out / "d3d12", list(texts["d3d12"]))
    write_if_changed(out / "D3D11BuiltinProgramTable.h", table_header("Direct3D 11", d3d11, "D3D11BuiltinProgram", "kPrograms[]"))
    write_if_changed(out / "D3D12SkinningProgramTable.h",
                     table_header("Direct3D 12", d3d12, "D3D12SkinningProgram", "kPrograms[%d]" % len(d3d12),
                                  "// Layout x 3 + bone group."))


if __name__ == "__main__":
    main(sys.argv)
