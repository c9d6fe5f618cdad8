"""A subscription server on 127.0.0.1 for the benchmarks and fault scripts: it notes when each
request arrived and answers in the way it is told (a good list, slowly, 503, garbage, an
endless body, a dropped connection)."""
import base64
import http.server
import socket
import threading
import time


class SubscriptionServer:
    def __init__(self, links):
        self.body = base64.b64encode(links.encode())
        self.bodies = {}  # path -> body, in place of the common one
        self.arrivals = {}
        self.hits = {}  # path -> how many requests for it arrived
        self.arrived = threading.Condition()
        self.behaviour = 'good'
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                with server.arrived:
                    server.arrivals[self.path] = time.monotonic()
                    server.hits[self.path] = server.hits.get(self.path, 0) + 1
                    server.arrived.notify_all()
                server.answer(self)

        self.http = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.http.daemon_threads = True
        self.port = self.http.server_address[1]
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def url(self, path):
        return 'http://127.0.0.1:%d%s' % (self.port, path)

    def wait_for(self, path, limit):
        """When a request for path arrived (time.monotonic), or None after limit seconds."""
        deadline = time.monotonic() + limit
        with self.arrived:
            while path not in self.arrivals:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.arrived.wait(left)
            return self.arrivals[path]

    def answer(self, handler):
        kind = self.behaviour
        try:
            if kind == 'good':
                self._send(handler, 200, self.bodies.get(handler.path, self.body))
            elif kind == 'slow':
                time.sleep(30)
                self._send(handler, 200, self.body)
            elif kind == '503':
                self._send(handler, 503, b'Service Unavailable')
            elif kind == 'garbage':
                self._send(handler, 200, bytes(range(256)) * 64)
            elif kind == 'endless':
                handler.send_response(200)
                handler.end_headers()
                chunk = b'dmxlc3M6Ly9' * 10000
                for _ in range(100000):
                    handler.wfile.write(chunk)
            elif kind == 'drop':
                handler.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    @staticmethod
    def _send(handler, status, body):
        handler.send_response(status)
        handler.send_header('Content-Length', str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)

    def close(self):
        self.http.shutdown()
        self.http.server_close()
