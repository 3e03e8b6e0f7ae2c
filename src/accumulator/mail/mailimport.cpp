#include "mailimport.h"

#include "chartdata.h"
#include "platform/platform.h"
#include "fileutil.h"
#include "processfile.h"
#include "reportparser.h"
#include "reportreader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace {

// Letters, digits and "-" stay; anything else (a path delimiter, a dot, a blank) becomes "-".
QString NamePart(const QString &text, int maxLength)
{
    QString out;
    for (const QChar c : text.left(maxLength)) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
        out += keep ? c : QLatin1Char('-');
    }
    return out;
}

// "2024-05-30_1530" of a report time "2024/05/30  15:30:00"; empty when it has not that form.
QString StartNamePart(const QString &startTime)
{
    const QStringList parts = startTime.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2)
        return {};
    const QStringList date = parts[0].split(QLatin1Char('/'));
    const QStringList time = parts[1].split(QLatin1Char(':'));
    if (date.size() != 3 || time.size() < 2)
        return {};
    bool ok[5];
    const int y = date[0].toInt(&ok[0]), mo = date[1].toInt(&ok[1]), d = date[2].toInt(&ok[2]);
    const int h = time[0].toInt(&ok[3]), mi = time[1].toInt(&ok[4]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        return {};
    return QStringLiteral("%1-%2-%3_%4%5")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(mo, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(mi, 2, 10, QLatin1Char('0'));
}

// The words after "FILE:" of the report's first FILE line (not "RINEX FILE:"); empty without one.
QStringList FileLineWords(const QStringList &lines)
{
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("FILE:")))
            return t.mid(5).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

constexpr QByteArrayView kSolutionHeader = "X-Tallisk-Solution: ";
constexpr QByteArrayView kMessageHeader = "X-Tallisk-Message: ";

}  // namespace

QByteArray ImportedHeaders(const QString &key, const QByteArray &messageHash, const QByteArray &message)
{
    // The message's own line ends, so that its header block stays of one kind.
    const qsizetype lf = message.indexOf('\n');
    const QByteArray eol = lf > 0 && message[lf - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
    return kSolutionHeader.toByteArray() + key.toUtf8() + eol + kMessageHeader.toByteArray() + messageHash + eol;
}

QStringList ImportedKeys(QByteArrayView head)
{
    // Our own two lines, in that order; whatever follows is the message as it was received.
    QStringList keys;
    qsizetype pos = 0;
    for (const QByteArrayView header : {kSolutionHeader, kMessageHeader}) {
        const qsizetype end = head.indexOf('\n', pos);
        if (end < 0)
            break;
        QByteArrayView line = head.sliced(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith(header))
            break;
        const QByteArrayView value = line.sliced(header.size());
        keys << (header == kSolutionHeader ? QString::fromUtf8(value)
                                           : QStringLiteral("MESSAGE ") + QString::fromLatin1(value));
        pos = end + 1;
    }
    return keys;
}

QString IncompleteReportLacks(const QStringList &lines, const ParseResult &parsed)
{
    if (!parsed.Missing.isEmpty())
        return parsed.Missing;
    const SolutionRecord &v = parsed.Values;
    bool utm = !v.UTMY.trimmed().isEmpty() && !v.UTMX.trimmed().isEmpty();
    bool after = false;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("UTM(Zone")) && t.contains(QLatin1String("(m)")))
            utm = true;
        else if (t.startsWith(QLatin1String("US NATIONAL GRID DESIGNATOR:")) && t.endsWith(QLatin1Char(')')))
            after = true;
        else if (t.startsWith(QLatin1String("BASE STATIONS USED"))
                 || t.startsWith(QLatin1String("This position and the above vector components")))
            after = true;
    }
    if (!utm)
        return QStringLiteral("UTM coordinates");
    if (!after)
        return QStringLiteral("the lines after the UTM/SPC coordinates");
    return {};
}

SolutionIdentity IdentifySolution(const QStringList &lines)
{
    SolutionIdentity id;
    const ParseResult parsed = ParseReport(lines, QString(), Reporter{});
    const SolutionRecord &v = parsed.Values;
    const bool coordinates = !v.Lat1.isEmpty() || !v.X_n3.isEmpty() || !v.X_ig.isEmpty();
    const QString start = StartNamePart(v.StartTime);
    if (!coordinates || start.isEmpty() || DecodeReportTime(v.StartTime) == 0)
        return id;
    id.Found = true;

    const QStringList words = FileLineWords(lines);
    QString job;
    if (!words.isEmpty()) {
        id.Key = QStringLiteral("FILE: ") + words.join(QLatin1Char(' '));
        job = words.size() > 1 ? words[1] : QStringLiteral("nojob");
    } else {
        const QByteArray hash =
            QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
        id.Key = QStringLiteral("TEXT ") + QString::fromLatin1(hash);
        job = QStringLiteral("T") + QString::fromLatin1(hash.left(16));
    }
    QString mark = MarkOfRinexName(v.InFile);
    if (mark.isEmpty() && !words.isEmpty())
        mark = MarkOfRinexName(words[0]);
    if (mark.isEmpty())
        mark = QStringLiteral("MARK");
    id.FileName = start + QLatin1Char('_') + NamePart(mark, 4) + QLatin1Char('_') + NamePart(job, 40)
                  + QStringLiteral(".eml");
    id.Lacks = IncompleteReportLacks(lines, parsed);
    return id;
}

namespace {

// "1 new OPUS solution", "2 new OPUS solutions".
QString Counted(int n, const QString &one, const QString &many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

}  // namespace

QString ImportedLine(const QString &source, const ImportTally &tally)
{
    const QString before = tally.ImportedBefore > 0
                               ? QStringLiteral(", %1 already imported before (deleted since?)").arg(tally.ImportedBefore)
                               : QString();
    // One pass: a "%3" in the source's name is no place for the numbers.
    return QStringLiteral("Imported %1 from %2 (%3 already there%4, %5)")
        .arg(Counted(tally.New, QStringLiteral("new OPUS solution"), QStringLiteral("new OPUS solutions")), source,
             QString::number(tally.AlreadyThere), before,
             Counted(tally.Other, QStringLiteral("other message"), QStringLiteral("other messages")));
}

QString IncompleteMessageLine(const QString &source, const QString &number)
{
    return QStringLiteral("!!!! %1: message %2 holds an incomplete OPUS report (still being written?); it will be "
                          "read again next run")
        .arg(source, number);
}

QString CutMessageLine(const QString &source, const QString &number)
{
    return QStringLiteral("!!!! %1: message %2 holds an incomplete OPUS report, and more messages follow "
                          "it: cut for good; skipped")
        .arg(source, number);
}

SolutionImporter::SolutionImporter(const QString &folder, const Reporter &r) : m_folder(folder), m_r(r) {}

void SolutionImporter::IndexFolder()
{
    if (m_indexed)
        return;
    m_indexed = true;
    const QDir dir(m_folder.isEmpty() ? QStringLiteral(".") : m_folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Reading a folder's reports says nothing of its own: the run that follows says it.
    Reporter quiet;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        m_names.insert(name.toCaseFolded());
        if (!IsReportFileName(name))
            continue;
        const QString FN = m_folder + name;
        // A file this import wrote names its solution in its first lines: no need to decode it.
        if (entry.isFile()) {
            QFile f(FN);
            if (f.open(QIODevice::ReadOnly)) {
                const QStringList keys = ImportedKeys(f.read(1024));
                if (!keys.isEmpty()) {
                    for (const QString &key : keys)
                        m_known.insert(key);
                    m_importedBy.insert(keys.first(), name);
                    // Files imported before the list was kept join it.
                    if (!m_imported.contains(keys.first())) {
                        m_imported.insert(keys.first());
                        m_importedChanged = true;
                    }
                    continue;
                }
            }
        }
        try {
            const SolutionIdentity id = IdentifySolution(ReadReportFileLines(FN, quiet));
            if (id.Found)
                m_known.insert(id.Key);
        } catch (const RunError &e) {
            ReportLog(m_r, QStringLiteral("!!!!! Not compared with the mail: ") + e.Message());
        }
    }
}

QString SolutionImporter::FreeName(const QString &fileName)
{
    if (!m_names.contains(fileName.toCaseFolded()))
        return fileName;
    // Each base name remembers how far its numbers were taken, so a thousand names alike cost a
    // thousand looks, not half a million.
    const QString base = fileName.chopped(4);  // ".eml"
    int &n = m_nextNumber[base.toCaseFolded()];
    if (n < 2)
        n = 2;
    for (;; ++n) {
        const QString name = base + QStringLiteral("_%1.eml").arg(n);
        if (!m_names.contains(name.toCaseFolded()))
            return name;
    }
}

bool SolutionImporter::Write(const QString &name, const QByteArray &bytes, bool fresh)
{
    const QString path = m_folder + name;
    // The folder's write check is made once; a new name was free when the folder was listed.
    if (!m_writeChecked) {
        m_refusal = platform::WriteRefusal(path);
        m_writeChecked = true;
    }
    WriteFileOptions options;
    options.fresh = fresh;
    options.checked = fresh;
    const QString failure = m_refusal.isEmpty() || !fresh ? WriteFileWhole(path, bytes, options) : m_refusal;
    if (failure.isEmpty())
        return true;
    m_failure = WriteFailureText(path, failure);
    ReportLog(m_r, QStringLiteral("!!!!! ") + m_failure);
    return false;
}

OfferOutcome SolutionImporter::Take(const QByteArray &message, const QString &source, const QString &number)
{
    return TakeNamed(message, QStringLiteral("message %1 of %2").arg(number, source),
                     IncompleteMessageLine(source, number));
}

OfferOutcome SolutionImporter::TakeHoldingIncomplete(const QByteArray &message, const QString &source,
                                                     const QString &number)
{
    return TakeNamed(message, QStringLiteral("message %1 of %2").arg(number, source), QString());
}

void SolutionImporter::HeldIncomplete(const QString &source, const QString &number)
{
    ReportLog(m_r, IncompleteMessageLine(source, number));
    ++m_tally.Incomplete;
}

void SolutionImporter::SkippedCut(const QString &source, const QString &number)
{
    ReportLog(m_r, CutMessageLine(source, number));
    ++m_tally.Cut;
}

OfferOutcome SolutionImporter::TakeNamed(const QByteArray &message, const QString &where,
                                         const QString &incompleteLine)
{
    IndexFolder();
    // The very message imported before (the same mailbox read again) needs no decoding.
    const QByteArray hash = QCryptographicHash::hash(message, QCryptographicHash::Sha1).toHex();
    const QString rawKey = QStringLiteral("MESSAGE ") + QString::fromLatin1(hash);
    if (m_known.contains(rawKey)) {
        ++m_tally.AlreadyThere;
        return OfferOutcome::Taken;
    }
    Reporter lines;
    lines.log = m_r.log;  // a message that cannot be decoded says so
    const SolutionIdentity id = IdentifySolution(ReadReportLines(message, where, lines));
    if (!id.Found) {
        ++m_tally.Other;
        return OfferOutcome::Taken;
    }
    const bool known = m_known.contains(id.Key);
    if (!known && m_imported.contains(id.Key)) {
        // Written once and gone from the folder since: the person took it out, and it stays out.
        ++m_tally.ImportedBefore;
        return OfferOutcome::Taken;
    }
    if (!id.Lacks.isEmpty() && !known) {
        // Not written: a cut report would stand for its solution for good. Without a line the
        // caller says what becomes of it.
        if (!incompleteLine.isEmpty()) {
            ReportLog(m_r, incompleteLine);
            ++m_tally.Incomplete;
        }
        return OfferOutcome::Incomplete;
    }
    QString name;
    bool fresh = true;
    if (known) {
        // A file an import wrote for this solution is looked at once: one whose report is not
        // whole (cut by hand, or written before cut reports were held back) gives way.
        const QString earlier = m_importedBy.take(id.Key);
        bool replace = false;
        if (!earlier.isEmpty() && id.Lacks.isEmpty()) {
            try {
                const SolutionIdentity had = IdentifySolution(ReadReportFileLines(m_folder + earlier, Reporter{}));
                replace = !had.Found || !had.Lacks.isEmpty();
            } catch (const RunError &) {
                replace = false;
            }
        }
        if (!replace) {
            ++m_tally.AlreadyThere;
            m_known.insert(rawKey);
            return OfferOutcome::Taken;
        }
        name = earlier;
        fresh = false;
    } else {
        name = FreeName(id.FileName);
    }
    if (!Write(name, ImportedHeaders(id.Key, hash, message) + message, fresh))
        return OfferOutcome::Failed;
    if (!fresh)
        ReportLog(m_r, QStringLiteral("Replaced %1: its OPUS report was incomplete").arg(m_folder + name));
    m_known.insert(id.Key);
    m_known.insert(rawKey);
    m_names.insert(name.toCaseFolded());
    if (!m_imported.contains(id.Key)) {
        m_imported.insert(id.Key);
        m_importedChanged = true;
    }
    ++m_tally.New;
    return OfferOutcome::Taken;
}

bool IsMboxFromLine(QByteArrayView line)
{
    if (!line.startsWith("From "))
        return false;
    // "From sender Wed May 22 17:41:09 2024": a body line that merely begins with "From " has no
    // time of day in it.
    for (qsizetype i = 5; i + 4 < line.size(); ++i) {
        const auto digit = [&](qsizetype k) { return line[k] >= '0' && line[k] <= '9'; };
        if (line[i + 2] == ':' && digit(i) && digit(i + 1) && digit(i + 3) && digit(i + 4))
            return true;
    }
    return false;
}

namespace {

// A line that begins with ">"s and then "From " loses one ">" (mboxrd).
bool EscapedFromLine(QByteArrayView line)
{
    qsizetype q = 0;
    while (q < line.size() && line[q] == '>')
        ++q;
    return q > 0 && line.sliced(q).startsWith("From ");
}

QByteArrayView WithoutLineEnd(QByteArrayView line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

}  // namespace

MboxReader::MboxReader(const QString &path) : m_path(path), m_file(path) {}

bool MboxReader::Open()
{
    const QFileInfo info(m_path);
    if (!info.exists()) {
        m_error = QStringLiteral("it does not exist");
        return false;
    }
    if (!info.isFile()) {
        m_error = QStringLiteral("it is no regular file");
        return false;
    }
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

bool MboxReader::Seek(qint64 offset, int messagesBefore)
{
    if (!m_file.isOpen() || !m_file.seek(offset))
        return false;
    const QByteArray head = m_file.read(kMaxSeparatorLine + 2);
    const qsizetype nl = head.indexOf('\n');
    const QByteArrayView line = nl < 0 ? QByteArrayView(head) : QByteArrayView(head).first(nl);
    if ((nl < 0 && head.size() > kMaxSeparatorLine) || !IsMboxFromLine(WithoutLineEnd(line))
        || !m_file.seek(offset)) {
        m_file.seek(0);
        return false;
    }
    m_buf.clear();
    m_pos = 0;
    m_bufOffset = offset;
    m_number = messagesBefore;
    return true;
}

bool MboxReader::Fill()
{
    if (m_eof)
        return false;
    // Every byte of the piece before was taken into a line or a message: it can all go.
    m_bufOffset += m_buf.size();
    m_buf.resize(kChunkBytes);
    m_pos = 0;
    const qint64 got = m_file.read(m_buf.data(), kChunkBytes);
    if (got <= 0) {
        m_buf.clear();
        m_eof = true;
        if (got < 0)
            m_error = m_file.errorString();
        return false;
    }
    m_buf.resize(got);
    return true;
}

void MboxReader::AppendToMessage(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (!m_inMessage) {
        if (!m_beforeText && !bytes.trimmed().isEmpty())
            m_beforeText = true;
        return;
    }
    m_messageBytes += bytes.size();
    m_messageLineEnd = bytes.back() == '\n';
    if (m_messageBytes <= kMaxMessageBytes) {
        m_message.append(bytes);
    } else if (!m_message.isNull()) {
        // Too large for a mail of a report: only counted from here on.
        m_message = QByteArray();
    }
}

// The line in m_lineHead is no separator: into the message, unescaped.
void MboxReader::EndLine()
{
    const QByteArrayView line(m_lineHead);
    AppendToMessage(EscapedFromLine(line) ? line.sliced(1) : line);
    m_lineHead.clear();
}

bool MboxReader::EndMessage(qint64 end, QByteArray &message, int &number)
{
    ++m_number;
    m_givenEnd = end;
    m_givenLineEnd = m_messageLineEnd;
    bool given = false;
    if (m_messageBytes > kMaxMessageBytes) {
        m_skipped << QStringLiteral("!!!!! Message %1 of %2 skipped: more than %3 MiB")
                         .arg(QString::number(m_number), m_path, QString::number(kMaxMessageBytes / (1024 * 1024)));
    } else {
        message = std::move(m_message);
        if (message.isNull())
            message = QByteArray("");
        number = m_number;
        given = true;
    }
    m_message = QByteArray();
    m_messageBytes = 0;
    m_messageLineEnd = true;
    return given;
}

bool MboxReader::Next(QByteArray &message, int &number)
{
    for (;;) {
        if (m_pos >= m_buf.size() && !Fill()) {
            if (!m_error.isEmpty())
                return false;
            // The end of the file ends its last line and its last message.
            const qint64 fileEnd = m_bufOffset + m_buf.size();
            if (m_lineOpen) {
                m_lineOpen = false;
                if (!m_lineStreaming && m_lineHead.startsWith('F') && IsMboxFromLine(m_lineHead)) {
                    if (SeparatorLine(message, number))
                        return true;
                } else if (!m_lineStreaming) {
                    EndLine();
                }
                m_lineStreaming = false;
            }
            if (m_inMessage) {
                m_inMessage = false;
                if (EndMessage(fileEnd, message, number))
                    return true;
            } else if (!m_beforeReported) {
                BeforeFirstMessage(fileEnd);
            }
            return false;
        }
        if (!m_lineOpen) {
            m_lineOpen = true;
            m_lineStart = m_bufOffset + m_pos;
            // Only a line that begins with "F" or ">" can be a separator or escaped; any other
            // goes straight into the message.
            const char c = m_buf[m_pos];
            m_lineStreaming = c != 'F' && c != '>';
        }
        const char *from = m_buf.constData() + m_pos;
        const void *nl = std::memchr(from, '\n', size_t(m_buf.size() - m_pos));
        const qsizetype segmentEnd = nl ? qsizetype(static_cast<const char *>(nl) - m_buf.constData()) + 1 : m_buf.size();
        const QByteArrayView segment(from, segmentEnd - m_pos);
        m_pos = segmentEnd;
        if (m_lineStreaming) {
            AppendToMessage(segment);
        } else {
            const qsizetype room = kMaxSeparatorLine + 1 - m_lineHead.size();
            m_lineHead.append(segment.first(std::min(room, segment.size())));
            if (m_lineHead.size() > kMaxSeparatorLine) {
                // Too long for a separator: body text, whatever it begins with.
                EndLine();
                m_lineStreaming = true;
                if (room < segment.size())
                    AppendToMessage(segment.sliced(room));
            }
        }
        if (!nl)
            continue;
        m_lineOpen = false;
        if (m_lineStreaming) {
            m_lineStreaming = false;
            continue;
        }
        if (m_lineHead.startsWith('F') && IsMboxFromLine(WithoutLineEnd(m_lineHead))) {
            if (SeparatorLine(message, number))
                return true;
            continue;
        }
        EndLine();
    }
}

// The line in m_lineHead is a separator: it ends the message before it (true when that one is
// given) and begins the next.
bool MboxReader::SeparatorLine(QByteArray &message, int &number)
{
    bool ready = false;
    if (m_inMessage)
        ready = EndMessage(m_lineStart, message, number);
    else
        BeforeFirstMessage(m_lineStart);
    m_inMessage = true;
    m_lineHead.clear();
    return ready;
}

void MboxReader::BeforeFirstMessage(qint64 end)
{
    m_beforeReported = true;
    // Text before the first separator is no message of the mbox.
    if (m_beforeText)
        m_skipped << QStringLiteral("!!!!! %1 bytes before the first \"From \" line of %2 are no message; skipped")
                         .arg(end)
                         .arg(m_path);
}

QStringList MboxReader::TakeSkipped()
{
    QStringList out;
    out.swap(m_skipped);
    return out;
}

QStringList MaildirMessageFiles(const QString &folder)
{
    QStringList files;
    for (const char *sub : {"cur", "new"}) {
        const QDir dir(AddBackslash(folder) + QLatin1String(sub));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::System, QDir::Name)) {
            if (info.fileName().startsWith(QLatin1Char('.')) || !info.isFile())
                continue;
            files << info.filePath();
        }
    }
    return files;
}

bool IsMaildir(const QString &folder)
{
    const QString base = AddBackslash(folder);
    return QFileInfo(base + QStringLiteral("cur")).isDir() || QFileInfo(base + QStringLiteral("new")).isDir();
}

namespace {

void ImportStatus(const Reporter &r, int n, const QString &source)
{
    if (n % 100 == 0)
        ReportStatus(r, QStringLiteral("Reading mail from %1: %2 messages").arg(source).arg(n));
}

constexpr qint64 kTailBytes = 64 * 1024;

}  // namespace

QString MboxMarkText(const MboxMark &mark)
{
    return QStringLiteral("mbox %1 %2 %3 %4 %5")
        .arg(mark.Offset)
        .arg(mark.Messages)
        .arg(mark.Size)
        .arg(mark.ModifiedMs)
        .arg(QString::fromLatin1(mark.TailHash));
}

MboxMark ParseMboxMark(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(' '));
    if (parts.size() != 6 || parts[0] != QLatin1String("mbox"))
        return {};
    MboxMark mark;
    bool ok[4];
    mark.Offset = parts[1].toLongLong(&ok[0]);
    mark.Messages = parts[2].toInt(&ok[1]);
    mark.Size = parts[3].toLongLong(&ok[2]);
    mark.ModifiedMs = parts[4].toLongLong(&ok[3]);
    mark.TailHash = parts[5].toLatin1();
    const bool hex = mark.TailHash.size() == 64
                     && std::all_of(mark.TailHash.begin(), mark.TailHash.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                        });
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || !hex || mark.Offset < 0
        || mark.Messages < 0)
        return {};
    return mark;
}

QByteArray MboxTailHash(const QString &path, qint64 offset)
{
    QFile f(path);
    const qint64 from = std::max<qint64>(0, offset - kTailBytes);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from))
        return {};
    const QByteArray tail = f.read(offset - from);
    if (tail.size() != offset - from)
        return {};
    return QCryptographicHash::hash(tail, QCryptographicHash::Sha256).toHex();
}

bool MboxGrewOnly(const QString &path, const MboxMark &mark)
{
    if (mark.TailHash.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.size() >= mark.Offset && MboxTailHash(path, mark.Offset) == mark.TailHash;
}

bool MboxReadFromMark(const QString &path, const MboxMark &mark)
{
    if (!MboxGrewOnly(path, mark))
        return false;
    const QFileInfo info(path);
    // Rewritten in place to the same size or less: the tail alone cannot tell.
    return info.size() > mark.Size || info.lastModified().toMSecsSinceEpoch() == mark.ModifiedMs;
}

QString MaildirUniqueName(const QString &fileName)
{
    qsizetype cut = fileName.indexOf(QLatin1Char(':'));
    if (cut < 0)
        cut = fileName.indexOf(QLatin1Char('!'));
    return cut < 0 ? fileName : fileName.left(cut);
}

bool ImportFromMbox(const QString &path, SolutionImporter &importer, MboxMark &mark, const Reporter &r)
{
    MboxReader mbox(path);
    if (!mbox.Open()) {
        ReportLog(r, QStringLiteral("!!!!! Cannot read the mail source ") + path + QStringLiteral(": ") + mbox.Error());
        return false;
    }
    const QFileInfo info(path);
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    // How far every message is done with: the mark moves over taken messages only, and stops
    // for good at a last message whose report is not whole or that has no line end yet.
    qint64 doneTo = 0;
    int doneMessages = 0;
    if (MboxReadFromMark(path, mark)) {
        if (mark.Offset == size) {
            mark.Size = size;
            mark.ModifiedMs = modified;
            return true;
        }
        if (mbox.Seek(mark.Offset, mark.Messages)) {
            doneTo = mark.Offset;
            doneMessages = mark.Messages;
        }
    }
    bool held = false;
    // A message whose report is not whole, until the next message shows it was not the last.
    int pending = 0;
    qint64 pendingEnd = 0;
    const auto finish = [&] {
        mark = MboxMark{doneTo, doneMessages, size, modified, MboxTailHash(path, doneTo)};
    };
    QByteArray message;
    int number = 0;
    bool more = true;
    while (more) {
        more = mbox.Next(message, number);
        for (const QString &line : mbox.TakeSkipped())
            ReportLog(r, line);
        if (!more)
            break;
        if (pending > 0) {
            // More mail came after it: nobody is writing it any more.
            importer.SkippedCut(path, QString::number(pending));
            if (!held) {
                doneTo = pendingEnd;
                doneMessages = pending;
            }
            pending = 0;
        }
        ImportStatus(r, number, path);
        if (importer.Stop()) {
            finish();
            return false;
        }
        const OfferOutcome outcome = importer.TakeHoldingIncomplete(message, path, QString::number(number));
        if (outcome == OfferOutcome::Failed) {
            finish();
            return false;
        }
        if (outcome == OfferOutcome::Incomplete) {
            pending = number;
            pendingEnd = mbox.MessageEnd();
            continue;
        }
        if (!mbox.MessageEndsWithLineEnd())
            held = true;
        if (!held) {
            doneTo = mbox.MessageEnd();
            doneMessages = number;
        }
    }
    // The last message: the mail program may still be writing it.
    if (pending > 0)
        importer.HeldIncomplete(path, QString::number(pending));
    finish();
    if (!mbox.Error().isEmpty()) {
        ReportLog(r, QStringLiteral("!!!!! Cannot read the mail source ") + path + QStringLiteral(": ") + mbox.Error());
        return false;
    }
    return true;
}

namespace {

std::function<void(const QString &)> &MaildirOpenHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Where a Maildir's message files are now, by unique name. The mail program moves a message
// from "new" into "cur" (with flags in its name) as it shows it, and renames it as its flags
// change, while the import reads the folder as it was listed. Listed again only when a file is
// missed: a mail program that moves all of "new" at once costs one listing.
class MaildirNames {
public:
    explicit MaildirNames(const QString &folder) : m_folder(folder) {}

    // The file with that unique name now, or empty when there is none.
    QString Find(const QString &unique)
    {
        const QString known = m_files.value(unique);
        if (!known.isEmpty() && QFileInfo(known).isFile())
            return known;
        m_files.clear();
        for (const QString &file : MaildirMessageFiles(m_folder))
            m_files.insert(MaildirUniqueName(QFileInfo(file).fileName()), file);
        return m_files.value(unique);
    }

private:
    QString m_folder;
    QHash<QString, QString> m_files;
};

}  // namespace

void SetMaildirOpenHookForTesting(std::function<void(const QString &file)> hook)
{
    MaildirOpenHook() = std::move(hook);
}

bool ImportFromMaildir(const QString &folder, SolutionImporter &importer, QSet<QString> &seen, const Reporter &r)
{
    const QStringList files = MaildirMessageFiles(folder);
    MaildirNames names(folder);
    QSet<QString> done;
    int n = 0;
    bool ok = true;
    for (const QString &listed : files) {
        const QString unique = MaildirUniqueName(QFileInfo(listed).fileName());
        if (!ok) {
            // After a failed write only what was done before counts.
            if (seen.contains(unique))
                done.insert(unique);
            continue;
        }
        if (seen.contains(unique)) {
            done.insert(unique);
            continue;
        }
        if (importer.Stop()) {
            ok = false;
            continue;
        }
        ImportStatus(r, ++n, folder);
        if (MaildirOpenHook())
            MaildirOpenHook()(listed);
        QFile f(listed);
        if (!f.open(QIODevice::ReadOnly)) {
            if (QFileInfo::exists(listed)) {
                ReportLog(r, QStringLiteral("!!!!! Message ") + listed + QStringLiteral(" skipped: ") + f.errorString());
                continue;
            }
            // Gone since the listing: the mail program moved it, or deleted it.
            const QString now = names.Find(unique);
            bool opened = false;
            if (!now.isEmpty()) {
                f.setFileName(now);
                opened = f.open(QIODevice::ReadOnly);
            }
            // Either way it stays out of `done`: the next run looks for it again.
            if (!opened) {
                if (!now.isEmpty() && QFileInfo::exists(now))
                    ReportLog(r, QStringLiteral("!!!!! Message ") + now + QStringLiteral(" skipped: ") + f.errorString());
                else
                    ReportLog(r, QStringLiteral("!! Message ") + listed
                                     + QStringLiteral(" was moved or removed by the mail program while the mail "
                                                      "was read; a later run reads it if it is still in the mailbox"));
                continue;
            }
        }
        const QString file = f.fileName();
        if (f.size() > MboxReader::kMaxMessageBytes) {
            ReportLog(r, QStringLiteral("!!!!! Message %1 skipped: more than %2 MiB")
                             .arg(file, QString::number(MboxReader::kMaxMessageBytes / (1024 * 1024))));
            done.insert(unique);
            continue;
        }
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            ReportLog(r, QStringLiteral("!!!!! Message ") + file + QStringLiteral(" skipped: ") + f.errorString());
            continue;
        }
        const OfferOutcome outcome = importer.Take(bytes, folder, QFileInfo(file).fileName());
        if (outcome == OfferOutcome::Failed)
            ok = false;
        else if (outcome == OfferOutcome::Taken)
            done.insert(unique);
    }
    seen = done;
    return ok;
}
