#!/usr/bin/env python3
"""A small relay server for the transport's relay tests (UDP on loopback).

Usage: qnet_relay.py [PORT]
Binds 127.0.0.1 on PORT (a port the kernel chooses when none is given) and prints "port N". Given a
PORT it serves a game: it reads no commands and ends at the first release notice (or after 90 s
without one). Every datagram it reads is
reported on stdout (one line each, flushed):
  system packets (bytes 0-1 zero):
    kind 5 of 27 bytes, connection id 0: a host registers (network id, second id, node id). The node
        asked for (or the next free one for 0) is answered A = B = node; node 7 is answered A = 7,
        B = 8 and node 0xEE01 with error code 3.            -> "register node N network X second Y"
    kind 5 of 27 bytes, connection id c: the route request of connection c of a peer to node N. The
        requester's end gets the next routing value A (from 1000); the answer is A and B = N.
                                                            -> "route c A B network X"
    kind 6 of 5 bytes: a host releases its node.            -> "notice node N"
    kind 7 of 5 bytes: a relay ping.                        -> "ping node N"
  prefixed datagrams (first and second routing value, 16-bit each, then a datagram): the sender is
    end `second` from now on; the rest goes to end `first` without the prefix.
                                                            -> "forward F S LENGTH KIND" (and for
    a kind-2 connect request "connect-request F S network X" with its routing values)
  the 4 bytes "MARK": nothing else was waiting before it.   -> "marker"
Commands on stdin: "disconnect N" (the 11-byte kind-6 packet with node N's network id, to node N),
"disconnect-other N" (another network id), "disconnect-short N" (10 bytes), "answer-again" (the last
route answer again with A + 100 and B + 100), "quit".
"""
import os
import select
import socket
import struct
import sys
import time


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def answer(error, connection, a, b):
    return bytes([0, 0, 5, error]) + struct.pack(">HHH", connection, a, b)


def main():
    serving = len(sys.argv) > 1
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", int(sys.argv[1]) if serving else 0))
    ends_at = time.monotonic() + 90
    say("port %d" % sock.getsockname()[1])
    ends = {}        # routing value -> address
    networks = {}    # node -> network id
    next_node = 1
    next_end = 1000
    last_route = None
    pending = b""

    def command(words):
        nonlocal last_route
        if not words or words[0] == "quit":
            return not (words and words[0] == "quit")
        if words[0].startswith("disconnect"):
            node = int(words[1])
            network = networks.get(node, 0)
            if words[0] == "disconnect-other":
                network += 1
            packet = bytes([0, 0, 6]) + struct.pack("<Q", network)
            if words[0] == "disconnect-short":
                packet = packet[:10]
            sock.sendto(packet, ends[node])
            say("sent %s %d" % (words[0], node))
        elif words == ["answer-again"] and last_route is not None:
            to, connection, a, b = last_route
            sock.sendto(answer(0, connection, a + 100, b + 100), to)
            say("sent answer-again")
        return True

    while True:
        if serving:
            ready, _, _ = select.select([sock], [], [], max(0.0, ends_at - time.monotonic()))
            if not ready:
                break
        else:
            ready, _, _ = select.select([sock, sys.stdin], [], [])
        if sys.stdin in ready:
            # Whole lines from the raw descriptor: a buffered reader would hide a second line from select.
            chunk = os.read(0, 4096)
            pending += chunk
            lines = pending.split(b"\n")
            pending = lines.pop()
            if not chunk:
                lines.append(b"quit")
            for line in lines:
                if not command(line.decode().split()):
                    say("bye")
                    return
        if sock not in ready:
            continue
        data, sender = sock.recvfrom(65536)
        if data == b"MARK":
            say("marker")
        elif data[:2] == b"\0\0" and len(data) >= 3:
            kind = data[2]
            if kind == 5 and len(data) == 27:
                network, second = struct.unpack("<QQ", data[7:23])
                node, connection = struct.unpack(">HH", data[23:27])
                if connection == 0:
                    if node == 0:
                        node, next_node = next_node, next_node + 1
                    networks[node] = network
                    ends[node] = sender
                    say("register node %d network %X second %X" % (node, network, second))
                    if node == 7:
                        sock.sendto(answer(0, 0, 7, 8), sender)
                    elif node == 0xEE01:
                        sock.sendto(answer(3, 0, node, node), sender)
                    else:
                        sock.sendto(answer(0, 0, node, node), sender)
                else:
                    a, next_end = next_end, next_end + 1
                    ends[a] = sender
                    last_route = (sender, connection, a, node)
                    say("route %d %d %d network %X" % (connection, a, node, network))
                    sock.sendto(answer(0, connection, a, node), sender)
            elif kind == 6 and len(data) == 5:
                say("notice node %d" % struct.unpack(">H", data[3:5]))
                if serving:
                    break
            elif kind == 7 and len(data) == 5:
                say("ping node %d" % struct.unpack(">H", data[3:5]))
            else:
                say("unknown kind %d length %d" % (kind, len(data)))
        elif len(data) >= 7:
            first, second = struct.unpack(">HH", data[:4])
            ends[second] = sender
            inner = data[4:]
            kind = inner[2] if inner[:2] == b"\0\0" else 0
            say("forward %d %d %d %d" % (first, second, len(inner), kind))
            if kind == 2 and len(inner) == 31:
                f, s = struct.unpack(">HH", inner[19:23])
                say("connect-request %d %d network %X" % (f, s, struct.unpack("<Q", inner[23:31])[0]))
            if first in ends:
                sock.sendto(inner, ends[first])
        else:
            say("short datagram %d" % len(data))
    say("bye")


main()
