#!/usr/bin/env python3
"""Writes the golden files of the graphics settings tests, encoded with Python's struct module from
the stored layout of GraphicsSettings (type-tree version 7), independently of the engine's writer.

Run from this folder: python3 make_graphics_settings_golden.py

  graphicssettings_le.bin / _be.bin   one manager, little- and big-endian, as a memory pass stores it
                                      (a reference is its instance id in "m_FileID", 0 in "m_PathID")
  graphicssettings_typetree.bin       its type tree (nested stored form of file version 9,
                                      little-endian: per node type, name, byte size, index, array
                                      flag, version, meta flags, child count, then the children)

Stored order: the eight built-in entries in declared order (m_Deferred, m_DeferredReflections,
m_ScreenSpaceShadows, m_LegacyDeferred, m_DepthNormals, m_MotionVectors, m_LightHalo, m_LensFlare),
each its mode ("int") before its shader ("PPtr<Shader>"); the always-included shaders and the
preloaded collections (count, then the references); the sprite material; the three tiers, each one
"bool" padded to 4 bytes.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import ALIGN, node, pptr_node, type_tree, vector_node  # noqa: E402
from stored_form_goldens import write as write_golden  # noqa: E402

ENTRIES = ['m_Deferred', 'm_DeferredReflections', 'm_ScreenSpaceShadows', 'm_LegacyDeferred', 'm_DepthNormals',
           'm_MotionVectors', 'm_LightHalo', 'm_LensFlare']
# (mode, shader instance id) per entry: every mode different, some shaders null.
VALUES = {
    'entries': [(0, 1001), (2, 0), (3, 1003), (4, 1004), (0, 0), (5, 1006), (6, 1007), (7, 0)],
    'always': [2001, 2002, 2003],
    'preloaded': [3001],
    'sprite': 4001,
    'tiers': [True, False, True],
}


def encode(order):
    out = bytearray()

    def put(fmt, *values):
        out.extend(struct.pack(order + fmt, *values))

    def pptr(instance_id):
        put('iq', instance_id, 0)

    for mode, shader in VALUES['entries']:
        put('i', mode)
        pptr(shader)
    for name in ('always', 'preloaded'):
        put('i', len(VALUES[name]))
        for instance_id in VALUES[name]:
            pptr(instance_id)
    pptr(VALUES['sprite'])
    for cascades in VALUES['tiers']:
        put('B', 1 if cascades else 0)
        out.extend(b'\0' * 3)
    return bytes(out)


def settings_tree():
    children = [node('BuiltinShaderSettings', entry, children=[node('int', 'm_Mode', 4), pptr_node('PPtr<Shader>', 'm_Shader')])
                for entry in ENTRIES]
    children.append(vector_node('m_AlwaysIncludedShaders', pptr_node('PPtr<Shader>', 'data')))
    children.append(vector_node('m_PreloadedShaders', pptr_node('PPtr<ShaderVariantCollection>', 'data')))
    children.append(pptr_node('PPtr<Material>', 'm_SpritesDefaultMaterial'))
    for tier in (1, 2, 3):
        children.append(node('PlatformShaderSettings', 'm_ShaderSettings_Tier%d' % tier,
                             children=[node('bool', 'useCascadedShadowMaps', 1, flags=ALIGN)]))
    return type_tree(node('GraphicsSettings', 'Base', version=7, children=children))


def write(name, data):
    write_golden(HERE, name, data)


write('graphicssettings_le.bin', encode('<'))
write('graphicssettings_be.bin', encode('>'))
write('graphicssettings_typetree.bin', settings_tree())
