#!/usr/bin/python3
"""HTTP and HTTPS test server: Python's http.server over a folder, on
127.0.0.1 at a port the system picks, plus paths under /_test/ that misbehave
as real servers do:

  /_test/status/CODE          answers CODE with a short text body
  /_test/truncate/PATH        announces PATH's whole length, sends half, closes
  /_test/stall/PATH           announces PATH's whole length, sends half, then nothing until stopped
  /_test/hang                 reads the request and never answers
  /_test/endless              answers 200 without a length and sends bytes until the client goes
  /_test/slow/PATH            sends PATH in 16 pieces, 50 ms apart
  /_test/drip/RATE/PATH       announces PATH's whole length and sends it a byte at a time, RATE bytes a second
  /_test/validated/PATH?ARGS  PATH with a strong ETag (from its bytes) and the fields the query gives
                              (cache-control=, expires=, age=); a request whose If-None-Match holds the
                              ETag is answered 304 with the same fields, logged as "304 /_test/validated/..."
  /_test/length-lie/PATH      PATH in chunks, with a Content-Length one byte longer than PATH
  /_test/redirect/N/PATH      N redirects (302), the last to /PATH
  /_test/redirect-to?URL      one redirect to URL (percent-encoded in the query)
  /_test/garbage              answers bytes that are not HTTP
  /_test/headers              answers the request's header lines as its body

A request in absolute form (as a client sends it to a proxy) is served from
its path, so the server also stands in for a proxy. Every request is logged to
requests.log as "GET /path" (the target as received).

  http_server.py --root DIR --state DIR [--tls trusted|other-ca|other-host --certificates DIR]
"""

import hashlib
import http.server
import os
import shutil
import socket
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certificates  # noqa: E402
import server_control  # noqa: E402

TEST_PREFIX = "/_test/"


class Handler(http.server.SimpleHTTPRequestHandler):
    server_version = "QelTestServer/1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.server.requests.add("GET " + self.path)
        target = urllib.parse.urlsplit(self.path)
        if target.scheme:
            self.path = urllib.parse.urlunsplit(("", "", target.path or "/", target.query, ""))
        path = self.path.split("?", 1)[0]
        if path.startswith(TEST_PREFIX):
            self._test_path(path[len(TEST_PREFIX):], urllib.parse.urlsplit(self.path).query)
        else:
            super().do_GET()

    def do_HEAD(self):
        self.server.requests.add("HEAD " + self.path)
        super().do_HEAD()

    # The misbehaving paths.

    def _test_path(self, rest, query):
        what, _, tail = rest.partition("/")
        try:
            if what == "status":
                self._answer(int(tail), b"status " + tail.encode("ascii", "replace") + b"\n")
            elif what == "drip":
                rate, _, path = tail.partition("/")
                body = self._file_bytes(path)
                if body is None:
                    self._answer(404, b"no such file\n")
                else:
                    self._send_slowly(body, len(body), 1.0 / max(1, int(rate)))
            elif what == "validated":
                body = self._file_bytes(tail)
                if body is None:
                    self._answer(404, b"no such file\n")
                else:
                    self._send_validated(body, urllib.parse.parse_qs(query))
            elif what == "length-lie":
                body = self._file_bytes(tail)
                if body is None:
                    self._answer(404, b"no such file\n")
                else:
                    self._send_length_lie(body)
            elif what in ("truncate", "stall", "slow"):
                body = self._file_bytes(tail)
                if body is None:
                    self._answer(404, b"no such file\n")
                elif what == "truncate":
                    self._send_part(body, len(body) // 2)
                    self.close_connection = True
                elif what == "stall":
                    self._send_part(body, len(body) // 2)
                    self.server.stopping.wait()
                    self.close_connection = True
                else:
                    self._send_slowly(body, 16, 0.05)
            elif what == "hang":
                self.server.stopping.wait()
                self.close_connection = True
            elif what == "endless":
                self._send_endless()
            elif what == "redirect":
                count, _, target = tail.partition("/")
                count = int(count)
                location = "/" + target if count <= 1 else "%sredirect/%d/%s" % (TEST_PREFIX, count - 1, target)
                self._redirect(location)
            elif what == "redirect-to":
                self._redirect(urllib.parse.unquote(query))
            elif what == "headers":
                self._answer(200, str(self.headers).encode("latin-1", "replace"))
            elif what == "garbage":
                self.wfile.write(b"\x00\xff\xfenot a status line\r\n\x80\x81\r\n\r\n" * 4)
                self.close_connection = True
            else:
                self._answer(404, b"no such test path\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def _file_bytes(self, relative):
        path = self.translate_path("/" + relative)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as data:
            return data.read()

    def _answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _redirect(self, location):
        body = b"moved\n"
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _start_body(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def _send_part(self, body, count):
        self._start_body(len(body))
        self.wfile.write(body[:count])
        self.wfile.flush()

    def _send_slowly(self, body, pieces, pause):
        self._start_body(len(body))
        step = max(1, -(-len(body) // pieces))
        for start in range(0, len(body), step):
            if self.server.stopping.is_set():
                break
            self.wfile.write(body[start:start + step])
            self.wfile.flush()
            time.sleep(pause)

    def _send_validated(self, body, fields):
        tag = '"%s"' % hashlib.sha256(body).hexdigest()[:32]
        matched = tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]
        if matched:
            self.server.requests.add("304 " + self.path)
        self.send_response(304 if matched else 200)
        self.send_header("ETag", tag)
        for name in ("cache-control", "expires", "age"):
            for value in fields.get(name, []):
                self.send_header(name.title(), value)
        if matched:
            self.end_headers()
            return
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _send_length_lie(self, body):
        # HTTP/1.1 framing by chunks, which a client reads past the length announced beside it.
        self.close_connection = True
        head = "HTTP/1.1 200 OK\r\nContent-Length: %d\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        self.wfile.write((head % (len(body) + 1)).encode("ascii"))
        for start in range(0, len(body), 4096):
            piece = body[start:start + 4096]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")

    def _send_endless(self):
        self._start_body(None)
        self.close_connection = True
        block = bytes(range(256)) * 256
        while not self.server.stopping.is_set():
            self.wfile.write(block)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, root, state, tls_context):
        self.root = root
        self.requests = server_control.RequestLog(state)
        self.stopping = threading.Event()
        self.tls_context = tls_context
        super().__init__(("127.0.0.1", 0), lambda *a, **k: Handler(*a, directory=root, **k))

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the request's own thread, so a client that
        # never completes it holds up no other.
        if self.tls_context is not None:
            request.settimeout(30)
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
            request.settimeout(None)
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def tls_context(kind, folder):
    certificates.ensure(folder)
    chain, key = certificates.server_files(folder, kind)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(chain, key)
    return context


def main():
    def extra(parser):
        parser.add_argument("--tls", choices=certificates.KINDS, help="serve HTTPS with this certificate")
        parser.add_argument("--certificates", help="folder of the test certificates")

    arguments = server_control.parse_arguments("HTTP and HTTPS test server", extra)
    context = tls_context(arguments.tls, arguments.certificates) if arguments.tls else None
    server = Server(arguments.root, arguments.state, context)
    loop = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    loop.start()

    def close():
        server.stopping.set()
        server.shutdown()
        server.server_close()

    server_control.run_until_stopped(arguments, server.server_address[1], lambda: time.sleep(0.05), close)


if __name__ == "__main__":
    main()
