#!/usr/bin/env python3
"""Checks the "-controller-playable" game's cube poses against the demo clips' own formulas.

    controller_pose_model.py <player log>

The Animator of the test game plays the demo controller over the child "Cube" of
"ControllerAnimator". Each frame the states' behaviour logs the normalised time of every state it
updates ("DemoControllerStateTime: <state> frame <n> time <t>") and a script logs the cube's local
pose after the frame's animation ("DemoControllerPose: frame <n> position x y z rotation x y z w
scale x y z"). A frame with one state must show that state's clip sampled at the state's time; a
frame with both (the Idle -> Move cross-fade) must show one blend weight w for position and
rotation, equal to the transition's progress (Idle's time past its exit time 0.75 over the
duration 0.25), with Move's share growing. The clip queries the behaviour makes at each update
("DemoControllerClips: ...", AnimatorClipInfo with its clip's name) must name the current state's clip
with weight 1, or in the cross-fade Idle's clip with 1 - w and Move's with w. Prints "poses match: ..."
or the first mismatch; exits 1 on a mismatch.

The clips, as the tool writes them: the position as dense samples (Idle 10 a second over 11 frames,
Move 5 a second over 6 frames) read by linear interpolation; the rotation about one axis as cubic
segments between knots that match the angle's value and slope at both ends; the scale constant.
"""
import math
import re
import sys

SCALE = 1.25


def idle_position(t):
    a = 2.0 * math.pi * t
    return (0.25 * math.sin(a), 0.1 * (1.0 - math.cos(a)), 0.0)


def move_position(t):
    a = 2.0 * math.pi * t
    return (0.4 * math.cos(a) - 0.4, 0.2, 0.4 * math.sin(a))


CLIPS = {
    # rate, frames, position, axis, angle (degrees), angle rate (degrees a second), knots
    "Idle": (10.0, 11, idle_position, (0.0, 1.0, 0.0), lambda t: 120.0 * t, lambda t: 120.0, (0.0, 0.5, 1.0)),
    "Move": (5.0, 6, move_position, (1.0, 0.0, 0.0), lambda t: 30.0 * math.sin(2.0 * math.pi * t),
             lambda t: 60.0 * math.pi * math.cos(2.0 * math.pi * t), (0.0, 0.25, 0.5, 0.75, 1.0)),
}


def quaternion(axis, degrees, rate):
    half, half_rate = math.radians(degrees) / 2.0, math.radians(rate) / 2.0
    q = [axis[i] * math.sin(half) for i in range(3)] + [math.cos(half)]
    dq = [axis[i] * math.cos(half) * half_rate for i in range(3)] + [-math.sin(half) * half_rate]
    return q, dq


def sample(name, t):
    rate, frames, position, axis, angle, angle_rate, knots = CLIPS[name]
    # Dense: linear between the two frames around t.
    x = min(max(t * rate, 0.0), frames - 1.0)
    i = min(int(math.floor(x)), frames - 2)
    u = x - i
    p0, p1 = position(i / rate), position((i + 1) / rate)
    p = [p0[k] + (p1[k] - p0[k]) * u for k in range(3)]
    # Streamed: the Hermite cubic of the segment that holds t (the last knot holds its value).
    k = max(j for j in range(len(knots)) if knots[j] <= t + 1e-12)
    if k == len(knots) - 1:
        q = quaternion(axis, angle(knots[k]), angle_rate(knots[k]))[0]
    else:
        t0, t1 = knots[k], knots[k + 1]
        h, s = t1 - t0, t - t0
        q0, d0 = quaternion(axis, angle(t0), angle_rate(t0))
        q1, d1 = quaternion(axis, angle(t1), angle_rate(t1))
        q = []
        for c in range(4):
            b = (3.0 * (q1[c] - q0[c]) / h - 2.0 * d0[c] - d1[c]) / h
            a = (2.0 * (q0[c] - q1[c]) / h + d0[c] + d1[c]) / (h * h)
            q.append(((a * s + b) * s + d0[c]) * s + q0[c])
    return p, q


def normalised(q):
    n = math.sqrt(sum(c * c for c in q))
    return [c / n for c in q]


def close(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def same_rotation(a, b, tolerance):
    a, b = normalised(a), normalised(b)
    if sum(x * y for x, y in zip(a, b)) < 0:
        b = [-c for c in b]
    return close(a, b, tolerance)


def main(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    times = {}
    for state, frame, t in re.findall(r"DemoControllerStateTime: (\w+) frame (\d+) time (\S+)", text):
        times.setdefault(int(frame), {})[state] = float(t)
    poses = {}
    pose = re.compile(r"DemoControllerPose: frame (\d+) position (\S+) (\S+) (\S+) rotation (\S+) (\S+) (\S+) (\S+) scale (\S+) (\S+) (\S+)")
    for m in pose.finditer(text):
        v = [float(x) for x in m.groups()[1:]]
        poses[int(m.group(1))] = (v[0:3], v[3:7], v[7:10])
    # The clip queries of the controller playable at each update: the first line of each frame.
    clips = {}
    for frame, rest in re.findall(r"DemoControllerClips: \w+ frame (\d+)((?: (?:current|next) \S+ \S+)*)", text):
        clips.setdefault(int(frame), re.findall(r"(current|next) (\S+) (\S+)", rest))
    counts = {"Idle": 0, "blend": 0, "Move": 0, "clip queries": 0}

    def clips_are(frame, expected):
        # expected: (kind, clip name, weight) in order; frames without a query line are not checked.
        if frame not in clips:
            return True
        got = clips[frame]
        if len(got) != len(expected) or any(g[0] != e[0] or g[1] != e[1] or abs(float(g[2]) - e[2]) > 1e-5
                                            for g, e in zip(got, expected)):
            print("frame %d: clip queries %s, expected %s" % (frame, got, expected))
            return False
        counts["clip queries"] += 1
        return True
    last_weight = -1.0
    for frame in sorted(poses):
        states = times.get(frame, {})
        p, q, s = poses[frame]
        if not close(s, (SCALE, SCALE, SCALE), 1e-5):
            print("frame %d: scale %s, not %g" % (frame, s, SCALE))
            return 1
        if len(states) == 1:
            (name, t), = states.items()
            ep, eq = sample(name, t - math.floor(t))
            if not close(p, ep, 2e-4) or not same_rotation(q, eq, 2e-4):
                print("frame %d: %s at %g: pose %s %s, the clip gives %s %s" % (frame, name, t, p, q, ep, eq))
                return 1
            if not clips_are(frame, [("current", "Demo" + name, 1.0)]):
                return 1
            counts[name] += 1
        elif set(states) == {"Idle", "Move"}:
            ap, aq = sample("Idle", states["Idle"] - math.floor(states["Idle"]))
            bp, bq = sample("Move", states["Move"] - math.floor(states["Move"]))
            w = (states["Idle"] - 0.75) / 0.25
            if not 0.0 <= w <= 1.0 or w <= last_weight:
                print("frame %d: transition weight %g out of order (last %g)" % (frame, w, last_weight))
                return 1
            last_weight = w
            ep = [ap[k] + (bp[k] - ap[k]) * w for k in range(3)]
            sign = -1.0 if sum(x * y for x, y in zip(aq, bq)) < 0 else 1.0
            eq = [(1.0 - w) * aq[k] + w * sign * bq[k] for k in range(4)]
            if not close(p, ep, 2e-4) or not same_rotation(q, eq, 2e-4):
                print("frame %d: blend %g of Idle at %g and Move at %g: pose %s %s, expected %s %s" %
                      (frame, w, states["Idle"], states["Move"], p, q, ep, normalised(eq)))
                return 1
            if not clips_are(frame, [("current", "DemoIdle", 1.0 - w), ("next", "DemoMove", w)]):
                return 1
            counts["blend"] += 1
    if min(counts.values()) == 0:
        print("not every kind of frame was seen: %s" % counts)
        return 1
    print("poses match: Idle %d, blend %d, Move %d; clip queries match: %d" % (counts["Idle"], counts["blend"], counts["Move"],
                                                                                counts["clip queries"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
