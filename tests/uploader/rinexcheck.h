#pragma once
// The table columns of a RINEX header case and the check of one file against its row; shared by
// the suite on our own observation files and the one on the real samples.
#include "rinexheader.h"
#include "testutil.h"

#include <QtTest>

// Log lines of the header reader; %1 is the file.
inline const QString kNoAnt = QStringLiteral(" ERROR: no antenna type found in %1");
inline const QString kNoStart = QStringLiteral("ERROR no start time found in %1");
inline const QString kNoEnd = QStringLiteral("ERROR no end time found in %1");

// file, crlf (the LF fixture is read with CR LF line ends), then what the reader must give:
// result, antenna type and height as written, first and last time ("yyyy-MM-dd hh:mm:ss.zzz",
// empty for none) and the log lines.
inline void AddHeaderColumns()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("antenna");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("log");
}

// Reads the header of `path` and compares it with the current row.
inline void CheckHeader(const QString &path)
{
    QFETCH(bool, result);
    QFETCH(QString, antenna);
    QFETCH(QString, height);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, log);

    RecordingReporter rec;
    const RinexHeaderInfo info = ReadRinexHeader(path, rec.reporter());
    QCOMPARE(info.result, result);
    QCOMPARE(info.antennaType, antenna);
    QCOMPARE(info.antennaHeight, height);
    // Times to well under a millisecond.
    QVERIFY2(qAbs(info.firstObs - Dt(first)) < 1e-9, qPrintable(QString::number(info.firstObs, 'f', 9)));
    QVERIFY2(qAbs(info.lastObs - Dt(last)) < 1e-9, qPrintable(QString::number(info.lastObs, 'f', 9)));
    QStringList expected;
    for (const QString &line : log)
        expected << line.arg(path);
    QCOMPARE(rec.logs, expected);
    QVERIFY(rec.statuses.isEmpty());
}
