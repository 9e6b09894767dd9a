#!/usr/bin/env python3
"""An independent model of legacy animation for the tests: the time wrapping of clip states and
the blending of states (cubic Hermite keys, layer weights, normalised quaternion sums, additive
deltas). Written from the rules in plain Python; prints one line per case."""
import math
import sys

LOOP, ONCE, PINGPONG, CLAMP = 2, 1, 4, 8


def ping_pong(t, s, e):
    length = e - s
    if length <= 0:
        return s
    x = t - s
    y = x - math.floor(x / (2 * length)) * 2 * length
    return s + length - abs(y - length)


def wrap_time(t, s, e, mode):
    if t >= e or t < s:
        if mode == LOOP:
            length = e - s
            if length <= 0:
                return s
            return s + (t - s) - math.floor((t - s) / length) * length
        if mode in (ONCE, CLAMP):
            return e if t >= e else s
        if mode == PINGPONG:
            return ping_pong(t, s, e)
    return t


def hermite(keys, t):
    """keys: (time, value, in slope, out slope) with vector values; clamped evaluation."""
    if t <= keys[0][0]:
        return list(keys[0][1])
    if t >= keys[-1][0]:
        return list(keys[-1][1])
    for i in range(len(keys) - 1):
        t0, v0, _, o0 = keys[i]
        t1, v1, i1, _ = keys[i + 1]
        if t0 <= t <= t1:
            dt = t1 - t0
            u = (t - t0) / dt
            h00 = 2 * u ** 3 - 3 * u ** 2 + 1
            h10 = u ** 3 - 2 * u ** 2 + u
            h01 = -2 * u ** 3 + 3 * u ** 2
            h11 = u ** 3 - u ** 2
            return [h00 * a + h10 * dt * m0 + h01 * b + h11 * dt * m1 for a, m0, b, m1 in zip(v0, o0, v1, i1)]
    return list(keys[-1][1])


def layer_weights(states):
    """states: (layer, weight) in blending order (highest layer first); all included."""
    slots, sums, slot = [], [0.0], 0
    for i, (layer, weight) in enumerate(states):
        if i > 0 and layer != states[i - 1][0]:
            slot += 1
            sums.append(0.0)
        slots.append(slot)
        sums[slot] += weight
    remaining, scales = 1.0, []
    for total in sums:
        scales.append(remaining / max(1.0, total))
        remaining = max(0.0, remaining * (1.0 - total))
    weights = [w * scales[slots[i]] for i, (_, w) in enumerate(states)]
    total = sum(weights)
    return [w / total if total > 0.0001 else 0.0 for w in weights]


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz]


def qnormalize(q):
    length = math.sqrt(sum(c * c for c in q))
    return [0.0, 0.0, 0.0, 1.0] if length < 0.00001 else [c / length for c in q]


def blend_rotations(quaternions, weights):
    total = [0.0, 0.0, 0.0, 0.0]
    for q, w in zip(quaternions, weights):
        if sum(a * b for a, b in zip(q, total)) < 0:
            q = [-c for c in q]
        total = [a + b * w for a, b in zip(total, q)]
    return qnormalize(total)


def nlerp(a, b, t):
    if sum(x * y for x, y in zip(a, b)) < 0:
        b = [-c for c in b]
    return qnormalize([x + (y - x) * t for x, y in zip(a, b)])


def additive_rotation(base, q, q0, w):
    delta = qmul([-q0[0], -q0[1], -q0[2], q0[3]], q)
    return qnormalize(qmul(base, nlerp([0, 0, 0, 1], delta, min(1.0, max(0.0, w)))))


def fmt(values):
    return " ".join(repr(float(v)) for v in values)


def wrap_table():
    cases = []
    for mode in (0, ONCE, LOOP, PINGPONG, CLAMP):
        for s, e in ((0.0, 2.0), (0.5, 1.5), (1.0, 1.0)):
            for t in (-2.75, -0.3, 0.0, 0.25, 1.0, 1.5, 1.9, 2.0, 2.1, 3.7, 5.0, 9.25):
                cases.append((t, s, e, mode))
    for t, s, e, mode in cases:
        print("wrap", fmt((t, s, e)), mode, repr(wrap_time(t, s, e, mode)))


def blend_table():
    # Two curves on one bone: position keys (time, value, in, out) evaluated at given times.
    a = [(0.0, (0.0, 0.0, 0.0), (0, 0, 0), (1.0, 2.0, 0.0)), (1.0, (1.0, 1.0, -1.0), (2.0, 0.0, -1.0), (0, 0, 0))]
    b = [(0.0, (4.0, 0.0, 1.0), (0, 0, 0), (0.0, 0.0, 0.0)), (2.0, (0.0, 2.0, 3.0), (0.0, 0.0, 0.0), (0, 0, 0))]
    for name, states in (("lone", [(0, 0.3)]), ("layers", [(1, 1.0), (0, 1.0)]), ("partial", [(1, 0.4), (0, 1.0)]),
                         ("same", [(0, 0.25), (0, 0.5)])):
        weights = layer_weights(states)
        pa, pb = hermite(a, 0.4), hermite(b, 0.7)
        curves = [pa, pb][:len(states)]
        total = [sum(w * c[i] for w, c in zip(weights, curves)) for i in range(3)]
        print("blend", name, fmt(weights), fmt(total))
    q1 = qnormalize([0.0, 0.3826834, 0.0, 0.9238795])
    q2 = [-c for c in qnormalize([0.0, 0.7071068, 0.0, 0.7071068])]
    # In the blending order (names descending): Q2 before Q1.
    print("rotation", fmt(blend_rotations([q2, q1], [0.5, 0.5])))
    base = qnormalize([0.0, 0.0, 0.3826834, 0.9238795])
    once = additive_rotation(base, q2, [0, 0, 0, 1], 2.0)
    print("additive", fmt(once))
    print("additive2", fmt(additive_rotation(once, q2, [0, 0, 0, 1], 2.0)))


def component_bytes():
    """The stored Animation component, little and big endian: the component's game object (a null
    reference), m_Enabled and alignment, the default clip (null), two null clip entries, wrap mode 2,
    play automatically, animate physics off, alignment, culling type 1."""
    import struct
    for order, name in (("<", "le"), (">", "be")):
        pptr = struct.pack(order + "iq", 0, 0)
        data = pptr + struct.pack(order + "B", 1) + b"\0" * 3
        data += pptr + struct.pack(order + "i", 2) + pptr + pptr
        data += struct.pack(order + "i", 2) + struct.pack(order + "BB", 1, 0) + b"\0" * 2 + struct.pack(order + "i", 1)
        print("component", name, data.hex())


if __name__ == "__main__":
    {"wrap": wrap_table, "blend": blend_table, "component": component_bytes}[sys.argv[1]]()
