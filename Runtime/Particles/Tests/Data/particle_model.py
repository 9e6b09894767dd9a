#!/usr/bin/env python3
"""Independent float32 simulation of one particle system, written from the engine's rules.

    particle_model.py <config.json>

The system simulates in its local space with an identity transform. The config gives:
    seed, duration, looping, rate, bursts [[time, min, max], ...], lifetime [a, b] (constant when
    a == b), speed [a, b], size [a, b], gravity (the gravity modifier), shape ("cone" with radius
    and angle, or "none"), max_particles, frames (the delta times of the updates), records (how
    many particles to report per frame), and optionally velocity_y [a, b] (velocity over lifetime
    on y, random between two constants); "death" {"seed", "bursts"} and "birth" {"seed", "rate",
"bursts", "delay", "looping", "duration"} describe a death and a birth sub-emitter child (its
emission generator's seed and emission), whose requests are reported per frame.
It prints the first four words of Rand for the seeds 0, 1, 123 and 0xDEADBEEF on one line
("words ..."), then for each update "frame <count> <records>" followed by one line per record:
px py pz vx vy vz size remaining start seed; with sub-emitters then "requests <capacity> <n>" and
one line per request: kind index count rateCount px py pz span time vx vy vz. With "collision"
(see System.collide) each frame's hits follow its records: "hits <n>" and n lines x y z. With
"rate_change" [frame, rate] the rate changes for the updates after that frame.
"""
import json
import math
import sys

import numpy as np

F = np.float32
M32 = 0xFFFFFFFF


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

    def get_float(self):
        return fraction(self.get())


SCALE = np.frombuffer(np.uint32(0x34000001).tobytes(), dtype=np.float32)[0]


def fraction(v):
    return F(F(v & 0x7FFFFF) * SCALE)


def particle_fraction(seed):
    return Rand(seed & M32).get_float()


def blend(pair, r):
    a, b = F(pair[0]), F(pair[1])
    if a == b:
        return a
    # Two constants: scalar 1 × ((1 − r) × min + r × max).
    return F(F(1) * F(F(F(1) - r) * a + F(r * b)))


def ranged_int(rand, lo, hi):
    if lo < hi:
        return lo + rand.get() % (hi - lo)
    if lo > hi:
        return lo - rand.get() % (lo - hi)
    return lo


def count_emission(rand, carry, rate_value, burst_list, duration, fr, to):
    """One emission count over fr..to of the cycle: (count, rate count, carry, interval)."""
    rand.get_float()
    fr_c, to_c = max(fr, F(0)), max(to, F(0))

    def rate(span):
        return F(F(span) * max(F(rate_value), F(0)))

    if fr_c > to_c:
        amount = F(rate(to_c) + rate(F(duration - fr_c)))
    else:
        amount = rate(F(to_c - fr_c))
    interval = F(F(1) / amount) if amount >= F(0.0001) else F(1)
    carry = F(carry + amount)
    whole = F(math.trunc(float(carry)))
    carry = F(carry - whole)
    count = int(whole)
    rate_count = count

    def bursts(a, b):
        s = 0
        for t, lo, hi in burst_list:
            if a <= F(t) < b:
                s += ranged_int(rand, lo, hi)
        return s

    if fr_c > to_c:
        count += bursts(F(0), to_c)
        count += bursts(fr_c, F(duration + F(0.0001)))
    else:
        count += bursts(fr_c, to_c)
    return count, rate_count, carry, interval


def look_rotation(forward, up):
    """Columns x, y, z of the rotation that looks along forward with up, or None when it cannot be
    built (then the emission is not turned)."""
    f64 = np.float64
    length = F(np.sqrt(np.sum(forward.astype(f64) ** 2)))
    if length < F(0.00001):
        return None
    z = (forward / length).astype(F)
    x = np.cross(up.astype(f64), z.astype(f64)).astype(F)
    xl = F(np.sqrt(np.sum(x.astype(f64) ** 2)))
    if xl < F(0.00001):
        return None
    x = (x / xl).astype(F)
    y = np.cross(z.astype(f64), x.astype(f64)).astype(F)
    if abs(float(np.dot(y, y)) - 1.0) > 1e-6:
        return None
    return np.stack([x, y, z], axis=1)


class System:
    def __init__(self, c):
        self.c = c
        seed = c["seed"]
        self.initial = Rand(seed)
        self.emission = Rand(seed)
        self.shape = Rand(seed)
        self.duration = F(c["duration"])
        self.cycle = F(0)
        self.pending = F(0)
        self.interval = F(0)
        self.carry = F(0)
        self.p = []  # particles: dict of float32 values
        self.requests = []
        self.capacity = 0
        self.birth_rand = Rand(c["birth"]["seed"]) if "birth" in c else None
        self.death_rand = Rand(c["death"]["seed"]) if "death" in c else None
        self.death_index = 0
        self.hits = []

    # -- emission --
    def emit_count(self, fr, to, dt):
        c = self.c
        count, rate_count, self.carry, interval = count_emission(self.emission, self.carry, c["rate"], c["bursts"], self.duration, fr, to)
        self.interval = interval
        return count, rate_count

    # -- sub-emitters --
    def estimate_requests(self, dt):
        """The request buffer's capacity for a frame (draws on the parent's emission generator)."""
        k = self.sub_count()
        step = F(dt / F(math.ceil(float(F(dt / F(0.03)))))) if dt > F(0.03) else dt
        if step < F(0.0001) or k == 0:
            return 0
        c, total = len(self.p), 0
        t, remaining, carry = self.cycle, dt, F(0)
        while remaining >= step:
            remaining = F(remaining - step)
            nxt = F(t + step)
            if self.c["looping"]:
                nxt = F(math.fmod(nxt, self.duration))
            else:
                nxt = min(nxt, self.duration)
            n, _, carry, _ = count_emission(self.emission, carry, self.c["rate"], self.c["bursts"], self.duration, t, nxt)
            c += n
            total += c
            t = nxt
            if k * total >= 1024:
                break
        return min(k * (total + c + 5), 1024)

    def sub_count(self):
        return ("birth" in self.c) + ("death" in self.c)

    def record(self, kind, index, count, rate_count, q, span, time):
        if count > 0 and len(self.requests) < self.capacity:
            self.requests.append((kind, index, count, rate_count, q["px"], q["py"], q["pz"], span, time,
                                  F(q["vx"] + q.get("avx", F(0))), F(q["vy"] + q.get("avy", F(0))), F(q["vz"] + q.get("avz", F(0)))))

    def death(self, q):
        d = self.c.get("death")
        if d is None or not d["bursts"]:
            return
        lo, hi = d["bursts"][0][1], d["bursts"][0][2]
        n = ranged_int(self.death_rand, lo, hi)
        self.record(2, self.death_index, n, 0, q, F(0.0001), F(0.0001))

    def birth(self, q, span):
        b = self.c.get("birth")
        if b is None:
            return
        duration = F(3.4028235e38) if b["looping"] else F(b["duration"])
        t = F(F(F(q["age"] * F(0.01)) / q["inv"]) - F(b["delay"]))
        if not (F(0) <= t < duration):
            return
        fr = max(F(t - span), F(0))
        n, rc, q["carry"], _ = count_emission(self.birth_rand, q.get("carry", F(0)), b["rate"], b["bursts"], duration, fr, t)
        self.record(0, 0, n, rc, q, span, t)

    def gravity(self):
        g = F(self.c["gravity"])
        if g == 0:
            return (F(0), F(0), F(0))
        return (F(F(0) * g), F(F(-9.81) * g), F(F(0) * g))

    def apply_gravity(self, q, dt):
        gx, gy, gz = (F(v * dt) for v in self.gravity())
        if F(F(gx * gx + gy * gy) + gz * gz) > F(9.99999905e-09):
            q["vx"] = F(q["vx"] + gx)
            q["vy"] = F(q["vy"] + gy)
            q["vz"] = F(q["vz"] + gz)

    def modules_before(self, q, dt):
        """The modules of a step before integration, for one particle over dt."""
        self.apply_gravity(q, dt)
        # Velocity over lifetime: set again every step (not accumulated), the particle's own blend
        # from the second value of a Rand seeded with its seed - 520366028.
        q["avy"] = F(0)
        if "velocity_y" in self.c:
            r = Rand((q["seed"] - 520366028) & M32)
            r.get()
            q["avy"] = blend(self.c["velocity_y"], fraction(r.get()))
        # Rotation over lifetime: a constant angular speed, its sign the particle's spin direction.
        rot = self.c.get("rotation")
        if rot is not None:
            spin = F(1) if particle_fraction(q["seed"] + 0xFF2BB1A4) > F(rot["randomize"]) else F(-1)
            q["w"] = F(F(rot["speed"]) * spin)
        # External forces: one directional wind zone of constant strength (world and local axes agree).
        wind = self.c.get("wind")
        if wind is not None:
            s = F(F(F(wind["strength"]) * F(wind["multiplier"])) * dt)
            for axis, f in zip("xyz", wind["forward"]):
                q["v" + axis] = F(q["v" + axis] + F(F(f) * s))

    def integrate(self, q, dt):
        q["age"] = F(q["age"] + F(F(F(100) * dt) * q["inv"]))
        for axis in "xyz":
            moving = F(q["v" + axis] + q.get("av" + axis, F(0)))
            q["p" + axis] = F(q["p" + axis] + F(moving * dt))
        if "w" in q:
            q["rot"] = F(q.get("rot", F(0)) + F(q["w"] * dt))

    def collide(self, step):
        """Plane collisions after the step's integration (one plane: normal, d, id), in slot order;
        the hits are kept in self.hits (world = simulation space here). With "world_top" h the
        plane is the top y = h of a box of the physics world, found by sweeping each particle's
        sphere from where it was to where it is (a start inside the box finds nothing: the
        system's interior collisions are off), at high quality (swept)."""
        col = self.c["collision"]
        world = "world_top" in col
        n = [F(0), F(1), F(0)] if world else [F(v) for v in col["normal"]]
        d = F(-F(col["world_top"])) if world else F(col["d"])
        bounce, dampen = F(col["bounce"]), F(col["dampen"])
        def dot(a, b):
            return F(F(F(a[0] * b[0]) + F(a[1] * b[1])) + F(a[2] * b[2]))
        for q in self.p:
            p = [q["px"], q["py"], q["pz"]]
            v = [F(q["vx"] + q.get("avx", F(0))), F(q["vy"] + q.get("avy", F(0))), F(q["vz"] + q.get("avz", F(0)))]
            radius = F(F(q["size"] * F(0.5)) * F(col["radius_scale"]))
            if world:
                s = [F(v[k] * step) for k in range(3)]
                fr = [F(p[k] - s[k]) for k in range(3)]
                # The sweep: from at or above the top by the radius, to at or below it. With
                # "world_detect" the sweep finds the box at that height instead, while the plane it
                # answers stays at the top (the 2D world's casts stop short of the skin they report).
                top = F(col.get("world_detect", col["world_top"]))
                if F(fr[1] - radius) < top or not F(p[1] - radius) <= top or fr[1] == p[1]:
                    continue
                k = dot(s, n)
                if abs(k) < F(1.1920929e-7):
                    continue
                t = F(-F(F(dot(fr, n) + d) - radius) / k)
                hit = [F(fr[j] + F(s[j] * t)) for j in range(3)]
            else:
                e = F(dot(p, n) + d)
                along = dot(v, n)
                if e > radius or not along <= F(-1.1920929e-7):
                    continue
                t = F(-F(e - radius) / along)
                hit = [F(p[k] + F(v[k] * t)) for k in range(3)]
            r = [F(p[k] - hit[k]) for k in range(3)]
            rn = F(F(2) * dot(r, n))
            refl = [F(F(r[k] - F(n[k] * rn)) * F(F(1) - dampen)) for k in range(3)]
            fn = F(dot(refl, n) * F(F(1) - bounce))
            for k, axis in enumerate("xyz"):
                q["p" + axis] = F(F(refl[k] - F(n[k] * fn)) + hit[k])
            vn = F(F(2) * dot(v, n))
            w = [F(F(v[k] - F(n[k] * vn)) * F(F(1) - dampen)) for k in range(3)]
            wn = F(dot(w, n) * F(F(1) - bounce))
            for k, axis in enumerate("xyz"):
                q["v" + axis] = F(F(w[k] - F(n[k] * wn)) - q.get("av" + axis, F(0)))
            self.hits.append([float(x) for x in hit])

    def trigger(self, step):
        """The trigger module with inside kill: a particle is inside when the segment it moved along
        this step (world = simulation space here) comes within a sphere's radius plus its own
        (size / 2 x radius scale) of a "spheres" entry [x, y, z, R], or, in the xy plane and
        without its radius, within R of a "circles" entry [x, y, R]. An inside particle's age
        becomes 100 (it goes at the end of the frame). With "gate" the particles are only counted:
        those inside now and not at their last test entered (and the script's callback stops them:
        velocity 0), those inside then and not now left."""
        t = self.c["trigger"]
        def near(a, b, c, reach):
            d = [b[k] - a[k] for k in range(len(a))]
            dd = sum(x * x for x in d)
            u = 0.0 if dd == 0.0 else min(1.0, max(0.0, sum((c[k] - a[k]) * d[k] for k in range(len(a))) / dd))
            return sum((a[k] + d[k] * u - c[k]) ** 2 for k in range(len(a))) <= reach * reach
        for q in self.p:
            p = [float(q["px"]), float(q["py"]), float(q["pz"])]
            v = [float(F(q["vx"] + q.get("avx", F(0)))), float(F(q["vy"] + q.get("avy", F(0)))), float(F(q["vz"] + q.get("avz", F(0))))]
            fr = [p[k] - v[k] * float(step) for k in range(3)]
            radius = float(q["size"]) * 0.5 * t.get("radius_scale", 1.0)
            inside = any(near(fr, p, s[:3], s[3] + radius) for s in t.get("spheres", []))
            inside = inside or any(near(fr[:2], p[:2], c[:2], c[2]) for c in t.get("circles", []))
            if t.get("gate"):
                was = q.get("inside", False)
                if inside and not was:
                    self.entered.append(q)
                elif was and not inside:
                    self.exited += 1
                q["inside"] = inside
            elif inside:
                q["age"] = F(100)

    def spawn(self, to_time, delta, rate_count, total, steps_ahead):
        self.spawn_at(to_time, delta, rate_count, total, self.carry, self.interval, None, (F(0), F(0), F(0)))

    def emit_from_request(self, request):
        """A sub-emitter request executed on this (child) system, which simulates in its local space
        with an identity transform."""
        count, px, py, pz, span, time = request[2], request[4], request[5], request[6], request[7], request[8]
        if count <= 0:
            return
        v = np.array(request[9:12], dtype=F)
        speed = F(np.sqrt(F(F(v[0] * v[0] + v[1] * v[1]) + v[2] * v[2])))
        d = (v / speed).astype(F) if speed > F(0.00001) else np.zeros(3, dtype=F)
        a = F(abs(d[2]))
        up = np.array([F(0), F(a), F(F(1) - a)], dtype=F)
        basis = look_rotation(d, up)
        t = F(math.fmod(time, self.duration)) if self.c["looping"] else time
        self.spawn_at(t, span, request[3], count, F(0), F(0), basis, (px, py, pz))

    def spawn_at(self, to_time, delta, rate_count, total, carry, interval, basis, origin):
        """New particles: start values, shape, start speed, each advanced over its part of delta.
        `basis` (columns x, y, z) orients the emission, None for the identity."""
        c = self.c
        n = min(total, max(c["max_particles"] - len(self.p), 0))
        if n == 0:
            return
        forward = (F(0), F(0), F(1)) if basis is None else tuple(basis[:, 2])
        new = []
        for _ in range(n):
            a = (self.initial.get() >> 15) & 0xFF
            b = fraction(self.initial.get())
            cc = fraction(self.initial.get())
            self.initial.get()  # the rotation fraction (start rotation is 0)
            life = blend(c["lifetime"], cc)
            if not life > F(1e-5):
                life = F(1e-5)
            seed = self.initial.get()
            size = max(blend(c["size"], b), F(0))
            new.append({"px": origin[0], "py": origin[1], "pz": origin[2], "vx": forward[0], "vy": forward[1], "vz": forward[2],
                        "size": size, "age": F(0), "inv": F(F(1) / life), "seed": seed, "rot": F(0)})
        if c["shape"] == "cone":
            angle = F(F(F(c["angle"]) / F(360)) * F(2)) * F(3.14159265358979)
            s, co = F(np.sin(angle)), F(np.cos(angle))
            r = F(c["radius"])
            for q in new:
                u = self.shape.get_float()
                ang = F(F(F(1) - u) * F(6.2831855))
                v = self.shape.get_float()
                rad = F(np.power(F(F(1) - v), F(0.5)))
                gx, gy = F(F(np.cos(ang)) * rad), F(F(np.sin(ang)) * rad)
                d = (F(gx * s), F(gy * s), co)
                length = F(np.sqrt(F(F(d[0] * d[0] + d[1] * d[1]) + d[2] * d[2])))
                d = tuple(F(x / length) for x in d) if length > F(0.00001) else (F(0), F(0), F(0))
                speed = F(np.sqrt(F(F(q["vx"] * q["vx"] + q["vy"] * q["vy"]) + q["vz"] * q["vz"])))
                q["px"] = F(q["px"] + F(gx * r))
                q["py"] = F(q["py"] + F(gy * r))
                q["pz"] = F(q["pz"] + F(0))
                q["vx"], q["vy"], q["vz"] = (F(x * speed) for x in d)
        elif c["shape"] == "sphere_shell":
            r = F(c["radius"])
            m = np.eye(3, dtype=F) if basis is None else basis
            for q in new:
                u1 = self.shape.get_float()
                z = F(F(F(1) - u1) - u1)
                ring = F(np.sqrt(F(F(1) - F(z * z))))
                ang = F(F(F(1) - self.shape.get_float()) * F(6.2831855))
                d = np.array([F(F(np.cos(ang)) * ring), F(F(np.sin(ang)) * ring), z], dtype=F)
                length = F(np.sqrt(np.sum(d.astype(np.float64) ** 2)))
                dn = (d / length).astype(F) if length > F(0.00001) else np.zeros(3, dtype=F)
                speed = F(np.sqrt(F(F(q["vx"] * q["vx"] + q["vy"] * q["vy"]) + q["vz"] * q["vz"])))
                offset = (m.astype(np.float64) @ (d * r).astype(np.float64)).astype(F)
                vel = (m.astype(np.float64) @ (dn * speed).astype(np.float64)).astype(F)
                q["px"], q["py"], q["pz"] = F(q["px"] + offset[0]), F(q["py"] + offset[1]), F(q["pz"] + offset[2])
                q["vx"], q["vy"], q["vz"] = vel[0], vel[1], vel[2]
        for q in new:
            sp = blend(c["speed"], particle_fraction(q["seed"] + 0x96AA4DE3))
            q["vx"], q["vy"], q["vz"] = F(q["vx"] * sp), F(q["vy"] * sp), F(q["vz"] * sp)
        for k, q in enumerate(new):
            f = F(0)
            if k < rate_count:
                f = min(max(F(F(F(k) + carry) * interval), F(0)), F(1))
            g = F(f * delta)
            self.modules_before(q, g)
            self.integrate(q, g)
            self.birth(q, g)
        i = 0
        while i < len(new):
            if new[i]["age"] > F(100):
                self.death(new[i])
                new[i] = new[-1]
                new.pop()
            else:
                i += 1
        # The new particles started at the next multiple of 4; the last ones fill the gap.
        before = len(self.p)
        first = (before + 3) // 4 * 4
        moves = min(len(new), first - before)
        order = new[len(new) - moves:] + new[:len(new) - moves] if moves > 0 else new
        self.p.extend(order)

    def update(self, dt):
        # "rate_change" [frame, rate]: the rate from the update after that frame on.
        self.frames = getattr(self, "frames", 0) + 1
        change = self.c.get("rate_change")
        if change is not None and self.frames > change[0]:
            self.c["rate"] = change[1]
        dt = F(dt)
        scaled = F(dt * F(1))
        step = F(scaled / F(math.ceil(float(F(scaled / F(0.03)))))) if scaled > F(0.03) else scaled
        if step < F(0.00001):
            return
        self.requests = []
        self.hits = []
        self.entered = []
        self.exited = 0
        self.capacity = self.estimate_requests(scaled) if self.sub_count() else 0
        self.pending = F(self.pending + scaled)
        while step <= self.pending:
            before = self.cycle
            self.cycle = F(self.cycle + step)
            if self.c["looping"]:
                if self.cycle > self.duration:
                    self.cycle = F(self.cycle - self.duration)
            elif self.cycle > self.duration:
                self.cycle = self.duration
            for q in self.p:
                self.modules_before(q, step)
                self.integrate(q, step)
            i = 0
            while i < len(self.p):
                if self.p[i]["age"] > F(100):
                    self.death(self.p[i])
                    self.p[i] = self.p[-1]
                    self.p.pop()
                else:
                    i += 1
            for q in self.p:
                self.birth(q, step)
            if "collision" in self.c:
                self.collide(step)
            if "trigger" in self.c:
                self.trigger(step)
            count, rate_count = self.emit_count(before, self.cycle, step)
            ahead = max(F(F(self.pending / step) - F(1)), F(0))
            self.spawn(self.cycle, step, rate_count, count, ahead)
            self.pending = F(self.pending - step)
        for q in self.entered:
            q["vx"], q["vy"], q["vz"] = F(0), F(0), F(0)
        if "trigger" in self.c:
            # The frame's killed particles go after the trigger callback, each slot taking the last.
            i = 0
            while i < len(self.p):
                if self.p[i]["age"] >= F(100):
                    self.p[i] = self.p[-1]
                    self.p.pop()
                else:
                    i += 1

    def records(self, n):
        out = []
        for q in self.p[:n]:
            start = F(F(1) / q["inv"])
            remaining = F(F(F(1) - F(q["age"] * F(0.01))) / q["inv"])
            out.append([float(q["px"]), float(q["py"]), float(q["pz"]), float(q["vx"]), float(q["vy"]), float(q["vz"]),
                        float(q["size"]), float(remaining), float(start), q["seed"]])
        return out


def main():
    c = json.load(open(sys.argv[1]))
    words = []
    for seed in (0, 1, 123, 0xDEADBEEF):
        r = Rand(seed)
        words += [r.get() for _ in range(4)]
    print("words " + " ".join(str(w) for w in words))
    system = System(c)
    for dt in c["frames"]:
        system.update(dt)
        records = system.records(c["records"])
        print("frame %d %d" % (len(system.p), len(records)))
        for r in records:
            print(" ".join("%.9g" % v for v in r[:9]) + " %d" % r[9])
        if c.get("trigger", {}).get("gate"):
            print("trigger %d %d" % (len(system.entered), system.exited))
        if "collision" in c:
            print("hits %d" % len(system.hits))
            for h in system.hits:
                print("%.9g %.9g %.9g" % tuple(h))
        if system.sub_count():
            print("requests %d %d" % (system.capacity, len(system.requests)))
            for r in system.requests:
                print("%d %d %d %d " % r[:4] + " ".join("%.9g" % float(v) for v in r[4:]))


if __name__ == "__main__":
    main()
