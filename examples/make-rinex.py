#!/usr/bin/env python3
"""Writes the example RINEX 2.11 observation files of examples/rinex/.

The files are small but plausible: a real header layout and 30-second epochs of three GPS
satellites with code and carrier phase on L1 and L2. What the uploader reads from them is the
header (antenna type, antenna height, first and last observation time) or, when TIME OF LAST OBS is
missing, the epochs. One session is also written Hatanaka-compressed and gzipped, as data centres
serve them (through tests/support/rinexpack.py).

    python3 examples/make-rinex.py [output folder]   (default: examples/rinex next to this script)
"""
import datetime
import gzip
import math
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import rinexpack  # noqa: E402

INTERVAL = 30  # seconds between epochs
SATELLITES = ["G05", "G12", "G24"]


def label(text, name):
    """One header line: 60 columns of content, then the label in columns 61-80."""
    return f"{text:<60.60}{name:<20}\n"


def time_line(t, name):
    return label(f"{t.year:6d}{t.month:6d}{t.day:6d}{t.hour:6d}{t.minute:6d}"
                 f"{t.second + t.microsecond / 1e6:13.7f}     GPS", name)


def header(marker, start, end, antenna, with_last=True):
    lines = [
        label("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
        label("make-rinex.py       Quorvel examples    20180905 120000 UTC", "PGM / RUN BY / DATE"),
        label(marker, "MARKER NAME"),
        label("SURVEYOR            QUORVEL EXAMPLES", "OBSERVER / AGENCY"),
        label("1234567             EXAMPLE RECEIVER    1.00", "REC # / TYPE / VERS"),
        label(f"{'987654':<20}{antenna:<20.20}", "ANT # / TYPE"),
        label(f"{-2430000.0:14.4f}{-4700000.0:14.4f}{3550000.0:14.4f}", "APPROX POSITION XYZ"),
        label(f"{1.5:14.4f}{0.0:14.4f}{0.0:14.4f}", "ANTENNA: DELTA H/E/N"),
        label("     1     1", "WAVELENGTH FACT L1/2"),
        label("     4    C1    L1    L2    P2", "# / TYPES OF OBSERV"),
        label(f"{INTERVAL:10.3f}", "INTERVAL"),
        time_line(start, "TIME OF FIRST OBS"),
    ]
    if with_last:
        lines.append(time_line(end, "TIME OF LAST OBS"))
    lines.append(label("", "END OF HEADER"))
    return "".join(lines)


def epochs(start, end):
    out = []
    t = start
    n = 0
    while t <= end:
        sats = "".join(SATELLITES)
        out.append(f" {t.year % 100:02d}{t.month:3d}{t.day:3d}{t.hour:3d}{t.minute:3d}"
                   f"{t.second:11.7f}  0{len(SATELLITES):3d}{sats}\n")
        for k, _ in enumerate(SATELLITES):
            rng = 21000000.0 + 1000000.0 * k + 800.0 * math.sin(n / 40.0 + k)
            phase1 = rng / 0.190293672798365
            phase2 = rng / 0.244210213424568
            out.append(f"{rng:14.3f}  {phase1:14.3f}  {phase2:14.3f}  {rng + 2.125:14.3f}  \n")
        t += datetime.timedelta(seconds=INTERVAL)
        n += 1
    return "".join(out)


def rinex(marker, start, hours, antenna="TRM57971.00     NONE", with_last=True):
    end = start + datetime.timedelta(hours=hours)
    return header(marker, start, end, antenna, with_last) + epochs(start, end)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "rinex")
    os.makedirs(folder, exist_ok=True)
    day = datetime.datetime(2018, 9, 5, 12, 0, 0)
    files = {
        # Three hours: static processing (span 180 minutes).
        "stat2480.18o": rinex("STAT", day, 3),
        # One hour: rapid-static (span 60 minutes).
        "rapd2480.18o": rinex("RAPD", day, 1),
        # No TIME OF LAST OBS: the end comes from the last epoch (two hours: static).
        "nolo2480.18o": rinex("NOLO", day, 2, with_last=False),
        # Antenna type left blank by the receiver: skipped unless -a is given.
        "blan2480.18o": rinex("BLAN", day, 1, antenna=""),
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", newline="\r\n") as f:
            f.write(text)
    # Four hours without TIME OF LAST OBS, Hatanaka-compressed and gzipped: the end comes from the
    # last epoch line rebuilt from its differences. A fixed gzip time keeps the bytes the same.
    compact = rinexpack.compact_rinex(rinex("HATA", day, 4, with_last=False))
    with open(os.path.join(folder, "hata2480.18d.gz"), "wb") as f:
        with gzip.GzipFile(filename="hata2480.18d", mode="wb", fileobj=f, mtime=0) as z:
            z.write(compact.encode("ascii"))
    # A day's download as one archive: two sessions of the same point.
    members = {
        "sesa2480.18o": rinex("SESA", day, 2.5),
        "sesb2480.18o": rinex("SESB", day + datetime.timedelta(hours=3), 1.5),
    }
    with zipfile.ZipFile(os.path.join(folder, "sess2480.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in members.items():
            # A fixed time stamp keeps the archive the same on every run of this script.
            info = zipfile.ZipInfo(name, date_time=(2018, 9, 5, 18, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.replace("\n", "\r\n"))


if __name__ == "__main__":
    main()
