#include "rinexheader.h"

#include "compactrinex.h"
#include "fileutil.h"
#include "numberutil.h"
#include "observationstream.h"
#include "textutil.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Longer lines than this are no RINEX: only their first part is looked at, and the rest of
// the line is dropped, so a file of one endless line cannot take the memory.
constexpr qsizetype kLongestLine = 1 << 20;
// RINEX lines are 80 columns: a line that runs past this is no RINEX line (where that matters:
// the first line, and where an epoch line is awaited).
constexpr qsizetype kLongestRinexLine = 1024;
// The most text a header may take, and the most that may follow it before the first epoch line:
// a header that never ends, or gigabytes of something else behind a good one, end the reading.
constexpr qint64 kLongestHeader = 1 << 20;
constexpr qint64 kLongestGapBeforeEpochs = 1 << 20;
// Reads are small until the first line is known: most refusals need nothing else.
constexpr qsizetype kFirstRead = 1 << 16;

// Integer text as the header and epoch fields write it: leading blanks, an optional sign, then
// digits up to the end. Anything else does not read.
bool ReadInt(const char *p, qsizetype n, int &value)
{
    qsizetype i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    if (i >= n)
        return false;
    long long v = 0;
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
        if (v > 1000000000LL)
            return false;
    }
    value = int(negative ? -v : v);
    return true;
}

bool ReadInt(const QString &text, int &value)
{
    const QByteArray latin = text.toLatin1();
    return ReadInt(latin.constData(), latin.size(), value);
}

bool EncodeWithMilliseconds(int year, int month, int day, int hour, int minute, int second, int msec,
                            TDateTime &out)
{
    // A fraction that rounds up to a whole second is carried as one more millisecond after .999,
    // so second 59 stays a valid time of day.
    const bool carry = msec >= 1000;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, carry ? 999 : msec, out))
        return false;
    if (carry)
        out += 1.0 / 86400000.0;
    return true;
}

// The epoch from its fields and the seven digits of the fraction of its second at `fraction`.
EpochLineKind EpochOf(int year, int month, int day, int hour, int minute, int second, const char *fraction,
                      TDateTime &time)
{
    int units = 0;
    for (int i = 0; i < 7; ++i) {
        if (fraction[i] < '0' || fraction[i] > '9')
            return EpochLineKind::NotEpoch;
        units = units * 10 + (fraction[i] - '0');
    }
    // Seven fraction digits in units of 0.1 microsecond; milliseconds rounded half to even.
    int msec = units / 10000;
    const int rem = units % 10000;
    if (rem > 5000 || (rem == 5000 && (msec & 1)))
        ++msec;
    TDateTime t = 0;
    if (!EncodeWithMilliseconds(year, month, day, hour, minute, second, msec, t))
        return EpochLineKind::BadDateTime;
    time = t;
    return EpochLineKind::Epoch;
}

inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

enum class Label { None, FirstObs, LastObs, AntType, AntDelta, Version, Types2, Types3, EndOfHeader };

// Whether a label may start with `c` (upper case): a cheap exit for observation data that
// reaches column 61.
inline bool LabelStart(char c)
{
    return c == 'T' || c == 'A' || c == 'R' || c == '#' || c == 'S' || c == 'E';
}

// Columns 61-80, trimmed and compared ignoring case with the labels used.
Label HeaderLabel(const char *line, qsizetype len)
{
    if (len <= 60)
        return Label::None;
    qsizetype b = 60;
    qsizetype e = len < 80 ? len : 80;
    while (b < e && quint8(line[b]) <= ' ')
        ++b;
    while (e > b && quint8(line[e - 1]) <= ' ')
        --e;
    if (b == e)
        return Label::None;
    if (!LabelStart(UpperAscii(line[b])))
        return Label::None;
    const auto is = [&](const char *label) {
        const qsizetype n = qsizetype(std::strlen(label));
        if (e - b != n)
            return false;
        for (qsizetype i = 0; i < n; ++i)
            if (UpperAscii(line[b + i]) != label[i])
                return false;
        return true;
    };
    if (is("TIME OF FIRST OBS"))
        return Label::FirstObs;
    if (is("TIME OF LAST OBS"))
        return Label::LastObs;
    if (is("ANT # / TYPE"))
        return Label::AntType;
    if (is("ANTENNA: DELTA H/E/N"))
        return Label::AntDelta;
    if (is("RINEX VERSION / TYPE"))
        return Label::Version;
    if (is("# / TYPES OF OBSERV"))
        return Label::Types2;
    if (is("SYS / # / OBS TYPES"))
        return Label::Types3;
    if (is("END OF HEADER"))
        return Label::EndOfHeader;
    return Label::None;
}

struct Scan {
    RinexHeaderInfo info;
    QString fileName;
    int centuryBase = 2000;
    TDateTime lastEpoch = 0;
    bool failed = false;  // the file is refused: info.refusal says why; reading ends
    qint64 lineNumber = 0;
    char typesSystem = 0; // the system of the "SYS / # / OBS TYPES" line being continued
    std::optional<CompactRinexDecoder> compact; // set at the end of a Hatanaka file's header
    bool versionDue = true;   // the "RINEX VERSION / TYPE" line is still to come (it must come first)
    qint64 lineEnd = 0;       // where in the text the line being taken ends
    bool headerEnded = false; // "END OF HEADER" or an epoch line was read ...
    qint64 headerEnd = 0;     // ... and this is where that line ends
};

// Most lines of a long file are observation data: they have neither an epoch layout's first
// marks nor a label that could be one we use, and are dropped here without a call.
inline bool WorthALook(const char *line, qsizetype len)
{
    if (len >= 26 && line[18] == '.' && line[0] == ' ' && line[3] == ' ')
        return true;
    if (len >= 29 && line[0] == '>')
        return true;
    if (len > 60) {
        const qsizetype e = len < 80 ? len : 80;
        for (qsizetype i = 60; i < e; ++i) {
            const char c = line[i];
            if (quint8(c) > ' ')
                return LabelStart(UpperAscii(c));
        }
    }
    return false;
}

// A line quoted in a message: printable ASCII only, at most 80 characters.
QString Quoted(QByteArrayView line)
{
    QString text;
    for (qsizetype i = 0; i < line.size() && i < 80; ++i) {
        const char c = line.at(i);
        text += (quint8(c) >= ' ' && quint8(c) < 0x7f) ? QLatin1Char(c) : QLatin1Char('?');
    }
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void Refuse(Scan &s, const QString &line)
{
    s.failed = true;
    s.info.readError = true;
    s.info.refusal = line;
}

// The file is no RINEX observation file at all; `why` says what gave it away.
void RefuseNotRinex(Scan &s, const char *why)
{
    Refuse(s, QStringLiteral("!!! ") + s.fileName + QStringLiteral(" is not a RINEX observation file (")
                  + QLatin1String(why) + QLatin1Char(')'));
}

void EndHeader(Scan &s)
{
    if (!s.headerEnded) {
        s.headerEnded = true;
        s.headerEnd = s.lineEnd;
    }
}

QString FileTypeText(char type)
{
    switch (UpperAscii(type)) {
    case 'N':
    case 'G':
    case 'H':
    case 'L':
    case 'B':
        return QStringLiteral("a navigation file");
    case 'M':
        return QStringLiteral("a meteorological file");
    case 'C':
        return QStringLiteral("a clock file");
    default:
        return QStringLiteral("its header says file type '") + QLatin1Char(type) + QLatin1Char('\'');
    }
}

// The observation types of a "# / TYPES OF OBSERV" (two characters each) or "SYS / # / OBS
// TYPES" line (three each), from column 7 to the label.
void TakeObservationTypes(Scan &s, const char *line, qsizetype len, bool rinex3)
{
    RinexHeaderInfo &info = s.info;
    info.observationTypesListed = true;
    if (rinex3 && len > 0 && line[0] != ' ')
        s.typesSystem = UpperAscii(line[0]);
    const bool gps = rinex3 ? s.typesSystem == 'G' : true;
    if (!gps)
        return;
    const qsizetype end = std::min<qsizetype>(len, 60);
    for (qsizetype i = 6; i < end;) {
        while (i < end && line[i] == ' ')
            ++i;
        const qsizetype b = i;
        while (i < end && line[i] != ' ')
            ++i;
        if (i - b >= 2 && UpperAscii(line[b]) == 'L') {
            if (line[b + 1] == '1')
                info.gpsL1Phase = true;
            else if (line[b + 1] == '2')
                info.gpsL2Phase = true;
        }
    }
}

// Takes an epoch found on a line (RINEX 2 or 3 layout); false when the reading should stop.
bool TakeEpoch(Scan &s, QByteArrayView line, bool *isEpoch)
{
    TDateTime t = 0;
    const EpochLineKind kind = (!line.isEmpty() && line.at(0) == '>') ? ParseEpochLine3(line, t)
                                                                       : ParseEpochLine(s.centuryBase, line, t);
    *isEpoch = kind != EpochLineKind::NotEpoch;
    switch (kind) {
    case EpochLineKind::NotEpoch:
        return true;
    case EpochLineKind::BadDateTime:
        Refuse(s, QStringLiteral("ERROR epoch line ") + QString::number(s.lineNumber) + QStringLiteral(" of ")
                      + s.fileName + QStringLiteral(" has an impossible date or time: ") + Quoted(line));
        return false;
    case EpochLineKind::Epoch:
        EndHeader(s);
        if (!s.info.startFound) {
            s.info.firstObs = t;
            s.info.startFound = true;
        }
        s.lastEpoch = t;
        s.info.epochSeen = true;
        return true;
    }
    return true;
}

// Takes one line of the text (without its line end); false when the reading should stop.
bool TakeLine(Scan &s, const char *line, qsizetype len)
{
    RinexHeaderInfo &info = s.info;
    switch (HeaderLabel(line, len)) {
    case Label::FirstObs: {
        info.firstObs = ParseHeaderTime(QString::fromLatin1(line, len));
        DecodedDateTime d;
        if (!DecodeDateTime(info.firstObs, d))
            d.year = 1899;
        s.centuryBase = (d.year / 100) * 100;
        info.startFound = true;
        break;
    }
    case Label::LastObs:
        info.lastObs = ParseHeaderTime(QString::fromLatin1(line, len));
        info.endFound = true;
        break;
    case Label::AntType:
        info.antennaType = len > 20 ? QString::fromLatin1(line + 20, std::min<qsizetype>(20, len - 20)) : QString();
        break;
    case Label::AntDelta: {
        QString rest = TrimControl(QString::fromLatin1(line, len));
        QString token;
        NextToken(rest, QStringLiteral(" "), token);
        info.antennaHeight = token;
        break;
    }
    case Label::Version:
        info.versionLineFound = true;
        // Only the first: an event's special records do not make the file another one.
        if (info.fileType == 0) {
            info.rinexVersion = QString::fromLatin1(line, std::min<qsizetype>(9, len)).trimmed();
            info.fileType = len > 20 && line[20] != ' ' ? line[20] : char(0);
            info.satelliteSystem = len > 40 ? line[40] : ' ';
            if (info.fileType != 0 && UpperAscii(info.fileType) != 'O') {
                Refuse(s, QStringLiteral("ERROR not an observation file: ") + s.fileName + QStringLiteral(" (")
                              + FileTypeText(info.fileType) + QLatin1Char(')'));
                return false;
            }
        }
        break;
    case Label::Types2:
        TakeObservationTypes(s, line, len, false);
        break;
    case Label::Types3:
        TakeObservationTypes(s, line, len, true);
        break;
    case Label::EndOfHeader:
        EndHeader(s);
        if (info.compactVersion > 0 && !s.compact)
            s.compact.emplace(info.compactVersion);
        break;
    case Label::None: {
        bool isEpoch = false;
        if (!TakeEpoch(s, QByteArrayView(line, len), &isEpoch))
            return false;
        break;
    }
    }
    return !(info.startFound && info.endFound);
}

// Takes one line of the text (s.lineNumber counts it already) as the file's kind asks; false
// when the reading should stop.
bool TakeAnyLine(Scan &s, const char *line, qsizetype len)
{
    if (s.compact) {
        switch (s.compact->take(QByteArrayView(line, len))) {
        case CompactRinexDecoder::Line::Skip:
            return true;
        case CompactRinexDecoder::Line::Epoch: {
            const QByteArrayView epoch = s.compact->epochLine();
            bool isEpoch = false;
            if (!TakeEpoch(s, epoch, &isEpoch))
                return false;
            return !(s.info.startFound && s.info.endFound);
        }
        case CompactRinexDecoder::Line::Record:
            break; // a header line of an event: read as the plain file's would be
        case CompactRinexDecoder::Line::Damaged:
            Refuse(s, QStringLiteral("ERROR epoch line ") + QString::number(s.lineNumber) + QStringLiteral(" of ")
                          + s.fileName + QStringLiteral(" cannot be rebuilt (") + s.compact->damage()
                          + QStringLiteral("): ") + Quoted(s.compact->damagedText()));
            return false;
        }
    } else if (s.versionDue) {
        if (s.lineNumber == 1) {
            const int version = CompactRinexVersion(QByteArrayView(line, len));
            if (version < 0) {
                Refuse(s, QStringLiteral("ERROR cannot read ") + s.fileName
                              + QStringLiteral(": a compact RINEX version other than 1.0 and 3.0 (")
                              + QString::fromLatin1(line, std::min<qsizetype>(len, 20)).trimmed()
                              + QLatin1Char(')'));
                return false;
            }
            s.info.compactVersion = version;
            if (version > 0)
                return true;
        } else if (s.lineNumber == 2 && s.info.compactVersion > 0) {
            return true; // the Hatanaka program's line; the RINEX header follows it
        }
        // Whatever else a file holds, its first line tells RINEX from the rest: a packed bomb or a
        // stray binary file is turned away here, after one line, not after gigabytes of it.
        if (len > kLongestRinexLine || HeaderLabel(line, len) != Label::Version) {
            RefuseNotRinex(s, "no RINEX VERSION / TYPE line");
            return false;
        }
        s.versionDue = false;
        return TakeLine(s, line, len);
    }
    if (!WorthALook(line, len))
        return true;
    return TakeLine(s, line, len);
}

} // namespace

TDateTime ParseHeaderTime(const QString &line)
{
    const QString blank = QStringLiteral(" ");
    QString rest = TrimControl(line);
    QString token;
    int fields[5] = {};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            rest = TrimControl(rest);
        NextToken(rest, blank, token);
        if (!ReadInt(token, fields[i]))
            return 0;
    }
    rest = TrimControl(rest);
    NextToken(rest, QStringLiteral("."), token);
    int second = 0;
    if (!ReadInt(token, second))
        return 0;
    NextToken(rest, blank, token);
    int msec = 0;
    if (!ReadInt(PadRight(token.left(3), QLatin1Char('0'), 3), msec))
        msec = 0;
    ClampToRange(msec, 0, 999);
    TDateTime out = 0;
    if (!TryEncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], second, msec, out))
        return 0;
    return out;
}

EpochLineKind ParseEpochLine(int centuryBase, QByteArrayView line, TDateTime &time)
{
    const char *p = line.data();
    qsizetype n = line.size();
    while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r'))
        --n;
    // Fixed columns first: they reject observation data lines at once.
    if (n < 26 || p[18] != '.' || p[0] != ' ' || p[3] != ' ' || p[6] != ' ' || p[9] != ' ' || p[12] != ' '
        || p[15] != ' ')
        return EpochLineKind::NotEpoch;
    int f[6];
    for (int i = 0; i < 6; ++i)
        if (!ReadInt(p + 1 + 3 * i, 2, f[i]))
            return EpochLineKind::NotEpoch;
    return EpochOf(centuryBase + f[0], f[1], f[2], f[3], f[4], f[5], p + 19, time);
}

EpochLineKind ParseEpochLine(int centuryBase, const QString &line, TDateTime &time)
{
    const QByteArray latin = line.toLatin1();
    return ParseEpochLine(centuryBase, QByteArrayView(latin), time);
}

EpochLineKind ParseEpochLine3(QByteArrayView line, TDateTime &time)
{
    const char *p = line.data();
    qsizetype n = line.size();
    while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r'))
        --n;
    if (n < 29 || p[0] != '>' || p[1] != ' ' || p[6] != ' ' || p[9] != ' ' || p[12] != ' ' || p[15] != ' '
        || p[21] != '.')
        return EpochLineKind::NotEpoch;
    int year = 0;
    for (int i = 2; i < 6; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return EpochLineKind::NotEpoch;
        year = year * 10 + (p[i] - '0');
    }
    int f[4];
    for (int i = 0; i < 4; ++i)
        if (!ReadInt(p + 7 + 3 * i, 2, f[i]))
            return EpochLineKind::NotEpoch;
    int second = 0;
    if (!ReadInt(p + 18, 3, second))
        return EpochLineKind::NotEpoch;
    return EpochOf(year, f[0], f[1], f[2], f[3], second, p + 22, time);
}

namespace {

// The reading itself, from the start of `stream`; logs name `fileName`.
RinexHeaderInfo ReadRinexHeaderFrom(ObservationStream &stream, const QString &fileName, const Reporter &reporter)
{
    Scan s;
    s.fileName = fileName;

    // Large reads and lines taken in place from the buffer: a file without "TIME OF LAST OBS" is
    // read to its end, and those run to hundreds of megabytes.
    constexpr qsizetype chunk = 1 << 20;
    // Not zero-filled: only what was read into it is ever looked at.
    std::unique_ptr<char[]> storage = std::make_unique_for_overwrite<char[]>(size_t(chunk + kLongestLine));
    char *const buf = storage.get();
    qsizetype have = 0;     // bytes of an unfinished line kept at the front of buf
    bool dropping = false;  // the rest of an overlong line is being dropped
    bool more = true;
    qint64 total = 0; // bytes of the text read so far
    qint64 base = 0;  // where in the text buf starts
    // The last line when it has no line end, and the first part of an overlong line.
    const auto take = [&](const char *line, qsizetype len) {
        s.lineEnd = base + (line - buf) + len;
        if (len > 0 && line[len - 1] == '\r')
            --len;
        ++s.lineNumber;
        return TakeAnyLine(s, line, len);
    };
    while (more) {
        base = total - have;
        const qint64 got = stream.read(buf + have, s.versionDue ? kFirstRead : chunk);
        if (got < 0) {
            Refuse(s, QStringLiteral("ERROR cannot read ") + fileName + QStringLiteral(": ") + stream.errorString());
            break;
        }
        if (got == 0) {
            if (have > 0 && !dropping)
                take(buf, have);
            break;
        }
        total += got;
        const char *const begin = buf;
        const char *const end = begin + have + got;
        const char *line = begin;
        // Each line end found; false when the reading should stop.
        const auto atLineEnd = [&](const char *nl) {
            const char *const start = line;
            line = nl + 1;
            if (dropping) {
                dropping = false;
                return true;
            }
            qsizetype len = nl - start;
            if (len > 0 && start[len - 1] == '\r')
                --len;
            // Observation data of a plain file, most of its lines, goes no further than this.
            if (++s.lineNumber > 1 && !s.versionDue && !s.compact && !WorthALook(start, len))
                return true;
            s.lineEnd = base + (line - begin);
            return TakeAnyLine(s, start, len);
        };
        const char *p = begin + have;
#if defined(__SSE2__)
        // Line ends 64 bytes at a time: most lines are short, and a library search per line
        // costs more than the line itself.
        const __m128i lf = _mm_set1_epi8('\n');
        while (more && end - p >= 64) {
            const auto maskOf = [&](int at) {
                return quint64(quint32(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)), lf))));
            };
            quint64 mask = maskOf(0) | (maskOf(16) << 16) | (maskOf(32) << 32) | (maskOf(48) << 48);
            while (mask) {
                if (!atLineEnd(p + __builtin_ctzll(mask))) {
                    more = false;
                    break;
                }
                mask &= mask - 1;
            }
            p += 64;
        }
#endif
        while (more && p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl)
                break;
            if (!atLineEnd(nl))
                more = false;
            p = nl + 1;
        }
        if (!more)
            break;
        have = end - line;
        // Where the next line that may be an epoch line can start: the unfinished line, unless it
        // is too long for one already, else what comes after it.
        const qint64 next = dropping || have > kLongestRinexLine ? total : total - have;
        if (s.versionDue && have > kLongestRinexLine) {
            RefuseNotRinex(s, "no RINEX VERSION / TYPE line");
            break;
        }
        if (!s.headerEnded && total > kLongestHeader) {
            RefuseNotRinex(s, "its header is longer than 1 MiB");
            break;
        }
        if (s.headerEnded && !s.info.epochSeen && next - s.headerEnd > kLongestGapBeforeEpochs) {
            RefuseNotRinex(s, "no epoch line in the first 1 MiB after its header");
            break;
        }
        if (dropping) {
            have = 0;
        } else if (have >= kLongestLine) {
            // An overlong line counts as one line (a Hatanaka file's count must not slip).
            if (!take(line, kLongestLine))
                break;
            dropping = true;
            have = 0;
        } else if (have > 0 && line != begin) {
            std::memmove(buf, line, size_t(have));
        }
    }
    RinexHeaderInfo &info = s.info;
    info.packaging = stream.packaging();
    if (s.failed) {
        ReportLog(reporter, info.refusal);
        return info;
    }

    if (!info.versionLineFound) {
        // A text that merely ends in "o" is not RINEX: one line says so, not three about its fields.
        RefuseNotRinex(s, "no RINEX VERSION / TYPE line");
        ReportLog(reporter, info.refusal);
        return info;
    }
    if (!info.endFound && info.epochSeen) {
        info.lastObs = s.lastEpoch;
        info.endFound = true;
    }
    if (info.antennaType.isEmpty())
        ReportLog(reporter, QStringLiteral(" ERROR: no antenna type found in ") + fileName);
    if (!info.startFound)
        ReportLog(reporter, QStringLiteral("ERROR no start time found in ") + fileName);
    if (!info.endFound)
        ReportLog(reporter, QStringLiteral("ERROR no end time found in ") + fileName);
    info.result = info.startFound && info.endFound && !info.antennaType.isEmpty();
    return info;
}

} // namespace

RinexHeaderInfo ReadRinexHeader(const QString &fileName, const Reporter &reporter)
{
    if (!SafeFileExists(fileName))
        return RinexHeaderInfo();
    ObservationFile file(fileName);
    return ReadRinexHeader(file, reporter);
}

RinexHeaderInfo ReadRinexHeader(ObservationFile &file, const Reporter &reporter)
{
    if (!file.isOpen()) {
        RinexHeaderInfo info;
        info.readError = true;
        info.refusal = QStringLiteral("ERROR cannot read ") + file.fileName() + QStringLiteral(": ") + file.errorString();
        ReportLog(reporter, info.refusal);
        return info;
    }
    ObservationStream stream(file);
    return ReadRinexHeaderFrom(stream, file.fileName(), reporter);
}

RinexHeaderInfo ReadRinexHeader(ObservationStream &stream, const QString &fileName, const Reporter &reporter)
{
    return ReadRinexHeaderFrom(stream, fileName, reporter);
}

bool ReadRinexHeader(const QString &fileName, TDateTime &firstObs, TDateTime &lastObs, QString &antennaHeight,
                     QString &antennaType, const Reporter &reporter)
{
    const RinexHeaderInfo info = ReadRinexHeader(fileName, reporter);
    firstObs = info.firstObs;
    lastObs = info.lastObs;
    antennaHeight = info.antennaHeight;
    antennaType = info.antennaType;
    return info.result;
}

double ObservationSpanMinutes(TDateTime firstObs, TDateTime lastObs)
{
    // Day numbers carry the time of day as a binary fraction, so a span of exactly 118 minutes
    // comes out a hair short of 118 and would miss static processing. The times are whole
    // milliseconds, so the span is taken in whole milliseconds first.
    return std::round((lastObs - firstObs) * 86400000.0) / 60000.0;
}

bool IsStaticSpan(double spanMinutes)
{
    return spanMinutes >= 118.0;
}

bool IsIgsAntennaType(const QString &antennaType)
{
    const QString type = antennaType.leftJustified(20, QLatin1Char(' '), true);
    const QString model = type.left(16);
    const QString radome = type.mid(16, 4);
    const auto upperOrDigit = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); };
    // The model from column 21 on, without a blank inside it or a lower-case letter.
    qsizetype end = model.size();
    while (end > 0 && model.at(end - 1) == u' ')
        --end;
    if (end == 0)
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = model.at(i);
        if (c.unicode() <= u' ' || c.unicode() > 0x7e || (c >= u'a' && c <= u'z'))
            return false;
    }
    for (const QChar c : radome)
        if (!upperOrDigit(c))
            return false;
    return true;
}

QStringList HeaderWarnings(const RinexHeaderInfo &info, const QString &fileName)
{
    QStringList lines;
    if (!IsIgsAntennaType(info.antennaType))
        lines << QStringLiteral("!! Antenna type '") + info.antennaType + QStringLiteral("' in ") + fileName
                     + QStringLiteral(" is not of the IGS form (an upper-case model of at most 16 characters and a "
                                      "4-character radome, as in 'TRM59800.80     SCIT'): OPUS may not know it");
    // RINEX writes numbers with a point whatever the user's number format.
    bool ok = false;
    const double height = info.antennaHeight.trimmed().toDouble(&ok);
    if (ok && height < 0)
        lines << QStringLiteral("!! Antenna height ") + info.antennaHeight + QStringLiteral(" in ") + fileName
                     + QStringLiteral(" is negative");
    if (info.startFound && info.endFound) {
        const double span = ObservationSpanMinutes(info.firstObs, info.lastObs);
        const QString minutes = FloatToGrouped(span, 2);
        if (span < 15)
            lines << QStringLiteral("!! Observation span ") + minutes + QStringLiteral(" minutes in ") + fileName
                         + QStringLiteral(" is under 15 minutes");
        else if (span > 48 * 60)
            lines << QStringLiteral("!! Observation span ") + minutes + QStringLiteral(" minutes in ") + fileName
                         + QStringLiteral(" is over 48 hours");
    }
    if (info.observationTypesListed) {
        const bool rinex2 = info.rinexVersion.startsWith(u'2') || info.rinexVersion.startsWith(u'1');
        // A RINEX 2 file names its one system in the version line: blank or G for GPS, M mixed.
        const bool gpsInFile = !rinex2 || info.satelliteSystem == 0 || info.satelliteSystem == ' '
                               || UpperAscii(info.satelliteSystem) == 'G' || UpperAscii(info.satelliteSystem) == 'M';
        if (!(gpsInFile && info.gpsL1Phase && info.gpsL2Phase))
            lines << QStringLiteral("!! No GPS carrier phase on two frequencies (L1 and L2) among the observation "
                                    "types of ")
                         + fileName + QStringLiteral(": OPUS processes dual-frequency GPS only");
    }
    return lines;
}

QStringList ObservationFilePatterns()
{
    QStringList patterns;
    for (const char *base : {"*.??o", "*.??d", "*.rnx", "*.crx"})
        for (const char *packing : {"", ".gz", ".Z", ".bz2", ".xz"})
            patterns << QString::fromLatin1(base) + QString::fromLatin1(packing);
    patterns << QStringLiteral("*.zip");
    QStringList both;
    for (const QString &p : patterns) {
        both << p;
        const QString upper = p.toUpper();
        if (upper != p)
            both << upper;
    }
    both.removeDuplicates();
    return both;
}
