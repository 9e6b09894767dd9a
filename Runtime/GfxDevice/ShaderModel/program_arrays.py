"""What the program generators share: each text assembled by the project's ShaderAssembler, and the
assembled containers as C++ byte arrays with a table of {name, bytes, size} entries."""
import pathlib
import subprocess
import tempfile


def assemble(assembler, folder, names):
    """[(name, container bytes)] for folder/<name>.asm, in the order of names."""
    entries = []
    with tempfile.TemporaryDirectory() as scratch:
        for name in names:
            out = pathlib.Path(scratch) / (name + ".dxbc")
            subprocess.run([assembler, str(pathlib.Path(folder) / (name + ".asm")), str(out)], check=True)
            entries.append((name, out.read_bytes()))
    return entries


def array_lines(entries, table_type, table_name, table_comment=None):
    """The byte arrays k_<name> and the table of entries, as lines (inside an anonymous namespace)."""
    lines = []
    for name, data in entries:
        lines.append("const uint8_t k_%s[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 20):
            lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 20]) + ",")
        lines.append("};")
    if table_comment:
        lines.append(table_comment)
    lines.append("const %s %s = {" % (table_type, table_name))
    for name, _ in entries:
        lines.append('    {"%s", k_%s, sizeof(k_%s)},' % (name, name, name))
    lines.append("};")
    return lines
