#!/usr/bin/env python3
"""A show-time sync peer written with Python's socket module only.

  sync_peer.py send DEST PORT SOURCE HEX...
      sends each datagram (hex) from SOURCE to DEST (a multicast group or a
      broadcast address), 20 ms apart, then prints "sent N".
  sync_peer.py listen PORT GROUP INTERFACE TIMEOUT_MS
      binds PORT on every address (joining GROUP on INTERFACE unless GROUP is
      "-"), prints "line SENDER HEX" for the first datagram that begins with
      "ID " and exits; prints "timeout" when none came in time.
"""
import socket
import sys
import time


def send(dest, port, source, payloads):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind((source, 0))
    for p in payloads:
        s.sendto(bytes.fromhex(p), (dest, port))
        time.sleep(0.02)
    print("sent", len(payloads), flush=True)


def listen(port, group, interface, timeout_ms):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", port))
    if group != "-":
        mreq = socket.inet_aton(group) + socket.inet_aton(interface)
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
    print("listening", flush=True)
    deadline = time.monotonic() + timeout_ms / 1000.0
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            print("timeout", flush=True)
            return
        s.settimeout(left)
        try:
            data, sender = s.recvfrom(65536)
        except socket.timeout:
            continue
        if data.startswith(b"ID "):
            print("line", sender[0], data.hex(), flush=True)
            return


def main():
    if sys.argv[1] == "send":
        send(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:])
    else:
        listen(int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5]))


main()
