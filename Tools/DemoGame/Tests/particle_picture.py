#!/usr/bin/env python3
"""The particle test game's geometry, independently of the engine.

    particle_picture.py <model folder> <config.json> <out.txt>

Runs the float32 simulation (particle_model.py) of the system over the given frame times, takes
each live particle's colour from the fading colour-over-lifetime gradient (the integer arithmetic
of colour_model.py over the gradient's two-key lookup), builds its camera-facing quad with the
billboard model (billboard_model.py) for the game's camera, and writes for the plain GL program:
width height, the 16 column-major floats of projection x view, the vertex count, then one line per
vertex (two triangles per quad): x y z r g b a u v, the colour in bytes. ("fade": false in the
config leaves the colour white, for the tests that show the fade is in the picture.)
"""
import json
import math
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import billboard_model  # noqa: E402
import colour_model  # noqa: E402
import particle_model  # noqa: E402

F = np.float32


def view_matrix(position, turn_y):
    c, s = math.cos(turn_y), math.sin(turn_y)
    camera_to_world = np.array([[c, 0, s, position[0]], [0, 1, 0, position[1]], [-s, 0, c, position[2]], [0, 0, 0, 1.0]])
    view = np.linalg.inv(camera_to_world)
    view[2, :] = -view[2, :]  # the view looks down its negative z
    return view


def projection(fov, aspect, near, far):
    f = 1.0 / math.tan(math.radians(fov) / 2)
    return np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0], [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)],
                     [0, 0, -1, 0]])


def main():
    c = json.load(open(sys.argv[2]))
    system = particle_model.System(c)
    for dt in c["frames"]:
        system.update(dt)
    cam = c["camera"]
    view = view_matrix(cam["position"], cam["turn_y"])
    aspect = cam["width"] / cam["height"]
    # The far plane's width over the far distance: the view width at a depth, per unit of depth.
    width_per_depth = 2 * math.tan(math.radians(cam["fov"]) / 2) * aspect
    # The gradient's lookup: keys at 0 and 1, white opaque to yellow transparent.
    times = [0, 65535]
    colours = [0xFFFFFFFF, 0x0000FFFF]
    factors = [0, 16777216 // 65535 + 1]
    particles = []
    for q in system.p:
        tint = colour_model.lookup(float(F(q["age"] * F(0.01))), times, colours, factors) if c.get("fade", True) else 0xFFFFFFFF
        colour = colour_model.multiply(0xFFFFFFFF, tint)
        particles.append({"position": [float(q["px"]), float(q["py"]), float(q["pz"])], "velocity": [0, 0, 0],
                          "animatedVelocity": [0, 0, 0], "rotation": [0, 0, 0], "color": colour,
                          "sizeX": float(q["size"]), "sizeY": float(q["size"]), "frame": 0})
    identity = list(np.eye(4).T.reshape(16))
    case = {"name": "game", "uses3DRotation": False, "uses3DSize": False,
            "settings": {"renderMode": 0, "renderAlignment": 0, "normalDirection": 1.0, "lengthScale": 2.0, "velocityScale": 0.0,
                         "cameraVelocityScale": 0.0, "pivot": [0, 0, 0]},
            "params": {"viewMatrix": list(view.T.reshape(16)), "localToWorld": identity, "systemRotation": identity,
                       "cameraVelocity": [0, 0, 0], "sheetLayout": 1 | (1 << 14), "depthRow": list(view[2, :]),
                       "sizeLimitScale": [0.0, -width_per_depth * 0.5], "sizeLimitBias": [0, 0], "particleScale": [1, 1, 1]},
            "particles": particles}
    vertices = billboard_model.run_case(case)
    vp = projection(cam["fov"], aspect, cam["near"], cam["far"]) @ view
    with open(sys.argv[3], "w") as out:
        out.write("%d %d\n" % (cam["width"], cam["height"]))
        out.write(" ".join("%.9g" % v for v in vp.T.reshape(16)) + "\n")
        out.write("%d\n" % (6 * len(particles)))
        for k in range(len(particles)):
            quad = vertices[4 * k:4 * k + 4]
            for corner in (0, 1, 2, 0, 2, 3):
                v = quad[corner]
                col = int(v[6])
                out.write("%.9g %.9g %.9g %d %d %d %d %.9g %.9g\n" % (v[0], v[1], v[2], col & 255, (col >> 8) & 255, (col >> 16) & 255,
                                                                     (col >> 24) & 255, v[7], v[8]))


if __name__ == "__main__":
    main()
