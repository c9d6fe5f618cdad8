#!/usr/bin/env python3
"""The far side of the uplink, in a network namespace of its own: once its end of the veth pair
(argv[1]) has arrived it takes the addresses argv[2:], then logs one line, flushed, for every
TCP connection on port 80 and every UDP datagram on port 53 that reaches it: "tcp ADDRESS" or
"udp ADDRESS", the address being the one of its own that was asked."""
import selectors
import socket
import subprocess
import sys
import time

link, addresses = sys.argv[1], sys.argv[2:]
# Only now is this process inside its own namespace: the veth end may be moved in.
print("waiting", flush=True)
deadline = time.monotonic() + 10
while subprocess.run(["ip", "link", "show", link], capture_output=True).returncode != 0:
    if time.monotonic() > deadline:
        sys.exit("no " + link)
    time.sleep(0.02)
for address in addresses:
    subprocess.run(["ip", "addr", "add", address + "/24", "dev", link], check=True)
subprocess.run(["ip", "link", "set", link, "up"], check=True)
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)

selector = selectors.DefaultSelector()
for address in addresses:
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind((address, 80))
    tcp.listen(64)
    selector.register(tcp, selectors.EVENT_READ, ("tcp", address))
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((address, 53))
    selector.register(udp, selectors.EVENT_READ, ("udp", address))
print("ready", flush=True)
while True:
    for key, _ in selector.select():
        kind, address = key.data
        if kind == "tcp":
            connection, _ = key.fileobj.accept()
            connection.close()
        else:
            key.fileobj.recvfrom(512)
        print(kind, address, flush=True)
