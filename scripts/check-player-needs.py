#!/usr/bin/env python3
"""The player library opens the display and graphics client libraries on first call
(Platform/Windows/LazySystemLibraries): none of them may be among the libraries it names as needed,
or a server build with the null device maps them at start. Usage: check-player-needs.py <library>"""
import re
import subprocess
import sys

OPENED_ON_FIRST_CALL = re.compile(r"^lib(X11|Xrandr|Xcursor|Xi|Xtst|Xext|GL|GLX|EGL|OpenGL|GLU|GLEW|vulkan|vkd3d|xkbcommon)\.so")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    dynamic = subprocess.run(["readelf", "-d", sys.argv[1]], check=True, capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    if not needed:
        print(f"{sys.argv[1]}: no needed libraries found")
        return 1
    linked = [name for name in needed if OPENED_ON_FIRST_CALL.match(name)]
    for name in linked:
        print(f"{sys.argv[1]} needs {name}: add the functions it is linked for to "
              "Platform/Windows/LazySystemLibraries.inc")
    return 1 if linked else 0


if __name__ == "__main__":
    sys.exit(main())
