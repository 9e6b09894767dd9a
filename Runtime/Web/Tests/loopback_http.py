"""What the web tests' loopback servers share: a handler base that sends every method, the custom
ones too, to one handle_any, reads request bodies and says nothing on standard error; stall_body(),
the answer of a server that stops reading a request body; and serve(), which binds
127.0.0.1 on a port the kernel chooses, prints that port on the first output line and serves until
the test program that started it is gone."""

import http.server
import os
import socket
import socketserver
import ssl
import threading
import time


class AnyMethodHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    # The request's body: chunked or of its Content-Length (none without one).
    def read_body(self):
        if self.headers.get('Transfer-Encoding', '').lower() == 'chunked':
            body = b''
            while True:
                size = int(self.rfile.readline().strip().split(b';')[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get('Content-Length', '0'))
        return self.rfile.read(length) if length > 0 else b''

    def handle_one_request(self):
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if not self.raw_requestline:
                self.close_connection = True
                return
            if not self.parse_request():
                return
            self.handle_any()
            self.wfile.flush()
        except (ConnectionResetError, BrokenPipeError):
            self.close_connection = True


def stall_body(handler, record_path, key, first):
    """Reads the first `first` bytes of the request body, makes the file RECORD_PATH.stalled-KEY and
    reads no more until RECORD_PATH.KEY exists (a minute at most); then reads the rest until the
    announced length, the end or a reset, writes "<bytes received> <complete|eof|reset>" to
    RECORD_PATH.stall-KEY and answers 200 "whole" when the body was complete. The receive buffer is
    kept small, so that the client cannot hand over much more than was read."""
    handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
    length = int(handler.headers.get('Content-Length', '0'))
    received = len(handler.rfile.read(min(first, length)))
    open(record_path + '.stalled-' + key, 'w').close()
    for _ in range(6000):
        if os.path.exists(record_path + '.' + key):
            break
        time.sleep(0.01)
    end = 'complete'
    try:
        while received < length:
            chunk = handler.rfile.read1(min(65536, length - received))
            if not chunk:
                end = 'eof'
                break
            received += len(chunk)
    except ConnectionResetError:
        end = 'reset'
    with open(record_path + '.stall-' + key, 'w') as f:
        f.write('%d %s\n' % (received, end))
    if end == 'complete':
        handler.send_response(200)
        handler.send_header('Content-Length', '5')
        handler.end_headers()
        handler.wfile.write(b'whole')
    else:
        handler.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def leave_with_parent(parent):
    # A test program that dies without stopping its server leaves it to init: the server goes too,
    # so that nothing holds the test program's output open.
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def serve(handler, tls=None):
    """tls: (certificate file, key file) for an HTTPS server, or None."""
    threading.Thread(target=leave_with_parent, args=(os.getppid(),), daemon=True).start()
    server = Server(('127.0.0.1', 0), handler)
    if tls is not None:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()
