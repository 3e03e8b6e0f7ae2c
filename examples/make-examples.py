#!/usr/bin/env python3
"""Writes the example OPUS solution reports of examples/reports/.

One invented mark, ELKR ("ELK RIDGE", in the Flint Hills of Kansas), observed in 20 static
sessions between 2017 and 2025. The mark sinks and creeps slowly (north +3 mm/yr, east -5 mm/yr,
up -9 mm/yr in NAD 83(2011)); in ITRF2014 the North American plate's motion comes on top. Every
report is laid out like a current OPUS-S report; all numbers of one report agree with each other:
the ECEF coordinates, UTM and state plane (Kansas North, 1501) coordinates, convergence and scale
factors are computed from the latitude, longitude and height with the GRS80 formulas.

Among the reports:
  - a saved e-mail (.eml) with headers and two lines wrapped by the mail program,
  - a report saved in UTF-16 (little-endian, with byte-order mark),
  - an Outlook text export with <tel:...> links around numbers,
  - reports with LF and with CR LF line ends,
and README.md, which describes the folder and is no report (the accumulator skips it).

Run from anywhere: python3 examples/make-examples.py [output-folder]. The output is the same on
every run (fixed random seed).
"""

import datetime as dt
import math
import os
import random
import sys

# --- GRS80 -----------------------------------------------------------------------------------
A = 6378137.0
F = 1 / 298.257222101
E2 = F * (2 - F)
E = math.sqrt(E2)


def geodetic_to_ecef(lat, lon, h):
    """lat, lon in degrees (east positive), h in metres."""
    p, l = math.radians(lat), math.radians(lon)
    n = A / math.sqrt(1 - E2 * math.sin(p) ** 2)
    return ((n + h) * math.cos(p) * math.cos(l),
            (n + h) * math.cos(p) * math.sin(l),
            (n * (1 - E2) + h) * math.sin(p))


def radii(lat):
    p = math.radians(lat)
    w = math.sqrt(1 - E2 * math.sin(p) ** 2)
    return A * (1 - E2) / w ** 3, A / w  # meridian M, prime vertical N


def offset(lat, lon, h, dn, de, du):
    """Moves a position by metres north, east and up."""
    m, n = radii(lat)
    return (lat + math.degrees(dn / m),
            lon + math.degrees(de / (n * math.cos(math.radians(lat)))),
            h + du)


def tm_forward(lat, lon, lon0, k0, fe, fn):
    """Transverse Mercator (Krueger series to n^4): easting, northing, convergence (deg), scale."""
    n = F / (2 - F)
    a_hat = A / (1 + n) * (1 + n ** 2 / 4 + n ** 4 / 64)
    alpha = [0,
             n / 2 - 2 * n ** 2 / 3 + 5 * n ** 3 / 16 + 41 * n ** 4 / 180,
             13 * n ** 2 / 48 - 3 * n ** 3 / 5 + 557 * n ** 4 / 1440,
             61 * n ** 3 / 240 - 103 * n ** 4 / 140,
             49561 * n ** 4 / 161280]
    p = math.radians(lat)
    l = math.radians(lon - lon0)
    t = math.sinh(math.atanh(math.sin(p)) - E * math.atanh(E * math.sin(p)))
    xi_p = math.atan2(t, math.cos(l))
    eta_p = math.atanh(math.sin(l) / math.sqrt(1 + t * t))
    xi, eta = xi_p, eta_p
    sp, tp = 1.0, 0.0
    for j in range(1, 5):
        xi += alpha[j] * math.sin(2 * j * xi_p) * math.cosh(2 * j * eta_p)
        eta += alpha[j] * math.cos(2 * j * xi_p) * math.sinh(2 * j * eta_p)
        sp += 2 * j * alpha[j] * math.cos(2 * j * xi_p) * math.cosh(2 * j * eta_p)
        tp += 2 * j * alpha[j] * math.sin(2 * j * xi_p) * math.sinh(2 * j * eta_p)
    easting = fe + k0 * a_hat * eta
    northing = fn + k0 * a_hat * xi
    # Convergence and scale (Karney 2011, eqs. 10, 11 and 13).
    gamma = math.atan2(tp, sp) + math.atan2(t * math.tan(l), math.sqrt(1 + t * t))
    k = (k0 * a_hat / A * math.sqrt(1 + ((1 - n) / (1 + n) * math.tan(p)) ** 2)
         * math.sqrt((sp ** 2 + tp ** 2) / (t * t + math.cos(l) ** 2)))
    return easting, northing, math.degrees(gamma), k


def lcc_forward(lat, lon, lat1, lat2, lat0, lon0, fe, fn):
    """Lambert conformal conic with two standard parallels: easting, northing, convergence, scale."""
    def m_(p):
        return math.cos(p) / math.sqrt(1 - E2 * math.sin(p) ** 2)

    def t_(p):
        return math.tan(math.pi / 4 - p / 2) / ((1 - E * math.sin(p)) / (1 + E * math.sin(p))) ** (E / 2)

    p, p1, p2, p0 = map(math.radians, (lat, lat1, lat2, lat0))
    n = (math.log(m_(p1)) - math.log(m_(p2))) / (math.log(t_(p1)) - math.log(t_(p2)))
    ff = m_(p1) / (n * t_(p1) ** n)
    rho = A * ff * t_(p) ** n
    rho0 = A * ff * t_(p0) ** n
    theta = n * math.radians(lon - lon0)
    easting = fe + rho * math.sin(theta)
    northing = fn + rho0 - rho * math.cos(theta)
    k = rho * n / (A * m_(p))
    return easting, northing, math.degrees(theta), k


def usng(lat, e, n, zone):
    band = "CDEFGHJKLMNPQRSTUVWX"[int((lat + 80) // 8)]
    col = ["STUVWXYZ", "ABCDEFGH", "JKLMNPQR"][zone % 3][int(e // 100000) - 1]
    row = "ABCDEFGHJKLMNPQRSTUV"[(int(n // 100000) + (5 if zone % 2 == 0 else 0)) % 20]
    return f"{zone}{band}{col}{row}{int(round(e)) % 100000:05d}{int(round(n)) % 100000:05d}(NAD 83)"


def dms(value):
    """Unsigned degrees, minutes, seconds of |value| (seconds to 5 decimals, carried)."""
    v = abs(value)
    d = int(v)
    m = int((v - d) * 60)
    s = round(((v - d) * 60 - m) * 60, 5)
    if s >= 60:
        s -= 60
        m += 1
    if m >= 60:
        m -= 60
        d += 1
    return d, m, s


def station_dms(value, hemis, width):
    d, m, s = dms(value)
    return f"{hemis}{d:0{width}d}{m:02d}{s:06.3f}"


# --- the mark and its surroundings ---------------------------------------------------------------
MARK = "elkr"
MARK_LAT, MARK_LON, MARK_H = 39.1898493, -96.5867627, 312.417   # NAD 83(2011) epoch 2010.0, 2017.0
GEOID_N = -28.736                                                 # GEOID18 at the mark
REF_EPOCH = 2017.0
V_LOCAL = (0.0030, -0.0050, -0.0090)     # north, east, up in m/yr (creep and subsidence)
V_PLATE = (-0.0031, -0.0142, 0.0004)     # what ITRF2014 adds for the plate's motion
ITRF_OFFSET = (0.612, -1.043, -1.187)    # ITRF2014 minus NAD 83(2011) at REF_EPOCH, n/e/u metres

UTM_ZONE = 14
SPC = dict(lat1=38 + 43 / 60, lat2=39 + 47 / 60, lat0=38 + 20 / 60, lon0=-98.0, fe=400000.0, fn=0.0)

BASES = [  # PID, site, designation, lat, lon (east positive), ellipsoid height
    ("DQ4417", "KSTC", "TUTTLE CREEK CORS ARP", 39.2541783, -96.5970212, 356.1),
    ("DR2085", "KSWM", "WAMEGO EAST CORS ARP", 39.2049611, -96.2830457, 297.4),
    ("DP7730", "KSML", "MILFORD LAKE CORS ARP", 39.0836021, -96.8930118, 348.9),
    ("DR6152", "KSFH", "FLINT HILLS CORS ARP", 38.8912804, -96.5089363, 402.7),
    ("DQ9968", "KSBR", "BLUE RAPIDS CORS ARP", 39.6813347, -96.6588250, 366.0),
    ("DS0371", "KSAL", "ALMA CORS ARP", 39.0166912, -96.2894018, 385.2),
]
NEAREST = ("DX5803", "ELK RIDGE", 39.1909841, -96.5851320)

# 20 sessions: start (UTC), hours observed, ARP height, antenna.
SESSIONS = [
    ("2017-03-14 15:00", 6, 2.000, "TRM57971.00"), ("2017-08-02 13:30", 8, 2.000, "TRM57971.00"),
    ("2018-01-19 16:00", 4, 1.800, "TRM57971.00"), ("2018-06-27 12:00", 10, 2.000, "TRM57971.00"),
    ("2018-11-05 14:15", 5, 2.000, "TRM57971.00"), ("2019-04-16 13:00", 7, 2.000, "TRM57971.00"),
    ("2019-09-23 15:45", 4, 1.800, "TRM57971.00"), ("2020-02-11 16:30", 3, 2.000, "TRM57971.00"),
    ("2020-07-08 12:00", 9, 2.000, "TRM57971.00"), ("2021-01-26 15:00", 6, 2.000, "TRM59800.00"),
    ("2021-06-15 13:00", 8, 2.000, "TRM59800.00"), ("2021-12-02 16:00", 4, 1.800, "TRM59800.00"),
    ("2022-05-18 12:30", 6, 2.000, "TRM59800.00"), ("2022-10-25 14:00", 5, 2.000, "TRM59800.00"),
    ("2023-04-04 13:00", 8, 2.000, "TRM59800.00"), ("2023-09-12 15:00", 4, 2.000, "TRM59800.00"),
    ("2024-02-20 16:00", 6, 1.800, "TRM59800.00"), ("2024-07-09 12:00", 10, 2.000, "TRM59800.00"),
    ("2025-01-14 15:30", 5, 2.000, "TRM59800.00"), ("2025-06-24 13:00", 7, 2.000, "TRM59800.00"),
]
# Which of them are saved in a special way (index into SESSIONS).
EML, UTF16, TEL = 5, 11, 16
CRLF = {2, 8, 13, 19}

MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
          "October", "November", "December"]


def decimal_year(t):
    start = dt.datetime(t.year, 1, 1)
    end = dt.datetime(t.year + 1, 1, 1)
    return t.year + (t - start).total_seconds() / (end - start).total_seconds()


def gps_week_day(t):
    days = (t.date() - dt.date(1980, 1, 6)).days
    return days // 7, days % 7


def report_lines(i, rng):
    start_s, hours, arp, antenna = SESSIONS[i]
    start = dt.datetime.strptime(start_s, "%Y-%m-%d %H:%M")
    stop = start + dt.timedelta(hours=hours)
    mid = start + (stop - start) / 2
    years = decimal_year(mid) - REF_EPOCH

    # Positions of this session: steady motion plus the scatter of a few-hour solution.
    noise = (rng.gauss(0, 0.003), rng.gauss(0, 0.003), rng.gauss(0, 0.008))
    local = [v * years + e for v, e in zip(V_LOCAL, noise)]
    lat1, lon1, h1 = offset(MARK_LAT, MARK_LON, MARK_H, *local)
    itrf = [l + o + p * years for l, o, p in zip(local, ITRF_OFFSET, V_PLATE)]
    lat2, lon2, h2 = offset(MARK_LAT, MARK_LON, MARK_H, *itrf)
    x1, y1, z1 = geodetic_to_ecef(lat1, lon1, h1)
    x2, y2, z2 = geodetic_to_ecef(lat2, lon2, h2)

    # Precision of a session shrinks with its length.
    scale = math.sqrt(6 / hours)
    rms_lat = round(abs(rng.gauss(0.006, 0.002)) * scale + 0.001, 3)
    rms_lon = round(abs(rng.gauss(0.010, 0.003)) * scale + 0.001, 3)
    rms_h = round(abs(rng.gauss(0.022, 0.006)) * scale + 0.002, 3)
    rms_ortho = round(math.hypot(rms_h, 0.045), 3)
    rms_x = round(math.sqrt((rms_lat * 0.6) ** 2 + (rms_lon * 0.8) ** 2 + (rms_h * 0.6) ** 2), 3)
    rms_y = round(math.sqrt((rms_lat * 0.5) ** 2 + (rms_lon * 0.2) ** 2 + (rms_h * 0.8) ** 2), 3)
    rms_z = round(math.sqrt((rms_lat * 0.8) ** 2 + (rms_h * 0.6) ** 2), 3)
    overall = round(rng.uniform(0.009, 0.019), 3)

    utm_e, utm_n, utm_c, utm_k = tm_forward(lat1, lon1, -183 + 6 * UTM_ZONE, 0.9996, 500000.0, 0.0)
    spc_e, spc_n, spc_c, spc_k = lcc_forward(lat1, lon1, **SPC)
    m, n = radii(lat1)
    elev = math.sqrt(m * n) / (math.sqrt(m * n) + h1)

    # Processing: a day or two after the session; late submissions get the precise orbit.
    late = i in (3, 9, 14)
    processed = stop + dt.timedelta(days=15 if late else 1 + i % 2, hours=rng.randint(1, 9),
                                    minutes=rng.randint(0, 59), seconds=rng.randint(0, 59),
                                    milliseconds=rng.randint(0, 999))
    week, dow = gps_week_day(mid)
    eph = f"{'igs' if late else 'igr'}{week:04d}{dow}.eph [{'precise' if late else 'rapid'}]"
    doy = start.timetuple().tm_yday
    yy = start.year % 100
    rinex = f"{MARK}{doy:03d}{chr(ord('a') + start.hour)}.{yy:02d}o"
    nav = f"brdc{doy:03d}0.{yy:02d}n"
    op_id = f"OP{int(processed.replace(tzinfo=dt.timezone.utc).timestamp() * 1000)}"

    obs_total = int(hours * rng.uniform(1900, 2150))
    obs_used = int(obs_total * rng.uniform(0.93, 0.99))
    amb_total = int(hours * rng.uniform(9.0, 11.0)) + 3
    amb_fixed = amb_total - rng.randint(0, max(1, amb_total // 8))
    pct = lambda a, b: int(round(100.0 * a / b))

    software = "page5  2008.25 master276.pl 160321"
    fmt_time = lambda t: t.strftime("%Y/%m/%d  %H:%M:%S")

    la1, la2 = dms(lat1), dms(lat2)
    wl1, wl2 = dms(-lon1), dms(-lon2)
    el1, el2 = dms(360 + lon1), dms(360 + lon2)

    def coord_line(label, v1, r1, v2, r2):
        return f"{label:>11}{v1:17.3f}(m)   {r1:.3f}(m){v2:22.3f}(m)   {r2:.3f}(m)"

    def angle_line(label, a1, r1, a2, r2):
        return (f"{label:>11}{a1[0]:5d} {a1[1]:2d} {a1[2]:8.5f}      {r1:.3f}(m)"
                f"{a2[0]:10d} {a2[1]:2d} {a2[2]:8.5f}      {r2:.3f}(m)")

    frame2 = f"ITRF2014 (EPOCH:{decimal_year(mid):.4f})"
    lines = [
        f"FILE: {rinex} {op_id}",
        "",
        "                              NGS OPUS SOLUTION REPORT",
        "                              ========================",
        "",
        "All computed coordinate accuracies are listed as peak-to-peak values.",
        "For additional information: https://www.ngs.noaa.gov/OPUS/about.jsp#accuracy",
        "",
        f"      USER: {'crew.chief@example.com':<41}DATE: {MONTHS[processed.month - 1]} "
        f"{processed.day:02d}, {processed.year}",
        f"RINEX FILE: {rinex:<41}TIME: {processed:%H:%M:%S} UTC",
        "",
        "",
        f"  SOFTWARE: {software:<40}START: {fmt_time(start)}",
        f" EPHEMERIS: {eph:<41}STOP: {fmt_time(stop)}",
        f"  NAV FILE: {nav:<37}OBS USED: {obs_used:5d} / {obs_total:5d}   : {pct(obs_used, obs_total):3d}%",
        f"  ANT NAME: {antenna:<16}{'NONE':<18}# FIXED AMB: {amb_fixed:5d} / {amb_total:5d}   : "
        f"{pct(amb_fixed, amb_total):3d}%",
        f"ARP HEIGHT: {arp:<34.3f}OVERALL RMS: {overall:.3f}(m)",
        "",
        "",
        f" REF FRAME: {'NAD_83(2011)(EPOCH:2010.0000)':<43}{frame2}",
        "",
        coord_line("X:", x1, rms_x, x2, rms_x),
        coord_line("Y:", y1, rms_y, y2, rms_y),
        coord_line("Z:", z1, rms_z, z2, rms_z),
        "",
        angle_line("LAT:", la1, rms_lat, la2, rms_lat),
        angle_line("E LON:", el1, rms_lon, el2, rms_lon),
        angle_line("W LON:", wl1, rms_lon, wl2, rms_lon),
        f"{'EL HGT:':>11}{h1:17.3f}(m)   {rms_h:.3f}(m){h2:22.3f}(m)   {rms_h:.3f}(m)",
        f"{'ORTHO HGT:':>11}{h1 - GEOID_N:17.3f}(m)   {rms_ortho:.3f}(m) [NAVD88 (Computed using GEOID18)]",
        "",
        "                        UTM COORDINATES    STATE PLANE COORDINATES",
        f"                         UTM (Zone {UTM_ZONE})         SPC (1501 KS N)",
        f"Northing (Y) [meters]{utm_n:16.3f}{spc_n:21.3f}",
        f"Easting (X)  [meters]{utm_e:16.3f}{spc_e:21.3f}",
        f"Convergence  [degrees]{utm_c:15.8f}{spc_c:21.8f}",
        f"Point Scale{utm_k:26.8f}{spc_k:21.8f}",
        f"Combined Factor{utm_k * elev:22.8f}{spc_k * elev:21.8f}",
        "",
        f"US NATIONAL GRID DESIGNATOR: {usng(lat1, utm_e, utm_n, UTM_ZONE)}",
        "",
        "",
        "                              BASE STATIONS USED",
        "PID       DESIGNATION                        LATITUDE    LONGITUDE DISTANCE(m)",
    ]
    mark_xyz = (x1, y1, z1)
    for pid, site, name, blat, blon, bh in rng.sample(BASES, rng.randint(3, 5)):
        dist = math.dist(mark_xyz, geodetic_to_ecef(blat, blon, bh))
        lines.append(f"{pid} {site} {name:<31}{station_dms(blat, 'N', 2)} {station_dms(-blon, 'W', 3)}"
                     f"{dist:10.1f}")
    pid, name, nlat, nlon = NEAREST
    ndist = math.dist(mark_xyz, geodetic_to_ecef(nlat, nlon, h1))
    lines += [
        "",
        "                 NEAREST NGS PUBLISHED CONTROL POINT",
        f"{pid}      {name:<31}{station_dms(nlat, 'N', 2)} {station_dms(-nlon, 'W', 3)}{ndist:10.1f}",
        "",
        "This position and the above vector components were computed without any",
        "knowledge by the National Geodetic Survey regarding the equipment or",
        "field operating procedures used.",
    ]
    return start, processed, rinex, op_id, lines


def wrap_for_mail(lines, width=79):
    """Breaks lines longer than `width` at the last blank before it, as a mail program does. Lines
    whose break would fall early (a long last word such as the REF FRAME epoch) are left whole,
    as mailers do with words they cannot place, so only short tails like "94%" are cut off."""
    out = []
    for line in lines:
        cut = line.rfind(" ", 0, width + 1) if len(line) > width else -1
        if cut > 70:
            out += [line[:cut].rstrip(), line[cut:].lstrip()]
        else:
            out.append(line)
    return out


def eml_text(start, processed, rinex, op_id, lines):
    stamp = processed.strftime("%a, %d %b %Y %H:%M:%S +0000")
    headers = [
        "Return-Path: <opus@example.com>",
        "Received: from mail.example.com (mail.example.com [192.0.2.25])",
        f" by mx.example.com with ESMTP id {op_id[2:10]}; {stamp}",
        f"Date: {stamp}",
        "From: NGS OPUS <opus@example.com>",
        "To: crew.chief@example.com",
        f"Subject: OPUS solution : {rinex} {op_id}",
        f"Message-ID: <{op_id}.opus@example.com>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=us-ascii",
        "Content-Transfer-Encoding: 7bit",
        "",
    ]
    return "\r\n".join(headers + wrap_for_mail(lines)) + "\r\n"


def tel_text(start, processed, rinex, op_id, lines):
    """An Outlook text export: header block with tabs, <tel:...> links after number runs."""
    sent = f"{processed:%A}, {MONTHS[processed.month - 1]} {processed.day}, {processed.year} " \
           f"{(processed.hour - 1) % 12 + 1}:{processed:%M} {'AM' if processed.hour < 12 else 'PM'}"
    out = [
        "From:\tNGS OPUS <opus@example.com>",
        f"Sent:\t{sent}",
        "To:\tCrew Chief",
        f"Subject:\tOPUS solution : {rinex} {op_id}",
        "",
        "",
    ]
    for line in lines:
        for label in ("OBS USED:", "# FIXED AMB:"):
            if label in line:
                head, rest = line.split(label, 1)
                numbers, tail = rest.rsplit(":", 1)
                body = numbers.rstrip()
                line = f"{head}{label}{body}<tel:{body.strip()}>{numbers[len(body):]}:{tail}"
        out.append(line)
    return "\n".join(out) + "\n"


README = """\
Example OPUS solution reports for Tallisk
=========================================

This folder holds 20 OPUS-S solution reports of one invented mark, ELKR ("ELK RIDGE",
Flint Hills, Kansas), observed between 2017 and 2025. The mark creeps north-west and sinks
(about +3 mm/yr north, -5 mm/yr east and -9 mm/yr up in NAD 83(2011); ITRF2014 adds the
plate's motion), so the "Velocity (m/yr)" row of SUMMARY.prn shows a real trend.

The reports are saved the ways a surveyor's mail ends up on disk:

  elkr-2019-04-16.eml          a saved e-mail with headers; two long lines wrapped by the mailer
  elkr-2021-12-02-utf16.txt    saved in UTF-16 (little-endian, with byte-order mark)
  elkr-2024-02-20-outlook.txt  an Outlook text export with <tel:...> links around numbers
  the others                   plain text, with LF or CR LF line ends

This file is no report: Tallisk reads only *.txt, *.eml and *.msg files, so it is skipped.

Every name, address and number here is made up; e-mail addresses use example.com.
The reports are generated by examples/make-examples.py.

Run:  tallisk examples/reports      (writes examples/reports/SUMMARY.prn)
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "reports")
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(20170314)
    for i in range(len(SESSIONS)):
        start, processed, rinex, op_id, lines = report_lines(i, rng)
        base = f"{MARK}-{start:%Y-%m-%d}"
        if i == EML:
            name, data = base + ".eml", eml_text(start, processed, rinex, op_id, lines).encode("ascii")
        elif i == UTF16:
            text = "\r\n".join(lines) + "\r\n"
            name, data = base + "-utf16.txt", b"\xff\xfe" + text.encode("utf-16-le")
        elif i == TEL:
            name, data = base + "-outlook.txt", tel_text(start, processed, rinex, op_id, lines).encode("ascii")
        else:
            eol = "\r\n" if i in CRLF else "\n"
            name, data = base + ".txt", (eol.join(lines) + eol).encode("ascii")
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out_dir, "README.md"), "w", encoding="ascii", newline="\n") as f:
        f.write(README)
    # Git keeps every file's bytes as generated: the mix of line ends and the UTF-16 file are the point.
    with open(os.path.join(out_dir, ".gitattributes"), "w", encoding="ascii", newline="\n") as f:
        f.write("* -text\n")


if __name__ == "__main__":
    main()
