#!/usr/bin/env python3
"""Loopback HTTP server for the uploader's window tests.

    quorvel_server.py RECORD_FOLDER

Listens on 127.0.0.1 on a free port and prints that port as its first line. Every POST body is
saved as RECORD_FOLDER/request-N.bin (N counting from 1, in arrival order). The path picks the
reply:
    /slow  a 64 KiB reply with Content-Length, sent in 1 KiB pieces 50 ms apart (progress events,
           time to press Cancel)
    /fail  HTTP 500 with a short HTML page
    /slowread  takes the body in 64 KiB pieces 20 ms apart and saves only
           RECORD_FOLDER/received-N.txt, "received X of Y" (what arrived before the client left)
    other  a short HTML page naming the uploaded file
"""
import http.server
import os
import re
import sys
import threading
import time

RECORD = sys.argv[1]
lock = threading.Lock()
count = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        with lock:
            count[0] += 1
            n = count[0]
        if self.path.startswith("/slowread"):
            received = 0
            try:
                while received < length:
                    chunk = self.rfile.read(min(1 << 16, length - received))
                    if not chunk:
                        break
                    received += len(chunk)
                    time.sleep(0.02)
            except OSError:
                pass
            with open(os.path.join(RECORD, f"received-{n}.txt"), "w") as f:
                f.write(f"received {received} of {length}")
            self.close_connection = True
            return
        body = self.rfile.read(length)
        with open(os.path.join(RECORD, f"request-{n}.bin.part"), "wb") as f:
            f.write(body)
        os.replace(os.path.join(RECORD, f"request-{n}.bin.part"), os.path.join(RECORD, f"request-{n}.bin"))
        try:
            if self.path.startswith("/fail"):
                reply = b"<html><body><h1>Internal Server Error</h1></body></html>"
                self.send_response(500)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)
            elif self.path.startswith("/slow"):
                piece = b"x" * 1024
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(64 * len(piece)))
                self.end_headers()
                for _ in range(64):
                    self.wfile.write(piece)
                    self.wfile.flush()
                    time.sleep(0.05)
            else:
                m = re.search(rb'name="uploadfile"; filename="([^"]*)"', body)
                name = m.group(1) if m else b"?"
                reply = (b"<html><body><h1>Upload  successful</h1><p>File " + name +
                         b" received.</p></body></html>")
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)
        except (BrokenPipeError, ConnectionResetError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
