#include "rinexheader.h"

#include "fileutil.h"
#include "numberutil.h"
#include "textutil.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

inline char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

enum class Label { None, FirstObs, LastObs, AntType, AntDelta };

// Columns 61-80, trimmed and compared ignoring case with the four labels used.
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
    // Cheap exit for observation data that reaches column 61.
    const char c0 = UpperAscii(line[b]);
    if (c0 != 'T' && c0 != 'A')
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
    return Label::None;
}

struct Scan {
    RinexHeaderInfo info;
    int centuryBase = 2000;
    TDateTime lastEpoch = 0;
    bool failed = false; // an epoch with an impossible date: reading ends, result false
};

// Most lines of a long file are observation data: they have neither the epoch layout's first
// marks nor a label that could be one of the four, and are dropped here without a call.
inline bool WorthALook(const char *line, qsizetype len)
{
    if (len >= 26 && line[18] == '.' && line[0] == ' ' && line[3] == ' ')
        return true;
    if (len > 60) {
        const qsizetype e = len < 80 ? len : 80;
        for (qsizetype i = 60; i < e; ++i) {
            const char c = line[i];
            if (quint8(c) > ' ')
                return c == 'T' || c == 't' || c == 'A' || c == 'a';
        }
    }
    return false;
}

// Takes one line (without its line end); false when the reading should stop.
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
    case Label::None: {
        TDateTime t = 0;
        switch (ParseEpochLine(s.centuryBase, QByteArrayView(line, len), t)) {
        case EpochLineKind::NotEpoch:
            break;
        case EpochLineKind::BadDateTime:
            s.failed = true;
            return false;
        case EpochLineKind::Epoch:
            if (!info.startFound) {
                info.firstObs = t;
                info.startFound = true;
            }
            s.lastEpoch = t;
            info.epochSeen = true;
            break;
        }
        break;
    }
    }
    return !(info.startFound && info.endFound);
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
    int fraction = 0;
    for (int i = 19; i < 26; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return EpochLineKind::NotEpoch;
        fraction = fraction * 10 + (p[i] - '0');
    }
    // Seven fraction digits in units of 0.1 microsecond; milliseconds rounded half to even.
    int msec = fraction / 10000;
    const int rem = fraction % 10000;
    if (rem > 5000 || (rem == 5000 && (msec & 1)))
        ++msec;
    TDateTime t = 0;
    if (!EncodeWithMilliseconds(centuryBase + f[0], f[1], f[2], f[3], f[4], f[5], msec, t))
        return EpochLineKind::BadDateTime;
    time = t;
    return EpochLineKind::Epoch;
}

EpochLineKind ParseEpochLine(int centuryBase, const QString &line, TDateTime &time)
{
    const QByteArray latin = line.toLatin1();
    return ParseEpochLine(centuryBase, QByteArrayView(latin), time);
}

namespace {

// The reading itself, from the start of `file` (open for reading); logs name `fileName`.
RinexHeaderInfo ReadRinexHeaderFrom(QFile &file, const QString &fileName, const Reporter &reporter)
{
    Scan s;
    if (!file.seek(0)) {
        s.info.readError = true;
        return s.info;
    }

    // Large reads and lines taken in place from the buffer: a file without "TIME OF LAST OBS" is
    // read to its end, and those run to hundreds of megabytes.
    constexpr qsizetype chunk = 1 << 20;
    std::vector<char> buf(chunk);
    qsizetype have = 0; // bytes of an unfinished line kept at the front of buf
    bool more = true;
    while (more) {
        if (have == qsizetype(buf.size()))
            buf.resize(buf.size() * 2); // a line longer than the buffer
        const qint64 got = file.read(buf.data() + have, qsizetype(buf.size()) - have);
        if (got < 0) {
            s.info.readError = true;
            return s.info;
        }
        if (got == 0) {
            if (have > 0) {
                qsizetype len = have;
                if (buf[len - 1] == '\r')
                    --len;
                if (WorthALook(buf.data(), len))
                    TakeLine(s, buf.data(), len);
            }
            break;
        }
        const char *const begin = buf.data();
        const char *const end = begin + have + got;
        const char *line = begin;
        // Each line end found; false when the reading should stop.
        const auto atLineEnd = [&](const char *nl) {
            qsizetype len = nl - line;
            if (len > 0 && line[len - 1] == '\r')
                --len;
            const bool goOn = !WorthALook(line, len) || TakeLine(s, line, len);
            line = nl + 1;
            return goOn;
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
        if (have > 0 && line != begin)
            std::memmove(buf.data(), line, size_t(have));
    }
    if (s.failed)
        return s.info;

    RinexHeaderInfo &info = s.info;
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
        return info;
    }
    return ReadRinexHeaderFrom(file.file(), file.fileName(), reporter);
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
