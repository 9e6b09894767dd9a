#!/usr/bin/env python3
"""Checks with shapely what the navigation test game's carving walker logged.

    navigation_carving.py < player.log

The box stands at (12.5, -2.5) with half sizes 0.4 and 1 across the walker's straight way from
(11, -2.5) to (14, -2.5); carving grows its outline by the agent radius 0.5 (mitred corners). From
the first frame whose path leaves the straight line (the carve has landed) until the box is
disabled, every logged agent position and every segment of the path's corners must lie outside that
footprint less the tolerance of carving (tileSize / 16384, with the 0.01 to which carving welds the
points where the volume meets the ground, twice), and the raycast along the straight way must hit.
Two frames after the box is disabled the path must be the straight one again and the ray free.
Prints "carved from frame k", "straight again at frame m" and "ok", or the faults, one a line.
"""
import re
import sys

from shapely.geometry import LineString, Point, box

FOOTPRINT = box(12.5 - 0.4, -2.5 - 1.0, 12.5 + 0.4, -2.5 + 1.0).buffer(0.5, join_style=2, mitre_limit=10.0)
INNER = FOOTPRINT.buffer(-(5.0 / 16384.0 + 0.02), join_style=2)
LINE = re.compile(r"DemoNavigationCarving: frame (\d+) position (\S+) (\S+) (\S+) ray (\d) corners (\d+) ?(.*)$")


def main():
    frames = {}
    disabled = None
    for line in sys.stdin:
        m = LINE.search(line)
        if m:
            corners = [tuple(float(v) for v in c.split()) for c in m.group(7).split("|") if c.strip()]
            frames[int(m.group(1))] = ((float(m.group(2)), float(m.group(4))), int(m.group(5)), corners)
        elif "DemoNavigationCarving: box disabled at frame" in line:
            disabled = int(line.split()[-1])
    faults = []
    if not frames or disabled is None:
        print("no carving walker in the log")
        return 1
    carved = next((k for k in sorted(frames) if len(frames[k][2]) > 2), None)
    if carved is None:
        print("the path never left the straight line")
        return 1
    print("carved from frame %d" % carved)
    for k in sorted(frames):
        position, ray, corners = frames[k]
        if k < carved or k >= disabled:
            continue
        if INNER.contains(Point(position)):
            faults.append("frame %d: the agent at %s stands in the footprint" % (k, position))
        path = LineString([(c[0], c[2]) for c in corners])
        if path.intersection(INNER).length > 0:
            faults.append("frame %d: the path crosses the footprint" % k)
        if ray != 1:
            faults.append("frame %d: the raycast went through the box" % k)
    after = frames.get(disabled + 2)
    if after is None or len(after[2]) != 2 or after[1] != 0:
        faults.append("two frames after disabling the path is not straight or the ray is blocked")
    else:
        print("straight again at frame %d" % (disabled + 2))
    arrived = frames[max(frames)][0]
    if Point(arrived).distance(Point(14.0, -2.5)) > 0.01:
        faults.append("the walker ended at %s" % (arrived,))
    for f in faults:
        print(f)
    if not faults:
        print("ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
