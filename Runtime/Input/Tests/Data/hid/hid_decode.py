#!/usr/bin/env python3
"""A decoder of HID report descriptors (the HID 1.11 short-item format) and input reports.

Usage: hid_decode.py <descriptor file> [report as hex ...]
Prints the top-level collection, the input report length and data-index count, every input button
and value caps in descriptor order (data indices numbered per usage from 0), then, per report, the
data items: values always, buttons only when on, in data-index order.
"""
import sys


def signed(data):
    if not data:
        return 0
    value = int.from_bytes(data, "little")
    bits = 8 * len(data)
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


def parse(descriptor):
    g = dict(page=0, lmin=0, lmax=0, size=0, count=0, rid=0)
    usages, umin, umax = [], None, None
    caps, depth, top, offsets, next_index, numbered = [], 0, None, {}, 0, False
    i = 0
    while i < len(descriptor):
        prefix = descriptor[i]
        size = [0, 1, 2, 4][prefix & 3]
        data = descriptor[i + 1:i + 1 + size]
        i += 1 + size
        kind, tag = (prefix >> 2) & 3, prefix >> 4
        u = int.from_bytes(data, "little") if data else 0
        if kind == 0:
            if tag == 10:
                if depth == 0 and top is None:
                    top = (g["page"], usages[0] if usages else (umin or 0))
                depth += 1
            elif tag == 12:
                depth -= 1
            elif tag == 8:
                start = offsets.get(g["rid"], 0)
                offsets[g["rid"]] = start + g["size"] * g["count"]
                constant, variable = u & 1, (u >> 1) & 1
                if not constant:
                    button = (not variable) or g["size"] == 1
                    base = dict(rid=g["rid"], page=g["page"], button=button, array=not variable, size=g["size"],
                                lmin=g["lmin"], lmax=g["lmax"])
                    if umin is not None and umax is not None:
                        n = umax - umin + 1
                        caps.append(dict(base, range=True, umin=umin, umax=umax, dmin=next_index,
                                         dmax=next_index + n - 1, offset=start, count=g["count"]))
                        next_index += n
                    elif not variable:
                        for usage in usages:
                            caps.append(dict(base, range=False, umin=usage, umax=usage, dmin=next_index,
                                             dmax=next_index, offset=start, count=g["count"]))
                            next_index += 1
                    else:
                        n = min(len(usages), g["count"])
                        for k in range(n):
                            caps.append(dict(base, range=False, umin=usages[k], umax=usages[k], dmin=next_index,
                                             dmax=next_index, offset=start + k * g["size"],
                                             count=g["count"] - k if k == n - 1 else 1))
                            next_index += 1
            usages, umin, umax = [], None, None
        elif kind == 1:
            if tag == 0: g["page"] = u
            elif tag == 1: g["lmin"] = signed(data)
            elif tag == 2: g["lmax"] = signed(data)
            elif tag == 7: g["size"] = u
            elif tag == 8: g["rid"] = u; numbered = True
            elif tag == 9: g["count"] = u
        elif kind == 2:
            if tag == 0: usages.append(u)
            elif tag == 1: umin = u
            elif tag == 2: umax = u
    length = (max(offsets.values()) + 7) // 8 + 1 if offsets else 0
    return top, length, next_index, caps


def bits(body, offset, size):
    value = 0
    for k in range(size):
        b = offset + k
        if b // 8 < len(body) and body[b // 8] & (1 << (b % 8)):
            value |= 1 << k
    return value


def decode(caps, report):
    rid, body, items = report[0], report[1:], []
    for c in caps:
        if c["rid"] != rid:
            continue
        n = c["dmax"] - c["dmin"] + 1
        if c["array"]:
            if c["range"]:
                for e in range(c["count"]):
                    sel = bits(body, c["offset"] + e * c["size"], c["size"]) - c["lmin"]
                    if 0 <= sel < n:
                        items.append((c["dmin"] + sel, 1))
        elif c["button"]:
            for k in range(min(n, c["count"])):
                if bits(body, c["offset"] + k, 1):
                    items.append((c["dmin"] + k, 1))
        else:
            for k in range(min(n, c["count"])):
                items.append((c["dmin"] + k, bits(body, c["offset"] + k * c["size"], c["size"])))
    return sorted(items)


def main():
    descriptor = open(sys.argv[1], "rb").read()
    top, length, indices, caps = parse(descriptor)
    print("collection %d %d length %d indices %d" % (top[0], top[1], length, indices))
    for c in caps:
        print("%s page %d usages %d-%d indices %d-%d report %d range %d logical %d %d size %d count %d" % (
            "button" if c["button"] else "value", c["page"], c["umin"], c["umax"], c["dmin"], c["dmax"], c["rid"],
            int(c["range"]), c["lmin"], c["lmax"], c["size"], c["count"]))
    for text in sys.argv[2:]:
        items = decode(caps, bytes.fromhex(text))
        print("data " + " ".join("%d=%d" % item for item in items))


if __name__ == "__main__":
    main()
