#!/usr/bin/env python3
"""The legacy particle test game's picture, independently of the engine.

    DemoLegacyParticlePicture.py <model folder> <out.txt> key=value ...

Runs the float32 model of the emitter and animator (legacy_particle_model.py) over the frame times
given ("dts=a,b,c", one per frame from the first), with the script's particle added at the start
of frame "emitFrame" and the world collider's bounces off the floor y = "floor" after the
animator's step, builds the renderer's quads for the game's camera and writes for the plain GL
program: width height, the 16 column-major floats of projection x view, the vertex count, then one
line per vertex (two triangles per quad): x y z r g b a u v, the colour in bytes. Prints one line
"count <frame> <particles> <bounces>" per frame.
"""
import math
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import legacy_particle_model as model  # noqa: E402

F = np.float32


def main():
    a = model.Args(sys.argv[3:])
    emitter = model.Emitter(a)
    animator = model.Animator(a)
    dts = [F(float(x)) for x in a.values["dts"].split(",")]
    emit_frame = a.i("emitFrame", "0")
    for frame, dt in enumerate(dts, start=1):
        if frame == emit_frame:
            emitter.emit_one(a.v("scriptPosition", "0,0,0"), a.v("scriptVelocity", "0,0,0"), a.f("scriptSize", "1"),
                             a.f("scriptEnergy", "1"), a.list("scriptColor"))
        bounces = 0
        if dt >= F(0.0001):
            emitter.timed_emit(dt, frame)
            if emitter.particles:
                animator.update(emitter.particles, dt, emitter.world, emitter.rotation)
            if "floor" in a.values:
                bounces = model.collide_floor(emitter.particles, dt, a.f("floor", "0"), a.f("bounce", "0.5"), F(0), F(0))
        print("count", frame, len(emitter.particles), bounces)

    width, height = a.i("width", "320"), a.i("height", "200")
    fov, near, far = float(a.values["fov"]), float(a.values["near"]), float(a.values["far"])
    cam = [float(c) for c in a.values["camera"].split(",")]
    # The camera is not turned: the view moves the world by -position and looks down its negative z.
    view = [[F(1), F(0), F(0), F(-cam[0])], [F(0), F(1), F(0), F(-cam[1])], [F(0), F(0), F(-1), F(cam[2])], [F(0)] * 3 + [F(1)]]
    aspect = width / height
    far_length = 2.0 * far * math.tan(math.radians(fov) / 2) * aspect
    tiles = model.uv_tiles(a.i("xTile", "1"), a.i("yTile", "1"))
    data = {"world": True, "emitter": None, "view": view, "cameraVelocity": [F(0)] * 3, "cameraRotation": [F(0), F(0), F(0), F(1)],
            "sizeFactorPerspective": -(F(far_length) * a.f("maxParticleSize", "0.25") / F(far)), "sizeFactorConstant": F(0),
            "cameraVelocityScale": F(0), "velocityScale": F(0), "lengthScale": F(2), "mode": a.i("mode", "0"),
            "totalFrames": int(F(len(tiles)) * a.f("cycles", "1")), "tiles": tiles}
    corners = model.build_quads(emitter.particles, data)
    f = 1.0 / math.tan(math.radians(fov) / 2)
    projection = np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0], [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]])
    vp = projection @ np.array([[float(x) for x in row] for row in view])
    with open(sys.argv[2], "w") as out:
        out.write("%d %d\n" % (width, height))
        out.write(" ".join("%.9g" % v for v in vp.T.reshape(16)) + "\n")
        out.write("%d\n" % (6 * (len(corners) // 4)))
        for q in range(len(corners) // 4):
            for k in (0, 1, 2, 0, 2, 3):
                position, uv, colour, _ = corners[4 * q + k]
                rgba = [(colour >> (8 * c)) & 0xFF for c in range(4)]
                out.write("%.9g %.9g %.9g %d %d %d %d %.9g %.9g\n" % (position[0], position[1], position[2], rgba[0], rgba[1], rgba[2], rgba[3],
                                                                    uv[0], uv[1]))


if __name__ == "__main__":
    main()
