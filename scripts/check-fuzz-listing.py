#!/usr/bin/env python3
"""Every fuzz target of the tree (each qorva_add_fuzzer call) has a non-empty seed corpus and is
listed in scripts/fuzz.sh's usage text and in the README's fuzzing paragraph.

    check-fuzz-listing.py <source root>
"""

import os
import re
import sys

SKIPPED = {"build", ".git", "node_modules"}


def fuzz_targets(root):
    targets = {}
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [s for s in subfolders if s not in SKIPPED and not s.startswith("build")]
        for name in names:
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for match in re.finditer(r"^\s*qorva_add_fuzzer\(([^)]*)\)", text, re.M):
                words = match.group(1).split()
                if not words or words[0] == "name":
                    continue
                corpus = None
                if "CORPUS" in words and words.index("CORPUS") + 1 < len(words):
                    corpus = words[words.index("CORPUS") + 1]
                targets[words[0]] = (os.path.relpath(path, root), corpus)
    return targets


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    targets = fuzz_targets(root)
    with open(os.path.join(root, "scripts", "fuzz.sh"), encoding="utf-8") as f:
        usage = "".join(line for line in f if line.startswith("#"))
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    start = readme.find("Fuzz one reader")
    paragraph = readme[start:readme.find("\n\n", start)] if start >= 0 else ""
    problems = []
    for name, (where, corpus) in sorted(targets.items()):
        if not re.search(r"\b%s\b" % re.escape(name), usage):
            problems.append("fuzz target '%s' (%s) is missing from the target list in scripts/fuzz.sh" % (name, where))
        if "`%s`" % name not in paragraph:
            problems.append("fuzz target '%s' (%s) is missing from the README's 'Fuzz one reader' paragraph" % (name, where))
        if corpus is None:
            problems.append("fuzz target '%s' (%s) names no CORPUS" % (name, where))
        else:
            folder = os.path.join(root, corpus.replace("${CMAKE_CURRENT_SOURCE_DIR}", os.path.dirname(where)))
            if not os.path.isdir(folder) or not os.listdir(folder):
                problems.append("fuzz target '%s' (%s): its seed corpus %s is missing or empty" % (name, where, corpus))
    for problem in problems:
        print(problem)
    print("%d fuzz targets, %d problems" % (len(targets), len(problems)))
    return 1 if problems or not targets else 0


if __name__ == "__main__":
    sys.exit(main())
