// Statistics over the point lists: minimum, maximum, range, mean, sample deviation, slope.
#include "numberformat.h"
#include "processfile.h"
#include "stats.h"

#include <QDir>

#include <QtTest>

namespace {

PointList Points(const QList<QPair<long double, long double>> &xy)
{
    PointList list;
    for (const auto &p : xy)
        list.push_back(PointXY{p.first, p.second});
    return list;
}

} // namespace

class TestStats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetNumberFormat(NumberFormatSettings{});
    }

    void fewerThanTwoPointsGiveZeros_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("no_point") << 0;
        QTest::newRow("one_point") << 1;
    }
    void fewerThanTwoPointsGiveZeros()
    {
        QFETCH(int, count);
        PointList list;
        for (int i = 0; i < count; ++i)
            list.push_back(PointXY{45000, 7.5});
        const StatResult r = ComputeStats(list);
        QCOMPARE(double(r.Min), 0.0);
        QCOMPARE(double(r.Max), 0.0);
        QCOMPARE(double(r.Rng), 0.0);
        QCOMPARE(double(r.Avg), 0.0);
        QCOMPARE(double(r.StdDev), 0.0);
        QCOMPARE(double(r.Slope), 0.0);
    }

    void plainStatistics_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("avg");
        QTest::addColumn<double>("stddev");
        QTest::newRow("one_two_three") << QList<double>{1, 2, 3} << 1.0 << 3.0 << 2.0 << 1.0;
        QTest::newRow("unordered_with_negative") << QList<double>{3, -1, 2, 0} << -1.0 << 3.0 << 1.0
                                                 << std::sqrt(10.0 / 3.0);
        QTest::newRow("all_equal") << QList<double>{5, 5} << 5.0 << 5.0 << 5.0 << 0.0;
    }
    void plainStatistics()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, avg);
        QFETCH(double, stddev);
        PointList list;
        for (double v : values)
            list.push_back(PointXY{0, v});
        const StatResult r = ComputeStats(list);
        QCOMPARE(double(r.Min), min);
        QCOMPARE(double(r.Max), max);
        QCOMPARE(double(r.Rng), max - min);
        QCOMPARE(double(r.Avg), avg);
        QCOMPARE(double(r.StdDev), stddev);
    }

    void deviationOfLargeCoordinates()
    {
        // Northings in the millions that differ by millimetres: a one-pass sum of squares
        // loses them, deviations from the mean keep them.
        const PointList list = Points({{0, 3122963.412L}, {0, 3122963.413L}, {0, 3122963.414L}});
        const StatResult r = ComputeStats(list);
        QVERIFY2(std::fabs(double(r.StdDev) - 0.001) < 1e-9, qPrintable(QString::number(double(r.StdDev), 'g', 17)));
        QVERIFY(std::fabs(double(r.Rng) - 0.002) < 1e-9);
    }

    void slope_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QList<double>>("ys");
        QTest::addColumn<double>("slope");
        QTest::newRow("half_per_day") << QList<double>{10000, 10001} << QList<double>{5.0, 5.5} << 0.5;
        QTest::newRow("falling") << QList<double>{44000, 44002, 44004} << QList<double>{3, 2, 1} << -0.5;
        // All start times missing: nothing to fit.
        QTest::newRow("all_times_zero") << QList<double>{0, 0, 0} << QList<double>{1, 9, 4} << 0.0;
        QTest::newRow("two_points_same_time") << QList<double>{45000, 45000} << QList<double>{1, 2} << 0.0;
        // Twelve daily sessions: day numbers near 44000 make Sxx and Sx^2 nearly equal.
        QTest::newRow("daily_sessions")
            << QList<double>{44066, 44067, 44068, 44069, 44070, 44071, 44072, 44073, 44074, 44075, 44076, 44077}
            << QList<double>{10, 10.001, 10.002, 10.003, 10.004, 10.005, 10.006, 10.007, 10.008, 10.009, 10.010,
                             10.011}
            << 0.001;
    }
    void slope()
    {
        QFETCH(QList<double>, xs);
        QFETCH(QList<double>, ys);
        QFETCH(double, slope);
        PointList list;
        for (int i = 0; i < xs.size(); ++i)
            list.push_back(PointXY{xs[i], ys[i]});
        const long double s = ComputeStats(list).Slope;
        QVERIFY2(std::fabs(double(s) - slope) < 1e-9, qPrintable(QString::number(double(s), 'g', 17)));
        // 0.5 per day is 182.625 per year.
        if (slope == 0.5)
            QCOMPARE(double(s * 365.25L), 182.625);
    }

    void addPoint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("added");
        QTest::addColumn<double>("value");
        QTest::addColumn<QChar>("decimal");
        QTest::newRow("number") << "1094.647" << true << 1094.647 << QChar(u'.');
        QTest::newRow("negative") << "-5571330.066" << true << -5571330.066 << QChar(u'.');
        QTest::newRow("zero_is_a_value") << "0.000" << true << 0.0 << QChar(u'.');
        // A cell is a value where ToFloatDef reads a number at its start, as it always was.
        QTest::newRow("leading_number") << "96%" << true << 96.0 << QChar(u'.');
        // Missing values add no point: an empty cell, and what a report without a state plane
        // zone or a second frame leaves in a cell.
        QTest::newRow("empty_adds_nothing") << "" << false << 0.0 << QChar(u'.');
        QTest::newRow("no_spc_zone_adds_nothing") << "SPC" << false << 0.0 << QChar(u'.');
        QTest::newRow("please_adds_nothing") << "Please" << false << 0.0 << QChar(u'.');
        QTest::newRow("sign_alone_adds_nothing") << "-" << false << 0.0 << QChar(u'.');
        // Report values keep their "." under a comma-decimal locale (not 1094647).
        QTest::newRow("comma_locale_reads_report_point") << "1094.647" << true << 1094.647 << QChar(u',');
        QTest::newRow("comma_locale_negative") << "-0.012" << true << -0.012 << QChar(u',');
    }
    void addPoint()
    {
        QFETCH(QString, text);
        QFETCH(bool, added);
        QFETCH(double, value);
        QFETCH(QChar, decimal);
        const QChar group = decimal == u',' ? QChar(u'.') : QChar(u',');
        SetNumberFormat(NumberFormatSettings{decimal, group});
        PointList list;
        QVERIFY(AddPoint(list, u"1"_qs, 1));
        const bool answer = AddPoint(list, text, 44000.5L);
        SetNumberFormat(NumberFormatSettings{});
        QCOMPARE(answer, added);
        if (!added) {
            QCOMPARE(double(list.back().X), 1.0);
            QCOMPARE(double(list.back().Y), 1.0);
            return;
        }
        QCOMPARE(double(list.back().X), 44000.5);
        QCOMPARE(double(list.back().Y), value);
    }

    void missingValueLeavesStatisticsAlone_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("empty") << "";
        QTest::newRow("spc") << "SPC";
        QTest::newRow("please") << "Please";
    }
    void missingValueLeavesStatisticsAlone()
    {
        // 10 and 20 give Min 10, Max 20, mean 15 and deviation sqrt(50); a report without the
        // value changes none of them.
        QFETCH(QString, missing);
        PointList list;
        AddPoint(list, u"10"_qs, 45000);
        AddPoint(list, missing, 45001);
        AddPoint(list, u"20"_qs, 45002);
        const StatResult r = ComputeStats(list);
        QCOMPARE(double(r.Min), 10.0);
        QCOMPARE(double(r.Max), 20.0);
        QCOMPARE(double(r.Avg), 15.0);
        QVERIFY(std::fabs(double(r.StdDev) - std::sqrt(50.0)) < 1e-12);
        QVERIFY(std::fabs(double(r.Slope) - 5.0) < 1e-12);
    }

    void oneValueAmongMissingOnesGivesZeros()
    {
        // Fewer than 2 points give zeros, also when other reports lacked the value.
        PointList list;
        AddPoint(list, QString(), 45000);
        AddPoint(list, u"7.5"_qs, 45001);
        AddPoint(list, u"SPC"_qs, 45002);
        const StatResult r = ComputeStats(list);
        QCOMPARE(double(r.Min), 0.0);
        QCOMPARE(double(r.Avg), 0.0);
        QCOMPARE(double(r.Slope), 0.0);
    }

    void slopeOverDatedPointsOnly_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QList<double>>("ys");
        QTest::addColumn<double>("avg");
        QTest::addColumn<double>("slope");
        // Days 45000 to 45002 rise by 1 a day; an undated 100 counts in the mean (106 / 4) but
        // would pull the line to day 0 if it were fitted.
        QTest::newRow("undated_point_in_mean_not_in_slope")
            << QList<double>{45000, 45001, 0, 45002} << QList<double>{1, 2, 100, 3} << 26.5 << 1.0;
        QTest::newRow("one_dated_point_no_slope") << QList<double>{0, 45001, 0} << QList<double>{4, 5, 6} << 5.0
                                                  << 0.0;
    }
    void slopeOverDatedPointsOnly()
    {
        QFETCH(QList<double>, xs);
        QFETCH(QList<double>, ys);
        QFETCH(double, avg);
        QFETCH(double, slope);
        PointList list;
        for (int i = 0; i < xs.size(); ++i)
            list.push_back(PointXY{xs[i], ys[i]});
        const StatResult r = ComputeStats(list);
        QVERIFY2(std::fabs(double(r.Avg) - avg) < 1e-12, qPrintable(QString::number(double(r.Avg), 'g', 17)));
        QVERIFY2(std::fabs(double(r.Slope) - slope) < 1e-9, qPrintable(QString::number(double(r.Slope), 'g', 17)));
    }

    void dailySessionsOfOneMark()
    {
        // The same mark on 4 consecutive days, read through the whole engine. Worked out from the
        // ORTHO HGT lines: 41.206 41.212 41.203 41.215 on days 45201 to 45204 (2023/10/02 on).
        // Mean 41.209; deviations -3, 3, -6, 6 mm give 90 mm^2 / 3 = 30 mm^2, so 0.0054772 m;
        // the line through them rises 9 mm*day / 5 day^2 = 1.8 mm a day.
        const QDir sessions(QStringLiteral(TEST_DATA_DIR "/accumulator/sessions"));
        const QStringList names = sessions.entryList({u"*.txt"_qs}, QDir::Files, QDir::Name);
        AccumulatorState state;
        for (const QString &name : names)
            ProcessFile(sessions.filePath(name), state, ProcessOptions{}, Reporter{});
        const StatsPerColumn stats = ComputeAllStats(state.ColumnPoints);
        const StatResult &ortho = stats[14];
        QCOMPARE(double(ortho.Min), 41.203);
        QCOMPARE(double(ortho.Max), 41.215);
        QVERIFY(std::fabs(double(ortho.Rng) - 0.012) < 1e-9);
        QVERIFY(std::fabs(double(ortho.Avg) - 41.209) < 1e-12);
        QVERIFY(std::fabs(double(ortho.StdDev) - std::sqrt(30e-6)) < 1e-12);
        QVERIFY(std::fabs(double(ortho.Slope) - 0.0018) < 1e-12);
        QCOMPARE(double(state.ColumnPoints[14].front().X), 45201.0);
        QCOMPARE(double(state.ColumnPoints[14].back().X), 45204.0);
        QCOMPARE(state.ErrorCount, 0);
    }

    void readmeAndPartialReportMoveNothing()
    {
        // The four sessions of dailySessionsOfOneMark with a read-me and the part of a fifth
        // report (no SOFTWARE line, so no start time; no ORTHO HGT, UTM or state plane lines)
        // in the folder. The orthometric heights keep their worked values; the EL HGT lines
        // (13.787 13.793 13.784 13.796 dated, 13.790 undated) give mean 68.950 / 5 = 13.790 and
        // the dated line's 1.8 mm a day; the state plane eastings keep their minimum 171503.212.
        const QDir sessions(QStringLiteral(TEST_DATA_DIR "/accumulator/sessions"));
        const QDir partial(QStringLiteral(TEST_DATA_DIR "/accumulator/partial"));
        AccumulatorState state;
        QStringList log;
        Reporter r;
        r.log = [&log](const QString &s) { log << s; };
        for (const QString &name : sessions.entryList({u"*.txt"_qs}, QDir::Files, QDir::Name))
            ProcessFile(sessions.filePath(name), state, ProcessOptions{}, r);
        for (const QString &name : partial.entryList({u"*.txt"_qs}, QDir::Files, QDir::Name))
            ProcessFile(partial.filePath(name), state, ProcessOptions{}, r);
        const StatsPerColumn stats = ComputeAllStats(state.ColumnPoints);
        const StatResult &ortho = stats[14];
        QCOMPARE(double(ortho.Min), 41.203);
        QCOMPARE(double(ortho.Max), 41.215);
        QVERIFY(std::fabs(double(ortho.Avg) - 41.209) < 1e-12);
        QVERIFY(std::fabs(double(ortho.StdDev) - std::sqrt(30e-6)) < 1e-12);
        QVERIFY(std::fabs(double(ortho.Slope) - 0.0018) < 1e-12);
        const StatResult &height = stats[10];
        QCOMPARE(double(height.Min), 13.784);
        QCOMPARE(double(height.Max), 13.796);
        QVERIFY(std::fabs(double(height.Avg) - 13.790) < 1e-12);
        QVERIFY(std::fabs(double(height.Slope) - 0.0018) < 1e-12);
        QCOMPARE(double(stats[18].Min), 171503.212);
        // LAT 29 20 41.02517 of 2 October is the least latitude.
        QVERIFY(std::fabs(double(stats[2].Min) - (29.0 + 20.0 / 60 + 41.02517 / 3600)) < 1e-9);
        // The read-me keeps its row and is named in the log; the partial report holds a solution.
        QVERIFY(!state.Sum.filter(u"\"readme.txt\""_qs).isEmpty());
        QVERIFY(log.contains(u"!!!!! No OPUS solution in "_qs + partial.filePath(u"readme.txt"_qs)));
        QVERIFY(!log.contains(u"!!!!! No OPUS solution in "_qs + partial.filePath(u"brwk-2023-10-06-part.txt"_qs)));
    }

    void clearAndComputeAll()
    {
        PointsPerColumn points;
        for (int i = 0; i < kStatColumns; ++i) {
            AddPoint(points[i], QString::number(i), 1);
            AddPoint(points[i], QString::number(3 * i), 2);
        }
        const StatsPerColumn stats = ComputeAllStats(points);
        for (int i = 0; i < kStatColumns; ++i) {
            QCOMPARE(double(stats[i].Max), 3.0 * i);
            QCOMPARE(double(stats[i].Slope), 2.0 * i);
        }
        ClearPoints(points[5]);
        QVERIFY(points[5].empty());
        QCOMPARE(double(ComputeAllStats(points)[5].Avg), 0.0);
        // The lists are left as they were.
        QCOMPARE(points[6].size(), std::size_t(2));
    }
};

QTEST_GUILESS_MAIN(TestStats)
#include "test_stats.moc"
