#!/usr/bin/env python3
"""A browser-like client of the transport test game's web-socket host (Debian's python3-websockets).

Usage: browser_client.py PORT
Connects to ws://127.0.0.1:PORT/ asking for "qorvagame" (retrying while the server starts), sends
one frame on channel 0, prints the server's answer frame (its channel byte and text), closes, and
exits 0; 1 when the server never answered.
"""
import asyncio
import sys

import websockets


async def main(port):
    for _ in range(600):
        try:
            ws = await websockets.connect("ws://127.0.0.1:%d/" % port, subprotocols=["qorvagame"], open_timeout=5,
                                          ping_interval=None)
            break
        except (OSError, asyncio.TimeoutError, websockets.exceptions.InvalidHandshake):
            await asyncio.sleep(0.1)
    else:
        print("browser never reached the server", flush=True)
        return 1
    print("browser connected with sub-protocol %s" % ws.subprotocol, flush=True)
    await ws.send(b"\x00hello from the browser")
    answer = await asyncio.wait_for(ws.recv(), 60)
    print("browser received channel %d '%s'" % (answer[0], answer[1:].decode()), flush=True)
    await ws.close()
    print("browser closed", flush=True)
    return 0


sys.exit(asyncio.run(main(int(sys.argv[1]))))
