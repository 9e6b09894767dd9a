#!/usr/bin/env python3
"""Reference results for the mesh editing tests, computed with numpy.

Reads one request from stdin and prints the expected result:
  stream <stride> <vertex count> <offset> <count> <stream hex> <new elements hex>
      prints the hex of the stream after the elements are written from the offset on
  transform <matrix 16 floats, column-major> <n> then n lines of
      px py pz nx ny nz tx ty tz tw
      prints n lines of the transformed position, normal and tangent
"""
import sys

import numpy as np


def stream(words):
    stride, vertex_count, offset, count = (int(w) for w in words[:4])
    data = np.frombuffer(bytes.fromhex(words[4]), dtype=np.uint8).reshape(vertex_count, stride).copy()
    new = np.frombuffer(bytes.fromhex(words[5]), dtype=np.uint8).reshape(count, stride)
    data[offset:offset + count] = new
    print(data.tobytes().hex())


def normalized(v):
    length = np.linalg.norm(v)
    return v / length if length > 1e-5 else np.zeros(3)


def transform(lines):
    head = lines[0].split()
    matrix = np.array([float(x) for x in head[1:17]]).reshape(4, 4).T  # column-major in, rows out
    n = int(head[17])
    upper = matrix[:3, :3]
    normal_matrix = np.linalg.inv(upper).T
    for line in lines[1:1 + n]:
        v = np.array([float(x) for x in line.split()])
        p = matrix @ np.append(v[0:3], 1.0)
        normal = normalized(normal_matrix @ v[3:6])
        tangent = normalized(upper @ v[6:9])
        print(" ".join("%.9g" % x for x in list(p[:3]) + list(normal) + list(tangent) + [v[9]]))


def main():
    lines = sys.stdin.read().strip().split("\n")
    words = lines[0].split()
    if words[0] == "stream":
        stream(words[1:])
    elif words[0] == "transform":
        transform(lines)
    else:
        sys.exit("unknown request " + words[0])


if __name__ == "__main__":
    main()
