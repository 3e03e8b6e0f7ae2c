#include "inifile.h"

#include "fileutil.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <limits>

namespace
{

// Far beyond any settings or cache file; only a runaway file of that name comes near.
constexpr qint64 kMaxIniBytes = qint64(1) << 30;

// "[name]" after optional blanks; the name ends at the first "]".
bool SectionName(QStringView line, QStringView &name)
{
    const QStringView t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool SectionName(const QString &line, QString &name)
{
    QStringView view;
    if (!SectionName(QStringView(line), view))
        return false;
    name = view.toString();
    return true;
}

// "key=value"; comment lines (";" or "#") and lines without "=" hold no key.
bool KeyValue(QStringView line, QStringView &key, QStringView &value)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return true;
}

bool KeyValue(const QString &line, QString &key, QString &value)
{
    QStringView k, v;
    if (!KeyValue(QStringView(line), k, v))
        return false;
    key = k.toString();
    value = v.toString();
    return true;
}

QString Decode(const QByteArray &bytes)
{
    // Most files are plain ASCII, which reads the same either way, and faster as Latin-1.
    bool ascii = true;
    for (const char c : bytes)
        ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        // The decoder drops one byte-order mark; an editor that added its own in front of one
        // already there leaves more. None is text: kept, each save would drop one and the first
        // line would read differently every time.
        qsizetype marks = 0;
        while (marks < text.size() && text.at(marks) == QChar(0xFEFF))
            ++marks;
        text.remove(0, marks);
        return text;
    }
    // Files written by older tools or editors hold 8-bit text.
    return QString::fromLatin1(bytes);
}

// Reads an integer the way settings files hold them: optional sign, decimal digits, or
// hexadecimal after "$" or "0x".
bool ParseInt(const QString &text, int &out)
{
    QString t = text;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    if (t.isEmpty() || t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-'))
        return false;
    bool ok = false;
    qlonglong v;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    // A file that cannot be opened or read (a folder among them) has no lines, and so has anything
    // of that name that is no regular file: a FIFO is never waited on. Such an entry is refused
    // when the file is written.
    QByteArray bytes;
    QString why;
    if (platform::ReadRegularFile(fileName, bytes, why, kMaxIniBytes) != platform::RegularReadOutcome::Read)
        return;
    const QString text = Decode(bytes);
    if (text.isEmpty())
        return;
    m_lines = text.split(QLatin1Char('\n'));
    // The line end after the last line ends the file; it opens no line of its own.
    if (m_lines.back().isEmpty())
        m_lines.removeLast();
    for (QString &line : m_lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
}

// Cache files are read key by key; one pass over the lines indexes the first section of each
// name and the first entry of each key in it, so a read costs a lookup instead of a scan.
void IniFile::BuildIndex() const
{
    m_sectionIndex.clear();
    m_keyIndex.clear();
    m_lastSection = -1;
    QString name, k, v;
    int current = -1; // line of the section whose keys count, -1 when inside a repeated section
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        if (SectionName(line, name)) {
            m_lastSection = i;
            const QString folded = name.toCaseFolded();
            if (m_sectionIndex.contains(folded)) {
                current = -1;
            } else {
                m_sectionIndex.insert(folded, i);
                current = i;
            }
            continue;
        }
        if (current >= 0 && KeyValue(line, k, v)) {
            const QString id = QString::number(current) + QLatin1Char('\n') + k.toCaseFolded();
            if (!m_keyIndex.contains(id))
                m_keyIndex.insert(id, i);
        }
    }
    m_indexValid = true;
}

int IniFile::FindSection(const QString &section) const
{
    if (!m_indexValid)
        BuildIndex();
    return m_sectionIndex.value(section.trimmed().toCaseFolded(), -1);
}

int IniFile::FindKey(int sectionLine, const QString &key) const
{
    if (!m_indexValid)
        BuildIndex();
    return m_keyIndex.value(QString::number(sectionLine) + QLatin1Char('\n') + key.trimmed().toCaseFolded(), -1);
}

bool IniFile::SectionExists(const QString &section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    const int s = FindSection(section);
    return s >= 0 && FindKey(s, key) >= 0;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int s = FindSection(section);
    if (s < 0)
        return def;
    const int k = FindKey(s, key);
    if (k < 0)
        return def;
    QString name, value;
    KeyValue(m_lines.at(k), name, value);
    return value;
}

QHash<QString, QString> IniFile::ReadSectionValues(const QString &section) const
{
    QHash<QString, QString> values;
    // A plain scan for the first section of that name: building the lookup index for a single
    // read of a small cache file costs more than it saves.
    const QString wanted = section.trimmed();
    QString name, k, v;
    int s = -1;
    for (int i = 0; i < m_lines.size() && s < 0; ++i) {
        if (SectionName(m_lines.at(i), name) && name.compare(wanted, Qt::CaseInsensitive) == 0)
            s = i;
    }
    if (s < 0)
        return values;
    values.reserve(64);
    for (int i = s + 1; i < m_lines.size(); ++i) {
        if (SectionName(m_lines.at(i), name))
            break;
        if (KeyValue(m_lines.at(i), k, v)) {
            const QString folded = k.toCaseFolded();
            if (!values.contains(folded))
                values.insert(folded, v);
        }
    }
    return values;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    int value = def;
    return ParseInt(ReadString(section, key, QString()), value) ? value : def;
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A line break inside a value would cut the entry in two and the rest would read as a key.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = key.trimmed() + QLatin1Char('=') + v;
    m_dirty = true;

    const int s = FindSection(section);
    if (s < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        m_indexValid = false;
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        // Same line, same key: the index still holds.
        m_lines[k] = entry;
        return;
    }
    // After the section's last non-blank line, so blank lines between sections stay between them.
    int last = s;
    if (s == m_lastSection) {
        // The file's last section runs to the end: look from there (a file written key by key,
        // as every cache file is, then costs one step per key instead of a pass over the section).
        for (int i = int(m_lines.size()) - 1; i > s; --i) {
            if (!m_lines.at(i).trimmed().isEmpty()) {
                last = i;
                break;
            }
        }
    } else {
        QString name;
        for (int i = s + 1; i < m_lines.size() && !SectionName(m_lines.at(i), name); ++i) {
            if (!m_lines.at(i).trimmed().isEmpty())
                last = i;
        }
    }
    m_lines.insert(last + 1, entry);
    if (last + 1 == m_lines.size() - 1) {
        // Appended: no line moved, the index only gains the new key.
        m_keyIndex.insert(QString::number(s) + QLatin1Char('\n') + key.trimmed().toCaseFolded(), last + 1);
    } else {
        // Every line below the new one moved down: the index must be built afresh.
        m_indexValid = false;
    }
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::UpdateFile(Durability durability, qint64 modTime)
{
    auto fail = [this](const QString &reason) { throw IniFileError(IniWriteFailure(m_fileName, reason).toStdString()); };
    if (m_fileName.isEmpty())
        fail(QStringLiteral("no file name"));

    QString text;
    for (const QString &line : std::as_const(m_lines))
        text += line + QStringLiteral("\r\n");
    WriteFileOptions options;
    options.modTime = modTime;
    options.sync = durability == Durability::Synced;
    const QString reason = WriteFileWhole(m_fileName, text.toUtf8(), options);
    if (!reason.isEmpty())
        fail(reason);
    m_dirty = false;
}

QString IniWriteFailure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Unable to write to %1 (%2)").arg(fileName, reason);
}

bool ForEachIniSectionValue(const QByteArray &bytes, QStringView section,
                            const std::function<void(QStringView key, QStringView value)> &take)
{
    const QString text = Decode(bytes);
    const QStringView wanted = section.trimmed();
    bool inside = false;
    bool found = false;
    QStringView name, key, value;
    // The lines as the constructor cuts them: at each LF, a CR before it dropped, no line after
    // the last line end.
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (SectionName(line, name)) {
            if (inside)
                break;
            inside = name.compare(wanted, Qt::CaseInsensitive) == 0;
            found = found || inside;
            continue;
        }
        if (inside && KeyValue(line, key, value))
            take(key, value);
    }
    return found;
}
