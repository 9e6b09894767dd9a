#!/usr/bin/env python3
"""An independent model of the crowd's velocity sampler and the obstacle slices it uses, with numpy.

    avoidance_reference.py <output file>

Writes 1,000 random scenes, one per line: the member (position, radius, height, velocity, desired
velocity, speed limit, horizon, avoidance type), its neighbours as circles (position, velocity,
radius, weight), its walls (two points), capsule and box obstacles (position, size, three axes,
velocity), and this model's answer: the sampled velocity (x, z) and the number of candidates
evaluated. Scene values are rounded to 32-bit floats before the model reads them.

The rules: walls kept when touching (closer than 0.05) or when the member is on their inner side;
capsules cut by the band from the member's feet to its head into circles and a rectangle; boxes
cut into a convex outline whose outer edges give rectangles and whose corners give circles; the
candidates in rings around 0.7 of the desired velocity plus a sideways nudge, refined over levels;
the penalty from the distances to the desired and current velocity and the first time of contact.
"""
import math
import random
import sys

import numpy as np

QUALITY = {0: (7, 3, 3), 1: (5, 2, 1), 2: (5, 2, 2), 3: (7, 2, 3), 4: (7, 3, 3)}
TOUCH = float(np.frombuffer(np.uint32(0x3B23D70B).tobytes(), dtype=np.float32)[0])
BIG = float(np.finfo(np.float32).max)


def f32(v):
    return float(np.float32(v))


def v2(x, z):
    return np.array([x, z], dtype=np.float64)


def seg_dist_sq(a, b, p):
    d = b - a
    dd = d @ d
    if dd == 0:
        return float((a - p) @ (a - p))
    t = ((p - a) @ d) / dd
    if t <= 0:
        return float((a - p) @ (a - p))
    if t >= 1:
        return float((b - p) @ (b - p))
    q = a + d * t - p
    return float(q @ q)


def offset(a, b, dist):
    n = v2(-(b[1] - a[1]), b[0] - a[0])
    length = np.hypot(*n)
    n = n / length if length > 1e-5 else v2(0, 0)
    return a + n * dist, b + n * dist


F = np.float32


def hull2d(points):
    """Monotone chain; the turn test in 32-bit floats, as the engine decides it: the cut points
    of one box face are collinear, and only the same rounding keeps or drops them alike."""
    pts = sorted(points, key=lambda p: (p[0], p[1]))
    if not pts:
        return []
    turn = lambda A, B, p: F(F(F(B[1]) - F(A[1])) * F(F(p[0]) - F(A[0]))) - F(F(F(p[1]) - F(A[1])) * F(F(B[0]) - F(A[0])))
    out = []
    for p in pts:
        while len(out) >= 2 and turn(out[-2], out[-1], p) <= 0:
            out.pop()
        out.append(p)
    t = len(out) + 1
    for p in reversed(pts[:-1]):
        while len(out) >= t and turn(out[-2], out[-1], p) <= 0:
            out.pop()
        out.append(p)
    return out[:-1]


def box_corners(c, e, ax):
    """The corners in 32-bit floats, summed in the engine's order."""
    out = []
    for k in range(8):
        s = [F(1) if k & (1 << b) else F(-1) for b in range(3)]
        corner = []
        for i in range(3):
            v = F(F(c[i]) + F(F(s[0] * F(e[0])) * F(ax[0][i])))
            v = F(v + F(F(s[1] * F(e[1])) * F(ax[1][i])))
            v = F(v + F(F(s[2] * F(e[2])) * F(ax[2][i])))
            corner.append(v)
        out.append(np.array(corner, dtype=np.float64))
    return out


EDGES = [(0, 1), (1, 3), (3, 2), (2, 0), (4, 5), (5, 7), (7, 6), (6, 4), (0, 4), (1, 5), (2, 6), (3, 7)]


def slice_box(corners, ymin, ymax):
    out = [v2(c[0], c[2]) for c in corners if ymin < c[1] < ymax]
    for i, j in EDGES:
        a, b = corners[i], corners[j]
        if a[1] > b[1]:
            a, b = b, a
        for y in (ymax, ymin):
            if a[1] < y < b[1]:
                t = F(F(F(y) - F(a[1])) / F(F(b[1]) - F(a[1])))
                out.append(v2(F(F(a[0]) + F(F(F(b[0]) - F(a[0])) * t)), F(F(a[2]) + F(F(F(b[2]) - F(a[2])) * t))))
    return out[:12]


def slice_capsule(c, e, axis_y, ymin, ymax):
    r = e[2] if e[2] > e[0] else e[0]
    hh = max(e[1] - r, 0.0)
    a = -axis_y if axis_y[1] < 0 else axis_y
    vertical = a[1] > 0.99
    B, T = c - a * hh, c + a * hh
    L = T[1] - B[1]
    k = (1 - a[1]) * r
    lerp = lambda t: v2(B[0] + (T[0] - B[0]) * t, B[2] + (T[2] - B[2]) * t)

    def param(num):
        if L > 0:
            return min(1.0, max(0.0, num / L))
        return 1.0 if num > 0 else 0.0

    if B[1] > ymax:
        d = B[1] - ymax
        if d > r:
            return 0, None, None, 0.0
        rad = math.sqrt(r * r - d * d)
        if vertical:
            return 1, v2(B[0], B[2]), None, rad
        p1 = v2(T[0], T[2]) if r > T[1] - ymax else lerp(param(d + k))
        return 2, v2(B[0], B[2]), p1, rad
    if ymin > T[1]:
        d = ymin - T[1]
        if d > r:
            return 0, None, None, 0.0
        rad = math.sqrt(r * r - d * d)
        if vertical:
            return 1, v2(T[0], T[2]), None, rad
        p1 = v2(B[0], B[2]) if r > ymin - B[1] else lerp(param((ymin - B[1]) - k))
        return 2, v2(T[0], T[2]), p1, rad
    p0 = lerp(param((ymin - B[1]) - k)) if ymin > B[1] else v2(B[0], B[2])
    p1 = lerp(param((ymax - B[1]) + k)) if T[1] > ymax else v2(T[0], T[2])
    return 2, p0, p1, r


class Sampler:
    def __init__(self, pos, radius, height):
        self.P3, self.r, self.h = pos, radius, height
        self.P = v2(pos[0], pos[2])
        self.circles, self.walls, self.rects = [], [], []

    def circle(self, p, vel, radius, weight):
        if len(self.circles) < 104:
            self.circles.append((p, vel, radius, weight))

    def rect(self, a, b, vel, radius, weight):
        if len(self.rects) < 104:
            self.rects.append((a, b, vel, radius, weight))

    def put_wall(self, p, q):
        if len(self.walls) >= 104:
            return
        a, b = v2(p[0], p[2]), v2(q[0], q[2])
        d = b - a
        dd = d @ d
        near = a
        if dd > 0:
            near = a + d * min(1.0, max(0.0, ((self.P - a) @ d) / dd))
        touching = (self.P - near) @ (self.P - near) < TOUCH
        if not touching and (self.P[0] - a[0]) * (b[1] - a[1]) - (b[0] - a[0]) * (self.P[1] - a[1]) < 0:
            return
        self.walls.append((a, b, touching))

    def put_capsule(self, c, e, axes, vel):
        n, p0, p1, rho = slice_capsule(c, e, axes[1], self.P3[1], self.P3[1] + self.h)
        vel2 = v2(vel[0], vel[2])
        if n == 0:
            return
        self.circle(p0, vel2, rho + self.r, 1.0)
        if n == 2:
            self.circle(p1, vel2, rho + self.r, 1.0)
            self.rect(p0, p1, vel2, rho + self.r, 1.0)

    def put_box(self, c, e, axes, vel):
        hull = hull2d(slice_box(box_corners(c, e, axes), self.P3[1], self.P3[1] + self.h))
        m = len(hull)
        if m < 3:
            return
        vel2 = v2(vel[0], vel[2])
        used = []
        for k in range(m):
            a, b = hull[k], hull[(k + 1) % m]
            ma, mb = offset(a, b, self.r)
            used.append((b[1] - a[1]) * (self.P[0] - a[0]) - (self.P[1] - a[1]) * (b[0] - a[0]) <= 0
                        or seg_dist_sq(ma, mb, self.P) < TOUCH)
        for i in range(m):
            t = (i - 1) % m
            if used[t]:
                self.rect(hull[t], hull[i], vel2, self.r, 1.0)
            if used[i] or used[t]:
                self.circle(hull[i], vel2, self.r, 1.0)

    def penalty(self, c, v, dv, vmax, horizon, q):
        P = self.P
        tmin = horizon

        def ray_circle(u, centre, radius):
            s = centre - P
            uu = u @ u
            e = u @ s
            D = e * e - (s @ s - radius * radius) * uu
            if D < 0:
                return None
            return (e - math.sqrt(D)) / uu, (e + math.sqrt(D)) / uu

        for centre, vel, radius, w in self.circles:
            u = c - (w * vel + (1 - w) * v)
            if u @ u < 1e-4:
                continue
            hit = ray_circle(u, centre, radius)
            if hit is None:
                continue
            t0, t1 = hit
            if t0 < 0 < t1:
                t0 = t0 * -2 / t1
            if 0 <= t0 < tmin:
                tmin = t0
        for a, b, vel, radius, w in self.rects:
            u = c - (w * vel + (1 - w) * v)
            centre = (a + b) / 2
            L = np.hypot(*(b - a))
            if L < 1e-6:
                if u @ u < 1e-4:
                    continue
                hit = ray_circle(u, centre, radius)
                if hit is None:
                    continue
                t0, t1 = hit
            else:
                direction = (b - a) / L
                perp = v2(-direction[1], direction[0])
                t0, t1 = -BIG, BIG
                narrowed = False
                for axis, limit in ((direction, L / 2), (perp, radius)):
                    speed = u @ axis
                    if abs(speed) <= 1e-6:
                        continue
                    at = (P - centre) @ axis
                    enter, leave = sorted(((-limit - at) / speed, (limit - at) / speed))
                    t0, t1 = max(t0, enter), min(t1, leave)
                    narrowed = True
                if not narrowed or t0 > t1:
                    continue
            if t0 < 0 < t1:
                t0 = t0 * -2 / t1
            d = b - a
            dd = d @ d
            s = min(1.0, max(0.0, ((P + t0 * u - a) @ d) / dd)) if dd > 0 else 0.0
            m = t0 * (0.5 + 0.5 * (1 - 2 * s) ** 2)
            if 0 <= m < tmin:
                tmin = m
        for a, b, touching in self.walls:
            e = b - a
            if touching:
                if e[1] * c[0] - e[0] * c[1] <= 0:
                    tmin = 0.0
                    break
                continue
            den = c[0] * e[1] - c[1] * e[0]
            if abs(den) < 1e-6:
                continue
            w = a - P
            t = (w[0] * e[1] - w[1] * e[0]) / den
            s = (w[0] * c[1] - w[1] * c[0]) / den
            if t < 0 or s < 0 or s > 1:
                continue
            tmin = min(tmin, t / 0.5)
        return (0.2 * np.hypot(*(c - dv)) / vmax + 0.1 * np.hypot(*(c - v)) / vmax + 2.0 / (0.1 + tmin / horizon))

    def sample(self, vel, dvel, vmax, horizon, quality):
        if horizon < 1e-5 or (not self.walls and not self.circles):
            return dvel, 0
        if vmax < 1e-5:
            return v2(0, 0), 0
        nd, nr, depth = QUALITY[quality]
        da = 2 * math.pi / nd
        a0 = math.atan2(dvel[1], dvel[0])
        pattern = [v2(0, 0)]
        for j in range(nr):
            radius = (nr - j) / nr
            for k in range(nd):
                ang = a0 + (da / 2 if j % 2 else 0) + k * da
                pattern.append(v2(math.cos(ang) * radius, math.sin(ang) * radius))
        cr = 0.3 * vmax
        res = 0.7 * dvel + 0.04 * v2(dvel[1], -dvel[0])
        count = 0
        for level in range(depth):
            best, best_pen = v2(0, 0), BIG
            for k, pt in enumerate(pattern):
                if k == 0 and level == 0:
                    cand = dvel
                else:
                    cand = res + cr * pt
                    if cand @ cand > (vmax + 0.001) ** 2:
                        continue
                pen = self.penalty(cand, vel, dvel, vmax, horizon, quality)
                count += 1
                if pen < best_pen:
                    best, best_pen = cand, pen
            res = best
            cr /= 2
        return res, count


def random_axes(rng):
    """Three orthonormal axes: upright with a turn about y, or tilted."""
    yaw = rng.uniform(0, 2 * math.pi)
    tilt = rng.choice((0.0, 0.0, rng.uniform(0.2, 1.3)))
    cy, sy, ct, st = math.cos(yaw), math.sin(yaw), math.cos(tilt), math.sin(tilt)
    x = np.array([cy, 0.0, -sy])
    y = np.array([sy * st, ct, cy * st])
    z = np.cross(x, y)
    return [np.array([f32(c) for c in a]) for a in (x, y, z)]


def f3(a):
    return " ".join("%.9g" % f32(c) for c in a)


def main():
    rng = random.Random(93)
    lines = []
    for _ in range(1000):
        pos = np.array([f32(rng.uniform(-5, 5)), f32(rng.uniform(-0.5, 0.5)), f32(rng.uniform(-5, 5))])
        radius, height = f32(rng.uniform(0.2, 0.8)), f32(rng.uniform(1.0, 2.5))
        vmax = f32(rng.choice((0.0, rng.uniform(0.5, 4.0), rng.uniform(0.5, 4.0))))
        ang = rng.uniform(0, 2 * math.pi)
        speed = rng.uniform(0, 1.2) * max(vmax, 1.0)
        dvel = v2(f32(math.cos(ang) * speed), f32(math.sin(ang) * speed))
        vel = v2(f32(dvel[0] + rng.uniform(-0.5, 0.5)), f32(dvel[1] + rng.uniform(-0.5, 0.5)))
        horizon = f32(rng.choice((2.0, rng.uniform(0.5, 3.0), 0.0 if rng.random() < 0.02 else 2.0)))
        quality = rng.randrange(5)
        s = Sampler(pos, radius, height)
        circles = []
        for _ in range(rng.randrange(0, 7)):
            c = (f32(pos[0] + rng.uniform(-4, 4)), f32(pos[1]), f32(pos[2] + rng.uniform(-4, 4)))
            cv = (f32(rng.uniform(-2, 2)), 0.0, f32(rng.uniform(-2, 2)))
            cr, cw = f32(rng.uniform(0.2, 0.8)), f32(rng.choice((0.0, 0.5, 1.0, rng.uniform(0, 1))))
            circles.append((c, cv, cr, cw))
            s.circle(v2(c[0], c[2]), v2(cv[0], cv[2]), cr + radius, cw)
        walls = []
        for _ in range(rng.randrange(0, 5)):
            p = np.array([f32(pos[0] + rng.uniform(-3, 3)), 0.0, f32(pos[2] + rng.uniform(-3, 3))])
            q = np.array([f32(p[0] + rng.uniform(-3, 3)), 0.0, f32(p[2] + rng.uniform(-3, 3))])
            if rng.random() < 0.15:  # a wall the member touches
                p = np.array([f32(pos[0] - 1.0), 0.0, f32(pos[2] + 0.02)])
                q = np.array([f32(pos[0] + 1.0), 0.0, f32(pos[2] + 0.02)])
            walls.append((p, q))
            s.put_wall(p, q)
        obstacles = []
        for _ in range(rng.randrange(0, 3)):
            kind = rng.choice(("capsule", "box"))
            c = np.array([f32(pos[0] + rng.uniform(-3, 3)), f32(pos[1] + rng.uniform(-1.5, 2.5)), f32(pos[2] + rng.uniform(-3, 3))])
            e = np.array([f32(rng.uniform(0.2, 1.2)), f32(rng.uniform(0.2, 1.5)), f32(rng.uniform(0.2, 1.2))])
            axes = random_axes(rng)
            ov = np.array([f32(rng.uniform(-1, 1)), 0.0, f32(rng.uniform(-1, 1))])
            obstacles.append((kind, c, e, axes, ov))
            if kind == "capsule":
                s.put_capsule(c, e, axes, ov)
            else:
                s.put_box(c, e, axes, ov)
        result, count = s.sample(vel, dvel, vmax, horizon, quality)
        parts = ["member", f3(pos), "%.9g %.9g" % (radius, height), "%.9g %.9g" % tuple(vel), "%.9g %.9g" % tuple(dvel),
                 "%.9g %.9g %d" % (vmax, horizon, quality), "circles %d" % len(circles)]
        for c, cv, cr, cw in circles:
            parts.append("%s %s %.9g %.9g" % (f3(c), f3(cv), cr, cw))
        parts.append("walls %d" % len(walls))
        for p, q in walls:
            parts.append("%s %s" % (f3(p), f3(q)))
        parts.append("obstacles %d" % len(obstacles))
        for kind, c, e, axes, ov in obstacles:
            parts.append("%d %s %s %s %s %s %s" % (1 if kind == "capsule" else 2, f3(c), f3(e), f3(axes[0]), f3(axes[1]), f3(axes[2]), f3(ov)))
        parts.append("result %.9g %.9g %d" % (result[0], result[1], count))
        lines.append(" ".join(parts))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
