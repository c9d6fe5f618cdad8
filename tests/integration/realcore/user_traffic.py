#!/usr/bin/env python3
"""What a user's programs do while the test watches the uplink: every PERIOD seconds (argv[1])
an HTTP request to each public target (argv[2], comma-separated), one DNS query for the name
argv[4] to the system's resolver argv[3], and a connection to each address that must stay
reachable (argv[5], comma-separated, port 80) and to a listener on loopback. Plain sockets, as
the system routes them. Each round's request asks for /round/N and its query has the id N, so
the far side's log says which round an arrival belongs to. Prints "round N" as a round begins
and one line per outcome, flushed: "ROUND KIND ADDRESS ok|fail"; a request has 3 s to be
answered. Runs until its standard input closes."""
import socket
import sys
import threading
import time

period = float(sys.argv[1])
public = [a for a in sys.argv[2].split(",") if a]
resolver, name = sys.argv[3], sys.argv[4]
reachable = [a for a in sys.argv[5].split(",") if a]
lock = threading.Lock()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.bind(("127.0.0.1", 0))
listener.listen(128)


def serve_loopback():
    while True:
        listener.accept()[0].close()


threading.Thread(target=serve_loopback, daemon=True).start()


def say(*words):
    with lock:
        print(*words, flush=True)


def request(round_, kind, address, port=80):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    try:
        with socket.socket(family, socket.SOCK_STREAM) as connection:
            connection.settimeout(3)
            connection.connect((address, port))
            if port == 80:
                connection.sendall(b"GET /round/%d HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n"
                                   % (round_, address.encode()))
                if not connection.recv(64).startswith(b"HTTP/1.1 200"):
                    raise OSError("no answer")
        say(round_, kind, address, "ok")
    except OSError:
        say(round_, kind, address, "fail")


def query(round_, name):
    labels = b"".join(bytes([len(part)]) + part.encode() for part in name.split("."))
    header = (round_ % 65536).to_bytes(2, "big") + b"\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
    return header + labels + b"\x00\x00\x01\x00\x01"


stop = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
round_ = 0
while not stop.is_set():
    round_ += 1
    say("round", round_)
    for address in public:
        threading.Thread(target=request, args=(round_, "public", address), daemon=True).start()
    for address in reachable:
        threading.Thread(target=request, args=(round_, "kept", address), daemon=True).start()
    threading.Thread(target=request, args=(round_, "kept", "127.0.0.1", listener.getsockname()[1]),
                     daemon=True).start()
    family = socket.AF_INET6 if ":" in resolver else socket.AF_INET
    with socket.socket(family, socket.SOCK_DGRAM) as udp:
        try:
            udp.sendto(query(round_, name), (resolver, 53))
        except OSError:
            pass
    stop.wait(period)
# What is on its way is answered or given up.
time.sleep(3.2)
