#!/usr/bin/env python3
"""The particle effects test game's geometry, independently of the engine.

    particle_fx_picture.py <model folder> <config.json> <out.txt>

Runs the float32 simulations (particle_model.py) of the systems over the given frame times: the
rockets, whose deaths request sparks; the sparks, stepped only while they have particles and given
each frame's requests after their step (as the engine executes requests after the jobs), bouncing
off the ground plane (their hits are printed per frame after the counts); the
flipbook, spinning, whose script changes its emission rate and tints it through its colour over
lifetime after a given frame ("rate_change", "flipbook_tint"); the debris, whose particles are drawn as unit cubes by the mesh particle model
(mesh_particle_model.py) in the system's turned and placed space. Builds the camera-facing quads
with the billboard model (billboard_model.py): the sparks' colour fades as the colour model
computes, the flipbook's quads carry their tile of the 4 x 4 sheet from its age. Writes for the plain GL program: width height, the 16 column-major
floats of projection x view, "groups 2", then per group its shader (0 the round spot, 1 the sheet)
and vertex count, one line per vertex (two triangles per quad): x y z r g b a u v.
"""
import json
import math
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import billboard_model  # noqa: E402
import colour_model  # noqa: E402
import mesh_particle_model  # noqa: E402
import particle_model  # noqa: E402

F = np.float32


def view_matrix(position, turn_y):
    c, s = math.cos(turn_y), math.sin(turn_y)
    camera_to_world = np.array([[c, 0, s, position[0]], [0, 1, 0, position[1]], [-s, 0, c, position[2]], [0, 0, 0, 1.0]])
    view = np.linalg.inv(camera_to_world)
    view[2, :] = -view[2, :]
    return view


def projection(fov, aspect, near, far):
    f = 1.0 / math.tan(math.radians(fov) / 2)
    return np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0], [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)],
                     [0, 0, -1, 0]])


def sheet_position(age):
    """Whole sheet, one cycle, the default ramp from 0 to 0.9999 over the life."""
    p = F(F(0.9999) * F(age * F(0.01)))
    return float(F(p - F(math.floor(p))))


def quads(system, view, width_per_depth, local_to_world, layout, colour_of, frame_of):
    particles = []
    for q in system.p:
        particles.append({"position": [float(q["px"]), float(q["py"]), float(q["pz"])], "velocity": [0, 0, 0],
                          "animatedVelocity": [0, 0, 0], "rotation": [0, 0, float(q.get("rot", 0.0))], "color": colour_of(q),
                          "sizeX": float(q["size"]), "sizeY": float(q["size"]), "frame": frame_of(q)})
    if not particles:
        return []
    identity = list(np.eye(4).T.reshape(16))
    depth = view @ local_to_world
    case = {"name": "fx", "uses3DRotation": False, "uses3DSize": False,
            "settings": {"renderMode": 0, "renderAlignment": 0, "normalDirection": 1.0, "lengthScale": 2.0, "velocityScale": 0.0,
                         "cameraVelocityScale": 0.0, "pivot": [0, 0, 0]},
            "params": {"viewMatrix": list(view.T.reshape(16)), "localToWorld": list(local_to_world.T.reshape(16)), "systemRotation": identity,
                       "cameraVelocity": [0, 0, 0], "sheetLayout": layout, "depthRow": list(depth[2, :]),
                       "sizeLimitScale": [0.0, -width_per_depth * 0.5], "sizeLimitBias": [0, 0], "particleScale": [1, 1, 1]},
            "particles": particles}
    vertices = billboard_model.run_case(case)
    out = []
    for k in range(len(particles)):
        quad = vertices[4 * k:4 * k + 4]
        for corner in (0, 1, 2, 0, 2, 3):
            out.append(quad[corner])
    return out


def unit_cube():
    """Four corners a face with the face's UV square, two triangles a face."""
    positions, uvs, triangles = [], [], []
    for axis in range(3):
        for side in (-1.0, 1.0):
            n, u, v = np.zeros(3), np.zeros(3), np.zeros(3)
            n[axis], u[(axis + 1) % 3], v[(axis + 2) % 3] = side, 0.5, 0.5
            first = len(positions)
            for cu, cv, uv in ((-1, -1, (0, 0)), (1, -1, (1, 0)), (1, 1, (1, 1)), (-1, 1, (0, 1))):
                positions.append(list(n * 0.5 + cu * u + cv * v))
                uvs.append(list(uv))
            triangles += [first, first + 1, first + 2, first, first + 2, first + 3]
    return positions, uvs, triangles


def mesh_triangles(system, local_to_world):
    """The debris' cubes: each particle's triangles, world position, colour bytes and UV per vertex."""
    positions, uvs, triangles = unit_cube()
    particles = [{"position": [float(q["px"]), float(q["py"]), float(q["pz"])], "size": [float(q["size"])] * 3,
                  "rotation": [0.0, 0.0, 0.0], "axis": [0.0, 0.0, 1.0], "colour": [255, 255, 255, 255], "frame": 0.0} for q in system.p]
    case = {"mesh": {"positions": positions, "normals": None, "colours": None, "uv": [uvs, None, None, None], "tangents": None},
            "layout": {"normals": False, "tangents": False, "uv": [2]}, "pivot": [0, 0, 0], "particleScale": [1, 1, 1], "local": True,
            "threeD": False, "sheet": None, "particles": particles}
    rows = mesh_particle_model.case_vertices(case)
    out = []
    for k in range(len(particles)):
        for t in triangles:
            r = rows[24 * k + t]
            w = local_to_world @ np.array([r[0], r[1], r[2], 1.0])
            colour = int(r[3]) | int(r[4]) << 8 | int(r[5]) << 16 | int(r[6]) << 24
            out.append([w[0], w[1], w[2], 0, 0, 0, colour, r[7], r[8]])
    return out


def euler(x, y, z):
    """The engine's Euler rotation: z first, then x, then y."""
    return mesh_particle_model.euler(x, y, z)


def main():
    c = json.load(open(sys.argv[2]))
    rockets = particle_model.System(c["rockets"])
    sparks = particle_model.System(c["sparks"])
    flipbook = particle_model.System(c["flipbook"])
    debris = particle_model.System(c["debris"]) if "debris" in c else None
    sparks_active = False
    hits = []
    for dt in c["frames"]:
        sparks.hits = []
        if debris is not None:
            debris.update(dt)
        rockets.update(dt)
        if sparks_active:
            sparks.update(dt)
        for request in rockets.requests:
            sparks.emit_from_request(request)
        sparks_active = len(sparks.p) > 0
        hits.append(sparks.hits)
        flipbook.update(dt)
    cam = c["camera"]
    view = view_matrix(cam["position"], cam["turn_y"])
    aspect = cam["width"] / cam["height"]
    width_per_depth = 2 * math.tan(math.radians(cam["fov"]) / 2) * aspect
    times = [0, 65535]
    colours = [0xFFFFFFFF, 0x0000FFFF]
    factors = [0, 16777216 // 65535 + 1]

    def fade(q):
        return colour_model.multiply(0xFFFFFFFF, colour_model.lookup(float(F(q["age"] * F(0.01))), times, colours, factors))

    identity = np.eye(4)
    placed = np.eye(4)
    placed[:3, 3] = c["flipbook_position"]
    plain = 1 | (1 << 14)
    sheet = c["tiles"] | (c["tiles"] << 14) | (0xF << 28)
    spot = quads(rockets, view, width_per_depth, identity, plain, lambda q: 0xFFFFFFFF, lambda q: 0)
    spot += quads(sparks, view, width_per_depth, identity, plain, fade, lambda q: 0)
    # The flipbook's colour over lifetime, one colour, once its script turned it on.
    tint = c.get("flipbook_tint")
    changed = tint is not None and len(c["frames"]) >= c["flipbook"].get("rate_change", [0])[0]
    packed = (tint[0] | (tint[1] << 8) | (tint[2] << 16) | (tint[3] << 24)) if changed else 0xFFFFFFFF
    book_colour = colour_model.multiply(0xFFFFFFFF, packed) if changed else 0xFFFFFFFF
    book = quads(flipbook, view, width_per_depth, placed, sheet, lambda q: book_colour, lambda q: sheet_position(q["age"]))
    if debris is not None:
        turned = np.eye(4)
        turned[:3, :3] = euler(*c["debris_euler"])
        turned[:3, 3] = c["debris_position"]
        spot += mesh_triangles(debris, turned)
    vp = projection(cam["fov"], aspect, cam["near"], cam["far"]) @ view
    with open(sys.argv[3], "w") as out:
        out.write("%d %d\n" % (cam["width"], cam["height"]))
        out.write(" ".join("%.9g" % v for v in vp.T.reshape(16)) + "\n")
        out.write("groups 2\n")
        for shader, group in ((0, spot), (1, book)):
            out.write("%d %d\n" % (shader, len(group)))
            for v in group:
                col = int(v[6])
                out.write("%.9g %.9g %.9g %d %d %d %d %.9g %.9g\n" % (v[0], v[1], v[2], col & 255, (col >> 8) & 255, (col >> 16) & 255,
                                                                     (col >> 24) & 255, v[7], v[8]))
    # What the test checks besides the picture: the counts of the four systems.
    print("counts %d %d %d %d" % (len(rockets.p), len(sparks.p), len(flipbook.p), len(debris.p) if debris is not None else 0))
    # The sparks' collisions with the ground, per frame: "hits <frame> <n>" and n points.
    for frame, points in enumerate(hits, 1):
        print("hits %d %d" % (frame, len(points)))
        for h in points:
            print("%.9g %.9g %.9g" % tuple(h))


if __name__ == "__main__":
    main()
