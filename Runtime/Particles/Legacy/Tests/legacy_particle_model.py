#!/usr/bin/env python3
"""An independent single-precision model of the legacy particles: the seeded xorshift generators,
the timed emission and the ellipsoid and mesh recipes, the animator's step, the world collider on
a flat floor, the renderer's UV tiles, quads and bounds. Every value is a numpy float32 and every
operation is rounded to single precision in the order the behaviour is described.

Usage: legacy_particle_model.py <case> key=value ... (or "batch file=<path>", one case a line, each
answer ended by "end"); prints one record per line:
  count <frame> <particles>
  p <frame> <index> px py pz vx vy vz size rotation angularVelocity energy startEnergy rgba
  ... (the renderer's cases print their own records, see below)
Vectors are given as "x,y,z", lists as "a,b,c,...".
"""
import sys

import numpy as np

F = np.float32
M32 = 0xFFFFFFFF
MAX_PARTICLES = 16250
TWO_PI = F(6.28318530717958647692)
PI = F(3.14159265358979323846)


class Rand:
    def __init__(self, seed):
        self.x = seed & M32
        self.y = (self.x * 1812433253 + 1) & M32
        self.z = (self.y * 1812433253 + 1) & M32
        self.w = (self.z * 1812433253 + 1) & M32

    def get(self):
        t = (self.x ^ (self.x << 11)) & M32
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & M32
        return self.w

    def float(self):
        # The low 23 bits times the float whose bits are 0x34000001 (0x7FFFFF maps to 1).
        scale = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]
        return F(self.get() & 0x7FFFFF) * scale

    def ranged_int(self, lo, hi):
        if lo < hi:
            return lo + self.get() % (hi - lo)
        return lo


def v3(text):
    return [F(float(c)) for c in text.split(",")]


def add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def mul(a, s):
    return [a[0] * s, a[1] * s, a[2] * s]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def length(a):
    return np.sqrt(dot(a, a))


def unit_or_zero(a, eps=F(0.00001)):
    n = length(a)
    return [c / n for c in a] if n > eps else [F(0), F(0), F(0)]


def mat_vec(m, v):
    """m as rows."""
    return [m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] for r in range(3)]


def transpose(m):
    return [[m[c][r] for c in range(3)] for r in range(3)]


def quat_to_rows(q):
    x, y, z, w = q
    two = F(2)
    return [[F(1) - two * (y * y + z * z), two * (x * y - z * w), two * (x * z + y * w)],
            [two * (x * y + z * w), F(1) - two * (x * x + z * z), two * (y * z - x * w)],
            [two * (x * z - y * w), two * (y * z + x * w), F(1) - two * (x * x + y * y)]]


def unit_sphere(rand):
    u = rand.float()
    z = F(1) - F(2) * u
    r = np.sqrt(F(1) - z * z)
    angle = (F(1) - rand.float()) * TWO_PI
    return [np.cos(angle) * r, np.sin(angle) * r, z]


def cube_root(u):
    return np.power(u, F(1.0 / 3.0))


def blend(a, b, w):
    low = ((((((b & 0x00FF00FF) - (a & 0x00FF00FF)) & M32) * w & M32) >> 8) + (a & 0x00FF00FF)) & 0x00FF00FF
    high = (((((b >> 8) & 0x00FF00FF) - ((a & 0xFF00FF00) >> 8)) & M32) * w + (a & 0xFF00FF00)) & 0xFF00FF00
    return (low | high) & M32


class Args:
    def __init__(self, items):
        self.values = dict(item.split("=", 1) for item in items)

    def f(self, key, default):
        return F(float(self.values.get(key, default)))

    def i(self, key, default):
        return int(self.values.get(key, default))

    def v(self, key, default):
        return v3(self.values.get(key, default))

    def b(self, key, default):
        return self.values.get(key, default) in ("1", "true")

    def list(self, key, default=""):
        text = self.values.get(key, default)
        return [F(float(c)) for c in text.split(",")] if text else []


class Emitter:
    """Timed emission, the shared recipe and both spawn kinds, in world or local space."""

    def __init__(self, a):
        self.a = a
        self.min_size, self.max_size = a.f("minSize", "0.1"), a.f("maxSize", "0.1")
        self.min_energy, self.max_energy = a.f("minEnergy", "3"), a.f("maxEnergy", "3")
        self.min_emission, self.max_emission = a.f("minEmission", "50"), a.f("maxEmission", "50")
        self.world_velocity, self.local_velocity = a.v("worldVelocity", "0,0,0"), a.v("localVelocity", "0,0,0")
        self.rnd_velocity, self.tangent_velocity = a.v("rndVelocity", "0,0,0"), a.v("tangentVelocity", "0,0,0")
        self.velocity_scale = a.f("emitterVelocityScale", "0.05")
        self.angular_velocity, self.rnd_angular = a.f("angularVelocity", "0"), a.f("rndAngularVelocity", "0")
        self.rnd_rotation = a.b("rndRotation", "0")
        self.world = a.b("world", "1")
        self.one_shot = a.b("oneShot", "0")
        self.ellipsoid, self.min_range = a.v("ellipsoid", "1,1,1"), a.f("minEmitterRange", "0")
        self.kind = a.values.get("kind", "ellipsoid")
        self.rand_emit, self.rand_ellipsoid, self.rand_mesh = Rand(5), Rand(3), Rand(4)
        self.particles = []
        self.capacity = 0
        self.carry = F(0)
        self.first = True
        self.pos = [F(0)] * 3
        self.prev = [F(0)] * 3
        self.cursor = 0
        self.rotation = quat_to_rows(a.v("rotation", "0,0,0,1"))
        self.scale = a.v("scale", "1,1,1")
        # The mesh: vertices and normals as flat lists, indices, topology (0 list, 1 strip).
        self.vertices = a.list("vertices")
        self.normals = a.list("normals")
        self.indices = [int(float(c)) for c in a.values.get("indices", "").split(",") if c]
        self.topology = a.i("topology", "0")
        self.systematic = a.b("systematic", "0")
        self.interpolate = a.b("interpolate", "0")
        self.min_normal, self.max_normal = a.f("minNormalVelocity", "0"), a.f("maxNormalVelocity", "0")
        self.picks = []
        self.counts_only = a.b("countsOnly", "0")

    def emit_one(self, position, velocity, size, energy, color, rotation_degrees=F(0), angular_degrees=F(0)):
        """A particle given by a script; the colour's four floats become bytes rounded from x 255."""
        if len(self.particles) > MAX_PARTICLES - 1:
            return
        def byte(c):
            c = min(max(c, F(0)), F(1))
            return int(c * F(255) + F(0.5))
        word = byte(color[0]) | byte(color[1]) << 8 | byte(color[2]) << 16 | byte(color[3]) << 24
        self.particles.append({"position": list(position), "velocity": list(velocity), "size": size, "energy": energy,
                               "startEnergy": energy, "color": word, "rotation": rotation_degrees / F(360) * F(2) * PI,
                               "angularVelocity": angular_degrees / F(360) * F(2) * PI})
        if len(self.particles) > self.capacity:
            self.capacity = max(len(self.particles), self.capacity + self.capacity // 2)

    def transform_position(self, frame):
        p0 = self.a.v("position", "0,0,0")
        step = self.a.v("step", "0,0,0")
        return add(p0, mul(step, F(frame)))

    def reset_position(self, frame):
        self.pos = self.transform_position(frame) if self.world else [F(0)] * 3
        self.prev = list(self.pos)

    def reserve(self, n):
        if n > self.capacity:
            self.capacity = n

    def timed_emit(self, dt, frame):
        if self.one_shot:
            target = min(self.max_emission, F(MAX_PARTICLES)) + F(0.5)
        else:
            target = min(self.max_energy * self.max_emission, F(MAX_PARTICLES)) + F(0.99999994)
        cap = int(target) if target > 0 else 0
        self.reserve(cap)
        u = self.rand_emit.float()
        rate = (F(1) - u) * self.max_emission + u * self.min_emission
        rate = min(rate, F(cap))
        if self.one_shot:
            count = int(rate + F(0.5)) if not self.particles else 0
        else:
            e = rate * dt + self.carry
            count = int(e)
            self.carry = e - F(count)
        count = min(count, self.capacity - len(self.particles))
        if self.world:
            self.prev = self.pos
            self.pos = self.transform_position(frame)
        else:
            self.prev = self.pos = [F(0)] * 3
        if count > 0:
            self.emit(count, F(1) / dt if dt > F(0.00001) else F(1), dt, frame)
        return count

    def emit(self, count, inv_dt, dt, frame):
        if self.first:
            self.reset_position(frame)
            self.first = False
        old = len(self.particles)
        new = min(old + count, MAX_PARTICLES)
        if new == old:
            return
        if new > self.capacity:
            self.capacity = max(new, self.capacity + self.capacity // 2)
        if self.world:
            rot = self.rotation
            self.pos = self.transform_position(frame)
            vel = add(add(mat_vec(rot, self.local_velocity), self.world_velocity),
                      mul(mul(sub(self.pos, self.prev), inv_dt), self.velocity_scale))
        else:
            rot = [[F(1), F(0), F(0)], [F(0), F(1), F(0)], [F(0), F(0), F(1)]]
            vel = add(self.local_velocity, mat_vec(transpose(self.rotation), self.world_velocity))
        for _ in range(new - old):
            self.particles.append(None if self.counts_only else self.setup(vel, rot, dt))

    def vertex(self, i):
        n = len(self.vertices) // 3
        return [self.vertices[3 * i], self.vertices[3 * i + 1], self.vertices[3 * i + 2]] if i < n else [F(0)] * 3

    def normal(self, i):
        n = len(self.normals) // 3
        return [self.normals[3 * i], self.normals[3 * i + 1], self.normals[3 * i + 2]] if i < n else [F(0)] * 3

    def setup(self, vel, rot, dt):
        rand = self.rand_ellipsoid if self.kind == "ellipsoid" else self.rand_mesh
        p = {}
        point, normal = [F(0)] * 3, [F(0)] * 3
        vertex_count = len(self.vertices) // 3
        mode = "origin"
        if self.kind == "mesh" and vertex_count > 0:
            if self.systematic:
                mode = "systematic"
            elif self.interpolate:
                mode = "list" if self.topology == 0 else "strip"
            else:
                mode = "vertex"
        if mode == "vertex":
            v = rand.ranged_int(0, vertex_count)
            self.picks.append(v)
            point, normal = self.vertex(v), self.normal(v)
        u = rand.float()
        start = (F(1) - u) * self.max_energy + u * self.min_energy
        start = min(max(start, F(0)), F(1e20))
        p["startEnergy"] = start
        p["energy"] = start + dt + F(0.001)
        if mode == "systematic":
            self.cursor = self.cursor if self.cursor < vertex_count else 0
            self.picks.append(self.cursor)
            point, normal = self.vertex(self.cursor), self.normal(self.cursor)
            self.cursor = (self.cursor + 1) % vertex_count
        elif mode in ("list", "strip"):
            idx = self.indices
            if mode == "list":
                t = rand.ranged_int(0, len(idx) // 3)
                tri = (idx[3 * t], idx[3 * t + 1], idx[3 * t + 2])
                self.picks.append(t)
            else:
                n = len(idx)
                k = rand.ranged_int(2, n)

                def degenerate(k):
                    return k >= n or idx[k - 2] == idx[k - 1] or idx[k - 1] == idx[k] or idx[k - 2] == idx[k]
                while degenerate(k):
                    k = rand.get() % (n - 2) + 2
                    while k < n and degenerate(k):
                        k += 1
                tri = (idx[k - 2], idx[k - 1], idx[k])
                self.picks.append(k)
            a = rand.float()
            b = rand.float()
            if a + b > F(1):
                a, b = F(1) - a, F(1) - b
            c = F(1) - a - b
            point = add(add(mul(self.vertex(tri[0]), a), mul(self.vertex(tri[1]), b)), mul(self.vertex(tri[2]), c))
            normal = add(add(mul(self.normal(tri[0]), a), mul(self.normal(tri[1]), b)), mul(self.normal(tri[2]), c))
        pos = list(self.prev)
        pos = add(pos, mul(vel, (F(1) - rand.float()) * dt))
        pos = add(pos, mul(sub(self.pos, self.prev), rand.float()))
        if self.kind == "ellipsoid":
            s3 = unit_sphere(rand)
            u = rand.float()
            s = cube_root((F(1) - u) + u * self.min_range)
            e = self.ellipsoid
            offset = mul([s3[0] * e[0], s3[1] * e[1], s3[2] * e[2]], s)
            pos = add(pos, mat_vec(rot, offset))
            velocity = list(vel)
        else:
            scaled = [point[0] * self.scale[0], point[1] * self.scale[1], point[2] * self.scale[2]]
            pos = add(pos, mat_vec(rot, scaled))
            u = rand.float()
            speed = (F(1) - u) * self.max_normal + u * self.min_normal
            # The normal matrix of rotation × scale: rotation × inverse scale for a diagonal scale.
            n = mat_vec(rot, [normal[0] / self.scale[0], normal[1] / self.scale[1], normal[2] / self.scale[2]])
            nl = length(n)
            n = [c / nl for c in n] if nl > F(0) else [F(0)] * 3
            velocity = add(vel, mul(n, speed))
        q = unit_sphere(rand)
        r = cube_root(rand.float())
        rv = self.rnd_velocity
        velocity = add(velocity, mat_vec(rot, [q[0] * r * rv[0], q[1] * r * rv[1], q[2] * r * rv[2]]))
        p["rotation"] = (F(1) - rand.float()) * TWO_PI if self.rnd_rotation else F(0)
        u = rand.float()
        p["angularVelocity"] = ((F(1) - u) * self.rnd_angular + u * (-self.rnd_angular) + self.angular_velocity) / F(360) * F(2) * PI
        if self.kind == "ellipsoid":
            x, y, z = offset
            tv = self.tangent_velocity
            velocity = add(velocity, mat_vec(rot, mul(unit_or_zero([z, F(0), -x]), tv[0])))
            velocity = add(velocity, mat_vec(rot, mul(unit_or_zero([x, F(0), -y]), tv[1])))
            velocity = add(velocity, mat_vec(rot, mul(unit_or_zero([x, y, z]), tv[2])))
        p["color"] = 0xFFFFFFFF
        u = rand.float()
        p["size"] = (F(1) - u) * self.max_size + u * self.min_size
        p["position"] = pos
        p["velocity"] = velocity
        return p


class Animator:
    def __init__(self, a):
        self.animate_color = a.b("animateColor", "1")
        keys = a.values.get("colors", "0x0AFFFFFF,0xB4FFFFFF,0xFFFFFFFF,0xB4FFFFFF,0x0AFFFFFF")
        self.colors = [int(c, 16) for c in keys.split(",")]
        self.world_axis, self.local_axis = a.v("worldRotationAxis", "0,0,0"), a.v("localRotationAxis", "0,0,0")
        self.size_grow = a.f("sizeGrow", "0")
        self.rnd_force, self.force = a.v("rndForce", "0,0,0"), a.v("force", "0,0,0")
        self.damping = a.f("damping", "1")
        self.rand = Rand(2)

    def update(self, particles, dt, world, rotation):
        force_step = mul(self.force, dt)
        if world:
            axis = add(self.world_axis, mat_vec(rotation, self.local_axis))
        else:
            axis = add(self.local_axis, mat_vec(transpose(rotation), self.world_axis))
        axis_step = mul(axis, dt)
        damping = np.power(self.damping, dt)
        rnd_step = mul(self.rnd_force, dt)
        grow = np.power(F(1) + self.size_grow, dt)
        keys = list(reversed(self.colors))
        i = 0
        while i < len(particles):
            p = particles[i]
            p["energy"] = p["energy"] - dt
            if p["energy"] <= F(0):
                particles[i] = particles[-1]
                particles.pop()
                continue
            if self.animate_color:
                with np.errstate(divide="ignore"):
                    t = p["energy"] * F(4) / p["startEnergy"]
                if t > F(3.99999):
                    t = F(3.99999)
                j = int(t)
                w = int((t - F(j)) * F(255) + F(0.5))
                p["color"] = blend(keys[j], keys[j + 1], w)
            v = add(mul(p["velocity"], damping), force_step)
            # The cube draws: z first, then y, then x.
            uz = self.rand.float()
            rz = (F(1) - uz) * rnd_step[2] + uz * (-rnd_step[2])
            uy = self.rand.float()
            ry = (F(1) - uy) * rnd_step[1] + uy * (-rnd_step[1])
            ux = self.rand.float()
            rx = (F(1) - ux) * rnd_step[0] + ux * (-rnd_step[0])
            v = add(v, [rx, ry, rz])
            v = add(v, cross(axis_step, v))
            p["velocity"] = v
            p["position"] = add(p["position"], mul(v, dt))
            p["size"] = p["size"] * grow
            p["rotation"] = p["rotation"] + p["angularVelocity"] * dt
            i += 1


def print_particles(frame, particles):
    print("count", frame, len(particles))
    for i, p in enumerate(particles):
        if p is None:
            continue
        values = p["position"] + p["velocity"] + [p["size"], p["rotation"], p["angularVelocity"], p["energy"], p["startEnergy"]]
        print("p", frame, i, " ".join("%.9g" % float(x) for x in values), "%08x" % p["color"])


def mat4_mul(a, b):
    return [[a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c] for c in range(4)] for r in range(4)]


def mat4_point(m, p):
    return [m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] for r in range(3)]


def mat4_vector(m, v):
    return [m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] for r in range(3)]


def mat4_inverse(m):
    inv = np.linalg.inv(np.array([[float(x) for x in row] for row in m], dtype=np.float64))
    return [[F(inv[r][c]) for c in range(4)] for r in range(4)]


def rotate_by_quat(q, v):
    return mat_vec(quat_to_rows(q), v)


def uv_tiles(x_tile, y_tile):
    """The sheet's rectangles (x, y, width, height), tile 0 at the top left, left to right, then down."""
    x_tile, y_tile = max(x_tile, 1), max(y_tile, 1)
    if x_tile * y_tile == 1:
        return []
    w, h = F(1) / F(x_tile), F(1) / F(y_tile)
    return [(F(i % x_tile) * w, F(1) - h - F(i // x_tile) * h, w, h) for i in range(x_tile * y_tile)]


def build_quads(particles, d):
    """Four corners (position, uv, colour word) per particle for the renderer's node data `d`:
    world (bool), emitter and view (4x4 rows), cameraVelocity, cameraRotation (quaternion),
    sizeFactorPerspective, sizeFactorConstant, cameraVelocityScale, velocityScale, lengthScale,
    mode, totalFrames, tiles."""
    identity = [[F(1) if r == c else F(0) for c in range(4)] for r in range(4)]
    M = identity if d["world"] else d["emitter"]
    view = d["view"]
    I = mat4_inverse(view)
    right = [I[0][0], I[1][0], I[2][0]]
    up = [I[0][1], I[1][1], I[2][1]]
    back = [I[0][2], I[1][2], I[2][2]]
    mode = d["mode"] if 0 <= d["mode"] <= 5 else 0

    def depth(p):
        return view[2][0] * p[0] + view[2][1] * p[1] + view[2][2] * p[2] + view[2][3]

    def half_of(size, reference_depth):
        max_size = reference_depth * d["sizeFactorPerspective"] + d["sizeFactorConstant"]
        return (max_size if size > max_size else size) * F(0.5)

    a1 = a2 = [F(0)] * 3
    if mode == 4:
        a1 = [M[0][0], M[1][0], M[2][0]]
        a2 = [M[0][2], M[1][2], M[2][2]]
    elif mode == 5:
        a2 = [M[0][1], M[1][1], M[2][1]]
        f = rotate_by_quat(d["cameraRotation"], [F(0), F(0), F(1)])
        g = f if d["world"] else mat4_vector(M, f)
        a1 = unit_or_zero(cross(a2, g))
    Q = view if d["world"] else mat4_mul(view, M)
    order = list(range(len(particles)))
    if mode == 2:
        keys = [Q[0][2] * p["position"][0] + Q[1][2] * p["position"][1] + Q[2][2] * p["position"][2] for p in particles]
        order.sort(key=lambda i: keys[i])
        mode = 0
    out = []
    for i in order:
        p = particles[i]
        if mode == 0:
            P = mat4_point(M, p["position"])
            half = half_of(p["size"], depth(P))
            r = p["rotation"]
            if r != F(0):
                c, s = np.cos(r), np.sin(r)
                ra, ua = sub(mul(right, c), mul(up, s)), add(mul(up, c), mul(right, s))
            else:
                ra, ua = right, up
            corners = [add(sub(P, mul(ra, half)), mul(ua, half)), add(add(P, mul(ra, half)), mul(ua, half)),
                       sub(add(P, mul(ra, half)), mul(ua, half)), sub(sub(P, mul(ra, half)), mul(ua, half))]
        elif mode in (4, 5):
            P = mat4_point(M, p["position"])
            half = half_of(p["size"], depth(P) - p["size"] * F(0.70710677))
            r = p["rotation"]
            c, s = np.cos(r), np.sin(r)
            b1, b2 = add(mul(a1, c), mul(a2, s)), sub(mul(a2, c), mul(a1, s))
            corners = [add(sub(P, mul(b1, half)), mul(b2, half)), add(add(P, mul(b1, half)), mul(b2, half)),
                       sub(add(P, mul(b1, half)), mul(b2, half)), sub(sub(P, mul(b1, half)), mul(b2, half))]
        else:
            v = sub(p["velocity"], mul(d["cameraVelocity"], d["cameraVelocityScale"]))
            speed2 = dot(v, v)
            s = p["size"] * d["lengthScale"] / np.sqrt(speed2) + d["velocityScale"] if speed2 > F(0.00001) else F(0)
            tail = add(p["position"], mul(v, s)) if mode == 1 else sub(p["position"], mul(v, s))
            h = mat4_point(Q, p["position"])
            t = mat4_point(Q, tail)
            half = half_of(p["size"], t[2])
            w = [F(0)] * 3
            if mode == 1:
                dx, dy = t[0] - h[0], t[1] - h[1]
                if dx * dx + dy * dy < F(0.00001):
                    dx, dy = F(1), F(0)
                n = np.sqrt(dx * dx + dy * dy)
                w = [-dy / n * half, dx / n * half, F(0)]
            else:
                dx, dy = t[0] * h[2] - h[0] * t[2], t[1] * h[2] - h[1] * t[2]
                n = np.sqrt(dx * dx + dy * dy)
                if n > F(0):
                    w = [dy / n * half, -dx / n * half, F(0)]
            corners = [mat4_point(I, add(h, w)), mat4_point(I, add(t, w)), mat4_point(I, sub(t, w)), mat4_point(I, sub(h, w))]
        tiles = d["tiles"]
        if not tiles:
            uvs = [(F(0), F(1)), (F(1), F(1)), (F(1), F(0)), (F(0), F(0))]
        else:
            with np.errstate(divide="ignore", invalid="ignore"):
                a = p["energy"] / p["startEnergy"]
            a = F(0) if not a >= F(0) else min(a, F(1))
            frame = int((F(1) - a) * F(d["totalFrames"]))
            x, y, w_, h_ = tiles[frame % len(tiles)]
            uvs = [(x, y + h_), (x + w_, y + h_), (x + w_, y), (x, y)]
        for k in range(4):
            out.append((corners[k], uvs[k], p["color"], back))
    return out


def rows16(values):
    """Sixteen column-major floats as 4x4 rows."""
    return [[values[c * 4 + r] for c in range(4)] for r in range(4)]


def case_quads(a):
    """The renderer's four corners of each particle ("particles": px,py,pz,vx,vy,vz,size,rotation,
    energy,startEnergy per particle) for the node values given, and the renderer's bounds:
      v <particle> <corner> x y z u v
      bounds minx miny minz maxx maxy maxz"""
    values = a.list("particles")
    particles = []
    for k in range(0, len(values), 10):
        v = values[k:k + 10]
        particles.append({"position": v[0:3], "velocity": v[3:6], "size": v[6], "rotation": v[7], "energy": v[8], "startEnergy": v[9],
                          "color": 0xFF00FF00})
    tiles = uv_tiles(a.i("xTile", "1"), a.i("yTile", "1"))
    d = {"world": a.b("world", "1"), "emitter": rows16(a.list("emitter")), "view": rows16(a.list("view")),
         "cameraVelocity": a.v("cameraVelocity", "0,0,0"), "cameraRotation": a.list("cameraRotation", "0,0,0,1"),
         "sizeFactorPerspective": a.f("sizeFactorPerspective", "0"), "sizeFactorConstant": a.f("sizeFactorConstant", "0"),
         "cameraVelocityScale": a.f("cameraVelocityScale", "0"), "velocityScale": a.f("velocityScale", "0"),
         "lengthScale": a.f("lengthScale", "2"), "mode": a.i("mode", "0"), "totalFrames": int(F(len(tiles)) * a.f("cycles", "1")),
         "tiles": tiles}
    corners = build_quads(particles, d)
    for i, (position, uv, _, _) in enumerate(corners):
        print("v", i // 4, i % 4, " ".join("%.9g" % float(x) for x in list(position) + [uv[0], uv[1]]))
    # The bounds: the positions (and in mode 3 the tails) grown by the largest size x 0.70710677.
    points = [p["position"] for p in particles]
    if a.i("mode", "0") == 3:
        for p in particles:
            speed2 = dot(p["velocity"], p["velocity"])
            if speed2 > F(0.00001):
                points.append(sub(p["position"], mul(p["velocity"], d["velocityScale"] + d["lengthScale"] * p["size"] / np.sqrt(speed2))))
    grow = a.f("maxParticleSize", "0") * F(0.70710677)
    low = [min(q[k] for q in points) - grow for k in range(3)]
    high = [max(q[k] for q in points) + grow for k in range(3)]
    print("bounds", " ".join("%.9g" % float(x) for x in low + high))


def case_simulate(a):
    """Frames of emission (and animation with animate=1) at a fixed frame time."""
    emitter = Emitter(a)
    animator = Animator(a) if a.b("animate", "0") else None
    dt = a.f("dt", "0.03")
    frames = a.i("frames", "10")
    for frame in range(frames):
        emitted = emitter.timed_emit(dt, frame)
        print("emitted", frame, emitted)
        if animator is not None and emitter.particles:
            animator.update(emitter.particles, dt, emitter.world, emitter.rotation)
        if a.b("all", "1") or frame == frames - 1:
            print_particles(frame, emitter.particles)
    print("capacity", emitter.capacity)
    print("picks", " ".join(str(k) for k in emitter.picks))


def case_blend(a):
    """The packed blend of word pairs by weights: a,b,w triples."""
    values = a.values["triples"].split(",")
    for k in range(0, len(values), 3):
        print("blend", "%08x" % blend(int(values[k], 16), int(values[k + 1], 16), int(values[k + 2])))


def case_collide(a):
    """One collider step over particles falling onto the floor y = floor (see collide_floor)."""
    values = a.list("particles")  # px,py,pz,vx,vy,vz,size,energy per particle
    particles = [{"position": values[k:k + 3], "velocity": values[k + 3:k + 6], "size": values[k + 6], "energy": values[k + 7]}
                 for k in range(0, len(values), 8)]
    bounces = collide_floor(particles, a.f("dt", "0.1"), a.f("floor", "0"), a.f("bounce", "0.5"), a.f("loss", "0"), a.f("minKill", "0"))
    print("messages", 2 * bounces)
    print("count", len(particles))
    for p in particles:
        print("c", " ".join("%.9g" % float(x) for x in p["position"] + p["velocity"] + [p["size"], p["energy"]]))


CASES = {"simulate": case_simulate, "blend": case_blend, "collide": case_collide, "quads": case_quads}


def main():
    case = sys.argv[1]
    if case == "batch":
        # One case a line of the file ("<case> key=value ..."), each answer followed by "end".
        for line in open(Args(sys.argv[2:]).values["file"]):
            words = line.split()
            if words:
                CASES[words[0]](Args(words[1:]))
                print("end")
        return
    CASES[case](Args(sys.argv[2:]))



def collide_floor(particles, dt, floor, bounce, loss, min_kill):
    """The world collider's step over dict particles in world space against the plane y = floor seen
    from above: answers the number of bounces (each sends two messages)."""
    bounces = 0
    i = 0
    while i < len(particles):
        p = particles[i]
        pos, vel, size = p["position"], p["velocity"], p["size"]
        step = mul(vel, dt)
        origin = sub(pos, step)
        ln = length(step)
        if ln < F(0.00001) or origin[1] < floor:
            i += 1
            continue
        direction = [c / ln for c in step]
        if direction[1] >= F(0):
            i += 1
            continue
        distance = (floor - origin[1]) / direction[1]
        if distance > ln + size * F(0.5):
            i += 1
            continue
        hit = add(origin, mul(direction, distance))
        hit[1] = floor
        n = [F(0), F(1), F(0)]
        w = mul(vel, bounce)
        bounced = sub(w, mul(n, F(2) * dot(n, w)))
        p["position"] = add(hit, mul(n, size * F(0.51)))
        p["velocity"] = bounced
        bounces += 1
        p["energy"] = p["energy"] - loss
        if p["energy"] <= F(0) or min_kill * min_kill > dot(bounced, bounced):
            particles[i] = particles[-1]
            particles.pop()
            continue
        i += 1
    return bounces


if __name__ == "__main__":
    main()
