#!/usr/bin/env python3
"""Writes the packaged observation fixtures of this folder from the plain ones beside them:
gzip, Unix compress, bzip2 and xz of each, their compact RINEX (Hatanaka), some of those packed
again and one ZIP. The output is the same on every run (gzip without a time, a fixed ZIP date).
Before writing it checks that every compact file decodes to its plain file's epochs and values
and that gzip -dc gives back the plain bytes of every .Z.

Usage: make_packaged.py   (no arguments; run it again whenever a plain fixture changes)"""
import bz2
import gzip
import io
import lzma
import os
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.dont_write_bytecode = True  # no __pycache__ left in the checkout
import rinexpack  # noqa: E402

# Plain fixture: the name of its compact RINEX.
COMPACT = {
    "packed_r2.18o": "packed_r2.18d",
    "packed_r3.rnx": "packed_r3.crx",
    "packed_r4.rnx": "packed_r4.crx",
}
COMPACT_GZ = ["packed_r2.18d", "packed_r3.crx"]
COMPACT_BZ2 = ["packed_r3.crx"]
# ZIP name: the files it holds.
ZIPS = {"packed_r3_crx_gz.zip": ["packed_r3.crx.gz"]}
ZIP_DATE = (2024, 7, 2, 8, 0, 0)


def gzipped(data, name):
    """gzip of data naming name (the file it unpacks to), without a time."""
    out = io.BytesIO()
    with gzip.GzipFile(filename=name, mode="wb", fileobj=out, compresslevel=9, mtime=0) as f:
        f.write(data)
    return out.getvalue()


def zipped(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name in sorted(members):
            info = zipfile.ZipInfo(name, date_time=ZIP_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            z.writestr(info, members[name])
    return out.getvalue()


def check_plain(name, data):
    """The text of a plain fixture: ASCII, LF line ends, header lines of at most 80 columns."""
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        sys.exit("%s: not ASCII" % name)
    if "\r" in text or not text.endswith("\n"):
        sys.exit("%s: LF line ends only, and one at the end" % name)
    for number, line in enumerate(text.splitlines(), 1):
        if len(line) > 80:
            sys.exit("%s: header line %d is longer than 80 columns" % (name, number))
        if line[60:].strip() == "END OF HEADER":
            break
    return text


def unpacked(name, data):
    """What a packed file unpacks to, by its extension (.Z through gzip -dc)."""
    if name.endswith(".gz"):
        return gzip.decompress(data)
    if name.endswith(".bz2"):
        return bz2.decompress(data)
    if name.endswith(".xz"):
        return lzma.decompress(data)
    if name.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return {m: z.read(m) for m in z.namelist()}
    if name.endswith(".Z"):
        try:
            return subprocess.run(["gzip", "-dc"], input=data, capture_output=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            sys.exit("%s: gzip -dc failed: %s" % (name, e))
    raise ValueError(name)


def main():
    out = {}
    sources = {}  # packed file: what it must unpack to

    def add(name, data, source):
        out[name] = data
        sources[name] = source

    for plain_name, compact_name in sorted(COMPACT.items()):
        with open(os.path.join(HERE, plain_name), "rb") as f:
            plain = f.read()
        text = check_plain(plain_name, plain)
        add(plain_name + ".gz", gzipped(plain, plain_name), plain)
        add(plain_name + ".Z", rinexpack.lzw_compress(plain), plain)
        add(plain_name + ".bz2", bz2.compress(plain, 9), plain)
        add(plain_name + ".xz", lzma.compress(plain, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64), plain)

        compact = rinexpack.compact_rinex(text)
        try:
            epochs, events = rinexpack.check_round_trip(text, rinexpack.decompact_rinex(compact))
        except (AssertionError, ValueError) as e:
            sys.exit("%s: the compact RINEX does not decode to %s: %s" % (compact_name, plain_name, e))
        print("%s: %d epochs and %d event records, decoded back to %s"
              % (compact_name, epochs, events, plain_name))
        out[compact_name] = compact.encode("ascii")

    for name in COMPACT_GZ:
        add(name + ".gz", gzipped(out[name], name), out[name])
    for name in COMPACT_BZ2:
        add(name + ".bz2", bz2.compress(out[name], 9), out[name])
    for name, members in ZIPS.items():
        content = {m: out[m] for m in members}
        add(name, zipped(content), content)

    for name, source in sorted(sources.items()):
        if unpacked(name, out[name]) != source:
            sys.exit("%s does not unpack to what it was made from" % name)
    print("every packed file unpacks to its source (.Z files through gzip -dc)")

    for name, data in sorted(out.items()):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (name, len(data)))


if __name__ == "__main__":
    main()
