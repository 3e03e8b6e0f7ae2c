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
    QStringList keys;
    qsizetype pos = 0;
    while (pos < head.size()) {
        qsizetype end = head.indexOf('\n', pos);
        if (end < 0)
            break;
        QByteArrayView line = head.sliced(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(kSolutionHeader))
            keys << QString::fromUtf8(line.sliced(kSolutionHeader.size()));
        else if (line.startsWith(kMessageHeader))
            keys << QStringLiteral("MESSAGE ") + QString::fromLatin1(line.sliced(kMessageHeader.size()));
        else
            break;
        pos = end + 1;
    }
    // Only a file that names its solution counts.
    return keys.isEmpty() || keys.first().startsWith(QLatin1String("MESSAGE ")) ? QStringList() : keys;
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
    return id;
}

QString ImportedLine(const QString &source, const ImportTally &tally)
{
    return QStringLiteral("Imported %1 new OPUS solutions from %2 (%3 already there, %4 other messages)")
        .arg(tally.New)
        .arg(source)
        .arg(tally.AlreadyThere)
        .arg(tally.Other);
}

SolutionImporter::SolutionImporter(const QString &folder, const Reporter &r) : m_folder(folder), m_r(r) {}

void SolutionImporter::IndexFolder()
{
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

QString SolutionImporter::FreeName(const QString &fileName) const
{
    if (!m_names.contains(fileName.toCaseFolded()))
        return fileName;
    const QString base = fileName.chopped(4);  // ".eml"
    for (int n = 2;; ++n) {
        const QString name = base + QStringLiteral("_%1.eml").arg(n);
        if (!m_names.contains(name.toCaseFolded()))
            return name;
    }
}

bool SolutionImporter::Offer(const QByteArray &message, const QString &where)
{
    // The very message imported before (the same mailbox read again) needs no decoding.
    const QByteArray hash = QCryptographicHash::hash(message, QCryptographicHash::Sha1).toHex();
    const QString rawKey = QStringLiteral("MESSAGE ") + QString::fromLatin1(hash);
    if (m_known.contains(rawKey)) {
        ++m_tally.AlreadyThere;
        return true;
    }
    Reporter lines;
    lines.log = m_r.log;  // a message that cannot be decoded says so
    const SolutionIdentity id = IdentifySolution(ReadReportLines(message, where, lines));
    if (!id.Found) {
        ++m_tally.Other;
        return true;
    }
    if (m_known.contains(id.Key)) {
        ++m_tally.AlreadyThere;
        m_known.insert(rawKey);
        return true;
    }
    const QString name = FreeName(id.FileName);
    const QString path = m_folder + name;
    // The folder's write check is made once; the name was free when the folder was listed.
    if (!m_writeChecked) {
        m_refusal = platform::WriteRefusal(path);
        m_writeChecked = true;
    }
    WriteFileOptions options;
    options.fresh = true;
    options.checked = true;
    const QString failure =
        m_refusal.isEmpty() ? WriteFileWhole(path, ImportedHeaders(id.Key, hash, message) + message, options) : m_refusal;
    if (!failure.isEmpty()) {
        m_failure = QStringLiteral("!!!!! ") + WriteFailureText(path, failure);
        ReportLog(m_r, m_failure);
        return false;
    }
    m_known.insert(id.Key);
    m_known.insert(rawKey);
    m_names.insert(name.toCaseFolded());
    ++m_tally.New;
    return true;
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

QByteArray UnescapeMboxMessage(QByteArrayView entry)
{
    QByteArray out;
    out.reserve(entry.size());
    qsizetype pos = entry.indexOf('\n');
    pos = pos < 0 ? entry.size() : pos + 1;
    while (pos < entry.size()) {
        qsizetype end = entry.indexOf('\n', pos);
        end = end < 0 ? entry.size() : end + 1;
        const QByteArrayView line = entry.sliced(pos, end - pos);
        qsizetype q = 0;
        while (q < line.size() && line[q] == '>')
            ++q;
        if (q > 0 && line.sliced(q).startsWith("From "))
            out.append(line.sliced(1));
        else
            out.append(line);
        pos = end;
    }
    return out;
}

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

bool MboxReader::Fill()
{
    if (m_eof)
        return false;
    const qsizetype old = m_buf.size();
    m_buf.resize(old + kChunkBytes);
    const qint64 got = m_file.read(m_buf.data() + old, kChunkBytes);
    if (got < 0) {
        m_buf.resize(old);
        m_error = m_file.errorString();
        m_eof = true;
        return false;
    }
    m_buf.resize(old + got);
    if (got == 0)
        m_eof = true;
    return got > 0;
}

// The position of the next separator line's "From " at or after `from` (which is at a line
// start or inside a line), or -1 when the buffer holds none (a line cut at the buffer's end is
// not taken: more may follow).
qsizetype MboxReader::FindSeparator(qsizetype from) const
{
    qsizetype pos = from;
    while (pos < m_buf.size()) {
        const bool lineStart = pos == 0 || m_buf[pos - 1] == '\n';
        if (!lineStart) {
            const qsizetype nl = m_buf.indexOf('\n', pos);
            if (nl < 0)
                return -1;
            pos = nl + 1;
            continue;
        }
        const qsizetype nl = m_buf.indexOf('\n', pos);
        if (nl < 0)
            return m_eof && IsMboxFromLine(QByteArrayView(m_buf).sliced(pos)) ? pos : -1;
        if (m_buf[pos] == 'F' && IsMboxFromLine(QByteArrayView(m_buf).sliced(pos, nl - pos)))
            return pos;
        pos = nl + 1;
    }
    return -1;
}

bool MboxReader::Next(QByteArray &message, int &number)
{
    for (;;) {
        qsizetype sep = FindSeparator(m_scan);
        while (sep < 0 && !m_eof) {
            // Keep the scan at the last line start, so a separator cut by the piece is found whole.
            const qsizetype lastNl = m_buf.lastIndexOf('\n');
            m_scan = std::max(m_scan, lastNl < 0 ? qsizetype(0) : lastNl + 1);
            if (m_start >= 0 && m_buf.size() - m_start > kMaxMessageBytes) {
                // An oversized message: drop what was read of it, keep its tail for the search.
                m_dropped += m_scan - m_start;
                m_buf.remove(0, m_scan);
                m_start = 0;
                m_scan = 0;
            } else if (m_start < 0 && m_scan > 0) {
                m_dropped += m_scan;
                m_buf.remove(0, m_scan);
                m_scan = 0;
            }
            if (!Fill() && !m_error.isEmpty())
                return false;
            sep = FindSeparator(m_scan);
        }
        const qsizetype end = sep < 0 ? m_buf.size() : sep;
        if (m_start < 0) {
            // Text before the first separator is no message of the mbox.
            const qint64 before = m_dropped + end;
            if (!QByteArrayView(m_buf).first(end).trimmed().isEmpty() || (m_dropped > 0))
                m_skipped << QStringLiteral("!!!!! %1 bytes before the first \"From \" line of %2 are no message; skipped")
                                 .arg(before)
                                 .arg(m_path);
            m_dropped = 0;
            if (sep < 0)
                return false;
            m_buf.remove(0, sep);
            m_start = 0;
            m_scan = 1;  // past the separator line's start
            continue;
        }
        ++m_number;
        const bool oversized = m_dropped > 0 || end - m_start > kMaxMessageBytes;
        if (oversized) {
            m_skipped << QStringLiteral("!!!!! Message %1 of %2 skipped: more than %3 MiB")
                             .arg(m_number)
                             .arg(m_path)
                             .arg(kMaxMessageBytes / (1024 * 1024));
        } else {
            message = UnescapeMboxMessage(QByteArrayView(m_buf).sliced(m_start, end - m_start));
            number = m_number;
        }
        m_dropped = 0;
        if (sep < 0) {
            m_buf.clear();
            m_start = -2;  // the end
        } else {
            m_buf.remove(0, sep);
            m_start = 0;
            m_scan = 1;  // past the separator line's start
        }
        if (!oversized)
            return true;
        if (m_start == -2)
            return false;
    }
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
        ReportStatus(r, QStringLiteral("Import @ %1 of %2").arg(n).arg(source));
}

}  // namespace

bool ImportFromMbox(const QString &path, SolutionImporter &importer, const Reporter &r)
{
    MboxReader mbox(path);
    if (!mbox.Open()) {
        ReportLog(r, QStringLiteral("!!!!! Cannot read the mail source ") + path + QStringLiteral(": ") + mbox.Error());
        return false;
    }
    QByteArray message;
    int number = 0;
    bool more = true;
    while (more) {
        more = mbox.Next(message, number);
        for (const QString &line : mbox.TakeSkipped())
            ReportLog(r, line);
        if (!more)
            break;
        ImportStatus(r, number, path);
        if (!importer.Offer(message, QStringLiteral("message %1 of %2").arg(number).arg(path)))
            return false;
    }
    if (!mbox.Error().isEmpty()) {
        ReportLog(r, QStringLiteral("!!!!! Cannot read the mail source ") + path + QStringLiteral(": ") + mbox.Error());
        return false;
    }
    return true;
}

bool ImportFromMaildir(const QString &folder, SolutionImporter &importer, const Reporter &r)
{
    const QStringList files = MaildirMessageFiles(folder);
    int n = 0;
    for (const QString &file : files) {
        ImportStatus(r, ++n, folder);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            ReportLog(r, QStringLiteral("!!!!! Message ") + file + QStringLiteral(" skipped: ") + f.errorString());
            continue;
        }
        if (f.size() > MboxReader::kMaxMessageBytes) {
            ReportLog(r, QStringLiteral("!!!!! Message %1 skipped: more than %2 MiB")
                             .arg(file)
                             .arg(MboxReader::kMaxMessageBytes / (1024 * 1024)));
            continue;
        }
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            ReportLog(r, QStringLiteral("!!!!! Message ") + file + QStringLiteral(" skipped: ") + f.errorString());
            continue;
        }
        if (!importer.Offer(bytes, QStringLiteral("message ") + file))
            return false;
    }
    return true;
}
