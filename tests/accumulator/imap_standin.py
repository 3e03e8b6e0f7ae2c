#!/usr/bin/env python3
"""A hostile IMAP server for the import tests, without TLS (imap:// and --insecure-imap).

    imap_standin.py SCENARIO

Listens on a free loopback port, prints it on the first line of stdout, serves one connection
and ends. It logs in anybody, then answers EXAMINE by the scenario:

    huge_literal    a FETCH whose literal announces 100 GB, then a few bytes and the end
    endless_line    a response line of 20 MiB without a line end
    silent          nothing at all (the client must give up by itself)
    garbage_search  a SEARCH answer of words that are no UIDs, then one real message
    bye             "* BYE" in the middle of the FETCH
"""
import socket
import sys

MESSAGE = (b"From: opus@example.gov\r\nSubject: OPUS solution\r\n\r\n"
           b"FILE: tmbr1420.24o OP1716399669218\r\nno report here\r\n")


def main():
    scenario = sys.argv[1]
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)
    print(srv.getsockname()[1], flush=True)
    conn, _ = srv.accept()
    f = conn.makefile("rb")
    conn.sendall(b"* OK stand-in ready\r\n")
    while True:
        line = f.readline()
        if not line:
            return
        parts = line.rstrip(b"\r\n").split(b" ", 2)
        tag, cmd = parts[0], parts[1].upper() if len(parts) > 1 else b""
        rest = parts[2] if len(parts) > 2 else b""
        if cmd == b"CAPABILITY":
            conn.sendall(b"* CAPABILITY IMAP4rev1\r\n" + tag + b" OK done\r\n")
        elif cmd == b"LOGIN":
            conn.sendall(tag + b" OK logged in\r\n")
        elif cmd == b"EXAMINE":
            if scenario == "silent":
                f.readline()  # waits until the client gives up
                return
            if scenario == "endless_line":
                chunk = b"x" * 65536
                try:
                    for _ in range(320):
                        conn.sendall(chunk)
                except OSError:
                    pass
                f.readline()
                return
            conn.sendall(b"* 1 EXISTS\r\n* OK [UIDVALIDITY 77] UIDs valid\r\n" + tag + b" OK [READ-ONLY] done\r\n")
        elif cmd == b"UID" and rest.upper().startswith(b"SEARCH"):
            if scenario == "garbage_search":
                conn.sendall(b"* SEARCH abc -1 99999999999 1x 5\r\n" + tag + b" OK done\r\n")
            else:
                conn.sendall(b"* SEARCH 5\r\n" + tag + b" OK done\r\n")
        elif cmd == b"UID" and rest.upper().startswith(b"FETCH"):
            if scenario == "huge_literal":
                conn.sendall(b"* 1 FETCH (UID 5 BODY[] {100000000000}\r\n" + b"y" * 100000)
                conn.close()
                return
            if scenario == "bye":
                conn.sendall(b"* BYE going away\r\n")
                conn.close()
                return
            conn.sendall(b"* 1 FETCH (UID 5 BODY[] {%d}\r\n" % len(MESSAGE) + MESSAGE + b")\r\n"
                         + tag + b" OK done\r\n")
        elif cmd == b"LOGOUT":
            conn.sendall(b"* BYE\r\n" + tag + b" OK bye\r\n")
            return
        else:
            conn.sendall(tag + b" BAD unknown\r\n")


if __name__ == "__main__":
    main()
