#!/usr/bin/env python3
"""Writes RINEX 2.11 observation files without "TIME OF LAST OBS", so the header reader has to scan
every epoch line.

Usage: make_rinex.py FILE SIZE_MB
           a file of about SIZE megabytes of one-second epochs
       make_rinex.py --day FILE
           a day of one-second epochs (86400, 10 satellites) in FILE, whose name must end in "o"
           (such as day.18o), and beside it FILE.gz, its compact RINEX (the name ending in "d"
           instead, such as day.18d) and that gzipped (day.18d.gz)"""
import datetime
import gzip
import math
import os
import random
import sys


def label(body, text):
    return body.ljust(60)[:60] + text + "\n"


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--day":
        day(sys.argv[2])
        return
    path, megabytes = sys.argv[1], int(sys.argv[2])
    target = megabytes * 1000 * 1000
    header = (label("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
              + label("BENCH", "MARKER NAME")
              + label("1234                TRM57971.00     NONE", "ANT # / TYPE")
              + label("        1.5000        0.0000        0.0000", "ANTENNA: DELTA H/E/N")
              + label("     5    C1    L1    L2    P2    S1", "# / TYPES OF OBSERV")
              + label("  2018     9    17     0     0    0.0000000     GPS", "TIME OF FIRST OBS")
              + label("", "END OF HEADER"))
    sats = ["G%02d" % n for n in (2, 5, 6, 12, 13, 15, 19, 24, 25, 29)]
    obs = ("  23619095.450 7 124119201.12345  96716255.77046  23619094.500 7        45.000  \n"
           "        47.250  \n")
    block = obs * len(sats)
    sat_list = "".join(sats)
    t = datetime.datetime(2018, 9, 17)
    step = datetime.timedelta(seconds=1)
    written = 0
    with open(path, "w", newline="\n") as f:
        f.write(header)
        written += len(header)
        while written < target:
            parts = []
            for _ in range(2000):
                epoch = " %02d %2d %2d %2d %2d %10.7f  0%3d%s\n" % (
                    t.year % 100, t.month, t.day, t.hour, t.minute, t.second, len(sats), sat_list)
                parts.append(epoch)
                parts.append(block)
                t += step
            chunk = "".join(parts)
            f.write(chunk)
            written += len(chunk)


# The day file: its satellites follow smooth ranges, so the compact RINEX is as small as it would
# be for a real receiver's data (third differences of a few digits).
DAY_SATS = ["G%02d" % n for n in (2, 5, 6, 12, 13, 15, 19, 24, 25, 29)]
DAY_TYPES = ["L1", "L2", "C1", "P2", "S1", "S2"]
LIGHT = 299792458.0
WAVE1, WAVE2 = LIGHT / 1575.42e6, LIGHT / 1227.60e6
# Epochs whose compact RINEX is decoded again and checked against the RINEX.
CHECKED_EPOCHS = 1000
CHUNK_EPOCHS = 500


class DayOutput:
    """One generated file and its gzip (level 6, no time in the header)."""

    def __init__(self, path):
        self.plain = open(path, "w", newline="\n")
        self.packed = gzip.GzipFile(path + ".gz", "wb", compresslevel=6, mtime=0)
        self.paths = [path, path + ".gz"]

    def write(self, text):
        self.plain.write(text)
        self.packed.write(text.encode("ascii"))

    def close(self):
        self.plain.close()
        self.packed.close()


def day(path):
    if not path.endswith("o"):
        sys.exit("make_rinex.py --day: the file name must end in 'o' (such as day.18o)")
    compact_path = path[:-1] + "d"
    # The compact RINEX writer of the tests, found from this script's place in the checkout.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
    sys.dont_write_bytecode = True  # no __pycache__ left in the checkout
    import rinexpack
    header = [label(*pair).rstrip("\n") for pair in [
        ("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE"),
        ("make_rinex.py       QUORVEL BENCH       17-SEP-18 00:00", "PGM / RUN BY / DATE"),
        ("BENCH", "MARKER NAME"),
        ("BENCH               QUORVEL BENCH", "OBSERVER / AGENCY"),
        ("1234                BENCH RECEIVER      1.0", "REC # / TYPE / VERS"),
        ("1234                TRM57971.00     NONE", "ANT # / TYPE"),
        (" -1288398.3630 -4721697.0230  4079624.9070", "APPROX POSITION XYZ"),
        ("        1.5000        0.0000        0.0000", "ANTENNA: DELTA H/E/N"),
        ("     1     1", "WAVELENGTH FACT L1/2"),
        ("     6" + "".join("    " + t for t in DAY_TYPES), "# / TYPES OF OBSERV"),
        ("     1.000", "INTERVAL"),
        ("  2018     9    17     0     0    0.0000000     GPS", "TIME OF FIRST OBS"),
        ("", "END OF HEADER")]]

    rng = random.Random(2018)
    sats = []
    for sat in DAY_SATS:
        sats.append((rng.uniform(0, 2 * math.pi),   # where the range starts on its curve
                     rng.uniform(1.5, 6.0),         # ionospheric delay on L1, metres
                     rng.uniform(0, 2 * math.pi),   # where the signal strength starts
                     rng.uniform(42.0, 48.0)))      # mean signal strength on L1
    omega = 2 * math.pi / 43082.0                  # half a sidereal day
    iono2 = (1575.42 / 1227.60) ** 2
    epoch_text = "".join(DAY_SATS)
    sat_line = "%10d.%03d %s%10d.%03d %s%10d.%03d  %10d.%03d  %10d.%03d\n%10d.%03d\n"

    rinex, compact = DayOutput(path), DayOutput(compact_path)
    encoder = rinexpack.CompactEncoder("2.11")
    rinex.write("\n".join(header) + "\n")
    compact.write(encoder.header(header))
    checked_rinex = ["\n".join(header) + "\n"]
    checked_compact = [encoder.header(header)]
    gauss = rng.gauss
    for start in range(0, 86400, CHUNK_EPOCHS):
        rinex_parts, compact_parts = [], []
        for t in range(start, min(start + CHUNK_EPOCHS, 86400)):
            h, m, s = t // 3600, t // 60 % 60, t % 60
            head = " 18  9 17 %2d %2d %2d.0000000  0%3d" % (h, m, s, len(DAY_SATS))
            rinex_parts.append(head + epoch_text + "\n")
            values, flags = [], []
            for phase, iono, snr_phase, snr_mean in sats:
                rho = 23.0e6 + 2.9e6 * math.sin(omega * t + phase)
                c1 = int((rho + iono + gauss(0, 0.3)) * 1000)
                p2 = int((rho + iono * iono2 + gauss(0, 0.3)) * 1000)
                l1 = int(((rho - iono) / WAVE1 + gauss(0, 0.01)) * 1000)
                l2 = int(((rho - iono * iono2) / WAVE2 + gauss(0, 0.01)) * 1000)
                snr = snr_mean + 4.0 * math.sin(omega * 2 * t + snr_phase)
                s1 = int(round(snr * 4)) * 250
                s2 = int(round((snr - 6.5) * 4)) * 250
                ssi1 = str(min(9, int(snr / 6)))
                ssi2 = str(min(9, int((snr - 6.5) / 6)))
                rinex_parts.append(sat_line % (l1 // 1000, l1 % 1000, ssi1, l2 // 1000, l2 % 1000, ssi2,
                                               c1 // 1000, c1 % 1000, p2 // 1000, p2 % 1000,
                                               s1 // 1000, s1 % 1000, s2 // 1000, s2 % 1000))
                values.append([l1, l2, c1, p2, s1, s2])
                flags.append(" " + ssi1 + " " + ssi2)
            compact_parts.append(encoder.epoch(head, DAY_SATS, None, values, flags))
            if t < CHECKED_EPOCHS:
                checked_rinex.append("".join(rinex_parts[-1 - len(DAY_SATS):]))
                checked_compact.append(compact_parts[-1])
        rinex.write("".join(rinex_parts))
        compact.write("".join(compact_parts))
    rinex.close()
    compact.close()

    try:
        epochs, _ = rinexpack.check_round_trip(
            "".join(checked_rinex), rinexpack.decompact_rinex("".join(checked_compact)))
    except (AssertionError, ValueError) as e:
        sys.exit("make_rinex.py: the compact RINEX does not decode to the RINEX: %s" % e)
    for name in rinex.paths + compact.paths:
        print("wrote %s (%d bytes)" % (name, os.path.getsize(name)))
    print("compact RINEX of the first %d epochs decoded and checked" % epochs)


if __name__ == "__main__":
    main()
