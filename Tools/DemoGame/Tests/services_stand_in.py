#!/usr/bin/env python3
"""The connected-services test game's stand-in service: binds 127.0.0.1 on a port the kernel
chooses, prints that port on its first output line, and records every request (method, path,
headers in order, body) as one JSON line in RECORD_FILE before it answers.

    services_stand_in.py RECORD_FILE

  GET  /config/<project>.json   the configuration document below with "ETag: cfg-1"; 304 without a
                                body when "If-None-Match" is cfg-1
  POST /events                  200 (the event uploads)
  POST /crash/<project>         200 (the exception reports)
  POST /HWStats.cgi, /HWStatsUpdate.cgi   200 (the hardware reports)
  GET  /seen?types=A:n,B:m      "yes" once the uploads recorded carry at least n distinct events of type A,
                                m of type B, ..., else "no" (not recorded itself); the type "crash"
                                counts the exception reports
While the file RECORD_FILE.down exists every request is answered 503 (the service is down).
"""

import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

record_path = sys.argv[1]
lock = threading.Lock()
seen_counts = {}
seen_lines = set()
CONFIG = json.dumps({'connect': {'protocol_version': 1, 'session': {'grouping': {'max_timeout_in_sec': 1}}}}).encode()


def new_event_types(body):
    """The event types of an upload's events not seen before (its lines after the first, the common
    header): an upload whose answer was lost is sent again, and its events count once."""
    types = []
    for line in body.decode('utf-8', 'replace').split('\n')[1:]:
        if line in seen_lines:
            continue
        try:
            types.append(json.loads(line)['type'])
            seen_lines.add(line)
        except (ValueError, KeyError, TypeError):
            pass
    return types


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def answer(self, status, body=b'', headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get('Content-Length', '0') or '0')
        body = self.rfile.read(length) if length > 0 else b''
        url = urllib.parse.urlsplit(self.path)
        if url.path == '/seen':
            wanted = [item.rsplit(':', 1) for item in urllib.parse.parse_qs(url.query).get('types', [''])[0].split(',') if ':' in item]
            with lock:
                ok = all(seen_counts.get(t, 0) >= int(n) for t, n in wanted)
            self.answer(200, b'yes' if ok else b'no')
            return
        down = os.path.exists(record_path + '.down')
        with lock:
            with open(record_path, 'a') as f:
                f.write(json.dumps({'method': self.command, 'path': url.path, 'down': down,
                                    'headers': list(self.headers.items()),
                                    'body': body.decode('utf-8', 'replace')}) + '\n')
            if not down and self.command == 'POST' and url.path.startswith('/crash/'):
                seen_counts['crash'] = seen_counts.get('crash', 0) + 1
            if not down and self.command == 'POST' and url.path == '/events':
                for t in new_event_types(body):
                    seen_counts[t] = seen_counts.get(t, 0) + 1
        if down:
            self.answer(503, b'down')
        elif self.command == 'GET' and url.path.startswith('/config/') and url.path.endswith('.json'):
            if self.headers.get('If-None-Match') == 'cfg-1':
                self.answer(304, b'', [('ETag', 'cfg-1')])
            else:
                self.answer(200, CONFIG, [('ETag', 'cfg-1'), ('Content-Type', 'application/json')])
        elif self.command == 'POST' and (url.path == '/events' or url.path.startswith('/crash/') or url.path.endswith('.cgi')):
            self.answer(200, b'{}')
        else:
            self.answer(404, b'not found')

    do_GET = do_POST = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def leave_with_parent(parent):
    # A test program that dies without stopping the service takes it along.
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


threading.Thread(target=leave_with_parent, args=(os.getppid(),), daemon=True).start()
server = Server(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
