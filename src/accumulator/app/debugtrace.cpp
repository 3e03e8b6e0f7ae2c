#include "debugtrace.h"

#include "fileutil.h"
#include "talliskconfig.h"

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

void DebugTraceInit(QString &dbgfn, const QString &reportName, bool debugOn, bool mayExist)
{
    dbgfn = DebugTraceName(reportName);
    if (mayExist)
        DeleteFileIfExists(dbgfn);
    // The clock is read only for a trace that is written (a time zone lookup per report otherwise).
    if (!debugOn)
        return;
    DebugTraceLine(dbgfn,
                   QStringLiteral("# Opened ") + reportName + QStringLiteral(" at ") +
                       DefaultDateTimeText(QDateTime::currentDateTime()),
                   debugOn);
}

void DebugTraceLine(const QString &dbgfn, const QString &line, bool debugOn)
{
    if (!debugOn || dbgfn.isEmpty())
        return;
    QFile file(dbgfn);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw DebugTraceError(QString(QStringLiteral("Cannot create file \"") + dbgfn + QStringLiteral("\". ") +
                               file.errorString()).toStdString());
    QByteArray bytes = line.toLocal8Bit();
    bytes.append("\r\n", 2);
    if (file.write(bytes) != bytes.size())
        throw DebugTraceError(QString(QStringLiteral("Cannot write file \"") + dbgfn + QStringLiteral("\". ") +
                               file.errorString()).toStdString());
}
