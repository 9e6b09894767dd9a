#!/usr/bin/env python3
"""A small VRPN device server, written from the protocol's published wire format, independently of
the engine's client.

    vrpn_server.py [--port P] [--auto DEVICE:V1,V2,...] [--auto-button DEVICE:N] [--auto-tracker DEVICE:SENSOR]

Listens on 127.0.0.1 (port 0: the kernel's choice) and prints "port N". Each side of a TCP
connection first sends a 24-byte cookie ("vrpn: ver. 07.35  0", NUL-padded); the server checks the
major version (07) of the client's. Messages are big-endian: u32 length (24 + body), i32 seconds,
i32 microseconds, i32 sender, i32 type, u32 sequence, then the body padded to 8 bytes. Types -1
and -2 describe the sender or type whose id stands in the sender field (u32 length with the NUL,
the name, NUL). After the cookies the server describes its three report types.

Commands, one a line on standard input (the server answers each with "ok" once done):
    analog DEVICE V1 V2 ...              an analog report: f64 count, then the f64 values
    button DEVICE NUMBER STATE           a button report: i32 number, i32 state
    tracker DEVICE SENSOR PX PY PZ QX QY QZ QW
                                         a tracker report: i32 sensor, 4 bytes padding, 3 + 4 f64
    raw HEX                              bytes as given, to every client
    leave                                closes every client and the listening socket
    return                               listens again on the same port
    quit
A device's sender description goes out before its first report. Events are printed as lines:
"connected", "cookie <text>", "sender <id> <name>", "type <id> <name>", "closed".

With --auto the server sends, every 20 ms to every client that described itself, an analog report
of the device with the values given (and a button or tracker report for --auto-button and
--auto-tracker), with values that grow by 1 each time; it runs until its standard input closes.
"""
import argparse
import os
import selectors
import socket
import struct
import sys
import time

COOKIE = b"vrpn: ver. 07.35  0".ljust(24, b"\0")
TYPES = {"analog": (0, "vrpn_Analog Channel"), "button": (1, "vrpn_Button Change"), "tracker": (2, "vrpn_Tracker Pos_Quat")}


def say(text):
    print(text, flush=True)


def message(sender, kind, body, sequence):
    now = time.time()
    header = struct.pack(">IiiiiI", 24 + len(body), int(now), int((now % 1) * 1e6), sender, kind, sequence)
    return header + body + b"\0" * ((8 - len(body) % 8) % 8)


def description(ident, kind, name, sequence):
    data = name.encode() + b"\0"
    return message(ident, kind, struct.pack(">I", len(data)) + data, sequence)


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.inbox = b""
        self.cookie_ok = False
        self.senders = {}
        self.sequence = 0
        self.described = set()

    def send(self, data):
        try:
            self.sock.sendall(data)
        except OSError:
            pass

    def next_sequence(self):
        self.sequence += 1
        return self.sequence


class Server:
    def __init__(self, port):
        self.selector = selectors.DefaultSelector()
        self.clients = []
        self.devices = {}
        self.port = port
        self.listener = None
        self.listen()

    def listen(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port))
        self.port = self.listener.getsockname()[1]
        self.listener.listen(8)
        self.selector.register(self.listener, selectors.EVENT_READ, "listener")

    def leave(self):
        for client in list(self.clients):
            self.drop(client, quiet=True)
        self.selector.unregister(self.listener)
        self.listener.close()
        self.listener = None

    def drop(self, client, quiet=False):
        self.selector.unregister(client.sock)
        client.sock.close()
        self.clients.remove(client)
        if not quiet:
            say("closed")

    def accept(self):
        sock, _ = self.listener.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client = Client(sock)
        self.clients.append(client)
        self.selector.register(sock, selectors.EVENT_READ, client)
        say("connected")
        client.send(COOKIE)
        for ident, name in TYPES.values():
            client.send(description(ident, -2, name, client.next_sequence()))

    def sender_id(self, device):
        if device not in self.devices:
            self.devices[device] = len(self.devices)
        return self.devices[device]

    def report(self, kind, device, body):
        ident = self.sender_id(device)
        for client in self.clients:
            if not client.cookie_ok:
                continue
            if device not in client.described:
                client.send(description(ident, -1, device, client.next_sequence()))
                client.described.add(device)
            client.send(message(ident, TYPES[kind][0], body, client.next_sequence()))

    def receive(self, client):
        try:
            data = client.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.drop(client)
            return
        client.inbox += data
        if not client.cookie_ok:
            if len(client.inbox) < 24:
                return
            cookie, client.inbox = client.inbox[:24], client.inbox[24:]
            if not cookie.startswith(b"vrpn: ver. 07"):
                say("bad cookie")
                self.drop(client)
                return
            client.cookie_ok = True
            say("cookie " + cookie.rstrip(b"\0").decode())
        while len(client.inbox) >= 24:
            length, _, _, sender, kind, _ = struct.unpack(">IiiiiI", client.inbox[:24])
            whole = 24 + (length - 24 + 7) // 8 * 8
            if len(client.inbox) < whole:
                break
            body = client.inbox[24:length]
            client.inbox = client.inbox[whole:]
            if kind in (-1, -2):
                (size,) = struct.unpack(">I", body[:4])
                name = body[4:4 + size - 1].decode()
                say(("sender " if kind == -1 else "type ") + str(sender) + " " + name)
                if kind == -1:
                    client.senders[sender] = name

    def command(self, line, quiet=False):
        words = line.split()
        if not words:
            return True
        verb = words[0]
        if verb == "analog":
            values = [float(v) for v in words[2:]]
            self.report("analog", words[1], struct.pack(">d", len(values)) + b"".join(struct.pack(">d", v) for v in values))
        elif verb == "button":
            self.report("button", words[1], struct.pack(">ii", int(words[2]), int(words[3])))
        elif verb == "tracker":
            v = [float(x) for x in words[3:10]]
            self.report("tracker", words[1], struct.pack(">i4x7d", int(words[2]), *v))
        elif verb == "raw":
            for client in self.clients:
                client.send(bytes.fromhex(words[1]))
        elif verb == "leave":
            self.leave()
        elif verb == "return":
            self.listen()
        elif verb == "quit":
            return False
        if not quiet:
            say("ok")
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--auto")
    parser.add_argument("--auto-button")
    parser.add_argument("--auto-tracker")
    args = parser.parse_args()
    server = Server(args.port)
    say("port %d" % server.port)
    server.selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
    pending = ""
    step = 0
    next_auto = time.time()
    while True:
        timeout = max(0.0, next_auto - time.time()) if args.auto else None
        for key, _ in server.selector.select(timeout):
            if key.data == "listener":
                server.accept()
            elif key.data == "stdin":
                chunk = os.read(sys.stdin.fileno(), 4096).decode()
                if not chunk:
                    return
                pending += chunk
                while "\n" in pending:
                    line, pending = pending.split("\n", 1)
                    if not server.command(line):
                        return
            else:
                server.receive(key.data)
        if args.auto and time.time() >= next_auto:
            next_auto = time.time() + 0.02
            step += 1
            device, values = args.auto.split(":")
            server.command("analog %s %s" % (device, " ".join(str(float(v) + step) for v in values.split(","))), quiet=True)
            if args.auto_button:
                device, number = args.auto_button.split(":")
                server.command("button %s %s %d" % (device, number, step % 2), quiet=True)
            if args.auto_tracker:
                device, sensor = args.auto_tracker.split(":")
                server.command("tracker %s %s %d 2 3 0 0 0 1" % (device, sensor, step), quiet=True)


if __name__ == "__main__":
    main()
