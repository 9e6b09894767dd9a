#!/usr/bin/python3
# The golden of the Direct3D 9 device's built-in matrices: world, view and projection as the test
# sets them (column-major, as the engine stores them) and the 24 registers the device must give
# its programs (mvp, mv, world, inverse world one row a register; mv and the inverse of mv one
# column a register), computed with numpy.
import numpy as np

def rot_y(deg):
    a = np.radians(deg); c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]])

def rot_x(deg):
    a = np.radians(deg); c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]])

def translate(x, y, z):
    m = np.eye(4); m[:3, 3] = [x, y, z]; return m

def scale(x, y, z):
    return np.diag([x, y, z, 1.0])

world = translate(1, 2, 3) @ rot_y(30) @ scale(2, 1.5, 0.5)
view = rot_x(20) @ translate(0, -1, -10)
f = 1 / np.tan(np.radians(60) / 2); near, far, aspect = 0.3, 100.0, 1.5
proj = np.array([[f / aspect, 0, 0, 0], [0, f, 0, 0],
                 [0, 0, -(far + near) / (far - near), -2 * far * near / (far - near)], [0, 0, -1, 0]])
# The device's projection: depth -1..1 becomes 0..1.
device = proj.copy(); device[2] = proj[2] * 0.5 + proj[3] * 0.5
mv = view @ world
registers = []
for m in (device @ mv, mv, world, np.linalg.inv(world)):
    registers += [list(m[r]) for r in range(4)]
for m in (mv, np.linalg.inv(mv)):
    registers += [list(m[:, c]) for c in range(4)]

def floats(values):
    return ", ".join("%.9ef" % v for v in values)

for name, m in (("kWorld", world), ("kView", view), ("kProjection", proj)):
    print("const float %s[16] = {%s};" % (name, floats(m.T.flatten())))
print("const float kRegisters[24][4] = {")
for r in registers:
    print("    {%s}," % floats(r))
print("};")
