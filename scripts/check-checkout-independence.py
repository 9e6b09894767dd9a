#!/usr/bin/env python3
"""Checks that no compilation of a build tree depends on where the checkout is.

    check-checkout-independence.py <source root> <build root>

The compiler cache shares objects between checkouts only when nothing a compilation reads names the
checkout's path, apart from the command line's path arguments, which ccache rewrites into relative
ones below its base directory (the source root). So, for every entry of compile_commands.json:
  - no argument other than a path argument (include folders, forced includes, input, output,
    dependency files) names the source or build root, except for the one file that holds the roots
    (Runtime/Foundation/BuildTree/BuildTreePaths.cc);
  - a compiled file written into the build tree (unity batches, generated sources) does not name
    them either, and every file a unity batch includes exists below the source root.
Generated headers in the build tree are checked the same way. Prints each finding; exits 1 if any.
"""
import json
import os
import re
import shlex
import sys

# Options whose next argument (or joined value) is a path that ccache rewrites.
PATH_OPTIONS = ("-I", "-isystem", "-iquote", "-idirafter", "-include", "-imacros", "-o", "-MF", "-MT", "-MQ", "-c")
# Options that may carry their path joined to them ("-I/path").
JOINED_PATH_OPTIONS = ("-I", "-isystem", "-iquote", "-idirafter")
ROOTS_FILE = "Runtime/Foundation/BuildTree/BuildTreePaths.cc"


def command_findings(entry, roots):
    words = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    findings = []
    skip_next = False
    for word in words[1:]:
        if skip_next:
            skip_next = False
            continue
        if word in PATH_OPTIONS:
            skip_next = True
            continue
        if any(word.startswith(option) and len(word) > len(option) for option in JOINED_PATH_OPTIONS):
            continue
        if os.path.isabs(word) and os.path.exists(word):
            continue  # the input file
        if any(root in word for root in roots):
            findings.append("%s: argument %s names the checkout" % (entry["file"], word))
    return findings


def file_findings(path, roots, source_root):
    try:
        with open(path, encoding="utf-8", errors="replace") as stream:
            text = stream.read()
    except FileNotFoundError:
        return []  # a test's scratch file, gone since the walk: nothing compiles it
    except OSError as error:
        return ["%s: cannot be read (%s)" % (path, error)]
    findings = ["%s: names the checkout (%s)" % (path, root) for root in roots if root in text]
    for included in re.findall(r'^\s*#\s*include\s+"([^"]+\.(?:cpp|cc|cxx|c))"', text, re.MULTILINE):
        if not os.path.isabs(included) and not os.path.exists(os.path.join(source_root, included)):
            findings.append("%s: includes %s, which is not below the source root" % (path, included))
    return findings


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source_root = os.path.realpath(sys.argv[1])
    build_root = os.path.realpath(sys.argv[2])
    roots = sorted({source_root, build_root}, key=len, reverse=True)
    with open(os.path.join(build_root, "compile_commands.json")) as stream:
        entries = json.load(stream)
    findings = []
    compiled_in_build = set()
    for entry in entries:
        source = os.path.realpath(os.path.join(entry.get("directory", ""), entry["file"]))
        if source == os.path.join(source_root, ROOTS_FILE):
            continue
        findings += command_findings(entry, roots)
        if source.startswith(build_root + os.sep):
            compiled_in_build.add(source)
    for folder, subfolders, files in os.walk(build_root):
        subfolders[:] = [name for name in subfolders if name != "CMakeFiles"]
        for name in files:
            path = os.path.join(folder, name)
            if path in compiled_in_build or name.endswith((".h", ".hpp", ".inc", ".def")):
                compiled_in_build.add(path)
    for path in sorted(compiled_in_build):
        findings += file_findings(path, roots, source_root)
    for finding in findings:
        print(finding)
    print("%d compilations and %d files of the build tree checked, %d findings" %
          (len(entries), len(compiled_in_build), len(findings)))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
