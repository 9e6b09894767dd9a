#!/usr/bin/env python3
"""Independent reference of the event range a clip playable reports for one frame, in float32.

Writes event_ranges.txt: one line per case with the clip (start, stop, cycle offset, loop), the
playable's fields (time, previous time, state speed, cycle offset, speed modifier, time flags),
the state machine's transition (start time, duration, fixed), then the expected range (current
and previous clip seconds, speed).
Run: python3 make_event_ranges.py > event_ranges.txt
"""
import math
import numpy as np

f32 = np.float32


def clip_time(normalized, start, stop, cycle_offset, loop, speed, negative):
    # Whole cycles toward zero and the fraction with the sign of the shifted time.
    shifted = f32(f32(normalized) + f32(cycle_offset))
    whole = f32(math.trunc(float(shifted)))
    fraction = f32(shifted - whole)
    if loop:
        h = fraction
    else:
        h = f32(min(max(float(normalized), 0.0), 1.0))
    if loop and negative:
        h = f32(h + f32(1))
    if math.copysign(1.0, float(speed)) < 0:
        h = f32(f32(1) - h)
    return f32(f32(start) + f32(f32(stop) - f32(start)) * h), f32(whole)


def event_range(c):
    start, stop, clip_offset, loop = c["start"], c["stop"], c["clipOffset"], c["loop"]
    length = f32(stop - start)
    divisor = length if length != 0 else f32(1)
    time = f32(f32(c["time"]) / divisor)
    previous = f32(f32(c["previous"]) / divisor)
    speed = f32(f32(c["modifier"]) * f32(c["stateSpeed"]))
    offset = f32(f32(c["cycleOffset"]) + f32(clip_offset))
    negative = c["time"] < 0
    cur, cur_cycles = clip_time(time, start, stop, offset, loop, c["stateSpeed"], negative)
    prev, prev_cycles = clip_time(previous, start, stop, offset, loop, c["stateSpeed"], negative)
    if cur_cycles > prev_cycles and speed > 0:
        cur = f32(cur + f32(f32(cur_cycles - prev_cycles) * length))
    elif cur_cycles < prev_cycles and speed < 0:
        cur = f32(cur - f32(f32(prev_cycles - cur_cycles) * length))
    flags = c["flags"]
    if flags & 1:
        if math.copysign(1.0, float(speed)) > 0:
            prev = f32(prev - f32(0.000001))
        else:
            prev = f32(prev + f32(0.000001))
    elif (flags & 2) and loop:
        start_time = c["transitionStart"]
        e, e_cycles = clip_time(f32(start_time), start, stop, offset, loop, c["stateSpeed"], start_time < 0)
        if e == 0 and e_cycles != 0:
            e = f32(e + length)
        duration = f32(c["transitionDuration"])
        e = f32(e + (duration if c["fixed"] else f32(duration * length)))
        if cur >= e:
            cur = e
            if prev > e:
                prev = e
    return cur, prev, speed


def case(name, **kw):
    c = dict(start=0.0, stop=2.0, clipOffset=0.0, loop=True, time=0.0, previous=0.0, stateSpeed=1.0, cycleOffset=0.0,
             modifier=1.0, flags=128, transitionStart=0.0, transitionDuration=0.0, fixed=False)
    c.update(kw)
    cur, prev, speed = event_range(c)
    fields = [c["start"], c["stop"], c["clipOffset"], int(c["loop"]), c["time"], c["previous"], c["stateSpeed"], c["cycleOffset"],
              c["modifier"], c["flags"], c["transitionStart"], c["transitionDuration"], int(c["fixed"])]
    print(name, " ".join(repr(float(f32(v))) if isinstance(v, float) else str(v) for v in fields),
          repr(float(cur)), repr(float(prev)), repr(float(speed)))


case("within_cycle", time=1.5, previous=1.0)
case("across_one_loop", time=2.5, previous=1.5)
case("across_two_loops", time=4.5, previous=1.5)
case("not_looping_clamps", loop=False, time=2.5, previous=1.5)
case("backwards_across_loop", time=-0.5, previous=0.5, stateSpeed=-1.0)
case("backwards_within", time=1.0, previous=1.5, stateSpeed=-1.0)
case("modifier_scales_speed", time=1.5, previous=1.0, modifier=0.5)
case("negative_modifier", time=1.5, previous=1.0, modifier=-2.0)
case("entered_nudges_back", time=0.5, previous=0.0, flags=25)
case("entered_backwards_nudges_forward", time=1.5, previous=2.0, stateSpeed=-1.0, flags=25)
case("completed_cut_normalised", time=1.2, previous=0.8, flags=26, transitionStart=0.25, transitionDuration=0.25)
case("completed_cut_fixed", time=1.2, previous=0.8, flags=26, transitionStart=0.25, transitionDuration=0.3, fixed=True)
case("completed_before_end", time=0.6, previous=0.4, flags=26, transitionStart=0.25, transitionDuration=0.25)
case("completed_previous_past_end", time=1.9, previous=1.5, flags=26, transitionStart=0.5, transitionDuration=0.1)
case("completed_start_on_cycle", time=2.2, previous=2.05, flags=26, transitionStart=1.0, transitionDuration=0.05)
case("completed_not_looping", loop=False, time=1.2, previous=0.8, flags=26, transitionStart=0.25, transitionDuration=0.25)
case("offset_clip", start=0.5, stop=1.5, clipOffset=0.25, cycleOffset=0.5, time=0.6, previous=0.2)
case("zero_length", start=1.0, stop=1.0, time=0.5, previous=0.25)
