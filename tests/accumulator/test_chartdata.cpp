// The chart's data: rows grouped by mark, the three series with offsets and error bars, the fitted
// line with its velocity and standard error, the outlier flag, titles, tooltips and the summary
// file read back. Expected numbers were worked out by hand from the report values (exact
// fractions), not taken from this code.
#include "chartdata.h"
#include "numberformat.h"
#include "numberutil.h"
#include "processfile.h"
#include "stats.h"
#include "summarytable.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {

// A table with just the columns the chart reads, in an order of its own: the columns are found by
// name.
const QStringList kHeader = {QStringLiteral("SolutionFN"), QStringLiteral("EL1_RMS"), QStringLiteral("StartTime"),
                             QStringLiteral("UTM_X"),      QStringLiteral("RINEX_FN"), QStringLiteral("UTM_Y"),
                             QStringLiteral("LAT1_RMS"),   QStringLiteral("EL1_HGT"), QStringLiteral("LON1_RMS")};

QString Row(const char *start, const char *rinex, const char *north, const char *east, const char *up,
            const char *rmsN = "0.010", const char *rmsE = "0.012", const char *rmsU = "0.020",
            const char *file = "r.txt")
{
    const QStringList cells = {QLatin1Char('"') + QLatin1String(file) + QLatin1Char('"'),
                               QLatin1String(rmsU),  QLatin1String(start), QLatin1String(east),
                               QLatin1String(rinex), QLatin1String(north), QLatin1String(rmsN),
                               QLatin1String(up),    QLatin1String(rmsE)};
    return cells.join(QLatin1Char('\t'));
}

// Four sessions of the example mark ELKR, one of each way a report gets saved.
const char *const kExampleReports[] = {"elkr-2017-03-14.txt", "elkr-2019-04-16.eml", "elkr-2021-12-02-utf16.txt",
                                       "elkr-2024-02-20-outlook.txt"};

// The reports run through ProcessFile as a run does, rows in summary order.
AccumulatorState RunExamples(bool ecef)
{
    AccumulatorState state;
    ProcessOptions opt;
    opt.IncludeECEF = ecef;
    for (const char *name : kExampleReports)
        ProcessFile(QStringLiteral(SOURCE_DIR "/examples/reports/") + QLatin1String(name), state, opt, Reporter());
    state.ColumnStats = ComputeAllStats(state.ColumnPoints);
    SortSummaryRows(state.Sum);
    return state;
}

bool Near(double a, double b, double tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance;
}

#define QCOMPARE_NEAR(actual, expected, tolerance)                                                              \
    QVERIFY2(Near((actual), (expected), (tolerance)),                                                          \
             qPrintable(QStringLiteral("%1 is not %2").arg(double(actual), 0, 'g', 12).arg(double(expected), 0, 'g', 12)))

} // namespace

class TestChartData : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SetNumberFormat(NumberFormatSettings{});
    }

    void markOfRinexName_data()
    {
        QTest::addColumn<QString>("rinex");
        QTest::addColumn<QString>("mark");
        QTest::newRow("lower case") << "elkr0730.17o" << "ELKR";
        QTest::newRow("upper case is the same mark") << "ELKR1060.19O" << "ELKR";
        QTest::newRow("RINEX 3 long name") << "PRDN00USA_R_20220680000_01D_30S_MO.rnx" << "PRDN";
        QTest::newRow("shorter than four") << "ab" << "AB";
        QTest::newRow("none") << "" << "";
    }
    void markOfRinexName()
    {
        QFETCH(QString, rinex);
        QFETCH(QString, mark);
        QCOMPARE(MarkOfRinexName(rinex), mark);
    }

    void marksGroupedIgnoringCase()
    {
        const QStringList rows = {
            Row("2024/04/10  14:00:00", "alpn1010.24o", "4000000.000", "500000.000", "100.000"),
            Row("2024/04/11  14:00:00", "elkr1020.24o", "4340619.125", "708419.420", "312.408"),
            Row("2024/04/12  14:00:00", "ELKR1030.24O", "4340619.126", "708419.418", "312.406"),
            Row("2024/04/12  15:00:00", "", "1.000", "2.000", "3.000"),
            Row("2024/04/13  14:00:00", "Elkr1050.24o", "4340619.127", "708419.416", "312.404"),
        };
        const ChartData data = BuildChartData(kHeader, rows);
        QCOMPARE(int(data.Marks.size()), 3);
        const QStringList expectedMarks = {QString(), QStringLiteral("ALPN"), QStringLiteral("ELKR")};
        const QList<int> expectedRows = {1, 1, 3};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(data.Marks[size_t(i)].Mark, expectedMarks[i]);
            QCOMPARE(data.Marks[size_t(i)].Rows, expectedRows[i]);
            for (const ChartSeries &s : data.Marks[size_t(i)].Series)
                QCOMPARE(s.Sessions(), expectedRows[i]);
        }
        QCOMPARE(MarkCaption(data.Marks[0]), QStringLiteral("(no RINEX file name)"));
        // ELKR on three days in a row: north 125, 126, 127 mm, +1 mm a day; up -2 mm a day.
        const ChartSeries &north = data.Marks[2].Series[ccNorth];
        QCOMPARE(north.Name, QStringLiteral("North"));
        QCOMPARE_NEAR(north.Points[0].OffsetMm, -1.0, 1e-6);
        QCOMPARE_NEAR(north.Points[2].OffsetMm, 1.0, 1e-6);
        QCOMPARE_NEAR(north.VelocityMmYr, 365.25, 1e-6);
        QCOMPARE_NEAR(data.Marks[2].Series[ccUp].VelocityMmYr, -2 * 365.25, 1e-6);
    }

    void rowsLeftOut_data()
    {
        // One session among two good ones; `kept` says whether the North series takes it, `rms`
        // its error bar in mm.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("north");
        QTest::addColumn<QString>("rmsN");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<double>("rms");
        QTest::newRow("complete") << "2024/04/12  14:00:00" << "4340619.130" << "0.007" << true << 7.0;
        QTest::newRow("no start time") << "" << "4340619.130" << "0.007" << false << 0.0;
        QTest::newRow("start time that is no date") << "2024/13/45  14:00:00" << "4340619.130" << "0.007" << false
                                                    << 0.0;
        QTest::newRow("no value") << "2024/04/12  14:00:00" << "" << "0.007" << false << 0.0;
        // A value the stats would read as 0 must not pull the chart 4,000 km down.
        QTest::newRow("value that is no number") << "2024/04/12  14:00:00" << "n/a" << "0.007" << false << 0.0;
        QTest::newRow("no RMS: no error bar") << "2024/04/12  14:00:00" << "4340619.130" << "" << true << 0.0;
    }
    void rowsLeftOut()
    {
        QFETCH(QString, start);
        QFETCH(QString, north);
        QFETCH(QString, rmsN);
        QFETCH(bool, kept);
        QFETCH(double, rms);
        const QByteArray s = start.toUtf8(), n = north.toUtf8(), r = rmsN.toUtf8();
        const QStringList rows = {
            Row("2024/04/10  14:00:00", "elkr1010.24o", "4340619.120", "708419.420", "312.408"),
            Row(s.constData(), "elkr1020.24o", n.constData(), "708419.418", "312.404", r.constData(), "0.012",
                "0.020", "middle.txt"),
            Row("2024/04/14  14:00:00", "elkr1030.24o", "4340619.140", "708419.416", "312.400"),
        };
        const ChartData data = BuildChartData(kHeader, rows);
        QCOMPARE(int(data.Marks.size()), 1);
        QCOMPARE(data.Marks[0].Rows, 3);
        const ChartSeries &northSeries = data.Marks[0].Series[ccNorth];
        QCOMPARE(northSeries.Sessions(), kept ? 3 : 2);
        if (kept) {
            QCOMPARE(northSeries.Points[1].FileName, QStringLiteral("middle.txt"));
            QCOMPARE_NEAR(northSeries.Points[1].RmsMm, rms, 1e-9);
            // Mean of 120, 130, 140 mm is 130.
            QCOMPARE_NEAR(northSeries.Points[1].OffsetMm, 0.0, 1e-6);
        } else {
            // Mean of 120 and 140 mm is 130.
            QCOMPARE_NEAR(northSeries.Points[0].OffsetMm, -10.0, 1e-6);
        }
        // The east series keeps the row whenever it is dated.
        QCOMPARE(data.Marks[0].Series[ccEast].Sessions(), start.startsWith(QStringLiteral("2024/04")) ? 3 : 2);
    }

    void exampleSeries_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF columns") << false;
        QTest::newRow("with ECEF columns") << true;
    }
    void exampleSeries()
    {
        // Values of the four reports (metres):
        //   start                 UTM_Y        UTM_X       EL HGT   LAT/LON/EL RMS
        //   2017/03/14 15:00  4340619.125  708419.420  312.408  .010 .014 .020
        //   2019/04/16 13:00  4340619.123  708419.405  312.391  .007 .014 .021
        //   2021/12/02 16:00  4340619.135  708419.391  312.365  .006 .012 .026
        //   2024/02/20 16:00  4340619.142  708419.382  312.370  .008 .010 .018
        // Day numbers 42808.625, 43571.5416667, 44532.6666667, 45342.6666667. Means, offsets, the
        // least-squares slope b = Sxy / Sxx, residuals r and s = sqrt(sum r^2 / 2), standard error
        // s / sqrt(Sxx), both times 365.25 * 1000 for mm/yr.
        QFETCH(bool, ecef);
        const AccumulatorState state = RunExamples(ecef);
        const ChartData data = ChartDataFromRows(state.Sum, ecef);
        QCOMPARE(int(data.Marks.size()), 1);
        const MarkChart &m = data.Marks[0];
        QCOMPARE(m.Mark, QStringLiteral("ELKR"));
        QCOMPARE(m.Rows, 4);

        struct Expected {
            double mean;
            double offsets[4];
            double rms[4];
            double velocity, stdErr, sigma, lineFrom, lineTo;
        };
        const Expected expected[kChartComponents] = {
            {4340619.13125, {-6.25, -8.25, 3.75, 10.75}, {10, 7, 6, 8}, 2.725817, 0.764420, 4.011061, -9.367780,
             9.543469},
            {708419.3995, {20.5, 5.5, -8.5, -17.5}, {14, 14, 12, 10}, -5.449641, 0.453140, 2.377716, 18.728711,
             -19.079960},
            {312.3835, {24.5, 7.5, -18.5, -13.5}, {20, 21, 26, 18}, -6.004351, 1.849548, 9.704940, 20.635077,
             -21.022079},
        };
        const double days[4] = {42808.625, 43571.5 + 1.0 / 24, 44532.5 + 1.0 / 6, 45342.5 + 1.0 / 6};
        const char *const files[4] = {"elkr-2017-03-14.txt", "elkr-2019-04-16.eml", "elkr-2021-12-02-utf16.txt",
                                      "elkr-2024-02-20-outlook.txt"};
        for (int c = 0; c < kChartComponents; ++c) {
            const ChartSeries &s = m.Series[size_t(c)];
            const Expected &e = expected[c];
            QCOMPARE(s.Sessions(), 4);
            QCOMPARE_NEAR(double(s.Mean), e.mean, 1e-9);
            for (int i = 0; i < 4; ++i) {
                QCOMPARE_NEAR(s.Points[size_t(i)].Day, days[i], 1e-6);
                QCOMPARE_NEAR(s.Points[size_t(i)].OffsetMm, e.offsets[i], 1e-6);
                QCOMPARE_NEAR(s.Points[size_t(i)].RmsMm, e.rms[i], 1e-9);
                QCOMPARE(s.Points[size_t(i)].FileName, QLatin1String(files[i]));
                QVERIFY(!s.Points[size_t(i)].Outlier);
            }
            QVERIFY(s.HasLine);
            QVERIFY(s.HasStdErr);
            QCOMPARE_NEAR(s.VelocityMmYr, e.velocity, 1e-6);
            QCOMPARE_NEAR(s.StdErrMmYr, e.stdErr, 1e-6);
            QCOMPARE_NEAR(s.SigmaMm, e.sigma, 1e-6);
            QCOMPARE_NEAR(s.LineFromDay, days[0], 1e-6);
            QCOMPARE_NEAR(s.LineToDay, days[3], 1e-6);
            QCOMPARE_NEAR(s.LineFromMm, e.lineFrom, 1e-6);
            QCOMPARE_NEAR(s.LineToMm, e.lineTo, 1e-6);
        }
        QCOMPARE(SeriesTitle(m.Series[ccNorth]), QStringLiteral("North  2.7 \u00b1 0.8 mm/yr  (4 sessions)"));
        QCOMPARE(SeriesTitle(m.Series[ccEast]), QStringLiteral("East  -5.4 \u00b1 0.5 mm/yr  (4 sessions)"));
        QCOMPARE(SeriesTitle(m.Series[ccUp]), QStringLiteral("Up  -6.0 \u00b1 1.8 mm/yr  (4 sessions)"));
        // The session's date, its value and sigma, its report.
        QCOMPARE(PointToolTip(m.Series[ccNorth], m.Series[ccNorth].Points[0]),
                 QStringLiteral("Session 2017/03/14  15:00:00\nNorth -6.3 mm \u00b1 10.0 mm (RMS)\nReport "
                                "elkr-2017-03-14.txt"));
        QCOMPARE(
            PointToolTip(m.Series[ccUp], m.Series[ccUp].Points[1]),
            QStringLiteral(
                "Session 2019/04/16  13:00:00\nUp +7.5 mm \u00b1 21.0 mm (RMS)\nReport elkr-2019-04-16.eml"));
        // Seven years: the velocities stand without a word of caution.
        QCOMPARE(MarkSpanNote(m), QString());
    }

    void velocitiesEqualTheVelocityRow_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF columns") << false;
        QTest::newRow("with ECEF columns") << true;
    }
    void velocitiesEqualTheVelocityRow()
    {
        // One mark: the chart's velocities are the summary's velocity row in millimetres.
        QFETCH(bool, ecef);
        const AccumulatorState state = RunExamples(ecef);
        const ChartData data = ChartDataFromRows(state.Sum, ecef);
        QCOMPARE(int(data.Marks.size()), 1);
        const QStringList header = SummaryHeaderLine(ecef).split(QLatin1Char('\t'));
        const QStringList velocity = SummaryStatisticsLines(state.ColumnStats, ecef).last().split(QLatin1Char('\t'));
        QCOMPARE(velocity.first(), QStringLiteral("Velocity (m/yr)"));
        const struct {
            ChartComponent component;
            const char *column;
            const char *metresPerYear;  // the hand-computed slope, rounded as the row writes it
        } cases[] = {{ccNorth, "UTM_Y", "0.0027"}, {ccEast, "UTM_X", "-0.0054"}, {ccUp, "EL1_HGT", "-0.0060"}};
        for (const auto &c : cases) {
            const QString cell = velocity.at(header.indexOf(QLatin1String(c.column)));
            QCOMPARE(cell, QLatin1String(c.metresPerYear));
            QCOMPARE(FloatToFixed(data.Marks[0].Series[c.component].VelocityMmYr / 1000.0, 4), cell);
        }
    }

    void outlierFlag_data()
    {
        // Twelve monthly sessions on a flat line, +1 and -1 mm in turn, the sixth one `blunder`
        // mm up instead. With n = 12 the line leaves 10 degrees of freedom; worked out by hand:
        //   40 mm: residual 36.4907 mm, s 12.1079 mm, 3.014 s: off the line;
        //   25 mm: residual 22.7669 mm, s 7.5970 mm, 2.997 s: still on it.
        // A deviation taken over n - 1 instead of n - 2 would miss the first.
        QTest::addColumn<int>("blunder");
        QTest::addColumn<bool>("outlier");
        QTest::addColumn<double>("residual");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("40 mm is more than 3 sd off") << 40 << true << 36.490676 << 12.107873
                                                     << QStringList{QStringLiteral(
                                                            "Up  2023/08/12  00:00:00  s6.txt  +36.5 mm off the line (3.0 sd)")};
        QTest::newRow("25 mm is just under 3 sd") << 25 << false << 22.766900 << 7.596988 << QStringList();
    }
    void outlierFlag()
    {
        QFETCH(int, blunder);
        QFETCH(bool, outlier);
        QFETCH(double, residual);
        QFETCH(double, sigma);
        QFETCH(QStringList, lines);
        const char *const starts[12] = {"2023/03/15  00:00:00", "2023/04/14  00:00:00", "2023/05/14  00:00:00",
                                        "2023/06/13  00:00:00", "2023/07/13  00:00:00", "2023/08/12  00:00:00",
                                        "2023/09/11  00:00:00", "2023/10/11  00:00:00", "2023/11/10  00:00:00",
                                        "2023/12/10  00:00:00", "2024/01/09  00:00:00", "2024/02/08  00:00:00"};
        QStringList rows;
        for (int i = 0; i < 12; ++i) {
            const int mm = i == 5 ? blunder : (i % 2 == 0 ? 1 : -1);
            const QByteArray up = QByteArray::number(100.0 + mm / 1000.0, 'f', 3);
            const QByteArray file = "s" + QByteArray::number(i + 1) + ".txt";
            rows.append(Row(starts[i], "outl0010.23o", "4000000.000", "500000.000", up.constData(), "0.010", "0.012",
                            "0.020", file.constData()));
        }
        const ChartData data = BuildChartData(kHeader, rows);
        const ChartSeries &upSeries = data.Marks[0].Series[ccUp];
        QCOMPARE(upSeries.Sessions(), 12);
        QCOMPARE_NEAR(upSeries.SigmaMm, sigma, 1e-5);
        QCOMPARE_NEAR(upSeries.Points[5].ResidualMm, residual, 1e-5);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(upSeries.Points[size_t(i)].Outlier, outlier && i == 5);
        // North and east do not move at all: no deviation, no outlier.
        QCOMPARE(data.Marks[0].Series[ccNorth].SigmaMm, 0.0);
        QCOMPARE(OutlierLines(data.Marks[0]), lines);
    }

    void titles_data()
    {
        // The series' span in days (first to last session) comes first.
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("stdErr");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("error");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("title");
        QTest::newRow("velocity and error") << 3000.0 << 20 << true << true << -8.64 << 0.44 << QChar(u'.')
                                            << QStringLiteral("North  -8.6 \u00b1 0.4 mm/yr  (20 sessions)");
        QTest::newRow("user's decimal comma")
            << 3000.0 << 20 << true << true << -8.64 << 0.44 << QChar(u',')
            << QStringLiteral("North  -8,6 \u00b1 0,4 mm/yr  (20 sessions)");
        QTest::newRow("half rounds away from zero")
            << 3000.0 << 3 << true << true << 2.25 << 0.05 << QChar(u'.')
            << QStringLiteral("North  2.3 \u00b1 0.1 mm/yr  (3 sessions)");
        QTest::newRow("two sessions: no error") << 3000.0 << 2 << true << false << 3.0 << 0.0 << QChar(u'.')
                                                << QStringLiteral("North  3.0 mm/yr  (2 sessions)");
        QTest::newRow("one session") << 0.0 << 1 << false << false << 0.0 << 0.0 << QChar(u'.')
                                     << QStringLiteral("North  no velocity  (1 session)");
        QTest::newRow("none") << 0.0 << 0 << false << false << 0.0 << 0.0 << QChar(u'.')
                              << QStringLiteral("North  no velocity  (0 sessions)");
        // Reported: 12 sessions over 11 days read like a fact. The velocity stays; a second line
        // says why not to trust it.
        QTest::newRow("eleven days") << 11.0 << 12 << true << true << 132.84 << 63.91 << QChar(u'.')
                                     << QStringLiteral("North  132.8 \u00b1 63.9 mm/yr  (12 sessions)\n"
                                                       "span 11 days: velocity not reliable under 2.5 years");
        QTest::newRow("short span, two sessions")
            << 1.0 << 2 << true << false << 3.0 << 0.0 << QChar(u'.')
            << QStringLiteral("North  3.0 mm/yr  (2 sessions)\n"
                              "span 1 day: velocity not reliable under 2.5 years");
        QTest::newRow("short span in the user's number format")
            << 800.0 << 10 << true << true << 1.25 << 0.5 << QChar(u',')
            << QStringLiteral("North  1,3 \u00b1 0,5 mm/yr  (10 sessions)\n"
                              "span 2,1 years: velocity not reliable under 2,5 years");
        // Exactly two and a half years of days is enough.
        QTest::newRow("two and a half years") << 913.125 << 10 << true << true << 1.25 << 0.5 << QChar(u'.')
                                              << QStringLiteral("North  1.3 \u00b1 0.5 mm/yr  (10 sessions)");
    }

    void titles()
    {
        QFETCH(double, span);
        QFETCH(int, sessions);
        QFETCH(bool, line);
        QFETCH(bool, stdErr);
        QFETCH(double, velocity);
        QFETCH(double, error);
        QFETCH(QChar, decimal);
        QFETCH(QString, title);
        SetNumberFormat(NumberFormatSettings{decimal, decimal == u',' ? QChar(u'.') : QChar(u',')});
        ChartSeries s;
        s.Name = QStringLiteral("North");
        s.Points.resize(size_t(sessions));
        s.HasLine = line;
        s.HasStdErr = stdErr;
        s.VelocityMmYr = velocity;
        s.StdErrMmYr = error;
        s.LineFromDay = 45000;
        s.LineToDay = 45000 + span;
        QCOMPARE(SeriesTitle(s), title);
    }

    void spanNote_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("span");
        QTest::addColumn<bool>("reliable");
        QTest::newRow("six hours") << 0.25 << QStringLiteral("6 hours") << false;
        QTest::newRow("one day") << 1.0 << QStringLiteral("1 day") << false;
        QTest::newRow("eleven days") << 11.2 << QStringLiteral("11 days") << false;
        QTest::newRow("under a year") << 364.0 << QStringLiteral("364 days") << false;
        // Rounded down: a span just under 2.5 years must not read as 2.5 years.
        QTest::newRow("just under two and a half years") << 912.0 << QStringLiteral("2.4 years") << false;
        QTest::newRow("two and a half years") << 913.125 << QStringLiteral("2.5 years") << true;
        QTest::newRow("three years of days") << 1095.75 << QStringLiteral("3.0 years") << true;
        QTest::newRow("eight years") << 3024.0 << QStringLiteral("8.2 years") << true;
    }
    void spanNote()
    {
        QFETCH(double, days);
        QFETCH(QString, span);
        QFETCH(bool, reliable);
        QCOMPARE(SpanText(45000, 45000 + days), span);
        QCOMPARE(ShortSpanNote(45000, 45000 + days),
                 reliable ? QString()
                          : QStringLiteral("span ") + span +
                                QStringLiteral(": velocity not reliable under 2.5 years"));
        // A mark says it once any of its series has a line, over its whole span.
        MarkChart m;
        m.FirstDay = 45000;
        m.LastDay = 45000 + days;
        QCOMPARE(MarkSpanNote(m), QString());
        m.Series[ccUp].HasLine = true;
        QCOMPARE(MarkSpanNote(m), ShortSpanNote(m.FirstDay, m.LastDay));
    }

    void busiestMark_data()
    {
        // Sessions per mark, in mark order, and the one shown first.
        QTest::addColumn<QList<int>>("sessions");
        QTest::addColumn<int>("shown");
        QTest::newRow("no marks") << QList<int>{} << -1;
        QTest::newRow("one mark") << QList<int>{3} << 0;
        // Reported: a mark of one report was shown before one of twenty.
        QTest::newRow("most sessions, not first in order") << QList<int>{1, 20, 2} << 1;
        QTest::newRow("a tie: the first of them") << QList<int>{2, 5, 5} << 1;
    }
    void busiestMark()
    {
        QFETCH(QList<int>, sessions);
        QFETCH(int, shown);
        ChartData data;
        for (int n : sessions) {
            MarkChart m;
            m.Rows = n;
            // The fullest series counts: a mark's series may lack a value here and there.
            m.Series[ccNorth].Points.resize(size_t(n));
            m.Series[ccUp].Points.resize(size_t(std::max(0, n - 1)));
            data.Marks.push_back(m);
        }
        QCOMPARE(BusiestMark(data), shown);
    }

    void lineNeedsTwoTimes_data()
    {
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("stdErr");
        QTest::newRow("one session") << QStringList{QStringLiteral("2024/04/10  14:00:00")} << false << false;
        QTest::newRow("two at the same time") << QStringList{QStringLiteral("2024/04/10  14:00:00"),
                                                              QStringLiteral("2024/04/10  14:00:00")}
                                              << false << false;
        QTest::newRow("two at two times") << QStringList{QStringLiteral("2024/04/10  14:00:00"),
                                                          QStringLiteral("2024/04/11  14:00:00")}
                                          << true << false;
        QTest::newRow("three") << QStringList{QStringLiteral("2024/04/10  14:00:00"),
                                              QStringLiteral("2024/04/11  14:00:00"),
                                              QStringLiteral("2024/04/13  14:00:00")}
                               << true << true;
    }
    void lineNeedsTwoTimes()
    {
        QFETCH(QStringList, starts);
        QFETCH(bool, line);
        QFETCH(bool, stdErr);
        QStringList rows;
        for (const QString &start : starts) {
            const QByteArray s = start.toUtf8();
            rows.append(Row(s.constData(), "elkr1010.24o", "4340619.120", "708419.420", "312.408"));
        }
        const ChartData data = BuildChartData(kHeader, rows);
        const ChartSeries &s = data.Marks[0].Series[ccNorth];
        QCOMPARE(s.HasLine, line);
        QCOMPARE(s.HasStdErr, stdErr);
        if (!line)
            QCOMPARE(s.VelocityMmYr, 0.0);
    }

    void summaryFileReadBack_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF columns") << false;
        QTest::newRow("with ECEF columns") << true;
    }
    void summaryFileReadBack()
    {
        // The file as a run writes it: its statistics rows are no sessions.
        QFETCH(bool, ecef);
        const AccumulatorState state = RunExamples(ecef);
        QTemporaryDir tmp;
        const QString summary = SummaryFileName(tmp.path());
        WriteSummaryFile(summary, state.Sum, state.ColumnStats, ecef);
        ChartData data;
        QString error;
        QVERIFY(ReadSummaryChartData(summary, data, error));
        QCOMPARE(error, QString());
        QCOMPARE(int(data.Marks.size()), 1);
        QCOMPARE(data.Marks[0].Rows, 4);
        const ChartSeries &east = data.Marks[0].Series[ccEast];
        QCOMPARE(east.Sessions(), 4);
        QCOMPARE_NEAR(east.Points[3].OffsetMm, -17.5, 1e-6);
        QCOMPARE_NEAR(east.VelocityMmYr, -5.449641, 1e-6);
    }

    void summaryFileErrors_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("error");       // %1: the file's name
        QTest::newRow("missing") << QByteArray() << "Cannot read %1: ";
        QTest::newRow("not a summary") << QByteArray("Just some notes.\r\n") << "%1 is no summary file";
    }
    void summaryFileErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir tmp;
        const QString name = tmp.filePath(QStringLiteral("SUMMARY.prn"));
        if (!content.isEmpty()) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        ChartData data;
        data.Marks.resize(1);
        QString text;
        QVERIFY(!ReadSummaryChartData(name, data, text));
        QVERIFY2(text.startsWith(error.arg(name)), qPrintable(text));
        QVERIFY(data.Marks.empty());
    }

    void emptySummaryHasNoMarks()
    {
        QCOMPARE(int(ChartDataFromSummaryLines(QStringList()).Marks.size()), 0);
        const QStringList lines = SummaryFileLines(QStringList(), StatsPerColumn(), false);
        QCOMPARE(int(ChartDataFromSummaryLines(lines).Marks.size()), 0);
    }
};

QTEST_GUILESS_MAIN(TestChartData)
#include "test_chartdata.moc"
