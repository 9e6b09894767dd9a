#!/usr/bin/env python3
"""An independent model of the time manager's arithmetic, in numpy float32/float64.

    python3 time_model.py <output folder> [frames]

Writes two files into the folder:
  trace.txt     a scripted clock trace of about <frames> frames (default 10000): resets, frames at
                given clock readings, stalls, frames shorter than 0.00001 s, time scales 0, 2 and
                100, pauses, level loads, a capture frame rate of 30 and changes of the fixed and
                maximum timesteps;
  expected.txt  what the manager must report after each frame of the trace: the frame count, game
                time, delta, smoothed delta, inverse delta, the number of fixed steps granted, the
                fixed time after them, the unscaled time, and the time since the level load
                read in the first fixed step (the frame's time when it has none) and after the
                steps, as the bit patterns of the values.

A "load" line is a level load integrated in the next frame, after its time update and before its
fixed steps, where the player integrates loads: steps the fixed clock still owes then run in the
new level, before the load's time.

The trace is the same on every run (a fixed seed). The C++ test replays trace.txt through the
engine's TimeManager on a scripted clock and compares its report with expected.txt line by line.
"""
import os
import sys

import numpy as np

f32 = np.float32
f64 = np.float64


def float_bits(value):
    return int(np.array(value, dtype=np.float32).view(np.uint32))


def double_bits(value):
    return int(np.array(value, dtype=np.float64).view(np.uint64))


class Holder:
    def __init__(self):
        self.cur = f64(0)
        self.last = f64(0)
        self.delta = f32(0)
        self.smooth = f32(0)
        self.weight = f32(0)
        self.inv = f32(0)

    def copy(self):
        h = Holder()
        h.__dict__.update(self.__dict__)
        return h


def inv_delta(dt):
    return f32(1) / dt if dt > f32(0.00001) else f32(1)


class Model:
    """The time manager's state and operations, from the description of its algorithms."""

    def __init__(self):
        self.fixed = Holder()
        self.dynamic = Holder()
        self.active = Holder()
        self.fixed.delta = f32(0.02)
        self.maximum = f32(1) / f32(3)
        self.scale = f32(1)
        self.capture = 0
        self.first_after_reset = False
        self.first_after_pause = False
        self.first_fixed_after_reset = False
        self.frame_count = 0
        self.zero_time = f64(0)
        self.real_start = f64(0)
        self.level_offset = f64(0)
        self.unscaled = f64(0)
        self.unscaled_delta = f64(0)

    def reset(self, now):
        d = self.dynamic
        d.cur = f64(0)
        d.last = f64(0)
        d.delta = f32(0.02)
        d.inv = f32(1) / f32(0.02)
        d.smooth = f32(0)
        d.weight = f32(0)
        self.fixed.cur = f64(0)
        self.fixed.last = f64(0)
        self.fixed.inv = f32(1) / self.fixed.delta
        self.active = self.dynamic.copy()
        self.first_after_reset = True
        self.first_after_pause = True
        self.first_fixed_after_reset = True
        self.frame_count = 0
        self.level_offset = f64(0)
        self.capture = 0
        self.unscaled = f64(0)
        self.unscaled_delta = f64(0)
        self.zero_time = f64(now)
        self.real_start = f64(now)

    def level_loaded(self):
        self.level_offset = -self.dynamic.cur
        self.first_after_reset = True
        self.first_after_pause = True

    def since_load(self):
        # Never negative: a step before the load reads 0.
        return max(f64(0), self.active.cur + self.level_offset)

    def set_scale(self, x):
        x = f32(x)
        if f32(0) <= x <= f32(100):
            self.scale = x

    def set_fixed(self, x):
        x = min(max(f32(x), f32(0.0001)), f32(10))
        self.fixed.delta = x
        self.fixed.smooth = x
        self.fixed.inv = f32(1) / x
        if x > self.maximum:
            self.maximum = x

    def set_maximum(self, x):
        x = f32(x)
        self.maximum = self.fixed.delta if x < self.fixed.delta else x

    def update(self, now):
        now = f64(now)
        self.frame_count += 1
        unscaled = now - self.real_start
        self.unscaled_delta = unscaled - self.unscaled
        self.unscaled = unscaled
        c = self.dynamic.cur
        s = self.scale
        after_pause = self.first_after_pause
        if self.capture > 0:
            t = c + f64((f32(1) / f32(self.capture)) * s)
        elif self.first_after_reset:
            self.first_after_reset = False
            return
        elif after_pause:
            t = c + f64(s * f32(0.02))
        else:
            e = (now - self.zero_time) - c
            if e > f64(self.maximum):
                t = c + f64(self.maximum * s)
            elif e < f64(f32(0.00001)):
                t = c + f64(s * f32(0.00001))
            elif abs(s - f32(1)) <= f32(0.000001):
                t = now - self.zero_time
            else:
                t = c + f64(f32(e) * s)
        d = self.dynamic
        d.last = c
        d.cur = f64(t)
        d.delta = f32(d.cur - c)
        d.inv = inv_delta(d.delta)
        d.weight = d.weight * f32(0.8) + f32(0.2)
        a = f32(0.2) / d.weight
        d.smooth = (f32(1) - a) * d.smooth + a * d.delta
        self.zero_time = now - d.cur
        self.active = d.copy()
        if after_pause:
            self.first_after_pause = False
            d.weight = f32(0)

    def step_fixed(self):
        nxt = self.fixed.cur + f64(self.fixed.delta)
        if nxt > self.dynamic.cur and not self.first_fixed_after_reset:
            self.active = self.dynamic.copy()
            return False
        self.fixed.last = self.fixed.cur
        if not self.first_fixed_after_reset:
            self.fixed.cur = nxt
        self.first_fixed_after_reset = False
        self.active = self.fixed.copy()
        return True


def make_trace(frames, rng):
    """The events of the trace, as text lines."""
    lines = []
    clock = 1000.0 + float(rng.uniform(0, 1))
    lines.append('reset %s' % clock.hex())
    # Phases: (name, frames, event lines before the phase).
    plan = [
        ('steady', 0.30, []),
        ('scale2', 0.05, ['scale %s' % float(f32(2)).hex()]),
        ('scale0', 0.03, ['scale %s' % float(f32(0)).hex()]),
        ('scale100', 0.004, ['scale %s' % float(f32(100)).hex()]),
        ('scalehalf', 0.05, ['scale %s' % float(f32(0.5)).hex()]),
        ('scale1', 0.10, ['scale %s' % float(f32(1)).hex()]),
        ('pause', 0.05, ['pause']),
        ('load', 0.05, ['load']),
        ('capture', 0.05, ['capture 30']),
        ('nocapture', 0.05, ['capture 0']),
        ('fixedsteps', 0.10, ['fixed %s' % float(f32(0.01)).hex(), 'max %s' % float(f32(0.1)).hex()]),
        ('scale2again', 0.05, ['scale %s' % float(f32(2)).hex(), 'fixed %s' % float(f32(0.05)).hex()]),
        ('reset', 0.10, ['scale %s' % float(f32(1)).hex(), 'fixed %s' % float(f32(0.02)).hex(),
                         'max %s' % float(f32(1) / f32(3)).hex()]),
    ]
    for name, share, events in plan:
        lines.extend(events)
        count = max(3, int(frames * share))
        for i in range(count):
            kind = rng.uniform()
            if name == 'reset' and i == 0:
                lines.append('reset %s' % clock.hex())
            if name in ('pause', 'load') and i % 97 == 50:
                lines.append(name)
                clock += float(rng.uniform(1.0, 5.0))  # the time spent paused or loading
            if kind < 0.01:
                dt = float(rng.uniform(0.4, 3.0))  # a stall
            elif kind < 0.03:
                dt = float(rng.uniform(0.0, 0.00001))  # shorter than the minimum step
            elif kind < 0.035:
                dt = 0.0
            else:
                dt = float(rng.normal(1.0 / 60.0, 0.002))
                dt = max(dt, 0.0)
            clock += dt
            lines.append('frame %s' % clock.hex())
    return lines


def replay(lines):
    """The report after every frame, one text line each."""
    model = Model()
    out = []
    load_pending = False
    for line in lines:
        word, _, arg = line.partition(' ')
        if word == 'reset':
            model.reset(float.fromhex(arg))
        elif word == 'scale':
            model.set_scale(float.fromhex(arg))
        elif word == 'fixed':
            model.set_fixed(float.fromhex(arg))
        elif word == 'max':
            model.set_maximum(float.fromhex(arg))
        elif word == 'capture':
            model.capture = int(arg)
        elif word == 'pause':
            model.first_after_pause = True
        elif word == 'load':
            load_pending = True
        elif word == 'frame':
            model.update(float.fromhex(arg))
            if load_pending:
                model.level_loaded()
                load_pending = False
            a = model.active
            report = (model.frame_count, double_bits(a.cur), float_bits(a.delta), float_bits(a.smooth),
                      float_bits(a.inv))
            steps = 0
            first_since = model.since_load()
            while model.step_fixed():
                if steps == 0:
                    first_since = model.since_load()
                steps += 1
            out.append('%d %016x %08x %08x %08x %d %016x %016x %016x %016x' %
                       (report + (steps, double_bits(model.fixed.cur), double_bits(model.unscaled),
                                  double_bits(first_since), double_bits(model.since_load()))))
        else:
            raise ValueError('unknown trace line: ' + line)
    return out


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) == 3 else 10000
    rng = np.random.default_rng(20261217)
    lines = make_trace(frames, rng)
    expected = replay(lines)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'trace.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(folder, 'expected.txt'), 'w') as f:
        f.write('\n'.join(expected) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
