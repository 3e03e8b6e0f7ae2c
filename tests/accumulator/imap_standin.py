#!/usr/bin/env python3
"""A hostile IMAP server for the import tests, without TLS (imap:// and --insecure-imap).

    imap_standin.py SCENARIO [--message FILE] [--password TEXT] [--step MS]

Listens on a free loopback port, prints it on the first line of stdout, serves one connection
(two for drop_first) and ends. It logs in any user with the password (default "pw"; LOGIN with
quoted strings or literals, or AUTHENTICATE PLAIN), refusing others with "NO
[AUTHENTICATIONFAILED] Authentication failed." as often as asked. Its folder holds message UID 5
(the bytes of --message FILE, else a short message without a report), and for some scenarios
message UID 6 as well. Scenarios:

    plain           nothing hostile: one message
    huge_literal    a FETCH whose literal announces 100 GB, then a few bytes and the end
    huge_stream     a FETCH whose literal announces 999999999999 bytes, then bytes as fast as
                    they are taken
    endless_line    a response line of 20 MiB without a line end
    silent          nothing at all after the login (the client must give up by itself)
    garbage_search  a SEARCH answer of words that are no UIDs, then one real message
    bye             "* BYE" in the middle of the FETCH
    trickle         the message's FETCH answer one byte every --step ms (default 200)
    big_lied        UID 5 said to be small (RFC822.SIZE) but sent as 100 MiB; then UID 6
    big_honest      UID 5 said to be 100 MiB; its body, if asked for, announces 999999999999
                    bytes; then UID 6
    many_literals   one FETCH answer with 40 literals of 60 MiB, the 20th of them BODY[]
    second_stalls   UID 5 answered, the FETCH of UID 6 never answered
    silent_accept   the connection taken, not a byte said (no greeting, no TLS)
    backlog         the connection never taken: the listen queue is full, so connecting stalls
    stall_login     greeting and capabilities, then no answer to the login
    logindisabled   LOGIN refused (LOGINDISABLED); AUTHENTICATE PLAIN, without SASL-IR
    drop_first      the first connection says "* BYE" and closes after the client's own
                    CAPABILITY; the second is served as plain
"""
import base64
import socket
import sys
import time

BUILTIN = (b"From: opus@example.gov\r\nSubject: OPUS solution\r\n\r\n"
           b"FILE: tmbr1420.24o OP1716399669218\r\nno report here\r\n")
MIB = 1024 * 1024
CHUNK = b"y" * MIB


def arg(name, default):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


class Client:
    def __init__(self, conn):
        self.conn = conn
        self.f = conn.makefile("rb")

    def send(self, data):
        self.conn.sendall(data)

    def line(self):
        return self.f.readline()

    def read(self, n):
        return self.f.read(n)

    def command(self):
        """One command line with its literals read in (each after a "+"); None at the end."""
        line = self.line()
        if not line:
            return None
        line = line.rstrip(b"\r\n")
        while line.endswith(b"}") and b"{" in line:
            n = int(line[line.rindex(b"{") + 1:-1].rstrip(b"+"))
            self.send(b"+ go on\r\n")
            data = self.read(n)
            rest = self.line().rstrip(b"\r\n")
            line = line[:line.rindex(b"{")] + b'"' + data + b'"' + rest
        return line


def strings(text):
    """The quoted strings and atoms of a command's arguments (literals came in as quoted)."""
    out, i = [], 0
    while i < len(text):
        if text[i:i + 1] == b" ":
            i += 1
        elif text[i:i + 1] == b'"':
            j, word = i + 1, b""
            while j < len(text) and text[j:j + 1] != b'"':
                if text[j:j + 1] == b"\\":
                    j += 1
                word += text[j:j + 1]
                j += 1
            out.append(word)
            i = j + 1
        else:
            j = text.find(b" ", i)
            j = len(text) if j < 0 else j
            out.append(text[i:j])
            i = j
    return out


def fetch_answer(uid, message):
    return b"* %d FETCH (UID %d BODY[] {%d}\r\n" % (uid - 4, uid, len(message)) + message + b")\r\n"


def serve(client, scenario, message, password, step, first_of_two=False):
    client.send(b"* OK stand-in ready\r\n")
    capabilities = 0
    uids = [5, 6] if scenario in ("big_lied", "big_honest", "second_stalls") else [5]
    while True:
        line = client.command()
        if line is None:
            return
        parts = line.split(b" ", 2)
        tag, cmd = parts[0], parts[1].upper() if len(parts) > 1 else b""
        rest = parts[2] if len(parts) > 2 else b""
        if cmd == b"CAPABILITY":
            capabilities += 1
            caps = b"IMAP4rev1 AUTH=PLAIN"
            if scenario == "logindisabled":
                caps += b" LOGINDISABLED"
            answer = b"* CAPABILITY " + caps + b"\r\n" + tag + b" OK done\r\n"
            # In one piece with the answer, so that the client has it before it logs in.
            if first_of_two and capabilities == 2:
                client.send(answer + b"* BYE Disconnected for inactivity.\r\n")
                return
            client.send(answer)
        elif cmd == b"LOGIN":
            if scenario == "stall_login":
                client.line()
                return
            if scenario == "logindisabled":
                client.send(tag + b" BAD LOGIN is disabled here\r\n")
                continue
            words = strings(rest)
            if len(words) == 2 and words[1] == password:
                client.send(tag + b" OK logged in\r\n")
            else:
                client.send(tag + b" NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")
        elif cmd == b"AUTHENTICATE":
            words = rest.split(b" ")
            if len(words) > 1:
                response = words[1]
            else:
                client.send(b"+ \r\n")
                response = client.line().strip()
            fields = base64.b64decode(response).split(b"\0")
            if len(fields) == 3 and fields[2] == password:
                client.send(tag + b" OK logged in\r\n")
            else:
                client.send(tag + b" NO [AUTHENTICATIONFAILED] Authentication failed.\r\n")
        elif cmd == b"EXAMINE":
            if scenario == "silent":
                client.line()  # waits until the client gives up
                return
            if scenario == "endless_line":
                chunk = b"x" * 65536
                try:
                    for _ in range(320):
                        client.send(chunk)
                except OSError:
                    pass
                client.line()
                return
            client.send(b"* %d EXISTS\r\n* OK [UIDVALIDITY 77] UIDs valid\r\n" % len(uids) + tag
                        + b" OK [READ-ONLY] done\r\n")
        elif cmd == b"UID" and rest.upper().startswith(b"SEARCH"):
            if scenario == "garbage_search":
                client.send(b"* SEARCH abc -1 99999999999 1x 5\r\n" + tag + b" OK done\r\n")
            else:
                client.send(b"* SEARCH " + b" ".join(b"%d" % u for u in uids) + b"\r\n" + tag + b" OK done\r\n")
        elif cmd == b"UID" and rest.upper().startswith(b"FETCH"):
            wanted = [int(u) for u in rest.split(b" ")[1].split(b",")]
            if b"RFC822.SIZE" in rest.upper():
                answer = b""
                for u in wanted:
                    size = 100 * MIB if (scenario == "big_honest" and u == 5) else len(message)
                    answer += b"* %d FETCH (UID %d RFC822.SIZE %d)\r\n" % (u - 4, u, size)
                client.send(answer + tag + b" OK done\r\n")
                continue
            if scenario == "huge_literal":
                client.send(b"* 1 FETCH (UID 5 BODY[] {100000000000}\r\n" + b"y" * 100000)
                client.conn.close()
                return
            if scenario == "huge_stream":
                client.send(b"* 1 FETCH (UID 5 BODY[] {999999999999}\r\n")
                try:
                    while True:
                        client.send(CHUNK)
                except OSError:
                    return
            if scenario == "bye":
                client.send(b"* BYE going away\r\n")
                client.conn.close()
                return
            if scenario == "trickle":
                answer = fetch_answer(5, message) + tag + b" OK done\r\n"
                try:
                    for i in range(len(answer)):
                        client.send(answer[i:i + 1])
                        time.sleep(step / 1000.0)
                except OSError:
                    return
                continue
            if scenario == "many_literals":
                answer_start = b"* 1 FETCH (UID 5"
                client.send(answer_start)
                try:
                    for i in range(40):
                        if i == 19:
                            client.send(b" BODY[] {%d}\r\n" % len(message) + message)
                        else:
                            client.send(b" X-JUNK%d {%d}\r\n" % (i, 60 * MIB))
                            for _ in range(60):
                                client.send(CHUNK)
                    client.send(b")\r\n" + tag + b" OK done\r\n")
                except OSError:
                    return
                continue
            answer = b""
            for u in wanted:
                if scenario == "big_lied" and u == 5:
                    client.send(b"* 1 FETCH (UID 5 BODY[] {%d}\r\n" % (100 * MIB))
                    for _ in range(100):
                        client.send(CHUNK)
                    client.send(b")\r\n")
                elif scenario == "big_honest" and u == 5:
                    client.send(b"* 1 FETCH (UID 5 BODY[] {999999999999}\r\n")
                elif scenario == "second_stalls" and u == 6:
                    client.line()
                    return
                else:
                    answer += fetch_answer(u, message)
            client.send(answer + tag + b" OK done\r\n")
        elif cmd == b"LOGOUT":
            client.send(b"* BYE\r\n" + tag + b" OK bye\r\n")
            return
        else:
            client.send(tag + b" BAD unknown\r\n")


def main():
    scenario = sys.argv[1]
    message_file = arg("--message", None)
    message = open(message_file, "rb").read() if message_file else BUILTIN
    password = arg("--password", "pw").encode("utf-8")
    step = int(arg("--step", "200"))
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    port = srv.getsockname()[1]
    if scenario == "backlog":
        # A queue of none, filled by connections of our own: the kernel then drops the client's
        # connection requests, as a server behind a lost network does.
        srv.listen(0)
        fillers = []
        for _ in range(3):
            c = socket.socket()
            c.setblocking(False)
            try:
                c.connect(("127.0.0.1", port))
            except BlockingIOError:
                pass
            fillers.append(c)
        print(port, flush=True)
        sys.stdin.read()  # until the test ends us
        return
    srv.listen(1)
    print(port, flush=True)
    conn, _ = srv.accept()
    if scenario == "silent_accept":
        conn.recv(1 << 16)
        sys.stdin.read()
        return
    try:
        serve(Client(conn), scenario, message, password, step, first_of_two=scenario == "drop_first")
        if scenario == "drop_first":
            conn.close()
            conn, _ = srv.accept()
            serve(Client(conn), "plain", message, password, step)
    except (BrokenPipeError, ConnectionResetError):
        pass


if __name__ == "__main__":
    main()
