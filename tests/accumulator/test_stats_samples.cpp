// Statistics over the real public reports in ../shared/samples: twelve daily sessions of one mark
// read through the whole engine. Our own sessions prove the same in acc_stats; this suite runs
// where the samples exist. The samples are only read.
#include "numberformat.h"
#include "processfile.h"
#include "stats.h"

#include <QDir>
#include <QtTest>

class TestStatsSamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(QStringLiteral(SAMPLES_DIR)))
            QSKIP("../shared/samples not present: real-sample tests skipped");
        SetNumberFormat(NumberFormatSettings{});
    }

    void twelveDailySessionsOfOneMark()
    {
        // The same mark on 12 consecutive days, read through the whole engine. Expected values
        // worked out from the ORTHO HGT lines: 57.614 57.618 57.611 57.618 57.621 57.623 57.620
        // 57.621 57.613 57.618 57.618 57.616, days 44066 to 44077.
        const QDir samples(QStringLiteral(SAMPLES_DIR "/opus-reports"));
        const QStringList names = samples.entryList({u"akrogis-5306-*.txt"_qs}, QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 12);
        AccumulatorState state;
        for (const QString &name : names)
            ProcessFile(samples.filePath(name), state, ProcessOptions{}, Reporter{});
        const StatsPerColumn stats = ComputeAllStats(state.ColumnPoints);
        const StatResult &ortho = stats[14];
        QCOMPARE(double(ortho.Min), 57.611);
        QCOMPARE(double(ortho.Max), 57.623);
        QVERIFY(std::fabs(double(ortho.Avg) - 57.617583333333336) < 1e-12);
        QVERIFY(std::fabs(double(ortho.StdDev) - 0.0035537005893558167) < 1e-12);
        QVERIFY(std::fabs(double(ortho.Slope) - 0.00015034965034965036) < 1e-12);
        QCOMPARE(double(state.ColumnPoints[14].front().X), 44066.0);
        QCOMPARE(state.ErrorCount, 0);
    }
};

QTEST_GUILESS_MAIN(TestStatsSamples)
#include "test_stats_samples.moc"
