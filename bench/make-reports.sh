#!/usr/bin/env bash
# Writes `count` OPUS reports into `folder`: copies of examples/reports with every date moved on
# by a few days per copy, so the rows sort over a long span. The same count gives the same files.
#
#   bench/make-reports.sh folder count
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:?folder}"
count="${2:?count}"
mkdir -p "$out"
python3 - "$out" "$count" examples/reports <<'PY'
import datetime, pathlib, re, sys
out, count, src = pathlib.Path(sys.argv[1]), int(sys.argv[2]), pathlib.Path(sys.argv[3])
sources = sorted(p for p in src.iterdir() if p.suffix.lower() in ('.txt', '.eml', '.msg'))
date = re.compile(r'(\d{4})/(\d{2})/(\d{2})')
for i in range(count):
    s = sources[i % len(sources)]
    raw = s.read_bytes()
    utf16 = raw.startswith(b'\xff\xfe')
    text = raw.decode('utf-16') if utf16 else raw.decode('latin-1')
    shift = datetime.timedelta(days=i // len(sources))
    def moved(m):
        try:
            d = datetime.date(int(m[1]), int(m[2]), int(m[3])) + shift
        except ValueError:
            return m[0]
        return d.strftime('%Y/%m/%d')
    text = date.sub(moved, text)
    data = text.encode('utf-16') if utf16 else text.encode('latin-1')
    (out / f'r{i:05d}-{s.stem}{s.suffix}').write_bytes(data)
PY
