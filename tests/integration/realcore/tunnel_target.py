#!/usr/bin/env python3
"""The far side of the test tunnel: an HTTP server that answers the connectivity check
(/generate_204), serves a subscription (/sub, the lines of the file given) and streams bytes
(/bytes/N). Prints one line per request, "HOST PATH", flushed, so the test sees who asked.
A fourth argument, "ADDRESS=MS,...", delays the check's answer on those local addresses: each
server sends the latency test to an address of its own, so each shows a latency of its own."""
import http.server
import socketserver
import sys
import time

DELAYS = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_HEAD(self):
        # The core's latency test asks with HEAD.
        print(self.headers.get("Host", ""), self.path, "HEAD", flush=True)
        if self.path == "/generate_204":
            self.answer_check()
        else:
            self.send_error(404)

    def answer_check(self):
        time.sleep(DELAYS.get(self.connection.getsockname()[0], 0) / 1000)
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        print(self.headers.get("Host", ""), self.path, flush=True)
        if self.path == "/generate_204":
            self.answer_check()
        elif self.path == "/sub":
            with open(sys.argv[3], "rb") as links:
                body = links.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path.startswith("/bytes/"):
            size = int(self.path[len("/bytes/"):])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"\0" * 65536
            while size > 0:
                self.wfile.write(chunk[:size])
                size -= len(chunk)
        else:
            self.send_error(404)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    if len(sys.argv) > 4 and sys.argv[4]:
        for pair in sys.argv[4].split(","):
            address, ms = pair.split("=")
            DELAYS[address] = int(ms)
    server = Server((sys.argv[1], int(sys.argv[2])), Handler)
    print("listening", flush=True)
    server.serve_forever()
