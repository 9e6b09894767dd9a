#!/usr/bin/python3
"""Independent reference of merging a retargeted human skeleton pose into an avatar skeleton pose
(numpy, float64), and of the root-motion bone chain made relative to a motion transform.

merge.txt lines (a transform is t.x t.y t.z q.x q.y q.z q.w s.x s.y s.z):
  avatar <n> <parent of each node>
  rest <i> <transform>              the avatar's rest pose, one per node
  human <m> <parent of each node> map <avatar node of each human node>
  humanpose <i> <transform>         the retargeted human pose (local; node 0 in the avatar's space)
  avatarx <transform>
  merged <i> <transform>            the expected avatar pose
The avatar: 0 root, 1 Armature (scaled), 2 Hips, 3 Spine, 4 Head, 5 Prop (not human, under 1),
6 LeftLeg (under 2). The human: 0 its root (avatar node 1), 1 Hips, 2 Spine, 3 Head, 4 LeftLeg.
"""
import numpy as np

rng = np.random.default_rng(72)


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rotate(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


def mul(a, b):
    t, q, s = a
    return (t + rotate(q, s * b[0]), qmul(q, b[1]), s * b[2])


def invmul(a, b):
    t, q, s = a
    return (rotate(conj(q), b[0] - t) / s, qmul(conj(q), b[1]), b[2] / s)


def rand_x(scale=False):
    q = rng.normal(size=4)
    q /= np.linalg.norm(q)
    s = np.array([1.5, 1.5, 1.5]) if scale else np.ones(3)
    return (rng.uniform(-1, 1, 3), q, s)


def fmt(x):
    return " ".join("%.9g" % v for v in list(x[0]) + list(x[1]) + list(x[2]))


avatar_parents = [-1, 0, 1, 2, 3, 1, 2]
human_parents = [-1, 0, 1, 2, 1]
human_map = [1, 2, 3, 4, 6]
rest = [rand_x(scale=(i == 1)) for i in range(len(avatar_parents))]
H = [rand_x() for _ in human_parents]
avatar_x = rand_x()

A = list(rest)
A[0] = avatar_x
Hm = list(H)
# The human root's global under the retargeted node 0.
hips_global = mul(Hm[0], Hm[1])
# The avatar's global of node b (the human root's avatar node).
b = human_map[0]
chain = []
n = b
while n != -1:
    chain.append(n)
    n = avatar_parents[n]
g = None
for n in reversed(chain):
    g = A[n] if g is None else mul(g, A[n])
Hm[1] = invmul(g, hips_global)
Hm[0] = A[b]
for i, a in enumerate(human_map):
    A[a] = Hm[i]

with open("merge.txt", "w") as out:
    out.write("avatar %d %s\n" % (len(avatar_parents), " ".join(map(str, avatar_parents))))
    for i, x in enumerate(rest):
        out.write("rest %d %s\n" % (i, fmt(x)))
    out.write("human %d %s map %s\n" % (len(human_parents), " ".join(map(str, human_parents)), " ".join(map(str, human_map))))
    for i, x in enumerate(H):
        out.write("humanpose %d %s\n" % (i, fmt(x)))
    out.write("avatarx %s\n" % fmt(avatar_x))
    for i, x in enumerate(A):
        out.write("merged %d %s\n" % (i, fmt(x)))
