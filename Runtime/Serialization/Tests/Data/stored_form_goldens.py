"""What the golden-writing scripts of the stored-form tests share: a writer of stored fields encoded
with Python's struct module (4-byte alignment, a string as its length and its bytes, a null object
reference), and type-tree nodes in the nested stored form of file version 9 (per node type, name,
byte size, index, array flag, version, meta flags, child count, then the children).

A script in another test folder imports it with this folder on its path:
    sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
"""
import os
import struct

ALIGN = 0x4000
CHILD_ALIGNS = 0x8000
HIDDEN = 0x1


class Writer:
    def __init__(self, order='<'):
        self.order = order
        self.out = bytearray()

    def put(self, fmt, *values):
        self.out += struct.pack(self.order + fmt, *values)

    def align(self):
        while len(self.out) % 4:
            self.out += b'\0'

    def string(self, text):
        data = text.encode()
        self.put('i', len(data))
        self.out += data
        self.align()

    def pptr(self):
        """A null object reference (file id, path id)."""
        self.put('iq', 0, 0)


def node(type_name, name, size=None, version=1, flags=0, children=(), array=0):
    """A type-tree node; without a size, its children's (-1 when one of them has no fixed size)."""
    children = list(children)
    if size is None:
        sizes = [c['size'] for c in children]
        size = -1 if -1 in sizes else sum(sizes)
    if any(c['flags'] & (ALIGN | CHILD_ALIGNS) for c in children):
        flags |= CHILD_ALIGNS
    # A node's editor flags hold for its members too.
    for child in children:
        inherit(child, flags & ~(ALIGN | CHILD_ALIGNS))
    return {'type': type_name, 'name': name, 'size': size, 'version': version, 'flags': flags,
            'children': children, 'array': array}


def inherit(tree_node, flags):
    tree_node['flags'] |= flags
    for child in tree_node['children']:
        inherit(child, flags)


def array_node(element, flags=0):
    return node('Array', 'Array', size=-1, array=1, flags=flags, children=[node('int', 'size', 4), element])


def string_node(name):
    return node('string', name, size=-1, children=[array_node(node('char', 'data', 1), HIDDEN | ALIGN)])


def vector_node(name, element, flags=0, array_flags=0):
    return node('vector', name, flags=flags, children=[array_node(element, array_flags)])


def pptr_node(type_name, name, flags=0):
    """An object reference: "m_FileID" and "m_PathID", both hidden."""
    return node(type_name, name, flags=flags, children=[node('int', 'm_FileID', 4, flags=HIDDEN), node('SInt64', 'm_PathID', 8, flags=HIDDEN)])


def serialize(tree_node, counter):
    out = bytearray(tree_node['type'].encode() + b'\0' + tree_node['name'].encode() + b'\0')
    out += struct.pack('<iiiiIi', tree_node['size'], counter[0], tree_node['array'], tree_node['version'],
                       tree_node['flags'], len(tree_node['children']))
    counter[0] += 1
    for child in tree_node['children']:
        out += serialize(child, counter)
    return bytes(out)


def type_tree(root_node):
    """The stored bytes of a whole tree, its nodes numbered from 0."""
    return serialize(root_node, [0])


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
