#!/usr/bin/env python3
"""Writes the stored bytes of the physics classes (little-endian streamed form) as hex lines,
one per case, from their field lists: a component's game-object reference and a material
reference are (file id int32, path id int64); bools are one byte; the stream aligns to 4 bytes
where the class says so. Usage: write_physics_bytes.py <output file>"""
import struct
import sys

def align(data):
    return data + b"\0" * (-len(data) % 4)

NULL_REF = struct.pack("<iq", 0, 0)

def collider(trigger, enabled):
    return align(NULL_REF + NULL_REF + struct.pack("<??", trigger, enabled))

def cloth(order):
    ref = struct.pack(order + "iq", 0, 0)
    return (align(ref + struct.pack(order + "?", True)) + align(struct.pack(order + "ff??", 0.8, 0.25, False, True))
            + align(struct.pack(order + "f3f3fffff??", 0.1, 0, 0, 2, 1, 0, 0, 0.5, 1, 0.5, 0, True, False))
            + struct.pack(order + "ff", 120, 0.1)
            + align(struct.pack(order + "i4f", 2, 0, 0.5, 0.25, float("3.4028234663852886e38")))
            + struct.pack(order + "ii", 0, 0))

# Layers 3 and 31 do not collide.
matrix = [0xFFFFFFFF] * 32
matrix[3] &= ~(1 << 31)
matrix[31] &= ~(1 << 3)

cases = {
    "box": collider(False, True) + struct.pack("<3f3f", 2, 4, 6, 0.5, -1, 0.25),
    "sphere": collider(True, True) + struct.pack("<f3f", 1.5, 0, 1, 0),
    "capsule": collider(False, False) + struct.pack("<ffi3f", 0.5, 2, 2, 0, 0, 3),
    "rigidbody": align(NULL_REF + struct.pack("<fff??B", 2.5, 0.1, 0.05, True, True, 1)) + struct.pack("<ii", 112, 2),
    "physicsmanager": align(struct.pack("<3f", 0, -9.81, 0) + NULL_REF + struct.pack("<fffii??", 2, 0.005, 0.01, 6, 1, True, False))
                      + struct.pack("<i", 32) + struct.pack("<32I", *matrix),
    # The name (length, characters, aligned), the frictions, the bounciness and the stored combines.
    "physicmaterial": align(struct.pack("<i", 4) + b"Bump") + struct.pack("<fffii", 0.25, 0.75, 0.5, 2, 3),
    # The character controller: the collider's fields without a material, then height, radius,
    # slope limit, step offset, skin width, minimum move distance and the centre.
    "charactercontroller": align(NULL_REF + struct.pack("<??", False, True)) + struct.pack("<6f3f", 1.8, 0.4, 50, 0.35, 0.05, 0.002, 0, 0.9, 0),
    "constantforce": align(NULL_REF + struct.pack("<?", True)) + struct.pack("<12f", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12),
    # The joints: the component, then the connected body; the hinge adds its anchor, axis, the
    # auto-configure switch (aligned) and the connected anchor, then its spring, motor and limits,
    # each behind its switch (aligned). The tail of both: the two thresholds and two bools, unaligned.
    # The mesh collider: the collider's fields, the convex switch (aligned) and the mesh reference.
    "meshcollider": collider(False, True) + align(struct.pack("<?", True)) + NULL_REF,
    # The spring joint: the head without axis, then spring, damper, min, max and tolerance.
    "springjoint": NULL_REF + NULL_REF + struct.pack("<3f", 0, 0.5, 0) + align(struct.pack("<?", True)) + struct.pack("<3f", 0, 0, 0)
                   + struct.pack("<5f", 25, 1.5, 0.5, 2, 0.05) + struct.pack("<ff??", float("inf"), float("inf"), False, True),
    # The character joint: the full head, the swing axis, the twist spring, the low and high twist
    # limits, the swing spring, the two swing limits, projection (aligned), its distance and angle.
    "characterjoint": NULL_REF + NULL_REF + struct.pack("<3f3f", 0, 0.5, 0, 0, -1, 0) + align(struct.pack("<?", True)) + struct.pack("<3f", 0, 0, 0)
                      + struct.pack("<3f", 0, 0, 1) + struct.pack("<2f", 3, 0.5) + struct.pack("<3f", -30, 0.1, 0) + struct.pack("<3f", 45, 0.2, 5)
                      + struct.pack("<2f", 0, 0) + struct.pack("<3f", 35, 0, 0) + struct.pack("<3f", 40, 0, 0)
                      + align(struct.pack("<?", True)) + struct.pack("<ff", 0.1, 180)
                      + struct.pack("<ff??", float("inf"), float("inf"), False, True),
    # The configurable joint: the full head, the secondary axis, six motions, the limit springs and
    # limits, targets and drives in the file's order, the modes, projection, the two switches (aligned).
    "configurablejoint": NULL_REF + NULL_REF + struct.pack("<3f3f", 0, 0, 0, 1, 0, 0) + align(struct.pack("<?", True)) + struct.pack("<3f", 0, 0, 0)
                         + struct.pack("<3f", 0, 1, 0) + struct.pack("<6i", 1, 0, 2, 1, 2, 0)
                         + struct.pack("<2f", 4, 0.5) + struct.pack("<3f", 0.25, 0, 0)
                         + struct.pack("<2f", 0, 0) + struct.pack("<3f", -10, 0, 0) + struct.pack("<3f", 30, 0, 0)
                         + struct.pack("<2f", 0, 0) + struct.pack("<3f", 20, 0, 0) + struct.pack("<3f", 0, 0, 0)
                         + struct.pack("<3f", 0.5, 0, 0) + struct.pack("<3f", 0, 0, 0)
                         + struct.pack("<3f", 50, 10, 1000) + struct.pack("<3f", 0, 0, float("3.4028234663852886e38"))
                         + struct.pack("<3f", 0, 0, float("3.4028234663852886e38"))
                         + struct.pack("<4f", 0, 0, 0, 1) + struct.pack("<3f", 0, 0, 0) + struct.pack("<i", 1)
                         + struct.pack("<3f", 0, 0, float("3.4028234663852886e38")) + struct.pack("<3f", 0, 0, float("3.4028234663852886e38"))
                         + struct.pack("<3f", 30, 2, 100)
                         + struct.pack("<iff", 1, 0.1, 180) + align(struct.pack("<??", False, True))
                         + struct.pack("<ff??", float("inf"), float("inf"), False, True),
    # The wheel collider: the game-object reference, the centre, radius, suspension spring (spring,
    # damper, target), suspension distance, force point distance, mass, damping rate, the forward and
    # sideways curves (extremum slip and value, asymptote slip and value, stiffness), then enabled.
    "wheelcollider": NULL_REF + struct.pack("<3f", 0, 0.25, 0) + struct.pack("<f3f", 0.4, 20000, 3000, 0.75)
                     + struct.pack("<4f", 0.2, 0.1, 15, 0.5) + struct.pack("<5f", 0.4, 1, 0.8, 0.5, 2)
                     + struct.pack("<5f", 0.2, 1, 0.5, 0.75, 1) + align(struct.pack("<?", False)),
    "fixedjoint": NULL_REF + NULL_REF + struct.pack("<ff??", 250, float("inf"), True, False),
    "hingejoint": NULL_REF + NULL_REF + struct.pack("<3f3f", 0, 1, 0, 0, 0, 1) + align(struct.pack("<?", False))
                  + struct.pack("<3f", 2, 3, -1)
                  + align(struct.pack("<?", True)) + struct.pack("<3f", 10, 0.5, 45)
                  + align(struct.pack("<?", False)) + struct.pack("<ffi", 90, 20, 1)
                  + align(struct.pack("<?", True)) + struct.pack("<5f", -30, 60, 0.25, 0.2, 5)
                  + struct.pack("<ff??", float("inf"), 1e30, False, True),
    # The cloth: the behaviour's game-object reference and enabled byte (aligned), the stiffnesses and
    # the tether and gravity switches (aligned), damping, the two accelerations, the world scales,
    # friction, collision mass scale, the two collision switches (aligned), solver frequency, sleep
    # threshold, the coefficients (count, then maxDistance and collisionSphereDistance each; aligned),
    # and the two collider lists (empty).
    "cloth": cloth("<"),
}

with open(sys.argv[1], "w") as out:
    for name, data in cases.items():
        out.write("%s %s\n" % (name, data.hex()))
