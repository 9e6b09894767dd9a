#!/usr/bin/python3
"""Independent model of the Animator test game's "Cube": the demo controller's state machine (the
state machine tests' model, Runtime/Animation/Tests/Data/StateMachines/state_machine_model.py)
stepped by the time steps the player logged, the two clips built from their definitions (a dense
position sampled on a grid and interpolated linearly, a streamed rotation in cubic segments that
match the rotation's value and slope at the knots), and the blend of the two states' clips by the
state machine's weights (weighted sum, a rotation's sign following the sum so far, normalised).

    animator_model.py <player log>      lines "pose <frame> px py pz qx qy qz qw" and "event <frame>"

The log's OnAnimatorMove lines give the Animator's updates and their time steps, its pose lines the
frames whose pose is wanted.
"""
import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Runtime", "Animation", "Tests", "Data", "StateMachines"))
# The model prints its own scenarios when imported; those lines are not ours.
_stdout, sys.stdout = sys.stdout, open(os.devnull, "w")
import state_machine_model as sm  # noqa: E402
sys.stdout.close()
sys.stdout = _stdout


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class ClipModel:
    def __init__(self, rate, frames, position, axis, angle, angle_rate, knots):
        self.rate, self.frames = f32(rate), frames
        self.samples = [[f32(v) for v in position(k)] for k in range(frames)]
        self.segments = []  # (knot, [(a, b, c, d)] per component)
        for i, t0 in enumerate(knots):
            last = i + 1 == len(knots)
            t1 = t0 if last else knots[i + 1]
            h = 1.0 if last else t1 - t0
            q0, d0 = self.rotation(axis, angle, angle_rate, t0)
            q1, d1 = self.rotation(axis, angle, angle_rate, t1)
            comps = []
            for c in range(4):
                if last:
                    a = b = cc = 0.0
                else:
                    cc = d0[c]
                    b = (3.0 * (q1[c] - q0[c]) / h - 2.0 * d0[c] - d1[c]) / h
                    a = (2.0 * (q0[c] - q1[c]) / h + d0[c] + d1[c]) / (h * h)
                comps.append((f32(a), f32(b), f32(cc), f32(q0[c])))
            self.segments.append((f32(t0), comps))

    @staticmethod
    def rotation(axis, angle, angle_rate, t):
        half, half_rate = math.radians(angle(t)) / 2.0, math.radians(angle_rate(t)) / 2.0
        q = [axis[i] * math.sin(half) for i in range(3)] + [math.cos(half)]
        d = [axis[i] * math.cos(half) * half_rate for i in range(3)] + [-math.sin(half) * half_rate]
        return q, d

    def position(self, t):
        f = t * self.rate
        i = int(f)
        frac = f - i
        i0 = min(max(i, 0), self.frames - 1)
        i1 = min(max(i + 1, 0), self.frames - 1)
        return [s0 + (s1 - s0) * frac for s0, s1 in zip(self.samples[i0], self.samples[i1])]

    def quaternion(self, t):
        seg = None
        for knot, comps in self.segments:
            if knot <= t:
                seg = (knot, comps)
        knot, comps = seg
        u = t - knot
        return [((a * u + b) * u + c) * u + d for (a, b, c, d) in comps]


IDLE = ClipModel(10.0, 11, lambda k: (0.10 * math.sin(2 * math.pi * k / 10), 0.12 * (1 - math.cos(2 * math.pi * k / 10)), 0.0),
                 (0, 1, 0), lambda t: 90.0 * t, lambda t: 90.0, [0.0, 0.5, 1.0])
MOVE = ClipModel(5.0, 6, lambda k: (0.2 * math.cos(2 * math.pi * k / 5) - 0.2, 0.15, 0.2 * math.sin(2 * math.pi * k / 5)),
                 (1, 0, 0), lambda t: 40.0 * math.sin(2 * math.pi * t), lambda t: 80.0 * math.pi * math.cos(2 * math.pi * t),
                 [0.0, 0.25, 0.5, 0.75, 1.0])
CLIPS = [IDLE, MOVE]
EVENT_TIME = 0.45  # Idle's animation event, seconds of the clip


def clip_time(t):
    """A looping one-second clip: the fractional part, a cycle added back below zero."""
    frac = t - math.floor(t)
    return frac


def pose(machine):
    pos = [0.0, 0.0, 0.0]
    acc = [0.0, 0.0, 0.0, 0.0]
    for slot, weight in zip(machine.slots, machine.sw):
        if slot.label == 'S' or weight == 0.0:
            continue
        w = weight * slot.w[0]
        if w == 0.0 or slot.clip < 0:
            continue
        clip = CLIPS[slot.clip]
        t = clip_time(slot.time)
        p, q = clip.position(t), clip.quaternion(t)
        pos = [a + w * b for a, b in zip(pos, p)]
        sign = -1.0 if sum(a * b for a, b in zip(q, acc)) < 0 else 1.0
        acc = [a + sign * w * b for a, b in zip(acc, q)]
    n = math.sqrt(sum(v * v for v in acc))
    return pos, [v / n for v in acc]


def main():
    """One state machine update per OnAnimatorMove the player logged (each with its time step); the
    pose of a frame is the one after the last update of that frame or before."""
    events = []
    move = re.compile(r"DemoAnimatorProbe: move at frame (\d+) dt (\S+)")
    pose_line = re.compile(r"DemoAnimatorProbe: frame (\d+) count (\d+) ")
    with open(sys.argv[1], errors="replace") as log:
        for text in log:
            m = move.search(text)
            if m:
                events.append(("move", int(m.group(1)), float(m.group(2))))
                continue
            m = pose_line.search(text)
            if m:
                events.append(("pose", int(m.group(1)), int(m.group(2))))
    machine = sm.demo([])
    updates = 0
    for kind, a, b in events:
        if kind == "move":
            before = [(slot.clip, slot.time) for slot in machine.slots]
            machine.update(f32(b), first=1 if updates == 0 else 2)
            updates += 1
            # Idle's event: a slot playing clip 0 with weight whose time passed EVENT_TIME.
            for (clip0, t0), slot, weight in zip(before, machine.slots, machine.sw):
                if slot.label != 'S' and slot.clip == 0 and clip0 == 0 and weight * slot.w[0] > 0 and t0 < EVENT_TIME <= slot.time:
                    print("event", a)
        elif updates > 0:
            p, q = pose(machine)
            print("pose", a, " ".join("%.9g" % v for v in p + q))


if __name__ == "__main__":
    main()
