#!/usr/bin/env python3
"""The web request tests' server: binds 127.0.0.1 on a port the kernel chooses, prints that port on
its first output line, and records every request (request line, headers in order, body) as one JSON
line in the record file before it answers.

    recording_server.py RECORD_FILE [--tls CERT KEY]

Paths:
  /text                  200 "hello from the test server" with "X-Test-Header: present"
  /status/N              status N, body "status N"
  /redirect/N?to=URL     status N with "Location: URL" (URL unescaped), body "redirect body"
  /noloc/N               status N without Location
  /chain/N               302 to /chain/N-1 (an absolute URL); /chain/0 answers as /text
  /loop                  302 to /loop itself (an absolute path, relative to the request)
  /claim/N               200 announcing N bytes with a Content-Length, sends 16 and closes
  /bytes/N               N bytes (byte i is i % 251) with a Content-Length
  /stream/N              N bytes without a Content-Length (the connection closes after them)
  /hold/N                N bytes with a Content-Length: the first half at once, the rest once the
                         file RECORD_FILE.release exists
  /echo                  200, the request body back, "X-Echo-Method: <method>"
  /image/png             a 3x2 RGBA PNG written here (pixel (x, y) is (40x + 10, 100y + 5, 7, 255 - 60x))
  /image/jpeg            a 16x8 JPEG of one colour (200, 100, 50) made by cjpeg from a PPM
  /image/none            bytes that are no image
  /audio/wav             a WAVE file written here: 800 frames, 8000 Hz, mono, 16 bits; frame i is
                         round(10000 sin(2 pi 440 i / 8000))
  /form                  200, "echo:" followed by the request body
  /holdfile?path=P&first=K&key=NAME[&length=0]
                         the file P: its first K bytes at once, the rest once RECORD_FILE.NAME exists;
                         with a Content-Length unless length=0
  /etag/V                304 without a body when "If-None-Match" is V, else 200 "body of V" with "ETag: V"
  /once/N/KEY            status N the first time KEY is asked for, 200 "ok" afterwards
  /stall/KEY?first=K     reads the first K bytes of the request body, makes the file
                         RECORD_FILE.stalled-KEY and reads no more until RECORD_FILE.KEY exists; then
                         reads the rest until the announced length, the end or a reset and writes
                         "<bytes received> <complete|eof|reset>" to RECORD_FILE.stall-KEY (200 "whole"
                         when complete). Not recorded as the others are.
  /dropfirst/KEY         the first time KEY is asked for, the request is read and the connection
                         closed without an answer; afterwards as /echo
  /headers               200, the request's headers as "name: value" lines in arrival order
  /config/V/...          304 without a body when "If-None-Match" is V, else 200 with the text of the
                         file RECORD_FILE.config and "ETag: V"

A request whose line names an absolute URI (as clients send to a proxy) is answered from its path.
"""

import io
import json
import math
import os
import sys
import threading
import time
import struct
import ssl
import subprocess
import urllib.parse
import wave
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loopback_http import AnyMethodHandler, serve, stall_body  # noqa: E402

record_path = sys.argv[1]
record_lock = threading.Lock()
once_seen = set()
dropped = set()


def png_bytes():
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    rows = b''
    for y in range(2):
        rows += b'\0' + bytes(v for x in range(3) for v in (40 * x + 10, 100 * y + 5, 7, 255 - 60 * x))
    header = struct.pack('>IIBBBBB', 3, 2, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


def jpeg_bytes():
    ppm = b'P6\n16 8\n255\n' + bytes((200, 100, 50)) * (16 * 8)
    return subprocess.run(['/usr/bin/cjpeg', '-quality', '95'], input=ppm, stdout=subprocess.PIPE, check=True).stdout


def wav_bytes():
    frames = b''.join(struct.pack('<h', round(10000 * math.sin(2 * math.pi * 440 * i / 8000))) for i in range(800))
    out = io.BytesIO()
    with wave.open(out, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(frames)
    return out.getvalue()


def pattern(n):
    return bytes(i % 251 for i in range(n))


class Handler(AnyMethodHandler):
    def record(self, body):
        entry = {
            'requestline': self.requestline,
            'method': self.command,
            'path': self.path,
            'headers': [[k, v] for k, v in self.headers.items()],
            'body': body.hex(),
        }
        with record_lock:
            with open(record_path, 'a') as f:
                f.write(json.dumps(entry) + '\n')

    def answer(self, status, body=b'', headers=(), length=True):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if length:
            self.send_header('Content-Length', str(len(body)))
        else:
            self.send_header('Connection', 'close')
            self.close_connection = True
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith('/stall/'):
            stall_body(self, record_path, url.path.split('/')[2], int(urllib.parse.parse_qs(url.query)['first'][0]))
            return
        body = self.read_body()
        self.record(body)
        parts = url.path.strip('/').split('/')
        query = urllib.parse.parse_qs(url.query)
        if parts[0] == 'text':
            self.answer(200, b'hello from the test server', [('X-Test-Header', 'present'), ('Content-Type', 'text/plain')])
        elif parts[0] == 'status':
            code = int(parts[1])
            self.answer(code, ('status %d' % code).encode())
        elif parts[0] == 'redirect':
            self.answer(int(parts[1]), b'redirect body', [('Location', query['to'][0])])
        elif parts[0] == 'chain' and int(parts[1]) > 0:
            scheme = 'https' if isinstance(self.connection, ssl.SSLSocket) else 'http'
            target = '%s://127.0.0.1:%d/chain/%d' % (scheme, self.server.server_address[1], int(parts[1]) - 1)
            self.answer(302, b'redirect body', [('Location', target)])
        elif parts[0] == 'chain':
            self.answer(200, b'hello from the test server', [('X-Test-Header', 'present'), ('Content-Type', 'text/plain')])
        elif parts[0] == 'loop':
            self.answer(302, b'', [('Location', '/loop')])
        elif parts[0] == 'claim':
            self.send_response(200)
            self.send_header('Content-Length', parts[1])
            self.end_headers()
            try:
                self.wfile.write(pattern(16))
                self.wfile.flush()
            except (ConnectionResetError, BrokenPipeError):
                pass
            self.close_connection = True
        elif parts[0] == 'noloc':
            self.answer(int(parts[1]), b'redirect body')
        elif parts[0] == 'bytes':
            self.answer(200, pattern(int(parts[1])))
        elif parts[0] == 'stream':
            self.answer(200, pattern(int(parts[1])), length=False)
        elif parts[0] == 'echo':
            self.answer(200, body, [('X-Echo-Method', self.command)])
        elif parts[0] == 'hold':
            body = pattern(int(parts[1]))
            half = len(body) // 2
            self.send_response(200)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body[:half])
            self.wfile.flush()
            for _ in range(3000):
                if os.path.exists(record_path + '.release'):
                    break
                time.sleep(0.01)
            try:
                self.wfile.write(body[half:])
            except (ConnectionResetError, BrokenPipeError):
                self.close_connection = True
        elif parts[0] == 'image':
            kinds = {'png': png_bytes, 'jpeg': jpeg_bytes, 'none': lambda: b'not an image at all'}
            self.answer(200, kinds[parts[1]]())
        elif parts[0] == 'audio':
            self.answer(200, wav_bytes(), [('Content-Type', 'audio/wav')])
        elif parts[0] == 'holdfile':
            with open(query['path'][0], 'rb') as f:
                data = f.read()
            first = int(query['first'][0])
            self.send_response(200)
            if query.get('length', ['1'])[0] != '0':
                self.send_header('Content-Length', str(len(data)))
            else:
                self.send_header('Connection', 'close')
                self.close_connection = True
            self.end_headers()
            self.wfile.write(data[:first])
            self.wfile.flush()
            release = record_path + '.' + query['key'][0]
            for _ in range(3000):
                if os.path.exists(release):
                    break
                time.sleep(0.01)
            try:
                self.wfile.write(data[first:])
            except (ConnectionResetError, BrokenPipeError):
                self.close_connection = True
        elif parts[0] == 'once':
            with record_lock:
                first = parts[2] not in once_seen
                once_seen.add(parts[2])
            self.answer(int(parts[1]) if first else 200, b'once' if first else b'ok')
        elif parts[0] == 'dropfirst':
            with record_lock:
                first = parts[1] not in dropped
                dropped.add(parts[1])
            if first:
                self.close_connection = True
            else:
                self.answer(200, body, [('X-Echo-Method', self.command)])
        elif parts[0] == 'etag':
            if self.headers.get('If-None-Match') == parts[1]:
                self.answer(304, b'', [('ETag', parts[1])])
            else:
                self.answer(200, ('body of %s' % parts[1]).encode(), [('ETag', parts[1])])
        elif parts[0] == 'config':
            if self.headers.get('If-None-Match') == parts[1]:
                self.answer(304, b'', [('ETag', parts[1])])
            else:
                with open(record_path + '.config', 'rb') as f:
                    self.answer(200, f.read(), [('ETag', parts[1]), ('Content-Type', 'application/json')])
        elif parts[0] == 'headers':
            lines = ''.join('%s: %s\n' % (k, v) for k, v in self.headers.items())
            self.answer(200, lines.encode())
        elif parts[0] == 'form':
            self.answer(200, b'echo:' + body, [('Content-Type', 'text/plain')])
        else:
            self.answer(404, b'not found')


serve(Handler, (sys.argv[3], sys.argv[4]) if len(sys.argv) >= 5 and sys.argv[2] == '--tls' else None)
