#!/usr/bin/env python3
"""Loopback stand-in for the upload endpoint, for the uploader's tests.

Listens on 127.0.0.1 at a free port, prints that port on the first line of standard output,
then serves until killed. Every POST is written raw (request line, headers, blank line, body)
to --record, and answered as --mode says:
  reply     200 with the --reply file's bytes (or a small page) and a Content-Length
  empty     200 with an empty body
  slow      the reply in five parts, --delay seconds apart (Content-Length announced)
  nolength  like slow, without Content-Length (the body ends when the connection closes)
  hold      announces 100000 bytes, sends 2000, then waits for the client to go away
  redirect  answers --status (307 unless given) to the next hop --hops times, then like reply;
            a GET (what a client does after a 303) gets 200 with a page of its own
  trickle   200 announcing --size bytes (1000 unless given), sent one byte per --delay seconds
            until the client goes away
  endless   200 without a length, 64 KiB pieces as fast as they go, until the client goes away
  huge      200 with --size bytes of small tags ("<b>x</b>" over and over), Content-Length given
  error     500 with a small error page
  slowread  takes the body in 64 KiB pieces 20 ms apart; --record then holds only
            "received N of M" (the bytes that arrived before the client went away)
  opus      as the live service answers an accepted upload: 302 Found with the relative Location
            uploadResults.jsp?upload=<file>&rnxf=...&ant=...&queue=3... (the file name from the
            form); a GET there gives the results page (--reply, or --results-status with a page
            of its own; --results-mode trickle or endless answers it as those modes do), a POST
            there 405 Method Not Allowed
  stall     reads the whole body, then answers nothing for --delay seconds
  taken     reads the whole body, then answers --status (302 or 303) with a Location of
            --size bytes ("uploadResults.jsp?x=xxx...") or, when --size is 0, an empty Location,
            and no body
With --cert and --key the server speaks TLS. With --requests, every request adds a line
"METHOD PATH BODY-LENGTH" to that file.
"""
import argparse
import http.server
import socket
import ssl
import sys
import time
import urllib.parse

DEFAULT_PAGE = (b"<html><head><title>OPUS</title></head>\n<body><h1>Upload   successful</h1>\n"
                b"<p>Your file   was received.</p></body></html>\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", default="reply")
    ap.add_argument("--record")
    ap.add_argument("--reply")
    ap.add_argument("--delay", type=float, default=0.2)
    ap.add_argument("--hops", type=int, default=0)
    ap.add_argument("--status", type=int, default=307)
    ap.add_argument("--size", type=int, default=0)
    ap.add_argument("--requests")
    ap.add_argument("--results-status", type=int, default=200)
    ap.add_argument("--results-mode", default="page")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    args = ap.parse_args()
    page = open(args.reply, "rb").read() if args.reply else DEFAULT_PAGE

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def note(self, length):
            if args.requests:
                with open(args.requests, "a") as f:
                    f.write("%s %s %d\n" % (self.command, self.path, length))

        def do_GET(self):
            self.note(0)
            if args.mode == "opus" and "uploadResults.jsp" in self.path:
                if args.results_mode == "trickle":
                    self.trickle()
                elif args.results_mode == "endless":
                    self.endless()
                elif args.results_status != 200:
                    self.answer_page(args.results_status, b"<html><body><h1>Not Found</h1></body></html>")
                else:
                    self.answer_page(200, page)
                return
            self.answer_page(200, b"<html><body><p>GET   page</p></body></html>")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            if args.mode == "slowread":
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
                if args.record:
                    with open(args.record, "w") as f:
                        f.write("received %d of %d" % (received, length))
                if received < length:
                    self.close_connection = True
                    return
                self.answer_page(200, page)
                return
            body = b""
            while len(body) < length:
                chunk = self.rfile.read(min(1 << 20, length - len(body)))
                if not chunk:
                    break
                body += chunk
            if args.record:
                head = self.requestline + "\r\n" + "".join(
                    "%s: %s\r\n" % (k, v) for k, v in self.headers.items())
                with open(args.record, "wb") as f:
                    f.write(head.encode("latin-1") + b"\r\n" + body)
            self.note(len(body))
            if args.mode == "opus":
                if "uploadResults.jsp" in self.path:
                    self.answer_page(405, b"<html><body><h1>HTTP Status 405 - Method Not Allowed</h1></body></html>")
                    return
                name = "upload.18o"
                marker = b'filename="'
                at = body.find(marker)
                if at >= 0:
                    end = body.find(b'"', at + len(marker))
                    name = body[at + len(marker):end].decode("utf-8", "replace")
                query = urllib.parse.urlencode([
                    ("upload", name), ("rnxf", name), ("ant", "TRM57971.00 NONE"), ("antheight", "1.5000"),
                    ("email", "surveyor@example.com"), ("processor", "S"), ("queue", "3"), ("sp", ""),
                    ("bigout", "YES")])
                self.send_response(302)
                self.send_header("Location", "uploadResults.jsp?" + query)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if args.mode == "taken":
                location = ""
                if args.size > 0:
                    location = ("uploadResults.jsp?x=" + "x" * args.size)[:args.size]
                try:
                    self.send_response(args.status)
                    self.send_header("Location", location)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                except OSError:
                    # A client that stops reading a header too long for it goes away mid-way.
                    self.close_connection = True
                return
            if args.mode == "stall":
                time.sleep(args.delay)
                self.close_connection = True
                return
            hop = 0
            if self.path.startswith("/hop/"):
                hop = int(self.path.split("/")[2])
            if args.mode == "redirect" and hop < args.hops:
                self.send_response(args.status)
                self.send_header("Location", "/hop/%d" % (hop + 1))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.answer()

        def answer_page(self, status, content):
            self.send_response(status)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(content)))
            self.end_headers()
            self.wfile.write(content)

        def trickle(self):
            size = args.size or 1000
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            try:
                for _ in range(size):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(args.delay)
            except OSError:
                pass
            self.close_connection = True

        def endless(self):
            piece = b"<p>more</p>\n" * 5462
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(piece)
            except OSError:
                pass
            self.close_connection = True

        def answer(self):
            mode = args.mode
            if mode == "error":
                self.answer_page(500, b"<html><body><h1>Internal   Server Error</h1></body></html>")
            elif mode in ("reply", "redirect"):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)
            elif mode == "trickle":
                self.trickle()
            elif mode == "endless":
                self.endless()
            elif mode == "huge":
                piece = b"<b>x</b>" * 8192
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(args.size))
                self.end_headers()
                left = args.size
                try:
                    while left > 0:
                        chunk = piece[:left]
                        self.wfile.write(chunk)
                        left -= len(chunk)
                except OSError:
                    pass
            elif mode == "empty":
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif mode in ("slow", "nolength"):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                if mode == "slow":
                    self.send_header("Content-Length", str(len(page)))
                else:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                self.end_headers()
                self.wfile.flush()
                step = (len(page) + 4) // 5
                for i in range(0, len(page), step):
                    self.wfile.write(page[i:i + step])
                    self.wfile.flush()
                    time.sleep(args.delay)
            elif mode == "hold":
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", "100000")
                self.end_headers()
                try:
                    self.wfile.write(b"<p>partial</p>" + b"x" * 1986)
                    self.wfile.flush()
                except OSError:
                    pass
                # Wait (at most 30 s) until the client hangs up.
                for _ in range(300):
                    time.sleep(0.1)
                    try:
                        if self.connection.recv(1, socket.MSG_DONTWAIT) == b"":
                            break
                    except BlockingIOError:
                        continue
                    except OSError:
                        break
                self.close_connection = True

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
