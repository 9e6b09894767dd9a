#!/usr/bin/env python3
"""Writes the seed inputs of the peer's datagram fuzz target (Fuzz/PeerDatagramFuzzer.cc).

    make_peer_seeds.py <output folder>

An input is a run of (sender byte, length byte, datagram) triples (bit 0x10 of the first sender byte
secures the peer); each datagram is laid out as the
peer's own wire format has it: a kind byte, then big-endian numbers.
"""
import os
import struct
import sys

REQUEST, ACCEPT, REFUSED, DATA, ACK, PING, PING_REPLY, UPING, UPONG = 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA8, 0xA9, 0xAA, 0xAB
RELIABLE_ORDERED, UNRELIABLE, SEQUENCED = 3, 0, 1
MORE, DISCONNECT = 0x08, 0x10


# The requester's X25519 public key (any 32 bytes are a key).
KEY = bytes(range(9, 41))


def request(guid, password=b'pw'):
    return bytes([REQUEST]) + b'QPK' + struct.pack('>QB', guid, len(password)) + password + KEY


def data(flags, sequence, payload):
    return bytes([DATA, flags]) + struct.pack('>I', sequence) + payload


def rpc(name_code, bits, payload):
    return bytes([11]) + name_code + struct.pack('>I', bits) + payload


def run(*datagrams):
    out = b''
    for sender, datagram in datagrams:
        out += bytes([sender, len(datagram)]) + datagram
    return out


SEEDS = {
    'connect_then_messages': run((0, request(7)), (0, data(RELIABLE_ORDERED, 0, b'\x80hello')),
                                 (0, data(RELIABLE_ORDERED, 2, b'\x81later')), (0, data(RELIABLE_ORDERED, 1, b'\x82between')),
                                 (0, data(UNRELIABLE, 0, b'\x83u')), (0, data(SEQUENCED, 5, b'\x84s')), (0, data(SEQUENCED, 4, b'\x85old'))),
    'fragments': run((1, request(8)), (1, data(RELIABLE_ORDERED | MORE, 0, b'\x90' + b'a' * 100)),
                     (1, data(RELIABLE_ORDERED, 1, b'b' * 50))),
    'wrong_password_and_full': run((0, request(1, b'no')), (1, request(2)), (2, request(3)), (3, request(4))),
    'pings': run((0, request(9)), (0, bytes([PING]) + struct.pack('>Q', 5)), (0, bytes([PING_REPLY]) + struct.pack('>QQ', 900, 7000)),
                 (2, bytes([UPING]) + struct.pack('>QB', 3, 0)), (2, bytes([UPONG]) + struct.pack('>QQQ', 1, 2, 3))),
    'stamp_and_ack': run((0, request(10)), (0, data(RELIABLE_ORDERED, 0, bytes([27]) + struct.pack('>Q', 12345) + b'\x86')),
                         (0, bytes([ACK]) + struct.pack('>I', 0)), (0, bytes([ACCEPT]) + struct.pack('>Q', 4) + b'\x7f\x00\x00\x01\x00\x05')),
    'disconnect': run((0, request(11)), (0, data(RELIABLE_ORDERED | DISCONNECT, 0, b'')), (0, data(RELIABLE_ORDERED, 1, b'\x80late'))),
    'secured_connect': run((0x10, request(13)), (0x10, bytes([0xAC]) + bytes(8) + b'sealed?' + bytes(16)),
                           (0x10, data(RELIABLE_ORDERED, 0, b'\x80plain on a sealed connection'))),
    'calls': run((0, request(12)), (0, data(RELIABLE_ORDERED, 0, rpc(b'\x00', 0, b''))),
                 (0, data(RELIABLE_ORDERED, 1, rpc(b'\xff\xff\xff', 40, b'\x01\x02'))),
                 (0, data(RELIABLE_ORDERED, 2, bytes([27]) + struct.pack('>Q', 1) + rpc(b'\x10', 8, b'\x05')))),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(content)


if __name__ == '__main__':
    main()
