#!/usr/bin/env python3
"""Writes the golden files of the renderer serialization tests, encoded with Python's struct
module from the stored layout of a MeshRenderer (the component part, the renderer part with its
two alignment points after the switches and after the references, the sorting fields and their
alignment, then the additional vertex streams) and of a MeshFilter.

Run from this folder: python3 make_renderer_goldens.py

  meshrenderer_le.bin / _be.bin   one renderer, little- and big-endian
  meshrenderer_masks_le.bin       the same with 0xFF in every switch byte (read masked to its width)
  meshrenderer_typetree.bin       its type tree (nested stored form of file version 9)
  meshrenderer_missing_typetree.bin / meshrenderer_missing_le.bin
                                  a tree and data without "m_MotionVectors" and "m_SortingOrder"
  meshfilter_lodmesh_typetree.bin / meshfilter_le.bin
                                  a filter whose mesh field has the old name "m_LodMesh"
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import ALIGN, Writer, node, type_tree  # noqa: E402
from stored_form_goldens import pptr_node as pptr, vector_node as vector  # noqa: E402
from stored_form_goldens import write as write_golden  # noqa: E402

SWITCHES = [('m_CastShadows', 2, 0), ('m_ReceiveShadows', 0, 0x100), ('m_MotionVectors', 1, 0x100),
            ('m_LightProbeUsage', 0, 0), ('m_ReflectionProbeUsage', 3, 0)]
VALUES = {
    'm_Enabled': 1,
    'm_LightmapIndex': 3, 'm_LightmapIndexDynamic': 0xFFFF,
    'm_LightmapTilingOffset': (0.5, 0.25, 0.125, 0.0625), 'm_LightmapTilingOffsetDynamic': (1.0, 1.0, 0.0, 0.0),
    'm_Materials': 2, 'm_SubsetIndices': [4, 5],
    'm_SortingLayerID': 0, 'm_SortingOrder': -7,
}


def encode(order, switch_byte=None, skip=()):
    w = Writer(order)
    w.pptr()                                   # m_GameObject
    w.put('B', VALUES['m_Enabled'])
    for name, value, _ in SWITCHES:
        if name not in skip:
            w.put('B', value if switch_byte is None else switch_byte)
    w.align()
    w.put('HH', VALUES['m_LightmapIndex'], VALUES['m_LightmapIndexDynamic'])
    w.put('ffff', *VALUES['m_LightmapTilingOffset'])
    w.put('ffff', *VALUES['m_LightmapTilingOffsetDynamic'])
    w.put('i', VALUES['m_Materials'])
    for _ in range(VALUES['m_Materials']):
        w.pptr()
    w.put('i', len(VALUES['m_SubsetIndices']))
    for index in VALUES['m_SubsetIndices']:
        w.put('I', index)
    w.pptr()                                   # m_StaticBatchRoot
    w.pptr()                                   # m_ProbeAnchor
    w.pptr()                                   # m_LightProbeVolumeOverride
    w.align()
    w.put('i', VALUES['m_SortingLayerID'])
    if 'm_SortingOrder' not in skip:
        w.put('h', VALUES['m_SortingOrder'])
    w.align()
    w.pptr()                                   # m_AdditionalVertexStreams
    return bytes(w.out)


def renderer_tree(skip=()):
    children = [pptr('PPtr<GameObject>', 'm_GameObject', flags=0x10041), node('bool', 'm_Enabled', 1, flags=0x1)]
    for name, _, flags in SWITCHES:
        if name not in skip:
            children.append(node('UInt8', name, 1, flags=flags))
    children[-1]['flags'] |= ALIGN
    hidden_debug = 0x800001
    children += [
        node('UInt16', 'm_LightmapIndex', 2, flags=hidden_debug),
        node('UInt16', 'm_LightmapIndexDynamic', 2, flags=hidden_debug),
        node('Vector4f', 'm_LightmapTilingOffset', flags=hidden_debug, children=[node('float', c, 4) for c in 'xyzw']),
        node('Vector4f', 'm_LightmapTilingOffsetDynamic', flags=hidden_debug, children=[node('float', c, 4) for c in 'xyzw']),
        vector('m_Materials', pptr('PPtr<Material>', 'data')),
        vector('m_SubsetIndices', node('unsigned int', 'data', 4), flags=0x1),
        pptr('PPtr<Transform>', 'm_StaticBatchRoot', flags=0x1),
        pptr('PPtr<Transform>', 'm_ProbeAnchor'),
        pptr('PPtr<GameObject>', 'm_LightProbeVolumeOverride'),
    ]
    children[-1]['flags'] |= ALIGN
    children.append(node('int', 'm_SortingLayerID', 4, flags=0x1))
    if 'm_SortingOrder' not in skip:
        children.append(node('SInt16', 'm_SortingOrder', 2, flags=0x1))
    children[-1]['flags'] |= ALIGN
    children.append(pptr('PPtr<Mesh>', 'm_AdditionalVertexStreams', flags=0x1))
    return type_tree(node('MeshRenderer', 'Base', children=children))


def filter_tree(mesh_name):
    children = [pptr('PPtr<GameObject>', 'm_GameObject', flags=0x10041), pptr('PPtr<Mesh>', mesh_name, flags=0x800)]
    return type_tree(node('MeshFilter', 'Base', children=children))


def write(name, data):
    write_golden(HERE, name, data)


write('meshrenderer_le.bin', encode('<'))
write('meshrenderer_be.bin', encode('>'))
write('meshrenderer_masks_le.bin', encode('<', switch_byte=0xFF))
write('meshrenderer_typetree.bin', renderer_tree())
missing = ('m_MotionVectors', 'm_SortingOrder')
write('meshrenderer_missing_typetree.bin', renderer_tree(skip=missing))
write('meshrenderer_missing_le.bin', encode('<', skip=missing))
w = Writer('<')
w.pptr()
w.put('iq', 0, 0)
write('meshfilter_le.bin', bytes(w.out))
write('meshfilter_lodmesh_typetree.bin', filter_tree('m_LodMesh'))
