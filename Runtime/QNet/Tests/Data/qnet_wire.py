#!/usr/bin/env python3
"""An independent encoder of the transport's datagrams, for the wire goldens.

    qnet_wire.py            prints "<case> <hex>" lines
    qnet_wire.py --corpus D writes the packets into folder D as fuzz seeds

Written from the byte tables alone: big-endian fields, the little-endian exceptions (ack mask,
session echo, checksum, the disconnect's library version) and zlib's crc32 for the checksum.
"""
import os
import struct
import sys
import zlib

DEFAULT = dict(packet=1500, fragment=500, resend=1200, disconnect=2000, connect=2000, ping=500, reduced=100,
               relay_connect=5000, relay_ping=5000, all_cost=20, ack_kind=0, acks_long=0, platform=0)
HEADERS = [3, 6, 4, 5, 8, 6, 4, 6, 5]
FLAGS = [0x00, 0x02, 0x08, 0x01, 0x03, 0x09, 0x04, 0x05, 0x11]


def checksum(channels, **changes):
    c = dict(DEFAULT)
    c.update(changes)
    data = bytes(channels)
    data += struct.pack(">HH", c["packet"], c["fragment"])
    data += struct.pack(">8I", c["resend"], c["disconnect"], c["connect"], c["ping"], c["reduced"],
                        c["relay_connect"], c["relay_ping"], c["all_cost"])
    data += bytes([c["ack_kind"] & 0xFF, c["acks_long"], c["platform"]])
    return zlib.crc32(data) & 0xFFFFFFFF


def system_start(kind, seq, session, own, peer):
    return struct.pack(">HBHHHH", 0, kind, seq, session, own, peer)


def connect_request(seq, session, own, peer, crc, relay=None):
    out = system_start(2 if relay else 1, seq, session, own, peer)
    out += struct.pack(">I", 0x00010001) + struct.pack("<I", crc)
    if relay:
        first, second, network = relay
        out += struct.pack(">HH", first, second) + struct.pack("<Q", network)
    return out


def disconnect(session, own, peer, reason):
    return system_start(3, 0, session, own, peer) + struct.pack("<I", 0x00010001) + bytes([reason])


def ping(seq, session, own, peer, clock, echo, hold, overflow, network, kept_peer_session):
    out = system_start(4, seq, session, own, peer) + struct.pack(">III", clock, echo, hold)
    return out + bytes([overflow, network]) + struct.pack("<H", kept_peer_session)


def user_header(peer, seq, session, ack_kind, acked=0, mask=0):
    out = struct.pack(">HHH", peer, seq, session)
    if ack_kind == 1:
        out += struct.pack(">HI", acked, mask)
    elif ack_kind == 2:
        out += struct.pack(">H", acked) + struct.pack("<Q", mask)
    return out


def message(kind, channel, payload, reliable_id=0, fragment=(0, 0, 0), seq=0, combined=False):
    fields = b""
    if FLAGS[kind] & 0x01:
        fields += struct.pack(">H", reliable_id)
    if FLAGS[kind] & 0x02:
        fields += bytes(fragment)
    elif FLAGS[kind] & 0x0C:
        fields += bytes([seq])
    length = 3 + len(fields) + len(payload)
    assert 3 + len(fields) == HEADERS[kind]
    return bytes([channel]) + struct.pack(">H", length | (0x8000 if combined else 0)) + fields + payload


def cases():
    payload = bytes(range(10))
    crc = checksum([3], ack_kind=1)
    out = {
        "checksum_reliable": struct.pack(">I", crc),
        "checksum_reliable_platform": struct.pack(">I", checksum([3], ack_kind=1, platform=1)),
        "checksum_reliable_ping600": struct.pack(">I", checksum([3], ack_kind=1, ping=600)),
        "checksum_reliable_long": struct.pack(">I", checksum([3], ack_kind=2, acks_long=1)),
        "checksum_mixed": struct.pack(">I", checksum([0, 4, 6], ack_kind=1, packet=1200, fragment=300)),
        "connect_request": connect_request(0x1234, 0x5679, 3, 0, crc),
        "connect_request_relayed": connect_request(0x1235, 0x5679, 3, 9, crc, (0x0A0B, 0x0C0D, 0x1122334455667788)),
        "disconnect": disconnect(0x5679, 3, 7, 10),
        "disconnect_refusal": disconnect(0, 0, 7, 9),
        "ping": ping(0x2222, 0x5679, 3, 7, 123456, 120000, 15, 6, 7, 0xA1B3),
        "user_ack0": user_header(7, 0x3333, 0x5679, 0),
        "user_ack1": user_header(7, 0x3333, 0x5679, 1, 0x0102, 1),
        "user_ack2": user_header(7, 0x3333, 0x5679, 2, 0x0102, 1),
        "combined_single": bytes([0]) + struct.pack(">HH", 0x8000 | 16, 7) + bytes([10]) + payload,
    }
    for kind in range(9):
        out["message_kind%d" % kind] = message(kind, 1, payload, reliable_id=7, fragment=(1, 0, 1), seq=5)
    return out


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--corpus":
        folder = sys.argv[2]
        os.makedirs(folder, exist_ok=True)
        c = cases()
        seeds = {k: v for k, v in c.items() if not k.startswith("checksum") and not k.startswith("message")}
        # Whole user packets: a header for a two-channel slot (Reliable, ReliableFragmented), then messages.
        seeds["user_packet_two_messages"] = user_header(1, 5, 0x5679, 1, 1, 1) + message(3, 0, b"hello", 1) + \
            message(4, 1, b"fragment", 2, (1, 0, 2))
        seeds["user_packet_combined"] = user_header(1, 6, 0x5679, 1, 2, 3) + bytes([0]) + \
            struct.pack(">HH", 0x8000 | 13, 3) + bytes([3]) + b"abc" + bytes([2]) + b"de"
        seeds["user_packet_bad_fragment"] = user_header(1, 7, 0x5679, 1) + message(4, 1, b"x", 3, (1, 4, 2))
        seeds["user_packet_zero_length"] = user_header(1, 8, 0x5679, 1) + bytes([0, 0, 0])
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        return
    for name, data in cases().items():
        print(name, data.hex())


main()
