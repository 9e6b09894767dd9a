#!/usr/bin/env python3
"""Writes key_names.txt: one line per key code 0..569, "<code>\t<name>" (the name may be empty),
from the published list of key names, written out here on its own so that the engine's table is
checked against a second reading of the list."""
import os
import sys

names = {}
names.update({8: "backspace", 9: "tab", 12: "clear", 13: "return", 19: "pause", 27: "escape", 32: "space",
              127: "delete"})
# Printable characters that are keys: 33..64 (not 37 '%'), 91..96 and the letters.
for ch in "!\"#$&'()*+,-./0123456789:;<=>?@[\\]^_`abcdefghijklmnopqrstuvwxyz":
    names[ord(ch)] = ch
for n in range(96):
    names[160 + n] = "world %d" % n
for n in range(10):
    names[256 + n] = "[%d]" % n
rest = ["[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down", "right", "left", "insert", "home", "end",
        "page up", "page down"] + ["f%d" % n for n in range(1, 16)]
for offset, name in enumerate(rest):
    names[266 + offset] = name
mods = ("numlock|caps lock|scroll lock|right shift|left shift|right ctrl|left ctrl|right alt|left alt|right cmd|"
        "left cmd|left super|right super|alt gr|compose|help|print screen|sys req|break|menu|power|euro|undo").split("|")
for offset, name in enumerate(mods):
    names[300 + offset] = name
for b in range(7):
    names[323 + b] = "mouse %d" % b
for b in range(20):
    names[330 + b] = "joystick button %d" % b
for joystick in range(1, 12):
    for b in range(20):
        names[330 + 20 * joystick + b] = "joystick %d button %d" % (joystick, b)

# The list's own account of the unnamed codes.
unnamed = set(range(0, 8)) | {10, 11} | set(range(14, 19)) | set(range(20, 27)) | set(range(28, 32)) | {37} | \
    set(range(65, 91)) | set(range(123, 127)) | set(range(128, 160)) | set(range(297, 300))
assert unnamed == set(range(570)) - set(names), sorted(unnamed ^ (set(range(570)) - set(names)))
assert len(set(names.values())) == len(names)

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "key_names.txt")
with open(out, "w", encoding="utf-8", newline="\n") as f:
    for code in range(570):
        f.write("%d\t%s\n" % (code, names.get(code, "")))
