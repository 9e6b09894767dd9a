#!/usr/bin/env python3
"""Reads a minidump in the published format on its own and prints what a crash report needs:

    pid <process id from the misc-info stream>
    exception <thread id>
    thread <id> <context bytes> <stack bytes> <1 when the context's stack pointer lies in the stack
           memory, else 0> <name>

Every location is checked against the file; a malformed dump exits with status 1 and a message."""
import struct
import sys

THREAD_LIST, EXCEPTION, MISC_INFO, THREAD_NAMES = 3, 6, 15, 24
AMD64_CONTEXT_SIZE = 1232
RSP_OFFSET = 0x98


def fail(message):
    print("malformed: " + message, file=sys.stderr)
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()

    def take(fmt, at):
        size = struct.calcsize(fmt)
        if at < 0 or at + size > len(data):
            fail("%s at %d runs past the end (%d bytes)" % (fmt, at, len(data)))
        return struct.unpack_from(fmt, data, at)

    def string(rva):
        (length,) = take("<I", rva)
        if rva + 4 + length > len(data) or length % 2:
            fail("string at %d" % rva)
        return data[rva + 4:rva + 4 + length].decode("utf-16-le")

    signature, version, count, directory, _, _, _ = take("<IIIIIIQ", 0)
    if signature != 0x504D444D or version & 0xFFFF != 0xA793:
        fail("signature %08x version %08x" % (signature, version))
    streams = {}
    for i in range(count):
        kind, size, rva = take("<III", directory + 12 * i)
        if rva + size > len(data):
            fail("stream %d past the end" % kind)
        streams[kind] = (size, rva)

    names = {}
    if THREAD_NAMES in streams:
        _, rva = streams[THREAD_NAMES]
        (n,) = take("<I", rva)
        for i in range(n):
            thread, name_rva = take("<IQ", rva + 4 + 12 * i)
            names[thread] = string(name_rva)
    if MISC_INFO in streams:
        _, rva = streams[MISC_INFO]
        size_of_info, flags, pid = take("<III", rva)
        if flags & 1:
            print("pid %d" % pid)
    if EXCEPTION in streams:
        _, rva = streams[EXCEPTION]
        print("exception %d" % take("<I", rva)[0])
    if THREAD_LIST not in streams:
        fail("no thread list")
    size, rva = streams[THREAD_LIST]
    (n,) = take("<I", rva)
    if 4 + 48 * n > size:
        fail("thread list of %d entries in %d bytes" % (n, size))
    for i in range(n):
        thread, _, _, _, _, stack_start, stack_size, stack_rva, context_size, context_rva = take(
            "<IIIIQQIIII", rva + 4 + 48 * i)
        if stack_rva + stack_size > len(data) or context_rva + context_size > len(data):
            fail("thread %d's memory past the end" % thread)
        inside = 0
        if context_size >= AMD64_CONTEXT_SIZE:
            (rsp,) = take("<Q", context_rva + RSP_OFFSET)
            inside = 1 if stack_size > 0 and stack_start <= rsp < stack_start + stack_size else 0
        print("thread %d %d %d %d %s" % (thread, context_size, stack_size, inside, names.get(thread, "")))


if __name__ == "__main__":
    main(sys.argv[1])
