#pragma once
// One folder of reports run through the window three times: without the cache, with it (parsing
// and writing cache files), then from the cache files. Shared by the suite on our own reports and
// the one on the real samples.
#include "test_tallisk_support.h"
#include "talliskwindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

namespace talliskt {

// Runs `folder` (holding `reports` report files) three times with "Include ECEF" as `ecef`. The
// three summaries must be byte for byte the same, the log must show each report parsed or taken
// from its cache, and the rows must be in start-time order. `rows` gets the data rows.
inline void RunCachedAndUncached(const QString &folder, int reports, bool ecef, QStringList &rows)
{
    const QString summary = folder + QStringLiteral("/SUMMARY.prn");
    TalliskWindow w;
    w.show();
    w.ePath->setText(folder);
    w.cbECEF->setChecked(ecef);

    QList<QByteArray> files;
    QList<QStringList> logs;
    for (const bool cache : {false, true, true}) {
        w.cbCache->setChecked(cache);
        const int before = int(w.LogLines().size());
        w.processNow();
        QVERIFY(w.LastRunSucceeded());
        files << ReadBytes(summary);
        logs << w.LogLines().mid(before);
    }
    QCOMPARE(logs[0].filter(QStringLiteral("  Process file ")).size(), reports);
    QCOMPARE(logs[1].filter(QStringLiteral("  Process file ")).size(), reports);
    QCOMPARE(logs[2].filter(QStringLiteral("  Use cached results for ")).size(), reports);
    QVERIFY(logs[2].filter(QStringLiteral("  Process file ")).isEmpty());

    rows = DataRows(ReadLines(summary));
    QCOMPARE(rows.size(), reports);
    const auto dataBytes = [](const QByteArray &file) {
        const int end = int(file.indexOf("\r\n\r\n"));
        return file.left(end);
    };
    QCOMPARE(dataBytes(files[1]), dataBytes(files[0]));
    QCOMPARE(dataBytes(files[2]), dataBytes(files[0]));
    QCOMPARE(files[2], files[0]);
    // Rows are in start-time order.
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY2(rows[i - 1].section(QLatin1Char('\t'), 0, 0) <= rows[i].section(QLatin1Char('\t'), 0, 0),
                 qPrintable(rows[i]));
}

} // namespace talliskt
