#!/usr/bin/env python3
"""Independent reference of a clip playable's evaluation with generic root motion, in double precision.

The clip (1 s, sampled at 10 frames per second, evaluated only at sample times):
  position value p(s) = (2s, 1, -s); rotation value r(s) about Y by 0.8 s; float value f(s) = 3s + 1;
  motion transform: translation T(s) = (s, 0, 2s), rotation M(s) about Y by 0.4 s.
Each case gives the playable's times and flags; the expected output is the values (made relative to
the reference for an additive input, plus (stop - start) x the clip's normalised time with the loop
blend), the root motion between the previous and the current time (the delta expressed in the
previous motion frame, as a translation and a rotation vector, per second only with linear velocity
blending), the delta time and the gravity weight.
Run: python3 make_clip_playable.py > clip_playable.txt
"""
import math


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def conj(q):
    return (-q[0], -q[1], -q[2], q[3])


def normalise(q):
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def rotate(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), conj(q))
    return p[:3]


def yaw(angle):
    return (0.0, math.sin(angle / 2), 0.0, math.cos(angle / 2))


def p(s):
    return (2 * s, 1.0, -s)


def r(s):
    return yaw(0.8 * s)


def f(s):
    return 3 * s + 1


def motion_t(s):
    return (s, 0.0, 2 * s)


def motion_q(s):
    return yaw(0.4 * s)


def clip_seconds(normalised, loop):
    # Start 0, stop 1, no offsets, playing forwards.
    if loop:
        return normalised - math.trunc(normalised)
    return min(max(normalised, 0.0), 1.0)


def case(name, time, previous, loop=False, loop_blend=False, additive=False, reference=None, linear=False, gravity_curve=False):
    s = clip_seconds(time, loop)
    sp = clip_seconds(previous, loop)
    pos, rot, flt = p(s), r(s), f(s)
    gravity = flt if gravity_curve else 1.0
    if additive:
        ref = reference if reference is not None else 0.0
        pos = tuple(a - b for a, b in zip(pos, p(ref)))
        rot = normalise(qmul(conj(r(ref)), rot))
        flt = flt - f(ref)
    if loop and loop_blend:
        pos = tuple(a + s * (b - c) for a, b, c in zip(pos, p(1.0), p(0.0)))
        d = qmul(conj(r(0.0)), r(1.0))
        rot = normalise(qmul(rot, normalise((d[0] * s, d[1] * s, d[2] * s, d[3]))))
        flt = flt + s * (f(1.0) - f(0.0))
    dt = time - previous
    qp = motion_q(sp)
    delta_t = rotate(conj(qp), tuple(a - b for a, b in zip(motion_t(s), motion_t(sp))))
    delta_q = qmul(conj(qp), motion_q(s))
    angle = 2 * math.atan2(math.sqrt(delta_q[0] ** 2 + delta_q[1] ** 2 + delta_q[2] ** 2), delta_q[3])
    axis_len = math.sqrt(delta_q[0] ** 2 + delta_q[1] ** 2 + delta_q[2] ** 2)
    angular = tuple(c / axis_len * angle for c in delta_q[:3]) if axis_len > 0 else (0.0, 0.0, 0.0)
    velocity = delta_t
    if linear:
        velocity = tuple(c / dt for c in velocity)
        angular = tuple(c / dt for c in angular)
    if rot[3] < 0:
        rot = tuple(-c for c in rot)
    flags = [int(loop), int(loop_blend), int(additive), -1.0 if reference is None else reference, int(linear), int(gravity_curve)]
    out = [time, previous] + flags + list(pos) + list(rot) + [flt] + list(velocity) + list(angular) + [dt, gravity]
    print(name, " ".join("%.9g" % v for v in out))


case("plain", 0.5, 0.2)
case("linear_velocity", 0.5, 0.2, linear=True)
case("gravity_from_curve", 0.7, 0.6, gravity_curve=True)
case("additive_start", 0.5, 0.2, additive=True)
case("additive_reference_pose", 0.8, 0.5, additive=True, reference=0.3)
case("loop_blend", 1.6, 1.3, loop=True, loop_blend=True)
case("loop_without_blend", 1.6, 1.3, loop=True)
case("additive_loop_blend", 1.4, 1.1, loop=True, loop_blend=True, additive=True)
case("not_looping_past_end", 1.0, 0.9)
