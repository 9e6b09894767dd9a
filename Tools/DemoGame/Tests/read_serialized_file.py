#!/usr/bin/env python3
"""An independent reader of serialized files (format version 17, flat type trees).

    read_serialized_file.py <file> ...

For every object it walks the stored type tree of the object's type over the object's bytes and
checks that the walk ends exactly at the object's size. It prints one line per type entry and per
object, and exits with status 1 when a file cannot be read or an object's walk disagrees.
"""
import struct
import sys

ALIGN_AFTER = 0x4000
MONO_BEHAVIOUR = 114


class Reader:
    def __init__(self, data, start, little):
        self.data, self.pos, self.start = data, start, start
        self.order = "<" if little else ">"

    def take(self, fmt):
        fmt = self.order + fmt
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]

    def cstring(self):
        end = self.data.index(b"\0", self.pos)
        text = self.data[self.pos:end].decode("utf-8", "replace")
        self.pos = end + 1
        return text

    def align4(self):
        self.pos = self.start + ((self.pos - self.start + 3) & ~3)


def read_tree(r):
    count, buffer_size = r.take("II")
    nodes = []
    for _ in range(count):
        version, level, is_array, type_offset, name_offset, byte_size, index, meta = r.take("hBBIIiiI")
        nodes.append({"level": level, "array": is_array, "size": byte_size, "meta": meta,
                      "type": type_offset, "name": name_offset})
    strings = r.data[r.pos:r.pos + buffer_size]
    r.pos += buffer_size
    for node in nodes:
        for key in ("type", "name"):
            offset = node[key]
            if offset & 0x80000000:
                node[key] = "#common%d" % (offset & 0x7FFFFFFF)
            else:
                node[key] = strings[offset:strings.index(b"\0", offset)].decode()
    return nodes


def children(nodes, i):
    level, kids = nodes[i]["level"], []
    for j in range(i + 1, len(nodes)):
        if nodes[j]["level"] <= level:
            break
        if nodes[j]["level"] == level + 1:
            kids.append(j)
    return kids


def walk(nodes, i, data, pos, end, order):
    node, kids = nodes[i], children(nodes, i)
    if node["array"]:
        count = struct.unpack_from(order + "i", data, pos)[0]
        pos += 4
        if count < 0 or count > end - pos + 1:
            raise ValueError("array count %d out of range" % count)
        for _ in range(count):
            pos = walk(nodes, kids[1], data, pos, end, order)
    elif kids:
        for kid in kids:
            pos = walk(nodes, kid, data, pos, end, order)
    else:
        pos += node["size"]
    if node["meta"] & ALIGN_AFTER:
        pos = (pos + 3) & ~3
    if pos > end:
        raise ValueError("the tree reads past the object")
    return pos


def check(path):
    data = open(path, "rb").read()
    metadata_size, file_size, version, data_offset = struct.unpack_from(">IIII", data, 0)
    if version != 17:
        raise ValueError("format version %d, not 17" % version)
    r = Reader(data, 20, data[16] == 0)
    r.cstring()  # engine version
    r.take("i")  # build target
    has_trees = r.take("B") != 0
    types = []
    for _ in range(r.take("i")):
        class_id = r.take("i")
        r.take("B")
        script_index = r.take("h")
        script_hash = r.take("16s") if class_id == MONO_BEHAVIOUR else None
        r.take("16s")  # type hash
        tree = read_tree(r) if has_trees else None
        types.append((class_id, script_index, script_hash, tree))
        print("%s type %d script %d hash %s nodes %d" % (path, class_id, script_index,
              script_hash.hex() if script_hash else "-", len(tree) if tree else 0))
    objects = []
    for _ in range(r.take("i")):
        r.align4()
        local_id = r.take("q")
        start, size, type_id = r.take("IIi")
        objects.append((local_id, start, size, type_id))
    failures = 0
    for local_id, start, size, type_id in objects:
        class_id, script_index, _, tree = types[type_id]
        begin = data_offset + start
        consumed = walk(tree, 0, data, begin, begin + size, r.order) - begin
        ok = consumed == size
        failures += 0 if ok else 1
        print("%s object %d class %d script %d size %d tree %d %s" % (path, local_id, class_id, script_index,
              size, consumed, "ok" if ok else "MISMATCH"))
    return failures


def main(paths):
    failures = 0
    for path in paths:
        try:
            failures += check(path)
        except (ValueError, IndexError, struct.error) as error:
            print("%s: %s" % (path, error))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
