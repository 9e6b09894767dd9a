#!/usr/bin/env python3
"""Web-socket clients for the transport's web-socket host tests, on Debian's python3-websockets.

Usage: qnet_ws_clients.py PORT

Reads one command a line from stdin and reports on stdout, one line an event (flushed):
  open NAME          connect to ws://127.0.0.1:PORT/ asking for "qorvagame"
                     -> "opened NAME <subprotocol>" or "refused NAME"
  send NAME HEX      one binary frame of the given bytes -> "sent NAME"
  mute NAME          stop answering pings -> "muted NAME"
  close NAME         a normal close -> "closed NAME <code>" (from the reader)
  quit               ends the program -> "bye"
Every frame that arrives: "recv NAME <hex>"; every ping: "ping NAME <hex>" (answered unless the
client is muted, then "pong NAME"); the end of a connection: "closed NAME <code>".
"""
import asyncio
import sys

import websockets
import websockets.client
from websockets.exceptions import ConnectionClosed


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Client(websockets.client.WebSocketClientProtocol):
    name = "?"
    muted = False

    async def pong(self, data=b""):
        say("ping %s %s" % (self.name, bytes(data).hex()))
        if self.muted:
            return
        await super().pong(data)
        say("pong %s" % self.name)


async def reader(name, ws):
    try:
        async for message in ws:
            if isinstance(message, str):
                message = message.encode()
            say("recv %s %s" % (name, message.hex()))
    except ConnectionClosed:
        pass
    say("closed %s %s" % (name, ws.close_code))


async def main(port):
    clients = {}
    tasks = []
    loop = asyncio.get_running_loop()

    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        words = line.split()
        if not words:
            continue
        command, rest = words[0], words[1:]
        if command == "quit":
            break
        name = rest[0]
        if command == "open":
            try:
                ws = await websockets.client.connect(
                    "ws://127.0.0.1:%d/" % port, subprotocols=["qorvagame"], create_protocol=Client,
                    ping_interval=None, close_timeout=2, open_timeout=10, max_size=None)
            except Exception:
                say("refused %s" % name)
                continue
            ws.name = name
            clients[name] = ws
            say("opened %s %s" % (name, ws.subprotocol))
            tasks.append(asyncio.ensure_future(reader(name, ws)))
        elif command == "send":
            data = bytes.fromhex(rest[1]) if len(rest) > 1 else b""
            try:
                await clients[name].send(data)
            except ConnectionClosed:
                pass
            say("sent %s" % name)
        elif command == "mute":
            clients[name].muted = True
            say("muted %s" % name)
        elif command == "close":
            await clients[name].close()
    for ws in clients.values():
        ws.transport.abort()
    for task in tasks:
        task.cancel()
    say("bye")


asyncio.run(main(int(sys.argv[1])))
