"""Packing of RINEX observation files for the uploader's fixtures and benchmark data, standard
library only.

compact_rinex() writes Hatanaka's compact RINEX (CRINEX 1.0 for RINEX 2, CRINEX 3.0 for RINEX 3
and 4); decompact_rinex() turns it back into RINEX and check_round_trip() proves that the result
holds the original's header, epochs, values and flags. CompactEncoder is the same compression fed
one epoch at a time, for files too big to hold as text. lzw_compress() writes Unix compress (.Z).

Compact RINEX in short. After two CRINEX header lines the RINEX header follows unchanged. Every
observation epoch then takes one epoch line, one clock line and one data line per satellite:
  - epoch line: the RINEX epoch line up to the satellite count (RINEX 3: padded to 41 columns)
    and every satellite on the same line, written as a text difference against the previous
    epoch's line (see _text_diff). An initialized epoch is written whole, '&' in column 1 in
    CRINEX 1 and the '>' as it is in CRINEX 3, and everything after it starts afresh: every arc
    (clock and data) with "3&", the flags of every satellite written against blanks (see
    _fresh_flags). We initialize the first epoch, the one after an event and one whose line is
    shorter than the last epoch's (fewer satellites).
  - clock line: the receiver clock offset as a difference arc (below), empty when there is none.
  - data line: per observation type one field, empty for a blank value, "3&" and the value in
    thousandths for the first value of an arc, then the first, second and (from the fourth
    value on) third difference of those integers; fields are separated by one blank; then a
    blank and the LLI/SSI characters (two per type) as a text difference against the same
    satellite's flags in the previous epoch (blanks for a satellite new in this epoch).
Event records (flags 2 to 5) are written whole, as initialized epoch lines, with their special
records after them as they are; no clock or data lines follow, and the next epoch is initialized.
"""
from decimal import Decimal

CRINEX_PROGRAM = "rinexpack.py"
# A fixed stamp, so that the same RINEX file always gives the same bytes.
CRINEX_DATE = "01-Jan-25 00:00"

# Highest difference order of a data or clock arc.
MAX_ORDER = 3

EVENT_FLAGS = "2345"


def label_line(body, label):
    """A header line: the body in columns 1-60 and the label from column 61."""
    return body.ljust(60)[:60] + label


def _label(line):
    return line[60:80].strip()


# ---------------------------------------------------------------------------------------------
# Numbers

def to_int(text, decimals):
    """A fixed-point field such as "  -1234.567" as an integer in units of its last decimal
    (10**-decimals); None for a blank field."""
    s = text.strip()
    if not s:
        return None
    negative = s[0] == "-"
    if s[0] in "+-":
        s = s[1:]
    whole, _, frac = s.partition(".")
    if (not whole and not frac) or not (whole + frac).isdigit() or len(frac) > decimals:
        raise ValueError("not a number with at most %d decimals: %r" % (decimals, text))
    value = int(whole or "0") * 10 ** decimals + int(frac.ljust(decimals, "0") or "0")
    return -value if negative else value


def from_int(value, decimals, width):
    """The fixed-point field of an integer in units of 10**-decimals, right-justified."""
    whole, frac = divmod(abs(value), 10 ** decimals)
    text = "%s%d.%0*d" % ("-" if value < 0 else "", whole, decimals, frac)
    if len(text) > width:
        raise ValueError("%s does not fit in %d columns" % (text, width))
    return text.rjust(width)


# ---------------------------------------------------------------------------------------------
# The two kinds of difference

def _text_diff(old, new):
    """new written against old: a character equal to the old one becomes a blank, one that
    changed to a blank becomes '&', any other change is written as it is; characters beyond
    the end of old are written as they are (blanks as '&'). Trailing blanks are dropped.
    new must not be shorter than old: a decoder keeps old's characters past the difference."""
    out = []
    for i, c in enumerate(new):
        if i < len(old) and c == old[i]:
            out.append(" ")
        elif c == " ":
            out.append("&")
        else:
            out.append(c)
    return "".join(out).rstrip(" ")


def _text_patch(old, diff):
    """The line that diff (from _text_diff) stands for, given the previous line."""
    chars = list(old)
    for i, c in enumerate(diff):
        if i >= len(chars):
            chars.append(" ")
        if c == "&":
            chars[i] = " "
        elif c != " ":
            chars[i] = c
    return "".join(chars)


def _fresh_flags(new, prior):
    """The LLI/SSI flags of a satellite in an initialized epoch that was in the last epoch too:
    written against blanks like those of any satellite there, except that a flag set in the last
    epoch and blank now is written as '&'. A decoder that keeps the old flags across the fresh
    start then reads the same as one that starts from blanks."""
    out = []
    for k, c in enumerate(new):
        if c == " " and prior[k:k + 1] not in ("", " "):
            out.append("&")
        else:
            out.append(c)
    return "".join(out).rstrip(" ")


def _arc_encode(last, value):
    """The field of value in an arc whose latest value and differences are last (None for a new
    arc), and the arc's new state."""
    if last is None:
        return "%d&%d" % (MAX_ORDER, value), [value]
    diffs = [value]
    for d in last:
        diffs.append(diffs[-1] - d)
    return str(diffs[-1]), diffs[:MAX_ORDER]


def _arc_decode(arc, field):
    """The value of a field and the arc's new state; arc is (order, latest value and
    differences) or None."""
    if "&" in field:
        order, _, value = field.partition("&")
        value = int(value)
        return value, (int(order), [value])
    if arc is None:
        raise ValueError("a difference %r without an arc to add it to" % field)
    order, last = arc
    diffs = [int(field)]
    for d in reversed(last):
        diffs.append(diffs[-1] + d)
    diffs.reverse()
    return diffs[0], (order, diffs[:order])


# ---------------------------------------------------------------------------------------------
# RINEX observation files as records

class Epoch:
    """An observation epoch. head: the epoch line up to the satellite count (32 columns in
    RINEX 2, 35 in RINEX 3 and 4); sats: satellite ids; clock: receiver clock offset in units of
    its last decimal (1e-9 s in RINEX 2, 1e-12 s in RINEX 3 and 4) or None; values: per
    satellite, per observation type an integer in thousandths or None; flags: per satellite
    the LLI and SSI characters, two per type."""
    __slots__ = ("head", "sats", "clock", "values", "flags")

    def __init__(self, head, sats, clock, values, flags):
        self.head, self.sats, self.clock, self.values, self.flags = head, sats, clock, values, flags


class Event:
    """An event record (flag 2 to 5): its line and its special records."""
    __slots__ = ("line", "special")

    def __init__(self, line, special):
        self.line, self.special = line, special


def _header_end(lines):
    for i, line in enumerate(lines):
        if _label(line) == "END OF HEADER":
            return i
    raise ValueError("no END OF HEADER")


def _type_counts(header, major):
    """The number of observation types: {None: n} in RINEX 2, {system: n} in RINEX 3 and 4."""
    counts = {}
    for line in header:
        label = _label(line)
        if major < 3 and label == "# / TYPES OF OBSERV" and line[:6].strip():
            counts[None] = int(line[:6])
        elif major >= 3 and label == "SYS / # / OBS TYPES" and line[0] != " ":
            counts[line[0]] = int(line[3:6])
    if not counts:
        raise ValueError("no observation types in the header")
    return counts


def _types_of(counts, sat):
    return counts[None] if None in counts else counts[sat[0]]


def _read_fields(text, count):
    """count observation fields (F14.3, LLI, SSI) from text: values and flag characters."""
    text = text.ljust(16 * count)
    values, flags = [], []
    for j in range(count):
        field = text[16 * j:16 * j + 16]
        values.append(to_int(field[:14], 3))
        flags.append(field[14:16])
    return values, "".join(flags)


def _write_fields(values, flags):
    flags = flags.ljust(2 * len(values))
    return ["%s%s" % (" " * 14 if v is None else from_int(v, 3, 14), flags[2 * j:2 * j + 2])
            for j, v in enumerate(values)]


def read_rinex(text):
    """A RINEX 2, 3 or 4 observation file: (version, header lines, records). Records are Epoch
    and Event objects in file order."""
    lines = text.splitlines()
    end = _header_end(lines)
    header = [line.rstrip("\r") for line in lines[:end + 1]]
    version = header[0][:9].strip()
    major = int(float(version))
    counts = _type_counts(header, major)
    records = []
    i = end + 1
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            raise ValueError("blank line %d where an epoch should start" % (i + 1))
        if major < 3:
            flag, n = line[28:29], int(line[29:32])
        else:
            if line[0] != ">":
                raise ValueError("line %d is not an epoch line: %r" % (i + 1, line))
            flag, n = line[31:32], int(line[32:35])
        if flag in EVENT_FLAGS and flag != "":
            records.append(Event(line.rstrip(), [s.rstrip() for s in lines[i + 1:i + 1 + n]]))
            i += 1 + n
            continue
        if flag not in ("0", "1"):
            raise ValueError("epoch flag %r on line %d is not handled" % (flag, i + 1))
        values, flags, sats = [], [], []
        if major < 3:
            head, clock = line[:32], to_int(line[68:80], 9)
            rows = (n + 11) // 12
            listed = "".join(lines[i + k][32:68].ljust(36) for k in range(rows))
            sats = [listed[3 * j:3 * j + 3] for j in range(n)]
            i += rows
            for sat in sats:
                count = _types_of(counts, sat)
                rows = (count + 4) // 5
                data = "".join(lines[i + k].ljust(80)[:80] for k in range(rows))
                i += rows
                v, f = _read_fields(data, count)
                values.append(v)
                flags.append(f)
        else:
            head, clock = line[:35], to_int(line[41:56], 12)
            i += 1
            for _ in range(n):
                data = lines[i]
                i += 1
                sat = data[:3]
                v, f = _read_fields(data[3:], _types_of(counts, sat))
                sats.append(sat)
                values.append(v)
                flags.append(f)
        records.append(Epoch(head, sats, clock, values, flags))
    return version, header, records


def write_epoch(major, epoch):
    """The RINEX text of an Epoch: RINEX 2 with 12 satellites a line and the clock offset in
    columns 69-80, RINEX 3 and 4 with the clock offset in columns 42-56."""
    out = []
    if major < 3:
        first = epoch.head + "".join(epoch.sats[:12])
        if epoch.clock is not None:
            first = first.ljust(68) + from_int(epoch.clock, 9, 12)
        out.append(first)
        for k in range(12, len(epoch.sats), 12):
            out.append(" " * 32 + "".join(epoch.sats[k:k + 12]))
        for values, flags in zip(epoch.values, epoch.flags):
            fields = _write_fields(values, flags)
            for k in range(0, len(fields), 5):
                out.append("".join(fields[k:k + 5]).rstrip())
    else:
        line = epoch.head
        if epoch.clock is not None:
            line = line.ljust(41) + from_int(epoch.clock, 12, 15)
        out.append(line)
        for sat, values, flags in zip(epoch.sats, epoch.values, epoch.flags):
            out.append((sat + "".join(_write_fields(values, flags))).rstrip())
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Compact RINEX

class CompactEncoder:
    """Compact RINEX written one record at a time; every call returns text ending in a line end."""

    def __init__(self, version):
        self.crx1 = int(float(version)) < 3
        self.previous = None   # the last epoch line in full; None: initialize the next epoch
        self.clock = None      # the clock offset's arc
        self.sats = {}         # satellite of the last epoch: (its arcs, its flags)

    def header(self, header_lines, program=CRINEX_PROGRAM, date=CRINEX_DATE):
        first = label_line("%-20s%-20s" % ("1.0" if self.crx1 else "3.0", "COMPACT RINEX FORMAT"),
                           "CRINEX VERS   / TYPE")
        second = label_line("%-20.20s%-20s%-20.20s" % (program, "", date), "CRINEX PROG / DATE")
        return "\n".join([first, second] + list(header_lines)) + "\n"

    def _whole(self, line):
        return "&" + line[1:] if self.crx1 else line

    def event(self, line, special):
        self.previous = None
        return "\n".join([self._whole(line.rstrip())] + list(special)) + "\n"

    def epoch(self, head, sats, clock, values, flags):
        """See Epoch for the arguments."""
        if self.crx1:
            if len(head) != 32:
                raise ValueError("a RINEX 2 epoch line starts with 32 columns: %r" % head)
            line = head + "".join(sats)
        else:
            if len(head) != 35:
                raise ValueError("a RINEX 3 epoch line starts with 35 columns: %r" % head)
            line = head + "      " + "".join(sats)
        if len(set(sats)) != len(sats):
            raise ValueError("a satellite twice in one epoch: %r" % line)
        # A line shorter than the last one (fewer satellites) starts afresh: a difference line
        # cannot shorten the line it is applied to.
        fresh = self.previous is None or len(line) < len(self.previous)
        carried = {}
        if fresh:
            out = [self._whole(line)]
            carried, self.sats = self.sats, {}
            self.clock = None
        else:
            out = [_text_diff(self.previous, line)]
        self.previous = line

        if clock is None:
            self.clock = None
            out.append("")
        else:
            field, self.clock = _arc_encode(self.clock, clock)
            out.append(field)

        kept = {}
        for sat, sat_values, sat_flags in zip(sats, values, flags):
            sat_flags = sat_flags.ljust(2 * len(sat_values))
            arcs, old_flags = self.sats.get(sat, (None, None))
            if arcs is None or len(arcs) != len(sat_values):
                arcs, old_flags = [None] * len(sat_values), " " * len(sat_flags)
            fields, new_arcs = [], []
            for arc, value in zip(arcs, sat_values):
                if value is None:
                    fields.append("")
                    new_arcs.append(None)
                else:
                    field, arc = _arc_encode(arc, value)
                    fields.append(field)
                    new_arcs.append(arc)
            if sat in carried:
                flag_diff = _fresh_flags(sat_flags, carried[sat][1])
            else:
                flag_diff = _text_diff(old_flags, sat_flags)
            out.append(" ".join(fields) + " " + flag_diff)
            kept[sat] = (new_arcs, sat_flags)
        self.sats = kept
        return "\n".join(out) + "\n"

    def record(self, record):
        if isinstance(record, Event):
            return self.event(record.line, record.special)
        return self.epoch(record.head, record.sats, record.clock, record.values, record.flags)


def compact_rinex(text, program=CRINEX_PROGRAM, date=CRINEX_DATE):
    """The compact RINEX of a RINEX 2 (CRINEX 1.0), 3 or 4 (CRINEX 3.0) observation file."""
    version, header, records = read_rinex(text)
    encoder = CompactEncoder(version)
    return encoder.header(header, program, date) + "".join(encoder.record(r) for r in records)


def decompact_rinex(text):
    """RINEX from compact RINEX (CRINEX 1.0 or 3.0). Epoch lines are rebuilt in the usual layout
    (RINEX 2: 12 satellites a line), data lines without trailing blanks."""
    lines = text.splitlines()
    if len(lines) < 2 or _label(lines[0]) != "CRINEX VERS   / TYPE":
        raise ValueError("not compact RINEX")
    crx = lines[0][:20].strip()
    if crx not in ("1.0", "3.0"):
        raise ValueError("compact RINEX version %r is not handled" % crx)
    crx1 = crx == "1.0"
    body = lines[2:]
    end = _header_end(body)
    header = body[:end + 1]
    major = int(float(header[0][:9]))
    if (major < 3) != crx1:
        raise ValueError("CRINEX %s holding RINEX %s" % (crx, header[0][:9].strip()))
    counts = _type_counts(header, major)
    out = ["\n".join(header) + "\n"]

    previous = None
    clock_arc = None
    sats_state = {}
    i = end + 1
    while i < len(body):
        diff = body[i]
        i += 1
        if diff[:1] == ("&" if crx1 else ">"):
            line = (" " + diff[1:]) if crx1 else diff
            sats_state = {}
            clock_arc = None
        elif previous is None:
            raise ValueError("line %d: a difference where the epoch should be initialized" % (i + 2))
        else:
            line = _text_patch(previous, diff)
        if crx1:
            flag, n = line[28:29], int(line[29:32])
        else:
            flag, n = line[31:32], int(line[32:35])
        if flag in EVENT_FLAGS and flag != "":
            out.append("\n".join([line.rstrip()] + body[i:i + n]) + "\n")
            i += n
            previous = None
            continue
        previous = line
        if crx1:
            head, listed = line[:32], line[32:]
        else:
            head, listed = line[:35], line[41:]
        sats = [listed[3 * j:3 * j + 3] for j in range(n)]

        clock_field = body[i].strip()
        i += 1
        if clock_field:
            clock, clock_arc = _arc_decode(clock_arc, clock_field)
        else:
            clock, clock_arc = None, None

        values, flags, kept = [], [], {}
        for sat in sats:
            count = _types_of(counts, sat)
            parts = body[i].split(" ", count)
            i += 1
            fields = parts[:count] + [""] * (count - min(len(parts), count))
            flag_diff = parts[count] if len(parts) > count else ""
            arcs, old_flags = sats_state.get(sat, (None, None))
            if arcs is None:
                arcs, old_flags = [None] * count, " " * (2 * count)
            sat_values, new_arcs = [], []
            for arc, field in zip(arcs, fields):
                if field == "":
                    sat_values.append(None)
                    new_arcs.append(None)
                else:
                    value, arc = _arc_decode(arc, field)
                    sat_values.append(value)
                    new_arcs.append(arc)
            sat_flags = _text_patch(old_flags, flag_diff)
            kept[sat] = (new_arcs, sat_flags)
            values.append(sat_values)
            flags.append(sat_flags)
        sats_state = kept
        out.append(write_epoch(major, Epoch(head, sats, clock, values, flags)))
    return "".join(out)


# ---------------------------------------------------------------------------------------------
# The round-trip check

def _epoch_time(head):
    """Year, month, day, hour, minute, second, flag and satellite count of an epoch line head."""
    fields = head.lstrip(">").split()
    return tuple(int(f) for f in fields[:5]) + (Decimal(fields[5]),) + tuple(int(f) for f in fields[6:8])


def check_round_trip(original, decoded):
    """Raises AssertionError unless decoded holds the same header, epoch times, satellites, clock
    offsets, values and LLI/SSI flags as original (both RINEX text). Returns the number of
    observation epochs and of event records."""
    v1, h1, r1 = read_rinex(original)
    v2, h2, r2 = read_rinex(decoded)
    if v1 != v2 or [line.rstrip() for line in h1] != [line.rstrip() for line in h2]:
        raise AssertionError("the headers differ")
    if len(r1) != len(r2):
        raise AssertionError("%d records against %d" % (len(r1), len(r2)))
    epochs = events = 0
    for k, (a, b) in enumerate(zip(r1, r2)):
        where = "record %d" % (k + 1)
        if type(a) is not type(b):
            raise AssertionError("%s: an event against an epoch" % where)
        if isinstance(a, Event):
            events += 1
            if (a.line, a.special) != (b.line, b.special):
                raise AssertionError("%s: event %r against %r" % (where, a.line, b.line))
            continue
        epochs += 1
        where += " (%s)" % a.head.strip()
        if _epoch_time(a.head) != _epoch_time(b.head):
            raise AssertionError("%s: epoch %r against %r" % (where, a.head, b.head))
        if a.sats != b.sats:
            raise AssertionError("%s: satellites %r against %r" % (where, a.sats, b.sats))
        if a.clock != b.clock:
            raise AssertionError("%s: clock offset %r against %r" % (where, a.clock, b.clock))
        for sat, va, vb, fa, fb in zip(a.sats, a.values, b.values, a.flags, b.flags):
            if va != vb:
                raise AssertionError("%s %s: values %r against %r" % (where, sat, va, vb))
            if fa.ljust(len(fb)) != fb.ljust(len(fa)):
                raise AssertionError("%s %s: flags %r against %r" % (where, sat, fa, fb))
    return epochs, events


# ---------------------------------------------------------------------------------------------
# Unix compress

def lzw_compress(data):
    """data in the format of Unix compress (.Z): magic 1f 9d, flags 0x90 (block mode, codes of at
    most 16 bits), then LZW codes of 9 to 16 bits, least significant bit first, with CLEAR (256)
    when the table is full. Codes go out in groups of eight: when the width changes the rest of the
    current group is padded with zero bits, since decoders read the codes of one width in such
    groups and skip to the next group when they widen."""
    max_bits = 16
    out = bytearray(b"\x1f\x9d" + bytes([0x80 | max_bits]))
    if not data:
        return bytes(out)
    clear, first = 256, 257
    table_end = 1 << max_bits
    table = {}
    free = first
    n_bits = 9
    max_code = (1 << n_bits) - 1
    acc = acc_bits = group = 0

    def emit(code, clearing=False):
        nonlocal acc, acc_bits, group, n_bits, max_code
        acc |= code << acc_bits
        acc_bits += n_bits
        group = (group + 1) % 8
        while acc_bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            acc_bits -= 8
        # The next entry would not fit: the rest of the group is padding, then the codes widen.
        if clearing or (free > max_code and n_bits < max_bits):
            if group:
                acc_bits += (8 - group) * n_bits
                while acc_bits >= 8:
                    out.append(acc & 0xFF)
                    acc >>= 8
                    acc_bits -= 8
                group = 0
            n_bits = 9 if clearing else n_bits + 1
            max_code = table_end if n_bits == max_bits else (1 << n_bits) - 1

    prefix = data[0]
    for byte in data[1:]:
        key = (prefix << 8) | byte
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix)
        prefix = byte
        if free < table_end:
            table[key] = free
            free += 1
        else:
            table.clear()
            free = first
            emit(clear, clearing=True)
    emit(prefix)
    if acc_bits:
        out.append(acc & 0xFF)
    return bytes(out)
