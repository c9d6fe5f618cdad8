#!/usr/bin/env python3
"""The far side of a machine's uplink, in a network namespace of its own: the ISP and the
internet behind it. Once its end of the veth pair (argv[1]) has arrived it takes the link
addresses argv[2] and the loopback addresses argv[3] (comma-separated, with prefixes), answers
HTTP on port 80 of the addresses argv[4] and takes DNS on port 53 of the addresses argv[5], and
logs one line, flushed, for every arrival: "tcp SOURCE DESTINATION PATH" for a connection
(PATH "-" when no request came), "dns SOURCE DESTINATION NAME ID" for a query. The source tells whether it came through a tunnel (one of
the far side's own addresses, where the servers live) or from the user's machine itself."""
import selectors
import socket
import subprocess
import sys
import threading
import time

link = sys.argv[1]
link_addresses, loopback_addresses, http_addresses, dns_addresses = (
    [a for a in argument.split(",") if a] for argument in sys.argv[2:6])

# Only now is this process inside its own namespace: the veth end may be moved in.
print("waiting", flush=True)
deadline = time.monotonic() + 10
while subprocess.run(["ip", "link", "show", link], capture_output=True).returncode != 0:
    if time.monotonic() > deadline:
        sys.exit("no " + link)
    time.sleep(0.02)
for address in link_addresses:
    # No duplicate address detection: an IPv6 address is usable at once.
    subprocess.run(["ip", "addr", "add", address, "dev", link] + (["nodad"] if ":" in address else []), check=True)
for address in loopback_addresses:
    subprocess.run(["ip", "addr", "add", address, "dev", "lo"], check=True)
subprocess.run(["ip", "link", "set", link, "up"], check=True)
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)

lock = threading.Lock()


def log(*words):
    with lock:
        print(*words, flush=True)


def family(address):
    return socket.AF_INET6 if ":" in address else socket.AF_INET


def plain(address):
    return address.split("%")[0].removeprefix("::ffff:")


def answer(connection, source, address):
    # The connectivity check gets its 204; any other request a short page.
    connection.settimeout(5)
    path = "-"
    try:
        request = connection.recv(4096)
        words = request.split(b"\r\n", 1)[0].split(b" ")
        path = words[1].decode("ascii", "replace") if len(words) == 3 else "-"
        if path == "/generate_204":
            connection.sendall(b"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        else:
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
    except OSError:
        pass
    finally:
        connection.close()
        log("tcp", source, address, path)


def query_name(datagram):
    labels, at = [], 12
    while at < len(datagram) and datagram[at] != 0:
        size = datagram[at]
        labels.append(datagram[at + 1:at + 1 + size].decode("ascii", "replace"))
        at += 1 + size
    return ".".join(labels) or "-"


selector = selectors.DefaultSelector()
for address in http_addresses:
    tcp = socket.socket(family(address), socket.SOCK_STREAM)
    tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    tcp.bind((address, 80))
    tcp.listen(128)
    selector.register(tcp, selectors.EVENT_READ, ("tcp", address))
for address in dns_addresses:
    udp = socket.socket(family(address), socket.SOCK_DGRAM)
    udp.bind((address, 53))
    selector.register(udp, selectors.EVENT_READ, ("dns", address))
print("ready", flush=True)
while True:
    for key, _ in selector.select():
        kind, address = key.data
        if kind == "tcp":
            connection, source = key.fileobj.accept()
            threading.Thread(target=answer, args=(connection, plain(source[0]), address), daemon=True).start()
        else:
            datagram, source = key.fileobj.recvfrom(1500)
            log("dns", plain(source[0]), address, query_name(datagram), int.from_bytes(datagram[:2], "big"))
