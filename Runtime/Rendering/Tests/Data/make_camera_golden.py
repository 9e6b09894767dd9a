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

ALIGN = 0x4000
CHILD_ALIGNS = 0x8000   # on every node above a node that aligns after itself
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


class Writer:
    def __init__(self, order):
        self.order = order
        self.out = bytearray()

    def put(self, fmt, *values):
        self.out += struct.pack(self.order + fmt, *values)

    def align(self):
        while len(self.out) % 4:
            self.out += b'\0'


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


class Tree:
    def node(self, type_name, name, size=None, version=1, flags=0, children=()):
        """A node; a composite's size is the sum of its children's (alignment padding not counted)."""
        if size is None:
            size = sum(child['size'] for child in children)
        if any(child['flags'] & (ALIGN | CHILD_ALIGNS) for child in children):
            flags |= CHILD_ALIGNS
        # A field's editor flags hold for its members too.
        inherited = flags & ~(ALIGN | CHILD_ALIGNS)
        for child in children:
            inherit(child, inherited)
        return {'type': type_name, 'name': name, 'size': size, 'version': version, 'flags': flags,
                'children': list(children)}


def inherit(tree_node, flags):
    tree_node['flags'] |= flags
    for child in tree_node['children']:
        inherit(child, flags)


def pptr(t, type_name, name, flags=0):
    """An object reference: "m_FileID" and "m_PathID", both hidden (flag 1)."""
    return t.node(type_name, name, flags=flags, children=[t.node('int', 'm_FileID', 4, flags=1), t.node('SInt64', 'm_PathID', 8, flags=1)])


def serialize(tree_node, counter):
    out = bytearray(tree_node['type'].encode() + b'\0' + tree_node['name'].encode() + b'\0')
    out += struct.pack('<iiiiIi', tree_node['size'], counter[0], 0, tree_node['version'], tree_node['flags'],
                       len(tree_node['children']))
    counter[0] += 1
    for child in tree_node['children']:
        out += serialize(child, counter)
    return bytes(out)


def field_node(t, name, kind, mask_version, old_name):
    flags = ALIGN if name in ALIGNED_AFTER else 0
    if kind == 'float':
        return t.node('float', name, 4, flags=flags | (SIMPLE_EDITOR if name == 'field of view' else 0))
    if kind in ('int', 'unsigned int'):
        return t.node(kind, name, 4, flags=flags)
    if kind == 'bool':
        return t.node('bool', old_name if name == 'orthographic' and old_name else name, 1, flags=flags)
    if kind == 'ColorRGBA':
        return t.node('ColorRGBA', name, flags=COLOR, children=[t.node('float', c, 4) for c in 'rgba'])
    if kind == 'Rectf':
        return t.node('Rectf', name, version=2, children=[t.node('float', c, 4) for c in ('x', 'y', 'width', 'height')])
    if kind == 'BitField':
        return t.node('BitField', name, version=mask_version, children=[t.node('unsigned int', 'm_Bits', 4, flags=MASK)])
    if kind.startswith('PPtr'):
        return pptr(t, kind, name)
    raise ValueError(kind)


def type_tree(mask_version=2, old_name=None, skip=()):
    t = Tree()
    children = [
        pptr(t, 'PPtr<GameObject>', 'm_GameObject', flags=0x10041),
        t.node('bool', 'm_Enabled', 1, flags=0x101 | ALIGN),
    ]
    for name, kind, _ in FIELDS:
        if name not in skip:
            children.append(field_node(t, name, kind, mask_version, old_name))
    root = t.node('Camera', 'Base', version=2, children=children)
    return serialize(root, [0])


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


little = encode('<')
write('camera_le.bin', little)
write('camera_be.bin', encode('>'))
write('camera_typetree.bin', type_tree())
write('camera_mask_v1_typetree.bin', type_tree(mask_version=1))
write('camera_oldname_typetree.bin', type_tree(old_name='is ortho graphic'))
write('camera_missing_typetree.bin', type_tree(skip=('m_StereoConvergence',)))
write('camera_missing_le.bin', encode('<', skip=('m_StereoConvergence',)))
write('camera_mask_bit5_clear_le.bin', encode('<', values={'m_CullingMask': 0x00FF0F0F}))

os.makedirs('Fuzz/camera', exist_ok=True)
write('Fuzz/camera/streamed_le', b'\0' + little)
write('Fuzz/camera/streamed_be', b'\1' + encode('>'))
tree = type_tree(mask_version=1)
write('Fuzz/camera/typetree', b'\2' + struct.pack('<I', len(tree)) + tree + little)
