/*
 * Test support that captures reporter messages in lists a test can compare, turns written times
 * into day numbers, and reads or writes whole files in one call.
 */
#pragma once
// Small helpers shared by the uploader suites.
#include "datetime.h"
#include "reporter.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

// A Reporter that keeps what it was told.
struct RecordingReporter {
    QStringList logs;
    QStringList statuses;
    QStringList debugs;
    // The callbacks hold a pointer to this recorder, so it must outlive the returned Reporter and
    // every copy of it.
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { logs << s; };
        r.status = [this](const QString &s) { statuses << s; };
        r.debug = [this](const QString &s) { debugs << s; };
        return r;
    }
};

// "yyyy-MM-dd hh:mm:ss.zzz" as a day number; an empty text is 0.
inline TDateTime Dt(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QDateTime d = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    TDateTime out = 0;
    // A mistyped time aborts the test program, since returning 0 would pass for an empty text.
    if (!d.isValid()
        || !TryEncodeDateTime(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                              d.time().minute(), d.time().second(), d.time().msec(), out))
        qFatal("bad test time %s", qPrintable(text));
    return out;
}

inline QByteArray ReadAll(const QString &name)
{
    QFile f(name);
    // A file that cannot be opened gives the same empty result as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool WriteAll(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    // Replaces old content; a short write counts as failure, and the parent folder must already
    // exist.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
