#!/usr/bin/env python3
"""A bad network between a transport client and server, on loopback (UDP).

Usage: jitter_link.py LISTEN_PORT SERVER_PORT SEED GARBAGE_COUNT

Every datagram the client sends to LISTEN_PORT goes on to 127.0.0.1:SERVER_PORT, and every answer
back to the client, each by a seeded rule: 5 % are dropped, 2 % duplicated, 10 % held back by a
further 30 ms (so later ones overtake them), and every copy is delayed by 20 +- 10 ms. Two seconds
after the first datagram a stranger's socket sends GARBAGE_COUNT datagrams of random bytes (1 to 64
long) straight at the server, over about a second. The link ends 5 s after the last datagram it
saw (or after 700 s) and prints what it did:
  "link forwarded F dropped D duplicated U held H garbage G"
"""
import heapq
import random
import select
import socket
import sys
import time


def main():
    listen_port, server_port, seed, garbage_count = (int(a) for a in sys.argv[1:5])
    rng = random.Random(seed)
    garbage_rng = random.Random(seed + 1)
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.bind(("127.0.0.1", listen_port))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server = ("127.0.0.1", server_port)
    client = None
    due = []  # (time, order, to_server, bytes)
    order = 0
    counts = {"forwarded": 0, "dropped": 0, "duplicated": 0, "held": 0, "garbage": 0}
    started = time.monotonic()
    first = None
    last = started

    def schedule(to_server, data):
        nonlocal order
        if rng.random() < 0.05:
            counts["dropped"] += 1
            return
        copies = 2 if rng.random() < 0.02 else 1
        counts["duplicated"] += copies - 1
        for _ in range(copies):
            delay = rng.uniform(0.010, 0.030)
            if rng.random() < 0.10:
                delay += 0.030
                counts["held"] += 1
            heapq.heappush(due, (time.monotonic() + delay, order, to_server, data))
            order += 1

    while True:
        now = time.monotonic()
        if now - last > 5.0 and first is not None or now - started > 700.0:
            break
        if first is not None and counts["garbage"] < garbage_count and now > first + 2.0:
            # About a second for the whole flood, a burst every millisecond.
            burst = max(1, garbage_count // 1000)
            for _ in range(min(burst, garbage_count - counts["garbage"])):
                length = garbage_rng.randint(1, 64)
                stranger.sendto(bytes(garbage_rng.getrandbits(8) for _ in range(length)), server)
                counts["garbage"] += 1
        wait = 0.001 if first is not None else 1.0
        if due:
            wait = max(0.0, min(wait, due[0][0] - now))
        ready, _, _ = select.select([front, back], [], [], wait)
        for sock in ready:
            while True:
                try:
                    data, address = sock.recvfrom(65536)
                except BlockingIOError:
                    break
                last = time.monotonic()
                if first is None:
                    first = last
                if sock is front:
                    client = address
                    schedule(True, data)
                else:
                    schedule(False, data)
                sock.setblocking(False)
            sock.setblocking(True)
        now = time.monotonic()
        while due and due[0][0] <= now:
            _, _, to_server, data = heapq.heappop(due)
            if to_server:
                back.sendto(data, server)
            elif client is not None:
                front.sendto(data, client)
            counts["forwarded"] += 1
    print("link forwarded %(forwarded)d dropped %(dropped)d duplicated %(duplicated)d held %(held)d garbage %(garbage)d" % counts,
          flush=True)


if __name__ == "__main__":
    main()
