// Statistics over the point lists: minimum, maximum, range, mean, sample deviation, slope.
#include "numberformat.h"
#include "processfile.h"
#include "stats.h"

#include <QDir>

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

PointList Points(const QList<QPair<long double, long double>> &xy)
{
    PointList list;
    for (const auto &p : xy)
        list.push_back(PointXY{p.first, p.second});
    return list;
}

std::vector<double> Vector(const QList<double> &list)
{
    return std::vector<double>(list.begin(), list.end());
}

// Times from 2000.0 in steps of 1 / `perYear` year, `count` of them.
QList<double> Grid(int perYear, int count)
{
    QList<double> years;
    for (int k = 0; k < count; ++k)
        years << 2000.0 + double(k) / perYear;
    return years;
}

// 0.25 a year from 2000.0 on. With times on a grid of binary fractions of a year every value and
// every difference is exact, so each pair's velocity is 0.25 to the last bit.
std::vector<double> Line(const QList<double> &years)
{
    std::vector<double> values;
    for (double t : years)
        values.push_back(0.25 * (t - 2000.0));
    return values;
}

// A mark moving 4 mm a year for three years, a point every 1/64 year with up to 2 mm of noise
// either way from a generator the standard fixes to the bit, so every machine sees these numbers.
constexpr double kTrueVelocity = 0.004;
QList<double> NoisyYears()
{
    return Grid(64, 3 * 64 + 1);
}
std::vector<double> NoisyValues()
{
    std::minstd_rand random(2016);
    std::vector<double> values;
    for (double t : NoisyYears())
        values.push_back(kTrueVelocity * (t - 2000.0) + double(int(random() % 2001) - 1000) * 2e-6);
    return values;
}

} // namespace

class TestStats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SetNumberFormat(NumberFormatSettings{});
    }

    void fewerThanTwoPoints_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("value"); // Min, Max and Avg
        QTest::newRow("no_point") << 0 << 0.0;
        // A folder of one session gave a mean latitude of 0.
        QTest::newRow("one_point_is_its_own_mean") << 1 << 7.5;
    }
    void fewerThanTwoPoints()
    {
        QFETCH(int, count);
        QFETCH(double, value);
        PointList list;
        for (int i = 0; i < count; ++i)
            list.push_back(PointXY{45000, 7.5});
        const StatResult r = ComputeStats(list);
        // The count tells no values (the table leaves their cells empty) from values.
        QCOMPARE(r.Count, std::size_t(count));
        QCOMPARE(double(r.Min), value);
        QCOMPARE(double(r.Max), value);
        QCOMPARE(double(r.Rng), 0.0);
        QCOMPARE(double(r.Avg), value);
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
        QCOMPARE(r.Count, std::size_t(2));
        QCOMPARE(double(r.Min), 10.0);
        QCOMPARE(double(r.Max), 20.0);
        QCOMPARE(double(r.Avg), 15.0);
        QVERIFY(std::fabs(double(r.StdDev) - std::sqrt(50.0)) < 1e-12);
        QVERIFY(std::fabs(double(r.Slope) - 5.0) < 1e-12);
    }

    void oneValueAmongMissingOnes()
    {
        // The one value is the statistics, also when other reports lacked the value; no slope.
        PointList list;
        AddPoint(list, QString(), 45000);
        AddPoint(list, u"7.5"_qs, 45001);
        AddPoint(list, u"SPC"_qs, 45002);
        const StatResult r = ComputeStats(list);
        QCOMPARE(r.Count, std::size_t(1));
        QCOMPARE(double(r.Min), 7.5);
        QCOMPARE(double(r.Avg), 7.5);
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

    void midasStraightLine_data()
    {
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("offset");
        // Three years of points every 1/16 year: 33 points have a partner a year on, 33 one a
        // year back.
        QTest::newRow("rising") << 0.25 << 5.0;
        QTest::newRow("falling_northing_in_millions") << -1.5 << 3122963.5;
        QTest::newRow("level") << 0.0 << 41.25;
    }
    void midasStraightLine()
    {
        QFETCH(double, slope);
        QFETCH(double, offset);
        const QList<double> years = Grid(16, 49);
        std::vector<double> values;
        for (double t : years)
            values.push_back(offset + slope * (t - 2000.0));
        const MidasResult r = MidasVelocity(Vector(years), values);
        QVERIFY2(r.ok, qPrintable(r.why));
        QCOMPARE(r.velocity, slope);
        QCOMPARE(r.sigma, 0.0);
        QCOMPARE(r.pairs, 66);
        QCOMPARE(r.pairsKept, 66);
        QVERIFY(r.why.isEmpty());
    }

    void midasOutliersDoNotMoveIt_data()
    {
        QTest::addColumn<QList<int>>("points");
        QTest::addColumn<double>("error");
        // Point 5 is only ever the earlier end of a pair: a mean of the pair velocities would
        // move by 0.4 mm/yr.
        QTest::newRow("one_early") << QList<int>{5} << 0.05;
        QTest::newRow("two") << QList<int>{70, 150} << -0.08;
        QTest::newRow("a_bad_week") << QList<int>{100, 101, 102, 103, 104, 105} << 0.03;
    }
    void midasOutliersDoNotMoveIt()
    {
        QFETCH(QList<int>, points);
        QFETCH(double, error);
        const std::vector<double> years = Vector(NoisyYears());
        const std::vector<double> clean = NoisyValues();
        std::vector<double> values = clean;
        for (int k : points)
            values[std::size_t(k)] += error;
        const MidasResult before = MidasVelocity(years, clean);
        const MidasResult r = MidasVelocity(years, values);
        QVERIFY2(before.ok && r.ok, qPrintable(r.why));
        const QString text = QString::number(r.velocity, 'g', 17) + u" against "_qs +
                             QString::number(before.velocity, 'g', 17);
        QVERIFY2(std::fabs(r.velocity - before.velocity) < 0.1e-3, qPrintable(text));
        QVERIFY2(std::fabs(r.sigma - before.sigma) < 0.1 * before.sigma, qPrintable(QString::number(r.sigma)));
        QCOMPARE(r.pairs, before.pairs);
        QVERIFY(r.pairsKept < r.pairs);
    }

    void midasStep_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("declared");
        // Half the pairs one year apart span 2001.5.
        QTest::newRow("declared_rise") << 0.02 << true;
        QTest::newRow("declared_drop") << -0.015 << true;
        QTest::newRow("undeclared_rise") << 0.02 << false;
        QTest::newRow("undeclared_drop") << -0.015 << false;
    }
    void midasStep()
    {
        QFETCH(double, offset);
        QFETCH(bool, declared);
        const QList<double> years = NoisyYears();
        std::vector<double> values = NoisyValues();
        for (int k = 0; k < years.size(); ++k) {
            if (years[k] >= 2001.5)
                values[std::size_t(k)] += offset;
        }
        const std::vector<double> steps = declared ? std::vector<double>{2001.5} : std::vector<double>{};
        const MidasResult r = MidasVelocity(Vector(years), values, steps);
        const MidasResult noOffset = MidasVelocity(Vector(years), NoisyValues(), steps);
        QVERIFY2(r.ok, qPrintable(r.why));
        const QString text = QString::number(r.velocity * 1000, 'f', 3) + u" mm/yr"_qs;
        if (declared) {
            // No pair spans the step, so the offset enters no velocity.
            QVERIFY2(std::fabs(r.velocity - noOffset.velocity) < 1e-12, qPrintable(text));
            QVERIFY2(std::fabs(r.velocity - kTrueVelocity) < 0.5e-3, qPrintable(text));
            QCOMPARE(r.pairs, 130);
        } else {
            QVERIFY2(std::fabs(r.velocity - kTrueVelocity) > 2e-3, qPrintable(text));
            QCOMPARE(r.pairs, 258);
        }
    }

    void midasPointOnStepEpoch_data()
    {
        QTest::addColumn<double>("step");
        // A point at the step's epoch already carries the offset: the pairs ending there span
        // the step and are left out, none is trimmed as an outlier.
        QTest::newRow("on_a_point") << 2001.5;
        QTest::newRow("between_points") << 2001.53125;
    }
    void midasPointOnStepEpoch()
    {
        QFETCH(double, step);
        const QList<double> years = Grid(16, 49);
        std::vector<double> values = Line(years);
        for (int k = 0; k < years.size(); ++k) {
            if (years[k] >= step)
                values[std::size_t(k)] += 0.5;
        }
        const MidasResult r = MidasVelocity(Vector(years), values, {step});
        QVERIFY2(r.ok, qPrintable(r.why));
        QCOMPARE(r.velocity, 0.25);
        QCOMPARE(r.sigma, 0.0);
        QCOMPARE(r.pairsKept, r.pairs);
        // The 16 points of the year before the step have their partner across it, both ways.
        QCOMPARE(r.pairs, 66 - 2 * 16);
    }

    void midasGaps_data()
    {
        QTest::addColumn<QList<double>>("years");
        QTest::addColumn<QList<double>>("steps");
        QTest::addColumn<int>("pairs");
        QList<double> quarterly = Grid(4, 12);
        QTest::newRow("quarterly_no_gap") << quarterly << QList<double>{} << 16;
        // 2001.25 and 2001.5 missing. Forward, 2000.25 and 2000.5 take the first points beyond
        // their year not yet taken (2001.75, 2002.0); backward, 2002.5 and 2002.25 take 2001.0
        // and 2000.75. Partners exactly a year away alone would give 8 pairs.
        QList<double> gap = quarterly;
        gap.removeOne(2001.25);
        gap.removeOne(2001.5);
        QTest::newRow("gap_partners_taken_beyond_it") << gap << QList<double>{} << 12;
        // A step at 2001.875 then tells which point 2000.5 took: 2001.75, already 2000.25's,
        // is passed over for 2002.0, across the step, so 2000.5 goes unpaired. Five pairs:
        // 2000.0-2001.0, 2000.25-2001.75 and 2000.75-2001.75 forward, the last two back.
        QTest::newRow("taken_partner_not_taken_again") << gap << QList<double>{2001.875} << 5;
        QTest::newRow("gap_longer_than_a_year")
            << QList<double>{2000, 2000.25, 2000.5, 2003, 2003.25, 2003.5} << QList<double>{} << 6;
    }
    void midasGaps()
    {
        QFETCH(QList<double>, years);
        QFETCH(QList<double>, steps);
        QFETCH(int, pairs);
        const MidasResult r = MidasVelocity(Vector(years), Line(years), Vector(steps));
        QVERIFY2(r.ok, qPrintable(r.why));
        QCOMPARE(r.pairs, pairs);
        QCOMPARE(r.velocity, 0.25);
        QCOMPARE(r.sigma, 0.0);
    }

    void midasNotEnough_data()
    {
        QTest::addColumn<QList<double>>("years");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("steps");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<QString>("why");
        const QList<double> none;
        QTest::newRow("shorter_than_a_year")
            << Grid(12, 11) << none << none << 0 << u"too few pairs one year apart: 0 (at least 4 needed)"_qs;
        QTest::newRow("one_year_apart_once")
            << QList<double>{2000, 2001} << none << none << 2 << u"too few pairs one year apart: 2 (at least 4 needed)"_qs;
        QTest::newRow("step_in_every_year")
            << Grid(12, 24) << none << QList<double>{2001.0} << 0
            << u"too few pairs one year apart: 0 (at least 4 needed)"_qs;
        // Two pairs each way are enough.
        QTest::newRow("four_pairs_enough") << QList<double>{2000, 2000.5, 2001, 2001.5} << none << none << 4 << QString();
        QTest::newRow("lengths_differ") << QList<double>{2000, 2001, 2002} << QList<double>{1, 2} << none << 0
                                        << u"3 times but 2 values"_qs;
        QTest::newRow("times_out_of_order") << QList<double>{2000, 2001, 2000.5} << none << none << 0
                                            << u"times out of order at point 3"_qs;
        QTest::newRow("value_not_a_number")
            << QList<double>{2000, 2001, 2002} << QList<double>{1, std::numeric_limits<double>::quiet_NaN(), 3} << none
            << 0 << u"point 2 has no number for its time or value"_qs;
    }
    void midasNotEnough()
    {
        QFETCH(QList<double>, years);
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, steps);
        QFETCH(int, pairs);
        QFETCH(QString, why);
        const std::vector<double> v = values.isEmpty() ? Line(years) : Vector(values);
        const MidasResult r = MidasVelocity(Vector(years), v, Vector(steps));
        QCOMPARE(r.why, why);
        QCOMPARE(r.ok, why.isEmpty());
        QCOMPARE(r.pairs, pairs);
        if (!r.ok) {
            QCOMPARE(r.velocity, 0.0);
            QCOMPARE(r.sigma, 0.0);
        }
    }
};

QTEST_GUILESS_MAIN(TestStats)
#include "test_stats.moc"
