#!/usr/bin/env python3
"""An independent single-precision model of the legacy particles: the seeded xorshift generators,
the timed emission and the ellipsoid and mesh recipes, the animator's step, the world collider on
a flat floor, the renderer's UV tiles, quads and bounds. Every value is a numpy float32 and every
operation is rounded to single precision in the order the behaviour is described.

Usage: legacy_particle_model.py <case> key=value ... ; prints one record per line:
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
    """One collider step over particles falling onto the floor y = floor: the ray from where each
    particle was, the bounce, the lift, the energy loss and the kills."""
    floor = a.f("floor", "0")
    bounce, loss, min_kill = a.f("bounce", "0.5"), a.f("loss", "0"), a.f("minKill", "0")
    dt = a.f("dt", "0.1")
    values = a.list("particles")  # px,py,pz,vx,vy,vz,size,energy per particle
    particles = [values[k:k + 8] for k in range(0, len(values), 8)]
    i = 0
    messages = 0
    while i < len(particles):
        p = particles[i]
        pos, vel, size = p[0:3], p[3:6], p[6]
        step = mul(vel, dt)
        origin = sub(pos, step)
        ln = length(step)
        if ln < F(0.00001):
            i += 1
            continue
        direction = [c / ln for c in step]
        max_distance = ln + size * F(0.5)
        # The floor's plane, seen from above only.
        if direction[1] >= F(0) or origin[1] < floor:
            i += 1
            continue
        distance = (floor - origin[1]) / direction[1]
        if distance > max_distance:
            i += 1
            continue
        hit = add(origin, mul(direction, distance))
        hit[1] = floor
        n = [F(0), F(1), F(0)]
        w = mul(vel, bounce)
        bounced = sub(w, mul(n, F(2) * dot(n, w)))
        p[0:3] = add(hit, mul(n, size * F(0.51)))
        p[3:6] = bounced
        messages += 2
        p[7] = p[7] - loss
        if p[7] <= F(0) or min_kill * min_kill > dot(bounced, bounced):
            particles[i] = particles[-1]
            particles.pop()
            continue
        i += 1
    print("messages", messages)
    print("count", len(particles))
    for p in particles:
        print("c", " ".join("%.9g" % float(x) for x in p))


def main():
    case = sys.argv[1]
    a = Args(sys.argv[2:])
    {"simulate": case_simulate, "blend": case_blend, "collide": case_collide}[case](a)


if __name__ == "__main__":
    main()
