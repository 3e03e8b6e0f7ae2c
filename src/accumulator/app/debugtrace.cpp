#include "debugtrace.h"

#include "fileutil.h"

#include <QFile>
#include <QLocale>

QString DebugTraceName(const QString &reportName)
{
    return ChangeFileExt(reportName, QStringLiteral(".debug"));
}

QString DefaultDateTimeText(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    // The long time format is the one with seconds; its time-zone part is not wanted here.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat);
}

void DebugTrace::Begin(const QString &reportName, bool debugOn, bool mayExist)
{
    m_name = DebugTraceName(reportName);
    m_text.clear();
    if (!debugOn) {
        if (mayExist)
            DeleteFileIfExists(m_name);
        return;
    }
    // The clock is read only for a trace that is written (a time zone lookup per report otherwise).
    // The file written at the end replaces an earlier one. The heading is ours: the file name as
    // the file system spells it, the date in the local encoding.
    m_text += QFile::encodeName(QStringLiteral("# Opened ") + reportName + QStringLiteral(" at ") +
                                DefaultDateTimeText(QDateTime::currentDateTime()));
    m_text.append("\r\n", 2);
}

QByteArray DebugTraceBytes(const QString &line)
{
    // The reader hands on each byte of a report as the character of that number; those bytes
    // are what the report holds, in whatever encoding it was saved (a UTF-8 curly quote is three
    // of them). Encoding the characters again would write each such byte as two.
    for (const QChar c : line) {
        if (c.unicode() > 0xff)
            return line.toUtf8();
    }
    return line.toLatin1();
}

void DebugTrace::Line(const QString &line, bool debugOn)
{
    if (!debugOn || m_name.isEmpty())
        return;
    m_text += DebugTraceBytes(line);
    m_text.append("\r\n", 2);
}

void DebugTrace::Finish()
{
    // Every line held ends in CR LF: nothing held, nothing traced.
    if (m_text.isEmpty())
        return;
    const QByteArray text = std::move(m_text);
    m_text = QByteArray();
    const QString reason = WriteFileWhole(m_name, text);
    if (!reason.isEmpty())
        throw DebugTraceError(WriteFailureText(m_name, reason));
}
