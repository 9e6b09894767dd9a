#!/usr/bin/env python3
"""A one-dimensional model of the soft constraint the engine's 2D joints expect (a spring given by
frequency and damping ratio): each step the constraint's gamma and bias come from the constraint
mass m, w = 2 pi f, k = m w^2, c = 2 m z w; the accumulated impulse is warm started, the velocity
is solved for the given iterations, and the position follows the velocity (a soft constraint gets
no position correction). Single precision throughout, as the solver runs.

  soft_spring_model.py mass frequency damping_ratio start_offset dt steps iterations

prints the offset from the rest value after every step, one per line."""
import math
import struct
import sys


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def main():
    mass, frequency, ratio, offset, dt = (f32(float(a)) for a in sys.argv[1:6])
    steps, iterations = int(sys.argv[6]), int(sys.argv[7])
    inv_mass = f32(1.0 / mass)
    omega = f32(2.0 * f32(math.pi) * frequency)
    d = f32(2.0 * mass * ratio * omega)
    k = f32(mass * omega * omega)
    x, v, impulse = offset, 0.0, 0.0
    for _ in range(steps):
        gamma = f32(dt * f32(d + f32(dt * k)))
        gamma = f32(1.0 / gamma) if gamma != 0.0 else 0.0
        bias = f32(f32(f32(x * dt) * k) * gamma)
        effective = f32(1.0 / f32(inv_mass + gamma))
        v = f32(v + f32(inv_mass * impulse))  # warm start
        for _ in range(iterations):
            step = f32(-effective * f32(f32(v + bias) + f32(gamma * impulse)))
            impulse = f32(impulse + step)
            v = f32(v + f32(inv_mass * step))
        x = f32(x + f32(dt * v))
        print('%.9g' % x)


if __name__ == '__main__':
    main()
