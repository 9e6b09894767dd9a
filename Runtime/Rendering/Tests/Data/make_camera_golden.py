#!/usr/bin/env python3
"""Writes the golden files of the camera's serialization tests, encoded independently with
Python's struct module from the camera's stored layout.

Run from this folder: python3 make_camera_golden.py

  camera_le.bin / camera_be.bin   the stored fields of one camera, little- and big-endian: the
                                  behaviour part (game object reference, enabled flag as a one-byte
                                  "bool", alignment),
                                  then the camera's 19 fields with their two alignment points
  camera_typetree.bin             the class's type tree (nested stored form of file version 9,
                                  little-endian: per node type, name, byte size, index, array flag,
                                  version, meta flags, child count, then the children)
  camera_mask_v1_typetree.bin     the same tree with the culling mask's BitField at version 1
  camera_oldname_typetree.bin     the same tree naming "orthographic" "is ortho graphic"
  camera_missing_typetree.bin     a tree without "m_StereoConvergence", with camera_missing_le.bin
  camera_mask_bit5_clear_le.bin   the fields with a culling mask whose bit 5 is clear (0x00FF0F0F)
  Fuzz/camera/*                   seed inputs of the fuzz target: one form byte (0 little-endian
                                  streamed, 1 big-endian streamed, 2 type tree + data) and the bytes
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import ALIGN, Writer, node, type_tree as stored_tree  # noqa: E402
from stored_form_goldens import pptr_node as pptr, write as write_golden  # noqa: E402

SIMPLE_EDITOR = 0x800
COLOR = 0x200000
MASK = 0x400001

# (name, value) of the camera fields in stored order; the kind decides the encoding.
FIELDS = [
    ('m_ClearFlags', 'unsigned int', 2),
    ('m_BackGroundColor', 'ColorRGBA', (0.25, 0.5, 0.75, 1.0)),
    ('m_NormalizedViewPortRect', 'Rectf', (0.125, 0.25, 0.5, 0.75)),
    ('near clip plane', 'float', 0.5),
    ('far clip plane', 'float', 250.0),
    ('field of view', 'float', 45.0),
    ('orthographic', 'bool', True),
    ('orthographic size', 'float', 7.5),
    ('m_Depth', 'float', -2.0),
    ('m_CullingMask', 'BitField', 0x00FF0F2F),
    ('m_RenderingPath', 'int', 3),
    ('m_TargetTexture', 'PPtr<RenderTexture>', (0, 0)),
    ('m_TargetDisplay', 'int', 1),
    ('m_TargetEye', 'int', 2),
    ('m_HDR', 'bool', True),
    ('m_OcclusionCulling', 'bool', False),
    ('m_StereoConvergence', 'float', 12.0),
    ('m_StereoSeparation', 'float', 0.5),
    ('m_StereoMirrorMode', 'bool', True),
]
ALIGNED_AFTER = {'orthographic', 'm_OcclusionCulling'}


def encode(order, skip=(), values=None):
    values = values or {}
    w = Writer(order)
    w.put('iq', 0, 0)        # m_GameObject: m_FileID, m_PathID
    w.put('B', 1)            # m_Enabled
    w.align()
    for name, kind, value in FIELDS:
        if name in skip:
            continue
        value = values.get(name, value)
        if kind in ('unsigned int', 'BitField'):
            w.put('I', value)
        elif kind == 'int':
            w.put('i', value)
        elif kind == 'float':
            w.put('f', value)
        elif kind == 'bool':
            w.put('B', 1 if value else 0)
        elif kind in ('ColorRGBA', 'Rectf'):
            w.put('ffff', *value)
        elif kind.startswith('PPtr'):
            w.put('iq', *value)
        if name in ALIGNED_AFTER:
            w.align()
    return bytes(w.out)


def field_node(name, kind, mask_version, old_name):
    flags = ALIGN if name in ALIGNED_AFTER else 0
    if kind == 'float':
        return node('float', name, 4, flags=flags | (SIMPLE_EDITOR if name == 'field of view' else 0))
    if kind in ('int', 'unsigned int'):
        return node(kind, name, 4, flags=flags)
    if kind == 'bool':
        return node('bool', old_name if name == 'orthographic' and old_name else name, 1, flags=flags)
    if kind == 'ColorRGBA':
        return node('ColorRGBA', name, flags=COLOR, children=[node('float', c, 4) for c in 'rgba'])
    if kind == 'Rectf':
        return node('Rectf', name, version=2, children=[node('float', c, 4) for c in ('x', 'y', 'width', 'height')])
    if kind == 'BitField':
        return node('BitField', name, version=mask_version, children=[node('unsigned int', 'm_Bits', 4, flags=MASK)])
    if kind.startswith('PPtr'):
        return pptr(kind, name)
    raise ValueError(kind)


def type_tree(mask_version=2, old_name=None, skip=()):
    children = [
        pptr('PPtr<GameObject>', 'm_GameObject', flags=0x10041),
        node('bool', 'm_Enabled', 1, flags=0x101 | ALIGN),
    ]
    for name, kind, _ in FIELDS:
        if name not in skip:
            children.append(field_node(name, kind, mask_version, old_name))
    root = node('Camera', 'Base', version=2, children=children)
    return stored_tree(root)


def write(name, data):
    write_golden(HERE, name, data)


little = encode('<')
write('camera_le.bin', little)
write('camera_be.bin', encode('>'))
write('camera_typetree.bin', type_tree())
write('camera_mask_v1_typetree.bin', type_tree(mask_version=1))
write('camera_oldname_typetree.bin', type_tree(old_name='is ortho graphic'))
write('camera_missing_typetree.bin', type_tree(skip=('m_StereoConvergence',)))
write('camera_missing_le.bin', encode('<', skip=('m_StereoConvergence',)))
write('camera_mask_bit5_clear_le.bin', encode('<', values={'m_CullingMask': 0x00FF0F0F}))

os.makedirs(os.path.join(HERE, 'Fuzz', 'camera'), exist_ok=True)
write('Fuzz/camera/streamed_le', b'\0' + little)
write('Fuzz/camera/streamed_be', b'\1' + encode('>'))
tree = type_tree(mask_version=1)
write('Fuzz/camera/typetree', b'\2' + struct.pack('<I', len(tree)) + tree + little)
