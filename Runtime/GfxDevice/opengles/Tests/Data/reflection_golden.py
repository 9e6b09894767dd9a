#!/usr/bin/env python3
"""The expected reflection of a GLSL fragment program, read from its declarations alone.

Writes one line per parameter, sorted: what the GL device's reflection must report for the
program's uniforms, after the naming rules of the program generator. Run:
    python3 reflection_golden.py ReflectionKinds.frag > ReflectionKinds.golden
"""
import re
import sys

VALUES = {  # type: (kind, columns, rows); kinds 0 float, 1 int, 2 bool, 3 unsigned
    'float': (0, 1, 1), 'vec2': (0, 2, 1), 'vec3': (0, 3, 1), 'vec4': (0, 4, 1),
    'int': (1, 1, 1), 'ivec2': (1, 2, 1), 'ivec3': (1, 3, 1), 'ivec4': (1, 4, 1),
    'bool': (2, 1, 1), 'bvec2': (2, 2, 1), 'bvec3': (2, 3, 1), 'bvec4': (2, 4, 1),
    'uint': (3, 1, 1), 'uvec2': (3, 2, 1), 'uvec3': (3, 3, 1), 'uvec4': (3, 4, 1),
    'mat3': (0, 3, 3), 'mat4': (0, 4, 4),
}
SAMPLERS = {  # dimensions 2 2D, 3 3D, 4 cube, 5 2D array
    'sampler2D': 2, 'sampler2DShadow': 2, 'isampler2D': 2, 'usampler2D': 2,
    'sampler3D': 3, 'isampler3D': 3, 'usampler3D': 3,
    'samplerCube': 4, 'samplerCubeShadow': 4, 'isamplerCube': 4, 'usamplerCube': 4,
    'sampler2DArray': 5,
}


def value_line(type_name, name, count, block):
    kind, columns, rows = VALUES[type_name]
    flags = 0
    if name.startswith('hlslcc_mtx'):
        shape = int(name[10])  # "hlslcc_mtx4x4": four vectors per matrix
        type_name = 'mat%d' % shape
        kind, columns, rows = VALUES[type_name]
        count = count // shape
        name = name[13:]
        flags = 3
    elif rows > 1:
        flags = 1
    array = count if count > 1 else 0
    return 'value %s kind=%d columns=%d rows=%d array=%d block=%s matrix=%d' % (
        name, kind, columns, rows, array, block, flags)


def main(path):
    text = open(path).read()
    lines = []
    for match in re.finditer(r'uniform\s+(\w+)\s*\{([^}]*)\}', text):
        block = match.group(1)
        lines.append('block %s' % block)
        for member in re.finditer(r'(\w+)\s+(\w+)\s*;', match.group(2)):
            lines.append(value_line(member.group(1), member.group(2), 1, block))
    for match in re.finditer(r'^uniform\s+(\w+)\s+(\w+)\s*(?:\[(\d+)\])?\s*;', text, re.M):
        type_name, name, count = match.group(1), match.group(2), int(match.group(3) or 1)
        if type_name in SAMPLERS:
            if name.startswith('hlslcc_zcmp'):
                name = name[11:]
            lines.append('texture %s dim=%d' % (name, SAMPLERS[type_name]))
        else:
            lines.append(value_line(type_name, name, count, '-'))
    for line in sorted(lines):
        print(line)


if __name__ == '__main__':
    main(sys.argv[1])
