#!/usr/bin/env python3
"""Loopback HTTP sink for the upload benchmark: takes one request per connection, reads the body
by its Content-Length into one reused buffer and throws it away, answers 200 "ok". Prints its
port on the first line. With --send FILE PORT it is the other end instead: sends FILE as a POST
body with sendfile() and prints the seconds it took (the sink's own speed limit)."""
import socket
import sys
import time


def serve():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    print(srv.getsockname()[1], flush=True)
    buf = bytearray(8 << 20)
    view = memoryview(buf)
    while True:
        conn, _ = srv.accept()
        with conn:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                data += chunk
            head, _, rest = data.partition(b"\r\n\r\n")
            length = 0
            expect = False
            for line in head.split(b"\r\n")[1:]:
                key, _, value = line.partition(b":")
                key = key.strip().lower()
                if key == b"content-length":
                    length = int(value.strip())
                elif key == b"expect" and b"100-continue" in value.lower():
                    expect = True
            if expect:
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            remaining = length - len(rest)
            while remaining > 0:
                n = conn.recv_into(view[:min(remaining, len(buf))])
                if n == 0:
                    break
                remaining -= n
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                         b"Connection: close\r\n\r\nok")


def send(path, port):
    import os
    size = os.path.getsize(path)
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port)) as s, open(path, "rb") as f:
        s.sendall(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n" % size)
        s.sendfile(f)
        while s.recv(65536):
            pass
    print("%.3f" % (time.perf_counter() - start))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--send":
        send(sys.argv[2], int(sys.argv[3]))
    else:
        serve()
