#!/usr/bin/env python3
"""Independent writer of the stored forms of the skeleton, pose, human and avatar constants, each
behind a stored byte size ("m_RootSize", unsigned int) as a holder asset keeps a blob root; both
byte orders.

skeleton.<le|be>.bin        three nodes (the second with axes), their ids, one axes record
pose.<le|be>.bin            three transforms
human.<le|be>.bin           a new human as a writer stores it (empty skeleton and pose, two hands of
                            fifteen -1, no handles or colliders, the default masses / 82.5)
avatar.<le|be>.bin          a generic avatar constant, version 3: the skeleton, pose and default pose,
                            name ids, the new human, index arrays, root-motion bone 2 with its
                            transform, a root-motion skeleton of two nodes, its pose and index array
avatar-human.le.bin         a human avatar constant without root motion: the human's skeleton of two
                            nodes (the first the avatar's third node, the second not in the avatar),
                            its index array 2, -1 and an empty reverse array (as a version-2 writer
                            left it)
skeleton-ids.le.bin         the skeleton with four ids for three nodes
human-surplus.le.bin        the human with 26 bone indices stored (two past the capacity, 5 and 6)
                            and 17 left-hand entries; the values after them must still read right
skeleton.image.bin          the skeleton's relocatable image (root, nodes, ids, axes blocks)
"""
import struct
import sys


def f32(v):
    """The single-precision float nearest to v."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


class W:
    def __init__(self, endian):
        self.e = endian
        self.b = bytearray()

    def i32(self, v): self.b += struct.pack(self.e + "i", v)
    def u32(self, v): self.b += struct.pack(self.e + "I", v)
    def f32(self, v): self.b += struct.pack(self.e + "f", v)
    def u8(self, v): self.b += struct.pack("B", v)

    def align(self):
        while len(self.b) % 4:
            self.b.append(0)


IDENTITY = ((0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), (1.0, 1.0, 1.0))
NODES = [(-1, -1), (0, 0), (1, -1)]
IDS = [0x11111111, 0x22222222, 0xCAFEBABE]
AXES = [dict(pre=(0.1, 0.2, 0.3, 0.9), post=(0.0, 0.0, 0.70710677, 0.70710677), sgn=(1.0, -1.0, 1.0),
             min=(-0.5, -0.25, -1.0), max=(0.5, 0.75, 1.5), length=0.375, type=1)]
POSE = [((1.0, 2.0, 3.0), (0.0, 0.0, 0.0, 1.0), (1.0, 1.0, 1.0)),
        ((0.0, 0.5, 0.0), (0.5, 0.5, 0.5, 0.5), (2.0, 2.0, 2.0)),
        ((-1.0, 0.0, 0.25), (0.0, 0.6, 0.0, 0.8), (1.0, 0.5, 1.0))]


def xform(w, x):
    for v in x[0] + x[1] + x[2]:
        w.f32(v)


def skeleton(w, nodes, ids, axes):
    w.i32(len(nodes))
    for parent, ax in nodes:
        w.i32(parent)
        w.i32(ax)
    w.i32(len(ids))
    for i in ids:
        w.u32(i)
    w.i32(len(axes))
    for a in axes:
        for v in a["pre"] + a["post"] + a["sgn"] + a["min"] + a["max"]:
            w.f32(v)
        w.f32(a["length"])
        w.u32(a["type"])


def pose(w, xs):
    w.i32(len(xs))
    for x in xs:
        xform(w, x)


def default_masses():
    weights = [12, 10, 10, 4, 4, 0.8, 0.8, 2.5, 24, 1, 4, 0.5, 0.5, 2, 2, 1.5, 1.5, 0.5, 0.5, 0.2, 0.2, 0, 0, 0]
    # Summed and divided in single precision, in table order.
    total = 0.0
    for m in weights:
        total = f32(total + f32(m))
    return [f32(f32(m) / total) for m in weights]


def new_human(w, bone_indices=None, left_hand=None):
    xform(w, IDENTITY)
    skeleton(w, [], [], [])
    pose(w, [])
    for hand in (left_hand or [-1] * 15, [-1] * 15):
        w.i32(len(hand))
        for v in hand:
            w.i32(v)
    w.i32(0)  # handles
    w.i32(0)  # colliders
    bones = bone_indices or [-1] * 24
    w.i32(len(bones))
    for v in bones:
        w.i32(v)
    w.i32(24)
    for m in default_masses():
        w.f32(m)
    w.i32(24)
    for _ in range(24):
        w.i32(-1)
    for v in (1.0, 0.5, 0.5, 0.5, 0.5, 0.05, 0.05, 0.0):
        w.f32(v)
    for _ in range(3):
        w.u8(0)
    w.align()


def int_vector(w, values):
    w.i32(len(values))
    for v in values:
        w.i32(v)


def avatar(w):
    skeleton(w, NODES, IDS, AXES)
    pose(w, POSE)
    pose(w, [IDENTITY, POSE[1], IDENTITY])
    w.i32(3)
    for v in (0xAAAA0001, 0xAAAA0002, 0xAAAA0003):
        w.u32(v)
    new_human(w)
    int_vector(w, [])
    int_vector(w, [])
    w.i32(2)
    xform(w, POSE[2])
    skeleton(w, [(-1, -1), (0, -1)], [IDS[1], IDS[2]], [])
    pose(w, [POSE[1], POSE[2]])
    int_vector(w, [1, 2])
    w.align()


def human_avatar(w):
    skeleton(w, NODES, IDS, AXES)
    pose(w, POSE)
    pose(w, POSE)
    w.i32(0)
    # The human: its skeleton and pose, then the new human's remaining fields.
    xform(w, IDENTITY)
    skeleton(w, [(-1, -1), (0, -1)], [IDS[2], 0x99999999], [])
    pose(w, [IDENTITY, IDENTITY])
    body = W(w.e)
    new_human(body)
    # Skip the new human's root, empty skeleton (three counts) and empty pose (one count).
    w.b += body.b[40 + 12 + 4:]
    int_vector(w, [2, -1])
    int_vector(w, [])
    w.i32(-1)
    xform(w, IDENTITY)
    skeleton(w, [], [], [])
    pose(w, [])
    int_vector(w, [])
    w.align()


def holder(endian, size, body):
    w = W(endian)
    w.u32(size)
    body(w)
    return bytes(w.b)


def skeleton_image():
    """Root (40 bytes): count, node and id pointers, axes count, axes pointer; then the node block
    (4-aligned), the id block (4-aligned) and the axes block (16-aligned), zero gaps."""
    image = bytearray(40)
    def put(fmt, offset, *values):
        struct.pack_into("<" + fmt, image, offset, *values)
    def block(data, alignment):
        while len(image) % alignment:
            image.append(0)
        start = len(image)
        image.extend(data)
        return start
    nodes = b"".join(struct.pack("<ii", p, a) for p, a in NODES)
    ids = b"".join(struct.pack("<I", i) for i in IDS)
    put("I", 0, len(NODES))
    put("q", 8, block(nodes, 4) - 8)
    put("q", 16, block(ids, 4) - 16)
    put("I", 24, len(AXES))
    axes = bytearray()
    for a in AXES:
        record = struct.pack("<4f", *a["pre"]) + struct.pack("<4f", *a["post"]) + struct.pack("<4f", *(a["sgn"] + (0.0,)))
        record += struct.pack("<4f", *(a["min"] + (0.0,))) + struct.pack("<4f", *(a["max"] + (0.0,)))
        record += struct.pack("<fI", a["length"], a["type"]) + bytes(8)
        assert len(record) == 96
        axes += record
    put("q", 32, block(bytes(axes), 16) - 32)
    return bytes(image)


def main(folder):
    def out(name, data):
        with open("%s/%s" % (folder, name), "wb") as f:
            f.write(data)
    for tag, e in (("le", "<"), ("be", ">")):
        out("skeleton.%s.bin" % tag, holder(e, 176, lambda w: skeleton(w, NODES, IDS, AXES)))
        out("pose.%s.bin" % tag, holder(e, 160, lambda w: pose(w, POSE)))
        out("human.%s.bin" % tag, holder(e, 448, lambda w: new_human(w)))
        out("avatar.%s.bin" % tag, holder(e, 2048, avatar))

    def mismatched(w):
        w.i32(3)
        for parent, ax in NODES:
            w.i32(parent)
            w.i32(ax)
        w.i32(4)
        for v in IDS + [7]:
            w.u32(v)
        w.i32(0)
    out("skeleton-ids.le.bin", holder("<", 0, mismatched))
    out("avatar-human.le.bin", holder("<", 0, human_avatar))
    out("human-surplus.le.bin", holder("<", 0, lambda w: new_human(w, bone_indices=[3] * 24 + [5, 6], left_hand=list(range(17)))))
    out("skeleton.image.bin", skeleton_image())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
