#!/usr/bin/env python3
"""Parses a recorded multipart/form-data request with the standard library's e-mail parser and
prints what it holds as JSON: the request line, the content type, and every part in order with
its name, file name, content type (null when the part has none) and bytes (base64)."""
import base64
import email.parser
import email.policy
import json
import sys


def main():
    raw = open(sys.argv[1], "rb").read()
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        k, _, v = line.partition(":")
        headers[k.strip().lower()] = v.strip()
    ctype = headers.get("content-type", "")
    message = (b"Content-Type: " + ctype.encode("latin-1") + b"\r\nMIME-Version: 1.0\r\n\r\n" + body)
    msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(message)
    parts = []
    for part in msg.iter_parts():
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "content_type": part.get("Content-Type"),
            "disposition": part.get_content_disposition(),
            "data": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii"),
        })
    json.dump({"request_line": lines[0], "content_type": ctype,
               "multipart": msg.is_multipart(), "defects": len(msg.defects),
               "parts": parts}, sys.stdout)


if __name__ == "__main__":
    sys.exit(main())
