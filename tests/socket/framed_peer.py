#!/usr/bin/env python3
"""An independent TCP peer for the framed-message tests, on Python's socket
module only. It runs the steps given as one JSON list on the command line and
prints one line per result on standard output. Every wait is bounded; only
127.0.0.1 is ever used.

Steps:
  ["connect", port]             connect to 127.0.0.1:port (retried for 3 s)
  ["listen", port]              listen on 127.0.0.1:port (0: any), prints "port N"
  ["accept"]                    accept one connection (5 s), prints "accepted"
  ["send", hex]                 send the bytes
  ["pieces", [hex, ...], ms]    send each piece on its own, pausing ms between
  ["recv", n, ms]               read until n bytes or ms passed, prints "recv HEX"
  ["recv_frames", delim_hex, count, ms]
                                read until count delimiters arrived, prints "recv HEX"
  ["sleep", ms]
  ["flood", total, ms]          send up to total bytes without a delimiter for
                                at most ms; prints "flood SENT closed|open"
  ["burst", count, size, delim_hex]
                                send count frames in one go: each the frame's
                                number in 8 digits, filled with "x" to size
                                bytes, then the delimiter
  ["half_close"]                shut down the sending side only
  ["wait_closed", ms]           read until the other side closes or ms
                                passed; prints "closed" or "open"
  ["multi_flood", n, total, ms] open n more connections to the last port and
                                send total bytes on each without a delimiter,
                                for at most ms; prints "multi SENT CLOSED"
                                (bytes sent in all, connections the other
                                side closed), then waits for the other side
                                to close them all (ms again)
  ["close"]                     orderly close
  ["reset"]                     close with a reset
"""
import json
import select
import socket
import struct
import sys
import time


def out(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    steps = json.loads(sys.argv[1])
    conn = None
    listener = None
    port = 0
    for step in steps:
        op = step[0]
        if op == "connect":
            port = step[1]
            deadline = time.monotonic() + 3
            while True:
                conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                try:
                    conn.connect(("127.0.0.1", step[1]))
                    break
                except OSError:
                    conn.close()
                    if time.monotonic() > deadline:
                        out("connect failed")
                        return 1
                    time.sleep(0.02)
            out("connected")
        elif op == "listen":
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", step[1]))
            listener.listen(4)
            out("port %d" % listener.getsockname()[1])
        elif op == "accept":
            listener.settimeout(5)
            conn, _ = listener.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            out("accepted")
        elif op == "send":
            conn.sendall(bytes.fromhex(step[1]))
        elif op == "pieces":
            for piece in step[1]:
                conn.sendall(bytes.fromhex(piece))
                time.sleep(step[2] / 1000.0)
        elif op in ("recv", "recv_frames"):
            data = b""
            if op == "recv":
                want, delim, count, ms = step[1], None, 0, step[2]
            else:
                want, delim, count, ms = None, bytes.fromhex(step[1]), step[2], step[3]
            deadline = time.monotonic() + ms / 1000.0
            while True:
                if want is not None and len(data) >= want:
                    break
                if delim is not None and data.count(delim) >= count:
                    break
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                conn.settimeout(left)
                try:
                    chunk = conn.recv(1 << 20)
                except socket.timeout:
                    break
                except OSError:
                    break
                if not chunk:
                    break
                data += chunk
            conn.settimeout(None)
            out("recv " + data.hex())
        elif op == "sleep":
            time.sleep(step[1] / 1000.0)
        elif op == "flood":
            total, ms = step[1], step[2]
            chunk = b"x" * 65536
            sent = 0
            state = "open"
            deadline = time.monotonic() + ms / 1000.0
            conn.settimeout(0.2)
            while sent < total and time.monotonic() < deadline:
                try:
                    sent += conn.send(chunk[: min(len(chunk), total - sent)])
                except socket.timeout:
                    continue
                except OSError:
                    state = "closed"
                    break
            out("flood %d %s" % (sent, state))
        elif op == "burst":
            count, size, delim = step[1], step[2], bytes.fromhex(step[3])
            conn.sendall(b"".join(b"%08d" % i + b"x" * (size - 8) + delim for i in range(count)))
        elif op == "half_close":
            conn.shutdown(socket.SHUT_WR)
        elif op == "wait_closed":
            deadline = time.monotonic() + step[1] / 1000.0
            state = "open"
            while time.monotonic() < deadline:
                conn.settimeout(max(0.01, deadline - time.monotonic()))
                try:
                    if not conn.recv(65536):
                        state = "closed"
                        break
                except socket.timeout:
                    break
                except OSError:
                    state = "closed"
                    break
            out(state)
        elif op == "multi_flood":
            n, total, ms = step[1], step[2], step[3]
            conns = []
            for _ in range(n):
                c = socket.create_connection(("127.0.0.1", port), timeout=5)
                c.setblocking(False)
                conns.append(c)
            sent = {c: 0 for c in conns}
            closed = set()
            chunk = b"y" * 65536
            deadline = time.monotonic() + ms / 1000.0
            while time.monotonic() < deadline:
                busy = [c for c in conns if c not in closed and sent[c] < total]
                if not busy:
                    break
                _, ready, _ = select.select([], busy, [], 0.2)
                for c in ready:
                    try:
                        sent[c] += c.send(chunk[: min(len(chunk), total - sent[c])])
                    except BlockingIOError:
                        pass
                    except OSError:
                        closed.add(c)
            out("multi %d %d" % (sum(sent.values()), len(closed)))
            deadline = time.monotonic() + ms / 1000.0
            while len(closed) < n and time.monotonic() < deadline:
                open_ = [c for c in conns if c not in closed]
                readable, _, _ = select.select(open_, [], [], 0.2)
                for c in readable:
                    try:
                        if not c.recv(65536):
                            closed.add(c)
                    except BlockingIOError:
                        pass
                    except OSError:
                        closed.add(c)
            out("all_closed %d" % len(closed))
            for c in conns:
                c.close()
        elif op == "close":
            conn.close()
            conn = None
        elif op == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            conn = None
        else:
            out("unknown step " + op)
            return 2
    out("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
