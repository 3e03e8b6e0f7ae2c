#!/usr/bin/env python3
"""Writes a RINEX 2.11 observation file of about SIZE megabytes without "TIME OF LAST OBS", so the
header reader has to scan every epoch line. Usage: make_rinex.py FILE SIZE_MB"""
import datetime
import sys


def label(body, text):
    return body.ljust(60)[:60] + text + "\n"


def main():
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


if __name__ == "__main__":
    main()
