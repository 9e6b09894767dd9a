#!/usr/bin/env python3
"""Checks that each floor of the engine includes only the floors below it.

    check-floors.py <source root>

The general rule holds for every folder of QORVA_SUBSYSTEMS in the top CMakeLists.txt: a file
includes only its own folder and the folders listed before it (a file belongs to the deepest listed
folder that holds it); ORDER_EXCEPTIONS names at most two files that may break it, each with why.
Every rule is one entry of RULES: the folders it covers, the folders their files must not include,
and the rule in one line. Test folders (a path component "Tests") and fuzz drivers are not covered:
they may reach any floor. An include is resolved as the compiler resolves it (beside the including
file first, then from the source root and from Runtime/), so "../WindowsPlayer/X.h" counts as well as
"WindowsPlayer/X.h". PENDING lists, per rule, the files that still break it until they are moved; a
listed file that no longer breaks the rule must leave the list. The build files are checked too: no
folder below the shell depends on the shell's library or links it into its tests. Prints each finding; exits 1 if any.
"""
import os
import re
import sys

RULES = [
    {
        "name": "shell",
        "covers": ["Runtime", "artifacts/generated"],
        # The executable and the engine library stand above every floor.
        "except": ["Runtime/WindowsPlayer", "Runtime/PlayerMain.cpp", "Runtime/PlayerLibrary.cpp"],
        "forbids": ["Runtime/WindowsPlayer"],
        "rule": "The shell (Runtime/WindowsPlayer) is the top floor: no lower floor includes a WindowsPlayer/ header; "
        "the shell installs the services they need through their own interfaces.",
    },
    {
        "name": "device",
        "covers": ["Runtime/GfxDevice"],
        "except": [],
        "forbids": ["Runtime/Shaders", "Runtime/Textures", "Runtime/Meshes", "Runtime/Rendering", "Runtime/Renderers"],
        "rule": "The device floor (Runtime/GfxDevice) holds the capability record and the formats it needs: no file of it "
        "includes a Shaders/, Textures/, Meshes/, Rendering/ or Renderers/ header.",
    },
]

# Files that still break a rule, by rule name, until they are moved (this list only shrinks; it is
# empty now, so every rule holds for every file).
PENDING = {}

# The general rule, kept for every folder of QORVA_SUBSYSTEMS (read from the top CMakeLists.txt): a
# file belongs to the deepest listed folder that holds it and includes only files of its own folder
# or of folders listed before it.
ORDER_RULE = ("A file includes only folders listed before its own in QORVA_SUBSYSTEMS (top CMakeLists.txt); "
              "move the declaration it needs down, or the file up.")
# At most this many files may break the order, each with its reason; a listed file that keeps the
# rule must leave the list.
MAX_ORDER_EXCEPTIONS = 2
ORDER_EXCEPTIONS = {
    "Runtime/Objects/Plugins/EventQueue.h":
        "the engine's plug-in event queue is built on the classes of the published plug-in header "
        "(GfxDevice/PluginAPI/QorvaPluginEventQueue.h, declarations only, no library), so that a native "
        "plug-in and the engine share the very classes; the header set stays in one folder for plug-ins.",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def below(path, folder):
    return path == folder or path.startswith(folder + "/")


def resolve(root, including, name):
    """The include's path relative to the root, as the compiler finds it; the name itself when it is
    none of the tree's files (a system header)."""
    for base in (os.path.dirname(including), "", "Runtime"):
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return name


def covered_files(root, rule):
    for top in rule["covers"]:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            relative_folder = os.path.relpath(folder, root).replace(os.sep, "/")
            dirs[:] = sorted(d for d in dirs if d not in ("Tests", "Fuzz")
                             and not any(below(f"{relative_folder}/{d}", e) for e in rule["except"]))
            for name in sorted(files):
                path = f"{relative_folder}/{name}"
                if name.endswith(SOURCE_SUFFIXES) and not any(below(path, e) for e in rule["except"]):
                    yield path


def included(root, path):
    """The paths the file includes, resolved as the compiler finds them."""
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for line in source:
            match = INCLUDE.match(line)
            if match:
                yield resolve(root, path, match.group(1))


def breaches(root, rule):
    """{file: [included paths that break the rule]}"""
    found = {}
    for path in covered_files(root, rule):
        for target in included(root, path):
            if any(below(target, forbidden) for forbidden in rule["forbids"]):
                found.setdefault(path, []).append(target)
    return found


def cmake_findings(root):
    """Build files below the shell that make a subsystem or its tests depend on the shell's library,
    as a dependency or as a given service."""
    findings = []
    for top in ("Runtime", "Platform", "artifacts/generated"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            relative_folder = os.path.relpath(folder, root).replace(os.sep, "/")
            if below(relative_folder, "Runtime/WindowsPlayer") or "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as build_file:
                for number, line in enumerate(build_file, 1):
                    if "qorva_WindowsPlayer" in line and not line.lstrip().startswith("#"):
                        findings.append(f"{relative_folder}/CMakeLists.txt:{number}: depends on qorva_WindowsPlayer. "
                                        "The shell is built last and depends on every subsystem, never the reverse.")
    return findings


def subsystem_list(root):
    """The names of QORVA_SUBSYSTEMS in the top CMakeLists.txt, in order: its set() and each
    list(APPEND) after it."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as build_file:
        text = re.sub(r"#[^\n]*", "", build_file.read())
    names = []
    for match in re.finditer(r"(?:set|list\s*\(\s*APPEND)\s*\(?\s*QORVA_SUBSYSTEMS\b([^)]*)\)", text):
        names += match.group(1).split()
    return names


def subsystem_folder(name):
    """The folder a QORVA_SUBSYSTEMS entry builds, relative to the source root."""
    if name.startswith("Platform/"):
        return name
    if name == "ScriptingBindings":
        return "artifacts/generated/common/runtime"
    return "Runtime/" + name


def owner(path, folders):
    """The index of the deepest listed folder holding path, or None."""
    best = None
    for index, folder in enumerate(folders):
        if below(path, folder) and (best is None or len(folder) > len(folders[best])):
            best = index
    return best


def order_breaches(root):
    """{file: [included paths of folders listed after the file's own]}"""
    folders = [subsystem_folder(name) for name in subsystem_list(root)]
    found = {}
    for index, folder in enumerate(folders):
        rule = {"covers": [folder], "except": [f for f in folders if f != folder and below(f, folder)]}
        if not os.path.isdir(os.path.join(root, folder)):
            continue
        for path in covered_files(root, rule):
            for target in included(root, path):
                target_owner = owner(target, folders)
                if target_owner is not None and target_owner > index:
                    found.setdefault(path, []).append(target)
    return found


def order_findings(root, exceptions):
    if len(exceptions) > MAX_ORDER_EXCEPTIONS:
        return [f"scripts/check-floors.py: {len(exceptions)} exceptions to the order; at most {MAX_ORDER_EXCEPTIONS} may stand."]
    findings = []
    found = order_breaches(root)
    for path in sorted(found):
        if path not in exceptions:
            for target in found[path]:
                findings.append(f"{path}: includes {target}. {ORDER_RULE}")
    for path in sorted(set(exceptions) - set(found)):
        findings.append(f"{path}: keeps the order now; drop it from ORDER_EXCEPTIONS in scripts/check-floors.py.")
    return findings


def check(root, rules=RULES, pending=PENDING, exceptions=None):
    """The findings, one line each."""
    findings = cmake_findings(root)
    if os.path.isfile(os.path.join(root, "CMakeLists.txt")):
        findings += order_findings(root, ORDER_EXCEPTIONS if exceptions is None else exceptions)
    for rule in rules:
        found = breaches(root, rule)
        allowed = set(pending.get(rule["name"], []))
        for path in sorted(found):
            if path not in allowed:
                for target in found[path]:
                    findings.append(f"{path}: includes {target}. {rule['rule']}")
        for path in sorted(allowed - set(found)):
            findings.append(f"{path}: keeps the '{rule['name']}' rule now; drop it from PENDING in scripts/check-floors.py.")
    return findings


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    findings = check(argv[1])
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
