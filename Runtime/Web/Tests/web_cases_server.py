#!/usr/bin/env python3
"""The web test game's case server: binds 127.0.0.1 on a port the kernel chooses, prints that port
on its first output line, and writes one JSON line per request to the record file: method, path,
the body received (length and CRC-32) and the body sent (length and CRC-32, zlib's). Answers name
the server "web-cases"; a query after a path is recorded and otherwise ignored.

    web_cases_server.py RECORD_FILE

Paths (any method):
  /bytes/N        200, N bytes (byte i is i % 251) with a Content-Length
  /chunked/N      200, the same N bytes in chunks of 64 KiB ("Transfer-Encoding: chunked")
  /echo           200, the request body back, with "X-Echo-Method", "X-Echo-Length",
                  "X-Echo-Crc32" (of the body received, 8 hex digits) and "X-Echo-Probe" (the
                  request's "X-Probe" header, or "none")
  /empty          204 without a body
  /slow           the status line never comes: waits until the client goes away
  /cut/N          200 announcing N bytes, sends half of them and closes the connection
  /loop           302 to /loop itself (an absolute URL)
  /to-ftp         302 to ftp://127.0.0.1:9/file
  /to-rel/N       302 to "../bytes/N" (a path relative to the request's)
  /redirect/N?to=URL  status N with "Location: URL" (URL unescaped), no body
  /stall/KEY?first=K  reads K bytes of the request body, then no more until RECORD_FILE.KEY exists:
                  loopback_http.stall_body (not recorded as the others are)
"""

import json
import os
import select
import sys
import threading
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loopback_http import AnyMethodHandler, serve, stall_body  # noqa: E402

record_path = sys.argv[1]
record_lock = threading.Lock()


def pattern(n):
    return bytes(i % 251 for i in range(251)) * (n // 251) + bytes(range(n % 251))


def crc(data):
    return '%08x' % (zlib.crc32(data) & 0xffffffff)


class Handler(AnyMethodHandler):
    def version_string(self):
        return 'web-cases'

    def record(self, received, sent):
        entry = {'method': self.command, 'path': self.path, 'received_length': len(received), 'received_crc32': crc(received),
                 'sent_length': len(sent), 'sent_crc32': crc(sent)}
        with record_lock:
            with open(record_path, 'a') as f:
                f.write(json.dumps(entry) + '\n')

    def answer(self, status, body=b'', headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if status != 204:
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if self.command != 'HEAD' and status != 204:
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip('/').split('/')
        if parts[0] == 'stall':
            stall_body(self, record_path, parts[1], int(urllib.parse.parse_qs(url.query)['first'][0]))
            return
        body = self.read_body()
        if parts[0] == 'bytes':
            data = pattern(int(parts[1]))
            self.record(body, b'' if self.command == 'HEAD' else data)
            self.answer(200, data)
        elif parts[0] == 'chunked':
            data = pattern(int(parts[1]))
            self.record(body, data)
            self.send_response(200)
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            for at in range(0, len(data), 65536):
                piece = data[at:at + 65536]
                self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
            self.wfile.write(b'0\r\n\r\n')
        elif parts[0] == 'echo':
            self.record(body, body)
            self.answer(200, body, [('X-Echo-Method', self.command), ('X-Echo-Length', str(len(body))), ('X-Echo-Crc32', crc(body)),
                                    ('X-Echo-Probe', self.headers.get('X-Probe', 'none'))])
        elif parts[0] == 'empty':
            self.record(body, b'')
            self.answer(204)
        elif parts[0] == 'slow':
            self.record(body, b'')
            # Nothing is sent; the wait ends when the client closes its side (or after a while).
            for _ in range(600):
                readable, _, _ = select.select([self.connection], [], [], 0.2)
                if readable and not self.connection.recv(1, 0):
                    break
            self.close_connection = True
        elif parts[0] == 'cut':
            data = pattern(int(parts[1]))
            self.record(body, data[:len(data) // 2])
            self.send_response(200)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
        elif parts[0] == 'loop':
            self.record(body, b'')
            self.answer(302, b'', [('Location', 'http://127.0.0.1:%d/loop' % self.server.server_address[1])])
        elif parts[0] == 'to-rel':
            self.record(body, b'')
            self.answer(302, b'', [('Location', '../bytes/' + parts[1])])
        elif parts[0] == 'redirect':
            self.record(body, b'')
            self.answer(int(parts[1]), b'', [('Location', urllib.parse.parse_qs(url.query)['to'][0])])
        elif parts[0] == 'to-ftp':
            self.record(body, b'')
            self.answer(302, b'', [('Location', 'ftp://127.0.0.1:9/file')])
        else:
            self.record(body, b'not found')
            self.answer(404, b'not found')


serve(Handler)
