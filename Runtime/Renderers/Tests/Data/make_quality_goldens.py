#!/usr/bin/env python3
"""Writes the golden files of the quality settings tests, encoded with Python's struct module from
the stored layout of QualitySettings (version 5) and QualitySetting (version 2) and from the older
layouts the type-tree reader upgrades. The level values come from quality_levels.json.

Run from this folder: python3 make_quality_goldens.py

Each <name>_le.bin holds an object's stored fields (little-endian), <name>_typetree.bin its type tree
(nested stored form of file version 9: per node type, name, byte size, index, array flag, version,
meta flags, child count, then the children).

  quality          version 5: current level 2, the six built-in levels, stripped maximum LOD 1
  quality_v4       version 4: six levels named "L0".."L5", standalone default 1, editor level 4
  quality_v4_three version 4: three levels "A", "B", "C", standalone default 2 (names kept)
  quality_v3       version 3: the levels as fields named after them, "Good" missing, standalone 4
  quality_v2       the same at version 2 (every level loses its shadow projection)
  quality_level_v1 version 5 holding two version-1 levels with "syncToVBL" true and false
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import ALIGN, CHILD_ALIGNS, HIDDEN, Writer, array_node, inherit, node, string_node, type_tree  # noqa: E402
from stored_form_goldens import write as write_golden  # noqa: E402

SIMPLE = 0x800

with open(os.path.join(HERE, 'quality_levels.json')) as f:
    TABLE = json.load(f)

# (name, kind) in stored order of a version-2 level; 'align' marks an alignment point.
LEVEL_FIELDS = [
    ('name', 'string'), ('align', None),
    ('pixelLightCount', 'int'), ('shadows', 'int'), ('shadowResolution', 'int'), ('shadowProjection', 'int'),
    ('shadowCascades', 'int'), ('shadowDistance', 'float'), ('shadowNearPlaneOffset', 'float'),
    ('shadowCascade2Split', 'float'), ('shadowCascade4Split', 'Vector3f'), ('blendWeights', 'int'),
    ('textureQuality', 'int'), ('anisotropicTextures', 'int'), ('antiAliasing', 'int'), ('softParticles', 'bool'),
    ('softVegetation', 'bool'), ('realtimeReflectionProbes', 'bool'), ('billboardsFaceCameraPosition', 'bool'),
    ('align', None), ('vSyncCount', 'int'), ('lodBias', 'float'), ('maximumLODLevel', 'int'),
    ('particleRaycastBudget', 'int'), ('asyncUploadTimeSlice', 'int'), ('asyncUploadBufferSize', 'int'), ('align', None),
]
# A version-1 level: no vSync count, a "syncToVBL" switch after the other fields.
LEVEL_FIELDS_V1 = [f for f in LEVEL_FIELDS if f[0] != 'vSyncCount'] + [('syncToVBL', 'bool')]


def level(index, **changes):
    values = dict(TABLE['defaults'])
    values.update(TABLE['levels'][index])
    values.update(changes)
    return values


class LevelWriter(Writer):
    def value(self, kind, value):
        if kind == 'int':
            self.put('i', value)
        elif kind == 'float':
            self.put('f', value)
        elif kind == 'bool':
            self.put('B', 1 if value else 0)
        elif kind == 'Vector3f':
            self.put('fff', *value)
        elif kind == 'string':
            self.string(value)
        else:
            raise ValueError(kind)

    def level(self, values, fields=LEVEL_FIELDS):
        for name, kind in fields:
            if name == 'align':
                self.align()
            else:
                self.value(kind, values[name])


def with_flags(tree_node, flags):
    """A field's editor flags hold for its members too."""
    tree_node['flags'] |= flags
    for child in tree_node['children']:
        inherit(child, flags & ~(ALIGN | CHILD_ALIGNS))
    return tree_node


def level_node(name, version=2, fields=LEVEL_FIELDS):
    children = []
    for field, kind in fields:
        if field == 'align':
            children[-1]['flags'] |= ALIGN
            continue
        if kind == 'string':
            child = string_node(field)
        elif kind == 'Vector3f':
            child = node('Vector3f', field, children=[node('float', c, 4) for c in 'xyz'])
        else:
            child = node(kind, field, 1 if kind == 'bool' else 4)
        if field != 'syncToVBL':
            with_flags(child, SIMPLE | (HIDDEN if field == 'softVegetation' else 0))
        children.append(child)
    return node('QualitySetting', name, version=version, children=children)


def root(version, children):
    return type_tree(node('QualitySettings', 'Base', version=version, children=children))


def write(name, data):
    write_golden(HERE, name, data)


def current():
    w = LevelWriter()
    w.put('i', 2)
    w.put('i', 6)
    for i in range(6):
        w.level(level(i))
    w.put('i', 1)
    tree = root(5, [
        with_flags(node('int', 'm_CurrentQuality', 4), SIMPLE),
        with_flags(node('vector', 'm_QualitySettings', children=[array_node(level_node('data'))]), SIMPLE),
        node('int', 'm_StrippedMaximumLODLevel', 4),
    ])
    write('quality_le.bin', bytes(w.out))
    write('quality_typetree.bin', tree)


def old_defaults(w, standalone, editor):
    w.put('iiii', standalone, 3, 2, editor)
    return [node('int', n, 4) for n in ('m_DefaultStandaloneQuality', 'm_DefaultWebPlayerQuality',
                                        'm_DefaultMobileQuality', 'm_EditorQuality')]


def version4(file_name, names, standalone):
    w = LevelWriter()
    w.put('i', len(names))
    for i, name in enumerate(names):
        w.level(level(i, name=name, pixelLightCount=7 if i == 2 else level(i)['pixelLightCount']))
    defaults = old_defaults(w, standalone, 4)
    w.put('i', 0)
    tree = root(4, [node('vector', 'm_QualitySettings', children=[array_node(level_node('data'))])] + defaults +
                [node('int', 'm_StrippedMaximumLODLevel', 4)])
    write(file_name + '_le.bin', bytes(w.out))
    write(file_name + '_typetree.bin', tree)


def version3(file_name, version):
    present = ['Fastest', 'Fast', 'Simple', 'Beautiful', 'Fantastic']
    indices = {'Fastest': 0, 'Fast': 1, 'Simple': 2, 'Beautiful': 4, 'Fantastic': 5}
    w = LevelWriter()
    children = []
    for name in present:
        i = indices[name]
        w.level(level(i, name='stored ' + name, pixelLightCount=10 + i, shadowProjection=1))
        children.append(level_node(name))
    children += old_defaults(w, 4, 1)
    w.put('i', 0)
    children.append(node('int', 'm_StrippedMaximumLODLevel', 4))
    write(file_name + '_le.bin', bytes(w.out))
    write(file_name + '_typetree.bin', root(version, children))


def level_version1():
    w = LevelWriter()
    w.put('i', 0)
    w.put('i', 2)
    w.level(level(3, name='Synced', syncToVBL=True, vSyncCount=None), LEVEL_FIELDS_V1)
    w.level(level(3, name='Free', syncToVBL=False, vSyncCount=None), LEVEL_FIELDS_V1)
    w.put('i', 0)
    tree = root(5, [
        node('int', 'm_CurrentQuality', 4),
        node('vector', 'm_QualitySettings', children=[array_node(level_node('data', 1, LEVEL_FIELDS_V1))]),
        node('int', 'm_StrippedMaximumLODLevel', 4),
    ])
    write('quality_level_v1_le.bin', bytes(w.out))
    write('quality_level_v1_typetree.bin', tree)


current()
version4('quality_v4', ['L%d' % i for i in range(6)], 1)
version4('quality_v4_three', ['A', 'B', 'C'], 2)
version3('quality_v3', 3)
version3('quality_v2', 2)
level_version1()
