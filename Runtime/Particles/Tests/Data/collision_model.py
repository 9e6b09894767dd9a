#!/usr/bin/env python3
"""Independent float32 model of one simulation step of particles against collision planes.

Reads a JSON list of cases from stdin. Each case: "seed" (the system's random seed, which seeds the
collision draws), "dt", "radiusScale", "bounce", "dampen", "loss" (a constant or a [min, max] pair
of random-between-two-constants), "minKill", "maxKill", "planes" (world [nx, ny, nz, d, id] each),
"localToWorld" (16 floats, row-major; identity for a world-space system), "local" (the system
simulates in its own space), "particles" ([p, v, animated v, size, agePercent, invStartLifetime]).

With "world" [h, colliderId, receiverId, interior, swept] instead of planes the particles collide
with the ground y <= h of the physics world (world space): each particle's sphere is swept from
where it was (position - velocity × dt) to where it is; a sweep starting inside the ground answers
only with "interior", at the start point; the candidate is the plane y = h (in the simulation's
space) and the world test runs: the swept ones ("swept", high quality) collide even when the time of
contact lies outside the step or they move away.

Per case: the integration (age, position; particles past 100 removed by moving the last one into
the slot), then the planes taken into the simulation's space, each particle's first plane within
its radius, and the collisions in slot order: reflection with bounce and dampen, the energy loss,
the kill tests (removal moves the last particle into the slot, which is examined next). Particles
moving away from (or along) their plane are not turned back. Prints "particles N", N lines of
position, velocity and agePercent, "events M" and M lines of intersection, normal, velocity and
receiver id in world space, sorted by receiver (stable).
"""
import json
import sys

import numpy as np

sys.path.insert(0, __file__.rsplit("/", 1)[0])
import particle_model  # noqa: E402

F = np.float32


def vec(v):
    return np.array(v, dtype=F)


def dot(a, b):
    return F(F(F(a[0] * b[0]) + F(a[1] * b[1])) + F(a[2] * b[2]))


def draw(curve, rand):
    r = particle_model.fraction(rand.get())
    if isinstance(curve, list):
        return particle_model.blend(curve, r)
    return F(curve)


def world_candidate(q, dt, r, world, m, to_local, local, planes):
    """The ground's answer for one particle's sweep: appends its plane (simulation space) to
    `planes` and gives its index, or -1 without a hit."""
    h, ident, receiver, interior = F(world[0]), world[1], world[2], world[3]
    a = (q["p"] - ((q["v"] + q["av"]) * dt).astype(F)).astype(F)
    b = q["p"]
    if local:
        a = (m @ np.append(a.astype(np.float64), 1.0))[:3].astype(F)
        b = (m @ np.append(b.astype(np.float64), 1.0))[:3].astype(F)
    if F(a[1] - r) < h:
        if not interior:
            return -1
    elif not (F(b[1] - r) <= h and a[1] != b[1]):
        return -1
    n, d = vec([0, 1, 0]), F(-h)
    if local:
        point = to_local @ np.array([0.0, float(h), 0.0, 1.0])
        n = (to_local[:3, :3] @ n.astype(np.float64)).astype(F)
        d = F(-float(np.dot(n.astype(np.float64), point[:3])))
    planes.append((n, d, ident, receiver))
    return len(planes) - 1


def run_case(c):
    rand = particle_model.Rand(c["seed"])
    dt = F(c["dt"])
    m = np.array(c["localToWorld"], dtype=np.float64).reshape(4, 4)
    to_local = np.linalg.inv(m)
    planes = []
    for nx, ny, nz, d, ident in c.get("planes", []):
        n, dd = vec([nx, ny, nz]), F(d)
        if c["local"]:
            point = to_local @ np.append(-float(dd) * n.astype(np.float64), 1.0)
            nn = to_local[:3, :3] @ n.astype(np.float64)
            nn = (nn / np.linalg.norm(nn)).astype(F)
            n, dd = nn, F(-float(np.dot(nn.astype(np.float64), point[:3])))
        planes.append((n, dd, ident, ident))
    ps = [{"p": vec(q[0]), "v": vec(q[1]), "av": vec(q[2]), "size": F(q[3]), "age": F(q[4]), "inv": F(q[5])} for q in c["particles"]]
    # Integration.
    for q in ps:
        q["age"] = F(q["age"] + F(F(F(100) * dt) * q["inv"]))
        q["p"] = (q["p"] + (q["v"] + q["av"]) * dt).astype(F)
    i = 0
    while i < len(ps):
        if ps[i]["age"] > F(100):
            ps[i] = ps[-1]
            ps.pop()
        else:
            i += 1
    radius_scale = F(c["radiusScale"])
    candidates = []
    world = c.get("world")
    for q in ps:
        r = F(F(q["size"] * F(0.5)) * radius_scale)
        if world is None:
            k = next((j for j, (n, d, _, _) in enumerate(planes) if F(dot(q["p"], n) + d) <= r), -1)
        else:
            k = world_candidate(q, dt, r, world, m, to_local, c["local"], planes)
        candidates.append(k)
    events = []
    min_kill, max_kill = F(F(c["minKill"]) * F(c["minKill"])), F(F(c["maxKill"]) * F(c["maxKill"]))
    i = 0
    while i < len(ps):
        k = candidates[i]
        if k < 0:
            i += 1
            continue
        q = ps[i]
        n, d, ident, receiver = planes[k]
        v = (q["v"] + q["av"]).astype(F)
        r = F(F(q["size"] * F(0.5)) * radius_scale)
        if world is None:
            e = F(dot(q["p"], n) + d)
            along = dot(v, n)
            if e > r or not along <= F(-1.1920929e-7):
                i += 1
                continue
            t = F(-F(e - r) / along)
            hit = (q["p"] + v * t).astype(F)
        else:
            s = (v * dt).astype(F)
            fr = (q["p"] - s).astype(F)
            kk = dot(s, n)
            swept = world[4]
            if abs(kk) < F(1.1920929e-7) or (not swept and kk >= F(0)):
                i += 1
                continue
            t = F(-F(F(dot(fr, n) + d) - r) / kk)
            if not swept and not (F(0) <= t <= F(1)):
                i += 1
                continue
            hit = (fr + s * t).astype(F)
        bounce, loss, dampen = draw(c["bounce"], rand), draw(c["loss"], rand), draw(c["dampen"], rand)
        rr = (q["p"] - hit).astype(F)
        refl = ((rr - n * F(F(2) * dot(rr, n))) * F(F(1) - dampen)).astype(F)
        q["p"] = (refl - n * F(dot(refl, n) * F(F(1) - bounce)) + hit).astype(F)
        w = ((v - n * F(F(2) * dot(v, n))) * F(F(1) - dampen)).astype(F)
        q["v"] = (w - n * F(dot(w, n) * F(F(1) - bounce)) - q["av"]).astype(F)
        q["age"] = F(q["age"] + F(loss * F(100)))
        if ident != 0:
            if c["local"]:
                events.append((m @ np.append(hit.astype(np.float64), 1.0))[:3].tolist() + (m[:3, :3] @ n).tolist() +
                              (m[:3, :3] @ v).tolist() + [receiver])
            else:
                events.append(hit.tolist() + n.tolist() + v.tolist() + [receiver])
        speed = dot(v, v)
        if q["age"] > F(100) or speed < min_kill or speed > max_kill:
            candidates[i] = candidates[-1]
            candidates.pop()
            ps[i] = ps[-1]
            ps.pop()
            continue
        i += 1
    events.sort(key=lambda e: e[9])
    print("particles %d" % len(ps))
    for q in ps:
        print(" ".join("%.9g" % float(x) for x in list(q["p"]) + list(q["v"]) + [q["age"]]))
    print("events %d" % len(events))
    for e in events:
        print(" ".join("%.9g" % float(x) for x in e[:9]) + " %d" % e[9])


def main():
    for c in json.load(sys.stdin):
        run_case(c)


if __name__ == "__main__":
    main()
