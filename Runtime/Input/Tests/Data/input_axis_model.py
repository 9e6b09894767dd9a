#!/usr/bin/env python3
"""An independent model of the input axes in single precision: the default axes, the frame's key
and joystick state, the per-frame update and the named queries. Prints one line per frame:

  <scenario> <dt> <held keys, comma separated or -> <joystick row>,<column>,<value> or - <axis name>
      <expected value> <expected raw value>

(tab separated). The engine replays the same frames on a fresh manager per scenario and must report
the same values to the bit."""
import numpy as np

f32 = np.float32
KEYS = {"right": 275, "left": 276, "up": 273, "down": 274, "a": 97, "d": 100, "w": 119, "s": 115}


class Axis:
    def __init__(self, name, kind, pos=(), neg=(), sensitivity=0.1, gravity=0.0, dead=0.001, snap=False,
                 invert=False, axis=0, joy=0):
        self.name, self.kind, self.pos, self.neg = name, kind, pos, neg
        self.sensitivity, self.gravity, self.dead = f32(sensitivity), f32(gravity), f32(dead)
        self.snap, self.invert, self.axis, self.joy = snap, invert, axis, joy
        self.value = f32(0)
        self.raw = f32(0)

    def update(self, held, joysticks, dt):
        dt = f32(dt)
        if self.invert:
            self.value = -self.value
        if self.kind == "keys":
            p = any(k in held for k in self.pos)
            n = any(k in held for k in self.neg)
            self.raw = f32(0)
            if p and not n:
                self.value = f32(0) if (self.snap and self.value < 0) else f32(self.value + dt * self.sensitivity)
                if self.value < 0:
                    self.value = f32(self.value + dt * self.gravity)
                self.value = min(self.value, f32(1))
                self.raw = f32(1)
            elif n and not p:
                self.value = f32(0) if (self.snap and self.value > 0) else f32(self.value - dt * self.sensitivity)
                if self.value > 0:
                    self.value = f32(self.value - dt * self.gravity)
                self.value = max(self.value, f32(-1))
                self.raw = f32(-1)
            elif not p and not n and self.gravity != 0:
                step = f32(self.gravity * dt)
                if self.value > 0:
                    self.value = max(f32(self.value - step), f32(0))
                elif self.value < 0:
                    self.value = min(f32(self.value + step), f32(0))
        elif self.kind == "joystick":
            v = joysticks[self.joy][self.axis]
            self.raw = v
            x = f32(v * self.sensitivity)
            if x > 1:
                x = f32(1)
            elif x < -1:
                x = f32(-1)
            elif -self.dead < x < self.dead:
                x = f32(0)
            elif x > 0:
                x = f32(f32(x - self.dead) / f32(1 - self.dead))
            else:
                x = -f32(f32(-x - self.dead) / f32(1 - self.dead))
            self.value = x
        elif self.kind == "mouse":
            self.raw = f32(0)
            self.value = f32(0)
        if self.invert:
            self.value = -self.value
            self.raw = -self.raw

    def raw_value(self):
        return self.raw if self.kind == "keys" else self.value


def defaults():
    def keyaxis(name, pos, neg):
        return Axis(name, "keys", pos, neg, sensitivity=3, gravity=3, snap=True)
    return [keyaxis("Horizontal", ("right", "d"), ("left", "a")), keyaxis("Vertical", ("up", "w"), ("down", "s")),
            Axis("Mouse X", "mouse", dead=0, axis=0), Axis("Mouse Y", "mouse", dead=0, axis=1),
            Axis("Horizontal", "joystick", sensitivity=1, dead=0.19, axis=0),
            Axis("Vertical", "joystick", sensitivity=1, dead=0.19, axis=1, invert=True)]


def largest(values):
    best = f32(0)
    for v in values:
        if abs(v) > abs(best):
            best = v
    return best


def run(name, frames, query):
    axes = defaults()
    joysticks = [[f32(0)] * 28 for _ in range(12)]
    for dt, held, joystick in frames:
        if joystick:
            row, column, value = joystick
            joysticks[row][column] = f32(value)
        joysticks[0] = [f32(0)] * 28
        for row in range(1, 12):
            for c in range(28):
                if abs(joysticks[row][c]) > abs(joysticks[0][c]):
                    joysticks[0][c] = joysticks[row][c]
        for axis in axes:
            axis.update(set(held), joysticks, dt)
        value = largest(a.value for a in axes if a.name == query)
        raw = largest(a.raw_value() for a in axes if a.name == query)
        print("\t".join([name, repr(float(f32(dt))), ",".join(str(KEYS[k]) for k in held) or "-",
                         "%d,%d,%r" % (joystick[0], joystick[1], float(f32(joystick[2]))) if joystick else "-",
                         query, "%.9g" % value, "%.9g" % raw]))


run("hold-and-release", [(0.1, ["right"], None)] * 5 + [(0.1, [], None)] * 5, "Horizontal")
run("alternative-key", [(0.1, ["a"], None)] * 2 + [(0.1, [], None)] * 2, "Horizontal")
run("snap", [(1 / 6, ["right"], None)] + [(0.1, ["left"], None)] * 3, "Horizontal")
run("both-held", [(0.1, ["up"], None)] * 2 + [(0.1, ["up", "down"], None)] * 2 + [(0.1, ["down"], None)], "Vertical")
run("joystick-inverted", [(0.1, [], (1, 1, 0.5))], "Vertical")
run("joystick-dead", [(0.1, [], (3, 0, 0.1)), (0.1, [], (3, 0, 1.5)), (0.1, [], (3, 0, -0.6))], "Horizontal")
# Two "Horizontal" axes: the keys at 0.4 (dt 0.4 / 3) and joystick 2 at -0.7.
run("duplicate-names", [(0.4 / 3, ["right"], (2, 0, -0.7))], "Horizontal")
run("duplicate-names-keys-win", [(0.4 / 3, ["right"], (2, 0, -0.3))], "Horizontal")
