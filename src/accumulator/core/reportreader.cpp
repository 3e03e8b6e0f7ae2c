#include "reportreader.h"

#include "maildecode.h"
#include "numberutil.h"

#include "platform/platform.h"

#include <QFile>

namespace {

// Longer lines are mail headers, safelinks and the like, never report lines.
constexpr qsizetype kMaxLineBytes = 131;
// A line this long may have lost its tail to a mailer's line wrapping...
constexpr qsizetype kHoldAbove = 70;
// ...and is joined with the next one only when the pair fits an OPUS report line.
constexpr qsizetype kJoinedMax = 80;
constexpr int kStatusEvery = 23;
// The reading buffer kept between reports is given up above this size.
constexpr qsizetype kKeptBufferBytes = qsizetype(1) << 20;

template <typename Text, typename Char>
Text StripTelTagsImpl(const Text &line, Char open, Char close, Char colon)
{
    // Iterative form of "drop the stretch, then apply the rule again to what follows it".
    Text result;
    Text rest = line;
    for (;;) {
        const qsizetype i = rest.indexOf(open);
        const qsizetype j = rest.indexOf(close);
        if (i >= 0 && i < j && i + 4 < rest.size() && rest.at(i + 4) == colon) {
            result += rest.left(i);
            rest = rest.mid(j + 1);
        } else {
            result += rest;
            return result;
        }
    }
}

// Collects the output lines. Empty lines before the first non-empty one leave no trace, as an
// empty line appended to an empty text does.
class LineOutput {
public:
    void Out(QByteArrayView line)
    {
        ++m_count;
        if (m_lines.isEmpty() && line.isEmpty())
            return;
        m_lines.append(QString::fromLatin1(line));
    }
    int Count() const { return m_count; }
    void Reserve(qsizetype lines) { m_lines.reserve(lines); }
    QStringList Take() { return std::move(m_lines); }

private:
    QStringList m_lines;
    int m_count = 0;
};

// Joins a line that a mailer wrapped with its cut-off tail.
class LineRepair {
public:
    explicit LineRepair(LineOutput &out) : m_out(out) {}

    void Feed(QByteArrayView line)
    {
        if (m_held) {
            m_held = false;
            if (m_hold.size() + line.size() <= kJoinedMax && line.size() > 1) {
                m_hold.append(' ');
                m_hold.append(line);
                m_out.Out(m_hold);
                ++m_joined;
                return;
            }
            m_out.Out(m_hold);
        }
        if (line.size() > kHoldAbove) {
            m_hold = line.toByteArray();
            m_held = true;
        } else {
            m_out.Out(line);
        }
    }

    void Finish()
    {
        if (m_held)
            m_out.Out(m_hold);
        m_held = false;
    }

    int Joined() const { return m_joined; }

private:
    LineOutput &m_out;
    QByteArray m_hold;
    bool m_held = false;
    int m_joined = 0;
};

bool PlainBytes(const char *p, qsizetype n)
{
    bool plain = true;
    for (qsizetype k = 0; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        plain &= (c >= 32 && c <= 126) || c == 13 || c == 10;
    }
    return plain;
}

// The same for a line cut by the reader, which holds no CR or LF: one branch-free pass.
bool PrintableBytes(const char *p, qsizetype n)
{
    unsigned char outside = 0;
    for (qsizetype k = 0; k < n; ++k)
        outside |= static_cast<unsigned char>(static_cast<unsigned char>(p[k]) - 32u) > 94u;
    return outside == 0;
}

} // namespace

bool IsPlainAsciiLine(QByteArrayView line)
{
    return PlainBytes(line.data(), line.size());
}

QByteArray StripTelTags(const QByteArray &line)
{
    if (!line.contains('<'))
        return line;
    return StripTelTagsImpl(line, '<', '>', ':');
}

QString StripTelTags(const QString &line)
{
    if (!line.contains(QLatin1Char('<')))
        return line;
    return StripTelTagsImpl(line, QLatin1Char('<'), QLatin1Char('>'), QLatin1Char(':'));
}

QStringList ReadReportLines(const QByteArray &bytes, const QString &FN, const Reporter &r)
{
    // A saved mail is read as the text its mail program shows; any other file as its bytes.
    return ReadRawReportLines(ReportBodyBytes(bytes, FN, r), FN, r);
}

QStringList ReadRawReportLines(const QByteArray &bytes, const QString &FN, const Reporter &r)
{
    // A report saved as 16-bit text of plain letters reads as its 8-bit form once every NUL is
    // gone; removing them before the cut keeps its line ends intact.
    QByteArray data = bytes;
    if (data.contains('\0'))
        data.removeIf([](char c) { return c == '\0'; });

    LineOutput out;
    // Report lines run some 50 bytes: room for them all at once instead of growing the list.
    out.Reserve(std::min<qsizetype>(data.size() / 40 + 16, 4096));
    LineRepair repair(out);
    int inputLines = 0;

    const char *p = data.constData();
    const char *const end = p + data.size();
    // Positions of the next CR and LF, searched again only once passed.
    const char *nextCR = nullptr;
    const char *nextLF = nullptr;
    auto find = [end](const char *from, char c) {
        const void *hit = std::memchr(from, c, end - from);
        return hit ? static_cast<const char *>(hit) : end;
    };

    while (p < end) {
        if (!nextCR || nextCR < p)
            nextCR = find(p, '\r');
        if (!nextLF || nextLF < p)
            nextLF = find(p, '\n');
        const char *lineEnd = std::min(nextCR, nextLF);
        const QByteArrayView line(p, lineEnd - p);
        // CR LF, CR alone and LF alone each end exactly one line.
        if (lineEnd < end)
            p = (*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n') ? lineEnd + 2 : lineEnd + 1;
        else
            p = end;

        ++inputLines;
        if (inputLines % kStatusEvery == 0 && r.status)
            r.status(QStringLiteral("PreRead @ ") + IntToGrouped(inputLines) + QStringLiteral(" of ") + FN);
        // A trace that cannot be written is the caller's failure, not this line's: it is left
        // to end the run.
        if (r.debug)
            r.debug(QString::fromLatin1(line));
        try {
            if (line.size() > kMaxLineBytes || !PrintableBytes(line.data(), line.size()))
                continue;
            if (line.contains('<'))
                repair.Feed(StripTelTags(line.toByteArray()));
            else
                repair.Feed(line);
        } catch (const std::exception &) {
            ReportLog(r, QStringLiteral("Error reading line ") + IntToGrouped(inputLines) + QStringLiteral(" of ")
                             + FN);
        }
    }
    repair.Finish();

    if (repair.Joined() > 0)
        ReportLog(r, QStringLiteral(" PreRead fixed ") + IntToGrouped(repair.Joined()) + QStringLiteral(" lines; ")
                         + IntToGrouped(inputLines) + QStringLiteral(" input lines; ") + IntToGrouped(out.Count())
                         + QStringLiteral(" output lines."));
    return out.Take();
}

QString ReadReportText(const QByteArray &bytes, const QString &FN, const Reporter &r)
{
    return ReadReportLines(bytes, FN, r).join(QStringLiteral("\r\n"));
}

QStringList ReadReportFileLines(const QString &FN, const Reporter &r, qint64 *modTime)
{
    // Read-only access: a report on a CD, a read-only share or marked read-only is still read.
    // One open, one size query and the reads: a run opens thousands of small reports. The bytes
    // go to one buffer kept for the next report (when nothing holds on to it by then): a fresh
    // buffer per report costs the allocator a tidy-up of everything freed since the last one.
    static thread_local QByteArray buffer;
    QByteArray &bytes = buffer;
    QString why;
    // Only a regular file is read: a FIFO or a device of a report's name is refused before a
    // byte is read (it could block or never end), and so is a file no report could fill.
    platform::FileStatus status;
    switch (platform::ReadRegularFile(FN, bytes, why, kMaxReportBytes, &status)) {
    case platform::RegularReadOutcome::CannotOpen:
        throw RunError(QStringLiteral("Cannot open report file ") + FN + QStringLiteral(": ") + why);
    case platform::RegularReadOutcome::CannotRead:
        throw RunError(QStringLiteral("Cannot read report file ") + FN + QStringLiteral(": ") + why);
    case platform::RegularReadOutcome::NotRegular:
        throw RunError(QStringLiteral("Cannot read report file ") + FN + QStringLiteral(": not a regular file"));
    case platform::RegularReadOutcome::TooLarge:
        throw RunError(FN + QStringLiteral(" is too large to be an OPUS report"));
    case platform::RegularReadOutcome::Read:
        break;
    }
    if (modTime)
        *modTime = status.modTimeNs < 0 ? -1 : status.modTimeNs / 1000000000;
    QStringList lines = ReadReportLines(bytes, FN, r);
    // A huge file is not worth keeping room for.
    if (buffer.capacity() > kKeptBufferBytes)
        buffer = QByteArray();
    return lines;
}

QString ReadEntireFile(const QString &FN, const Reporter &r)
{
    return ReadReportFileLines(FN, r).join(QStringLiteral("\r\n"));
}
