// The chart's data: rows grouped by mark, the three series with offsets and error bars, the fitted
// line with its velocity and standard error, the outlier flag, titles, tooltips and the summary
// file read back. Expected numbers were worked out by hand from the report values (exact
// fractions), not taken from this code.
#include "chartdata.h"
#include "datetime.h"
#include "numberformat.h"
#include "numberutil.h"
#include "processfile.h"
#include "sessionrecord.h"
#include "stats.h"
#include "summarytable.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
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

// A table with the columns of a session's antenna and frame as well.
const QStringList kSetupHeader = {QStringLiteral("SolutionFN"), QStringLiteral("StartTime"), QStringLiteral("RINEX_FN"),
                                  QStringLiteral("ARP_HT"),     QStringLiteral("ANT_NAME"),  QStringLiteral("RefFrame1"),
                                  QStringLiteral("UTM_Y"),      QStringLiteral("UTM_X"),     QStringLiteral("EL1_HGT"),
                                  QStringLiteral("LAT1_RMS"),   QStringLiteral("LON1_RMS"),  QStringLiteral("EL1_RMS")};

const QString kNad83_2011 = QStringLiteral("NAD_83(2011)(EPOCH:2010.0000)");
const QString kNad83Cors96 = QStringLiteral("NAD_83(CORS96)(EPOCH:2002.0000)");

// One session of a mark in kSetupHeader's layout; east and up flat.
struct Setup {
    QString start;
    QString antenna = QStringLiteral("TRM57971.00     NONE");
    QString height = QStringLiteral("1.500");
    QString frame = kNad83_2011;
    QString north = QStringLiteral("4000000.0000");
};

QString SetupRow(const Setup &s, const char *rinex = "step0100.18o")
{
    return QStringList{QStringLiteral("\"r.txt\""), s.start, QLatin1String(rinex), s.height, s.antenna, s.frame, s.north,
                       QStringLiteral("500000.000"), QStringLiteral("100.000"), QStringLiteral("0.004"),
                       QStringLiteral("0.004"), QStringLiteral("0.008")}
        .join(QLatin1Char('\t'));
}

TDateTime At(int y, int m, int d, int h = 0, int min = 0)
{
    TDateTime t = 0;
    TryEncodeDateTime(y, m, d, h, min, 0, 0, t);
    return t;
}

QString StartText(TDateTime day)
{
    return ToQDateTime(day).toString(QStringLiteral("yyyy/MM/dd  hh:mm:ss"));
}

// Twenty sessions every 0.2 years (73.05 days) from 2018/01/10 12:00, north rising 0.6 mm a
// session (3 mm/yr) and 20 mm higher from the eleventh session on.
QList<Setup> SteppedSessions()
{
    QList<Setup> sessions(20);
    for (int i = 0; i < 20; ++i) {
        sessions[i].start = StartText(At(2018, 1, 10, 12) + i * 73.05);
        sessions[i].north = QString::number(4000000.0 + 0.0006 * i + (i >= 10 ? 0.020 : 0.0), 'f', 4);
    }
    return sessions;
}

// Sessions as (days after a first day, in the older of two frames).
using SessionDays = QList<QPair<double, bool>>;

bool Near(double a, double b, double tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance;
}

// Every report of the folders through ProcessFile as a run does, in the folders' and the names'
// order, the rows and sessions then in summary order.
AccumulatorState RunFolders(const QStringList &folders, bool ecef)
{
    AccumulatorState state;
    ProcessOptions opt;
    opt.IncludeECEF = ecef;
    for (const QString &folder : folders)
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
            if (IsReportFileName(name))
                ProcessFile(folder + QLatin1Char('/') + name, state, opt, Reporter());
    SortRunState(state);
    return state;
}

// Every number and text of two charts; they must be made alike, so they are exactly equal.
void CompareCharts(const ChartData &a, const ChartData &b)
{
    QCOMPARE(a.Marks.size(), b.Marks.size());
    for (std::size_t m = 0; m < a.Marks.size(); ++m) {
        const MarkChart &x = a.Marks[m], &y = b.Marks[m];
        QCOMPARE(x.Mark, y.Mark);
        QCOMPARE(x.Rows, y.Rows);
        QCOMPARE(x.FirstDay, y.FirstDay);
        QCOMPARE(x.LastDay, y.LastDay);
        const auto sameChanges = [](const std::vector<SessionChange> &p, const std::vector<SessionChange> &q) {
            const auto same = [](const SessionChange &c, const SessionChange &d) {
                return c.Day == d.Day && c.From == d.From && c.To == d.To;
            };
            return std::equal(p.begin(), p.end(), q.begin(), q.end(), same);
        };
        QVERIFY(sameChanges(x.AntennaChanges, y.AntennaChanges));
        QVERIFY(sameChanges(x.FrameChanges, y.FrameChanges));
        for (int c = 0; c < kChartComponents; ++c) {
            const ChartSeries &s = x.Series[std::size_t(c)], &t = y.Series[std::size_t(c)];
            QCOMPARE(s.Name, t.Name);
            QCOMPARE(s.Points.size(), t.Points.size());
            for (std::size_t i = 0; i < s.Points.size(); ++i) {
                const ChartPoint &p = s.Points[i], &q = t.Points[i];
                QCOMPARE(p.Day, q.Day);
                QVERIFY(p.Value == q.Value);
                QCOMPARE(p.OffsetMm, q.OffsetMm);
                QCOMPARE(p.RmsMm, q.RmsMm);
                QCOMPARE(p.ResidualMm, q.ResidualMm);
                QCOMPARE(p.Outlier, q.Outlier);
                QCOMPARE(p.FileName, q.FileName);
                QCOMPARE(p.StartTime, q.StartTime);
                QCOMPARE(p.Frame, q.Frame);
                QCOMPARE(p.Fit, q.Fit);
            }
            QVERIFY(s.Mean == t.Mean);
            QCOMPARE(s.Fits.size(), t.Fits.size());
            for (std::size_t f = 0; f < s.Fits.size(); ++f) {
                const FrameFit &g = s.Fits[f], &h = t.Fits[f];
                QCOMPARE(g.Frame, h.Frame);
                QCOMPARE(g.Sessions, h.Sessions);
                QCOMPARE(g.HasLine, h.HasLine);
                QVERIFY(g.SlopePerDay == h.SlopePerDay);
                QCOMPARE(g.VelocityMmYr, h.VelocityMmYr);
                QCOMPARE(g.HasStdErr, h.HasStdErr);
                QCOMPARE(g.StdErrMmYr, h.StdErrMmYr);
                QCOMPARE(g.SigmaMm, h.SigmaMm);
                QCOMPARE(g.LineFromDay, h.LineFromDay);
                QCOMPARE(g.LineToDay, h.LineToDay);
                QCOMPARE(g.LineFromMm, h.LineFromMm);
                QCOMPARE(g.LineToMm, h.LineToMm);
            }
            QCOMPARE(s.MainFit, t.MainFit);
            QCOMPARE(s.HasMidas, t.HasMidas);
            QCOMPARE(s.MidasMmYr, t.MidasMmYr);
            QCOMPARE(s.MidasSigmaMmYr, t.MidasSigmaMmYr);
            QCOMPARE(s.MidasPairs, t.MidasPairs);
            QCOMPARE(s.MidasWhy, t.MidasWhy);
        }
    }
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
        QCOMPARE_NEAR(north.Main().VelocityMmYr, 365.25, 1e-6);
        QCOMPARE_NEAR(data.Marks[2].Series[ccUp].Main().VelocityMmYr, -2 * 365.25, 1e-6);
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
            QVERIFY(s.Main().HasLine);
            QVERIFY(s.Main().HasStdErr);
            QCOMPARE_NEAR(s.Main().VelocityMmYr, e.velocity, 1e-6);
            QCOMPARE_NEAR(s.Main().StdErrMmYr, e.stdErr, 1e-6);
            QCOMPARE_NEAR(s.Main().SigmaMm, e.sigma, 1e-6);
            QCOMPARE_NEAR(s.Main().LineFromDay, days[0], 1e-6);
            QCOMPARE_NEAR(s.Main().LineToDay, days[3], 1e-6);
            QCOMPARE_NEAR(s.Main().LineFromMm, e.lineFrom, 1e-6);
            QCOMPARE_NEAR(s.Main().LineToMm, e.lineTo, 1e-6);
        }
        // The antenna changed between the second and third sessions (TRM57971.00 at 2.000 m,
        // then TRM59800.00 at 1.800 m): MIDAS pairs the first two and the last two, once each
        // way, never across. North: (-8.25 - -6.25) / 2.08876 yr = -0.9575 and (10.75 - 3.75) /
        // 2.21766 yr = 3.1565 mm/yr, median 1.0995; all four 2.0570 from it, robust sigma
        // 1.4826 * 2.0570, sigma 3 * sqrt(pi / 2) * 3.0497 / sqrt(4 / 4) = 11.467 mm/yr.
        QCOMPARE(int(m.AntennaChanges.size()), 1);
        QCOMPARE_NEAR(m.AntennaChanges[0].Day, days[2], 1e-6);
        QCOMPARE(m.AntennaChanges[0].From, QStringLiteral("TRM57971.00 NONE 2.000"));
        QCOMPARE(m.AntennaChanges[0].To, QStringLiteral("TRM59800.00 NONE 1.800"));
        QVERIFY(m.FrameChanges.empty());
        for (const ChartSeries &s : m.Series) {
            QVERIFY(s.HasMidas);
            QCOMPARE(s.MidasPairs, 4);
            QVERIFY(!s.SeveralFrames());
        }
        QCOMPARE_NEAR(m.Series[ccNorth].MidasMmYr, 1.099486, 1e-5);
        QCOMPARE_NEAR(m.Series[ccNorth].MidasSigmaMmYr, 11.466702, 1e-5);
        QCOMPARE(SeriesTitle(m.Series[ccNorth]),
                 QStringLiteral("North  2.7 \u00b1 0.8 mm/yr (LSQ), 1.10 \u00b1 11.47 mm/yr (MIDAS)  (4 "
                                "sessions over 6.9 years)"));
        QCOMPARE(SeriesTitle(m.Series[ccEast]),
                 QStringLiteral("East  -5.4 \u00b1 0.5 mm/yr (LSQ), -5.62 \u00b1 8.70 mm/yr (MIDAS)  (4 "
                                "sessions over 6.9 years)"));
        QCOMPARE(SeriesTitle(m.Series[ccUp]),
                 QStringLiteral("Up  -6.0 \u00b1 1.8 mm/yr (LSQ), -2.94 \u00b1 28.97 mm/yr (MIDAS)  (4 "
                                "sessions over 6.9 years)"));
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

    void sessionsChartAsTheirRows_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF columns") << false;
        QTest::newRow("with ECEF columns") << true;
    }
    void sessionsChartAsTheirRows()
    {
        // A run's chart comes from its sessions, a summary file's from its rows: one chart.
        QFETCH(bool, ecef);
        const AccumulatorState state = RunFolders({QStringLiteral(SOURCE_DIR "/examples/reports"),
                                                   QStringLiteral(TEST_DATA_DIR "/accumulator/reports"),
                                                   QStringLiteral(TEST_DATA_DIR "/accumulator/sessions")},
                                                  ecef);
        QCOMPARE(state.Sessions.size(), std::size_t(state.Sum.size()));
        for (std::size_t i = 0; i < state.Sessions.size(); ++i)
            QCOMPARE(state.Sessions[i].Row, state.Sum.at(qsizetype(i)));
        const ChartData fromRows = ChartDataFromRows(state.Sum, ecef);
        QVERIFY(fromRows.Marks.size() > 2);
        CompareCharts(ChartDataFromSessions(state.Sessions), fromRows);
        QVERIFY(ChartDataFromSessions({}).Marks.empty());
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
            QCOMPARE(FloatToFixed(data.Marks[0].Series[c.component].Main().VelocityMmYr / 1000.0, 4), cell);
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
        QCOMPARE_NEAR(upSeries.Main().SigmaMm, sigma, 1e-5);
        QCOMPARE_NEAR(upSeries.Points[5].ResidualMm, residual, 1e-5);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(upSeries.Points[size_t(i)].Outlier, outlier && i == 5);
        // North and east do not move at all: no deviation, no outlier.
        QCOMPARE(data.Marks[0].Series[ccNorth].Main().SigmaMm, 0.0);
        QCOMPARE(OutlierLines(data.Marks[0]), lines);
    }

    void titles_data()
    {
        // The series' span in days (first to last session) comes first; a MIDAS sigma below 0
        // stands for no MIDAS velocity.
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("sessions");
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("stdErr");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<double>("error");
        QTest::addColumn<double>("midas");
        QTest::addColumn<double>("midasSigma");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("title");
        QTest::newRow("both velocities")
            << 3000.0 << 545 << true << true << -22.94 << 0.21 << -22.174 << 1.049 << QChar(u'.')
            << QStringLiteral("North  -22.9 \u00b1 0.2 mm/yr (LSQ), -22.17 \u00b1 1.05 "
                              "mm/yr (MIDAS)  (545 sessions over 8.2 years)");
        QTest::newRow("both in the user's decimal comma")
            << 3000.0 << 545 << true << true << -22.94 << 0.21 << -22.174 << 1.049 << QChar(u',')
            << QStringLiteral("North  -22,9 \u00b1 0,2 mm/yr (LSQ), -22,17 \u00b1 1,05 mm/yr (MIDAS)  (545 "
                              "sessions over 8,2 years)");
        QTest::newRow("no MIDAS velocity")
            << 3000.0 << 20 << true << true << -8.64 << 0.44 << 0.0 << -1.0 << QChar(u'.')
            << QStringLiteral("North  -8.6 \u00b1 0.4 mm/yr (LSQ), no MIDAS velocity  "
                              "(20 sessions over 8.2 years)");
        QTest::newRow("half rounds away from zero")
            << 3000.0 << 3 << true << true << 2.25 << 0.05 << 2.125 << 0.005 << QChar(u'.')
            << QStringLiteral("North  2.3 \u00b1 0.1 mm/yr (LSQ), 2.13 \u00b1 0.01 mm/yr (MIDAS)  (3 "
                              "sessions over 8.2 years)");
        QTest::newRow("two sessions: no error")
            << 3000.0 << 2 << true << false << 3.0 << 0.0 << 0.0 << -1.0 << QChar(u'.')
            << QStringLiteral("North  3.0 mm/yr (LSQ), no MIDAS velocity  "
                              "(2 sessions over 8.2 years)");
        QTest::newRow("one session") << 0.0 << 1 << false << false << 0.0 << 0.0 << 0.0 << -1.0 << QChar(u'.')
                                     << QStringLiteral("North  no velocity  (1 session)");
        QTest::newRow("none") << 0.0 << 0 << false << false << 0.0 << 0.0 << 0.0 << -1.0 << QChar(u'.')
                              << QStringLiteral("North  no velocity  (0 sessions)");
        // Reported: 12 sessions over 11 days read like a fact. The velocity stays; a second line
        // says why not to trust it.
        QTest::newRow("eleven days") << 11.0 << 12 << true << true << 132.84 << 63.91 << 0.0 << -1.0
                                     << QChar(u'.')
                                     << QStringLiteral(
                                            "North  132.8 \u00b1 63.9 mm/yr (LSQ), no MIDAS velocity  "
                                            "(12 sessions over 11 days)\n"
                                            "velocity not reliable under 2.5 years");
        QTest::newRow("short span, two sessions")
            << 1.0 << 2 << true << false << 3.0 << 0.0 << 0.0 << -1.0 << QChar(u'.')
            << QStringLiteral("North  3.0 mm/yr (LSQ), no MIDAS velocity  (2 sessions over 1 day)\n"
                              "velocity not reliable under 2.5 years");
        QTest::newRow("short span in the user's number format")
            << 800.0 << 10 << true << true << 1.25 << 0.5 << 1.5 << 2.25 << QChar(u',')
            << QStringLiteral(
                   "North  1,3 \u00b1 0,5 mm/yr (LSQ), 1,50 \u00b1 2,25 mm/yr (MIDAS)  (10 sessions over "
                   "2,1 years)\nvelocity not reliable under 2,5 years");
        // Exactly two and a half years of days is enough.
        QTest::newRow("two and a half years")
            << 913.125 << 10 << true << true << 1.25 << 0.5 << 1.5 << 2.25 << QChar(u'.')
            << QStringLiteral(
                   "North  1.3 \u00b1 0.5 mm/yr (LSQ), 1.50 \u00b1 2.25 mm/yr (MIDAS)  (10 sessions over "
                   "2.5 years)");
    }

    void titles()
    {
        QFETCH(double, span);
        QFETCH(int, sessions);
        QFETCH(bool, line);
        QFETCH(bool, stdErr);
        QFETCH(double, velocity);
        QFETCH(double, error);
        QFETCH(double, midas);
        QFETCH(double, midasSigma);
        QFETCH(QChar, decimal);
        QFETCH(QString, title);
        SetNumberFormat(NumberFormatSettings{decimal, decimal == u',' ? QChar(u'.') : QChar(u',')});
        ChartSeries s;
        s.Name = QStringLiteral("North");
        s.Points.resize(size_t(sessions));
        FrameFit &fit = s.Fits.emplace_back();
        fit.HasLine = line;
        fit.HasStdErr = stdErr;
        fit.VelocityMmYr = velocity;
        fit.StdErrMmYr = error;
        s.HasMidas = midasSigma >= 0;
        s.MidasMmYr = midas;
        s.MidasSigmaMmYr = midasSigma;
        s.MidasWhy = s.HasMidas ? QString() : QStringLiteral("too few pairs one year apart: 0 (at least 4 needed)");
        fit.LineFromDay = 45000;
        fit.LineToDay = 45000 + span;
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
        QCOMPARE(SpanTooShort(45000, 45000 + days), !reliable);
        // A mark says it once any of its series has a line, over that line's span.
        MarkChart m;
        ChartSeries &up = m.Series[ccUp];
        up.Name = QStringLiteral("Up");
        up.Points.resize(5);
        FrameFit &fit = up.Fits.emplace_back();
        fit.LineFromDay = 45000;
        fit.LineToDay = 45000 + days;
        QCOMPARE(MarkSpanNote(m), QString());
        fit.HasLine = true;
        QCOMPARE(SeriesSpanTooShort(up), !reliable);
        QCOMPARE(MarkSpanNote(m), reliable ? QString()
                                           : QStringLiteral("velocity from 5 sessions over ") + span +
                                                 QStringLiteral(": not reliable under 2.5 years"));
    }

    void fitBasisSaidAlike_data()
    {
        // Sessions of one mark, each as (days after 2023/01/10 12:00, in the older frame); what
        // its velocities were fitted on, and the caution over them (empty: none).
        QTest::addColumn<SessionDays>("sessions");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("caution");
        SessionDays eightYears;
        for (int i = 0; i < 20; ++i)
            eightYears << qMakePair(i * 155.0, false);
        QTest::newRow("one frame, eight years") << eightYears << "20 sessions over 8.0 years"
                                                << "";
        // Reported: the titles said "(22 sessions)" and "span 275 days" while the note said the
        // velocity came from 12 of 22 sessions and cautioned over the mark's 1.5 years.
        SessionDays twoFrames;
        for (int i = 0; i < 10; ++i)
            twoFrames << qMakePair(i * 30.0, true);
        for (int i = 0; i < 12; ++i)
            twoFrames << qMakePair(300.0 + i * 25.0, false);
        QTest::newRow("two frames: the velocity's frame")
            << twoFrames << "12 of 22 sessions over 275 days"
            << "velocity from 12 of 22 sessions over 275 days: not "
               "reliable under 2.5 years";
        SessionDays elevenDays;
        for (int i = 0; i < 12; ++i)
            elevenDays << qMakePair(double(i), false);
        QTest::newRow("one frame, eleven days")
            << elevenDays << "12 sessions over 11 days"
            << "velocity from 12 sessions over 11 days: not reliable under 2.5 years";
        QTest::newRow("one session: no line") << SessionDays{qMakePair(0.0, false)} << "1 session"
                                              << "";
    }
    void fitBasisSaidAlike()
    {
        QFETCH(SessionDays, sessions);
        QFETCH(QString, basis);
        QFETCH(QString, caution);
        QStringList rows;
        for (const auto &[days, older] : sessions) {
            Setup s;
            s.start = StartText(At(2023, 1, 10, 12) + days);
            s.frame = older ? kNad83Cors96 : kNad83_2011;
            rows << SetupRow(s);
        }
        const ChartData data = BuildChartData(kSetupHeader, rows);
        QCOMPARE(int(data.Marks.size()), 1);
        const MarkChart &m = data.Marks[0];
        for (const ChartSeries &s : m.Series) {
            QCOMPARE(FitBasisText(s), basis);
            // The title gives the one count and span, the fitted ones, and doubts them on its
            // second line when the span is short.
            const QStringList title = SeriesTitle(s).split(QLatin1Char('\n'));
            QVERIFY2(title.first().endsWith(QStringLiteral("  (") + basis + QLatin1Char(')')),
                     qPrintable(title.first()));
            QCOMPARE(title.mid(1),
                     caution.isEmpty()
                         ? QStringList()
                         : QStringList{QStringLiteral("velocity not reliable under 2.5 years")});
        }
        QCOMPARE(MarkSpanNote(m), caution);
        // The note on the frames says it in the same words; so does the log.
        const QStringList notes = VelocityNotes(m);
        const QStringList logged = VelocityLogLines(data);
        if (m.Series[ccNorth].SeveralFrames()) {
            QCOMPARE(notes.value(0), QStringLiteral("Sessions in 2 frames: velocity from ") + kNad83_2011 +
                                         QStringLiteral(", ") + basis +
                                         QStringLiteral("; frames are fitted apart."));
            QVERIFY2(logged.value(0).endsWith(QStringLiteral(", ") + basis), qPrintable(logged.value(0)));
        }
        // No other count or span of the sessions is said anywhere.
        for (const QString &text : notes + logged + QStringList{caution}) {
            QVERIFY2(!text.contains(QStringLiteral("1.5 years")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("(22 sessions")), qPrintable(text));
        }
    }

    void markSpanNoteNamesComponents_data()
    {
        // The span each component's line covers in days (0: no line), North, East, Up; the caution.
        QTest::addColumn<QList<double>>("spans");
        QTest::addColumn<QString>("caution");
        QTest::newRow("all alike") << QList<double>{100, 100, 100}
                                   << "velocity from 8 sessions over 100 days: not reliable under 2.5 years";
        QTest::newRow("Up without a line")
            << QList<double>{100, 100, 0}
            << "velocity from 8 sessions over 100 days: not reliable under 2.5 years";
        QTest::newRow("Up long enough")
            << QList<double>{100, 100, 1000}
            << "velocity from 8 sessions over 100 days (North, East): not reliable "
               "under 2.5 years";
        QTest::newRow("Up over another span") << QList<double>{100, 100, 30}
                                              << "velocity from 8 sessions over 100 days (North, East), 8 "
                                                 "sessions over 30 days (Up): not reliable "
                                                 "under 2.5 years";
        QTest::newRow("none too short") << QList<double>{1000, 2000, 0} << "";
    }
    void markSpanNoteNamesComponents()
    {
        QFETCH(QList<double>, spans);
        QFETCH(QString, caution);
        MarkChart m;
        const char *const names[] = {"North", "East", "Up"};
        for (int c = 0; c < kChartComponents; ++c) {
            ChartSeries &s = m.Series[size_t(c)];
            s.Name = QLatin1String(names[c]);
            s.Points.resize(8);
            FrameFit &fit = s.Fits.emplace_back();
            fit.HasLine = spans[c] > 0;
            fit.LineFromDay = 45000;
            fit.LineToDay = 45000 + spans[c];
        }
        QCOMPARE(MarkSpanNote(m), caution);
    }

    void frameColour_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<uint>("rgb");
        QTest::newRow("the velocity's frame") << 0 << 0x0072b2u;
        QTest::newRow("second") << 1 << 0xe69f00u;
        QTest::newRow("third") << 2 << 0x009e73u;
        QTest::newRow("fourth") << 3 << 0xcc79a7u;
        QTest::newRow("fifth") << 4 << 0x56b4e9u;
        QTest::newRow("sixth: round again") << 5 << 0x0072b2u;
        QTest::newRow("below 0 is no crash") << -1 << 0x56b4e9u;
    }
    void frameColour()
    {
        QFETCH(int, index);
        QFETCH(uint, rgb);
        QCOMPARE(FrameColourRgb(index), rgb);
        // Each of the five its own.
        QSet<uint> colours;
        for (int i = 0; i < 5; ++i)
            colours.insert(FrameColourRgb(i));
        QCOMPARE(colours.size(), 5);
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
        QCOMPARE(s.Main().HasLine, line);
        QCOMPARE(s.Main().HasStdErr, stdErr);
        if (!line)
            QCOMPARE(s.Main().VelocityMmYr, 0.0);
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
        QCOMPARE_NEAR(east.Main().VelocityMmYr, -5.449641, 1e-6);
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

    void frameKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        // The realization's epoch belongs to a NAD 83 frame.
        QTest::newRow("NAD 83 (2011)") << "NAD_83(2011)(EPOCH:2010.0000)" << "NAD_83(2011)(EPOCH:2010.0000)";
        // Written with or without the underscore, one frame.
        QTest::newRow("NAD 83 (CORS96)") << "NAD83(CORS96)(EPOCH:2002.0000)" << "NAD_83(CORS96)(EPOCH:2002.0000)";
        QTest::newRow("blanks around and between") << "  NAD_83(PA11)   (EPOCH:2010.0000) "
                                                   << "NAD_83(PA11) (EPOCH:2010.0000)";
        // The epoch after a global frame is the session's own.
        QTest::newRow("ITRF at the session's epoch") << "ITRF2014 (EPOCH:2020.5183)" << "ITRF2014";
        QTest::newRow("another session, same frame") << "ITRF2014  (EPOCH:2024.1641)" << "ITRF2014";
        QTest::newRow("one-frame report") << "IGS08 (EPOCH:2014.65658)" << "IGS08";
        QTest::newRow("lower case") << "igs14 (epoch:2019.1234)" << "igs14";
        QTest::newRow("no epoch") << "ITRF2014" << "ITRF2014";
        QTest::newRow("none") << "" << "";
    }
    void frameKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(FrameKey(text), key);
    }

    void decimalYear_data()
    {
        QTest::addColumn<double>("day");
        QTest::addColumn<double>("year");
        QTest::newRow("J2000.0") << At(2000, 1, 1, 12) << 2000.0;
        QTest::newRow("half a year of 365.25 days on") << At(2000, 7, 2, 3) << 2000.5;
        // 2000 has 366 days: the year of 365.25 ends six hours before its last day does.
        QTest::newRow("a year of 365.25 days on") << At(2000, 12, 31, 18) << 2001.0;
        QTest::newRow("before") << At(1999, 1, 1, 6) << 1999.0;
    }
    void decimalYear()
    {
        QFETCH(double, day);
        QFETCH(double, year);
        QCOMPARE_NEAR(DecimalYear(day), year, 1e-12);
    }

    void antennaChanges_data()
    {
        // Sessions as "start|ANT_NAME|ARP_HT" in the order of the rows; the changes found as
        // "start|from|to".
        QTest::addColumn<QStringList>("sessions");
        QTest::addColumn<QStringList>("changes");
        const QString a = QStringLiteral("TRM57971.00     NONE");
        const QString b = QStringLiteral("TRM59800.80     SCIT");
        QTest::newRow("none") << QStringList{QStringLiteral("2020/01/10  12:00:00|") + a + QStringLiteral("|1.500"),
                                             QStringLiteral("2020/06/10  12:00:00|") + a + QStringLiteral("|1.500")}
                              << QStringList();
        QTest::newRow("new antenna and height")
            << QStringList{QStringLiteral("2020/01/10  12:00:00|") + a + QStringLiteral("|1.500"),
                           QStringLiteral("2020/06/10  12:00:00|") + b + QStringLiteral("|1.520"),
                           QStringLiteral("2020/09/10  12:00:00|") + b + QStringLiteral("|1.520")}
            << QStringList{QStringLiteral("2020/06/10  12:00:00|TRM57971.00 NONE 1.500|TRM59800.80 SCIT 1.520")};
        QTest::newRow("height only")
            << QStringList{QStringLiteral("2020/01/10  12:00:00|") + a + QStringLiteral("|2.000"),
                           QStringLiteral("2020/06/10  12:00:00|") + a + QStringLiteral("|1.800"),
                           QStringLiteral("2020/09/10  12:00:00|") + a + QStringLiteral("|2.000")}
            << QStringList{QStringLiteral("2020/06/10  12:00:00|TRM57971.00 NONE 2.000|TRM57971.00 NONE 1.800"),
                           QStringLiteral("2020/09/10  12:00:00|TRM57971.00 NONE 1.800|TRM57971.00 NONE 2.000")};
        QTest::newRow("the same height written otherwise, the same name spaced otherwise")
            << QStringList{QStringLiteral("2020/01/10  12:00:00|") + a + QStringLiteral("|1.5"),
                           QStringLiteral("2020/06/10  12:00:00|TRM57971.00 NONE|1.5000")}
            << QStringList();
        // The two report layouts write one setup as "NONE NONE" and as "NONE": no change.
        QTest::newRow("type alone means no radome")
            << QStringList{QStringLiteral("2024/05/30  00:00:00|NONE NONE|0.000"),
                           QStringLiteral("2024/06/30  00:00:00|NONE|0.000")}
            << QStringList();
        // In time order, not the rows'.
        QTest::newRow("rows out of time order")
            << QStringList{QStringLiteral("2020/09/10  12:00:00|") + b + QStringLiteral("|1.520"),
                           QStringLiteral("2020/01/10  12:00:00|") + a + QStringLiteral("|1.500"),
                           QStringLiteral("2020/06/10  12:00:00|") + b + QStringLiteral("|1.520")}
            << QStringList{QStringLiteral("2020/06/10  12:00:00|TRM57971.00 NONE 1.500|TRM59800.80 SCIT 1.520")};
        // A session that does not say is no change, and the next is compared with the last that did.
        QTest::newRow("a session without antenna cells")
            << QStringList{QStringLiteral("2020/01/10  12:00:00|") + a + QStringLiteral("|1.500"),
                           QStringLiteral("2020/06/10  12:00:00||"),
                           QStringLiteral("2020/09/10  12:00:00|") + b + QStringLiteral("|1.500")}
            << QStringList{QStringLiteral("2020/09/10  12:00:00|TRM57971.00 NONE 1.500|TRM59800.80 SCIT 1.500")};
        QTest::newRow("undated rows do not count")
            << QStringList{QStringLiteral("2020/01/10  12:00:00|") + a + QStringLiteral("|1.500"),
                           QStringLiteral("|") + b + QStringLiteral("|1.520"),
                           QStringLiteral("2020/09/10  12:00:00|") + a + QStringLiteral("|1.500")}
            << QStringList();
    }
    void antennaChanges()
    {
        QFETCH(QStringList, sessions);
        QFETCH(QStringList, changes);
        QStringList rows;
        for (const QString &session : sessions) {
            const QStringList parts = session.split(QLatin1Char('|'));
            Setup s;
            s.start = parts[0];
            s.antenna = parts[1];
            s.height = parts[2];
            rows << SetupRow(s);
        }
        const ChartData data = BuildChartData(kSetupHeader, rows);
        QCOMPARE(int(data.Marks.size()), 1);
        const MarkChart &m = data.Marks[0];
        QStringList found;
        for (const SessionChange &c : m.AntennaChanges)
            found << StartText(c.Day) + QLatin1Char('|') + c.From + QLatin1Char('|') + c.To;
        QCOMPARE(found, changes);
        QVERIFY(m.FrameChanges.empty());
        // MIDAS steps at each of them.
        QCOMPARE(int(m.Steps().size()), int(changes.size()));
    }

    void framesFittedApart_data()
    {
        // The frames of twenty sessions (the first ten and the last ten) every 0.2 years, north
        // rising 3 mm/yr; the fits expected, and the frame changes.
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<int>("fits");
        QTest::newRow("one frame") << kNad83_2011 << kNad83_2011 << 1;
        QTest::newRow("one frame spaced otherwise") << QStringLiteral("NAD_83(2011) (EPOCH:2010.0000)")
                                                    << QStringLiteral(" NAD_83(2011)   (EPOCH:2010.0000)  ") << 1;
        // A new epoch every session, and no new frame.
        QTest::newRow("ITRF at each session's epoch") << QStringLiteral("ITRF2014 (EPOCH:%1)")
                                                      << QStringLiteral("ITRF2014 (EPOCH:%1)") << 1;
        QTest::newRow("two realizations of NAD 83") << kNad83Cors96 << kNad83_2011 << 2;
        QTest::newRow("two ITRFs") << QStringLiteral("IGS08 (EPOCH:%1)") << QStringLiteral("ITRF2014 (EPOCH:%1)") << 2;
    }
    void framesFittedApart()
    {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(int, fits);
        // The older frame has 8 sessions, the newer 12, 30 mm higher (another frame's numbers).
        QStringList rows;
        for (int i = 0; i < 20; ++i) {
            Setup s;
            const TDateTime day = At(2018, 1, 10, 12) + i * 73.05;
            s.start = StartText(day);
            // "%1" stands for the session's epoch.
            s.frame = i < 8 ? older : newer;
            if (s.frame.contains(QLatin1String("%1")))
                s.frame = s.frame.arg(DecimalYear(day), 0, 'f', 4);
            s.north = QString::number(4000000.0 + 0.0006 * i + (fits == 2 && i >= 8 ? 0.030 : 0.0), 'f', 4);
            rows << SetupRow(s);
        }
        const ChartData data = BuildChartData(kSetupHeader, rows);
        const MarkChart &m = data.Marks[0];
        const ChartSeries &north = m.Series[ccNorth];
        QCOMPARE(int(north.Fits.size()), fits);
        QCOMPARE(north.Sessions(), 20);
        QCOMPARE(north.MainSessions(), fits == 2 ? 12 : 20);
        QCOMPARE(north.MainFit, fits - 1);
        QCOMPARE(int(m.FrameChanges.size()), fits - 1);
        // Each frame's line is the 3 mm/yr the sessions rise by, and through them: the offset
        // between the frames is no velocity.
        QCOMPARE_NEAR(north.Main().VelocityMmYr, 3.0, 1e-6);
        QCOMPARE_NEAR(north.Main().StdErrMmYr, 0.0, 1e-6);
        for (const FrameFit &f : north.Fits) {
            QVERIFY(f.HasLine);
            QCOMPARE_NEAR(f.VelocityMmYr, 3.0, 1e-6);
        }
        for (const ChartPoint &p : north.Points) {
            QCOMPARE(p.Fit, fits == 2 && p.Day >= At(2019, 8, 1) ? 1 : 0);
            QCOMPARE_NEAR(p.ResidualMm, 0.0, 1e-6);
        }
        QCOMPARE(north.HasMidas, true);
        QCOMPARE_NEAR(north.MidasMmYr, 3.0, 1e-6);
        if (fits == 2) {
            QCOMPARE(north.Fits[0].Sessions, 8);
            // The frame's line runs through its sessions' offsets from the series' mean.
            QCOMPARE_NEAR(north.Fits[1].LineFromMm, north.Points[8].OffsetMm, 1e-6);
            QCOMPARE_NEAR(north.Fits[0].LineToMm, north.Points[7].OffsetMm, 1e-6);
            QCOMPARE_NEAR(m.FrameChanges[0].Day, north.Points[8].Day, 1e-9);
            QCOMPARE(m.FrameChanges[0].To, north.Fits[1].Frame);
            // The newer frame's sessions from the ninth to the twentieth: 11 x 73.05 days.
            QCOMPARE(VelocityNotes(m).first(),
                     QStringLiteral("Sessions in 2 frames: velocity from ") + north.Fits[1].Frame +
                         QStringLiteral(", 12 of 20 sessions over 2.2 years; frames are fitted apart."));
            QVERIFY2(
                VelocityLogLines(data).first().endsWith(QStringLiteral("; from ") + north.Fits[1].Frame +
                                                        QStringLiteral(", 12 of 20 sessions over 2.2 years")),
                qPrintable(VelocityLogLines(data).first()));
        } else {
            QVERIFY(VelocityNotes(m).isEmpty());
        }
    }

    void midasSteps_data()
    {
        // Twenty sessions 0.2 years apart rising 3 mm/yr, 20 mm higher from the eleventh on;
        // what changes there. MIDAS pairs each session with the one five later (a year): 15
        // pairs each way, 10 of them across the jump at 23 mm/yr; the median keeps 3 mm/yr and
        // the trim drops the 10. Across no step: 5 + 5 pairs each way. Least squares takes the
        // jump for motion: 3 + 20 mm * 50 / 665 per 0.2 years = 10.5188 mm/yr, residual sd
        // sqrt(400 * (5 - 2500 / 665) / 18) = 5.2506 mm, standard error 5 * 5.2506 /
        // sqrt(665) = 1.0181 mm/yr.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("note");
        const QString differ = QStringLiteral("North: least squares and MIDAS differ by 7.5 mm/yr, more than their "
                                              "combined uncertainty of 1.0 mm/yr: a step or outliers?");
        QTest::newRow("nothing changes") << "" << "STEP north: least squares 10.5 \u00b1 1.0 mm/yr, MIDAS 3.00 \u00b1 "
                                                 "0.00 mm/yr (30 pairs)"
                                         << differ;
        QTest::newRow("new antenna") << "antenna" << "STEP north: least squares 10.5 \u00b1 1.0 mm/yr, MIDAS 3.00 "
                                                     "\u00b1 0.00 mm/yr (20 pairs)"
                                     << differ;
        QTest::newRow("new antenna height") << "height" << "STEP north: least squares 10.5 \u00b1 1.0 mm/yr, MIDAS "
                                                           "3.00 \u00b1 0.00 mm/yr (20 pairs)"
                                            << differ;
        // Ten sessions a frame: the first frame's line and MIDAS (5 pairs each way), over 9 x 73.05
        // days.
        QTest::newRow("new frame")
            << "frame"
            << "STEP north: least squares 3.0 \u00b1 0.0 mm/yr, MIDAS 3.00 \u00b1 0.00 mm/yr "
               "(10 pairs); from NAD_83(CORS96)(EPOCH:2002.0000), 10 of 20 sessions over 1.8 "
               "years"
            << "Sessions in 2 frames: velocity from NAD_83(CORS96)(EPOCH:2002.0000), 10 of 20 "
               "sessions over 1.8 years; frames are fitted apart.";
    }
    void midasSteps()
    {
        QFETCH(QString, change);
        QFETCH(QString, line);
        QFETCH(QString, note);
        QList<Setup> sessions = SteppedSessions();
        for (int i = 0; i < 20; ++i) {
            if (change == QLatin1String("frame") && i < 10)
                sessions[i].frame = kNad83Cors96;
            if (change == QLatin1String("antenna") && i >= 10)
                sessions[i].antenna = QStringLiteral("TRM59800.80     SCIT");
            if (change == QLatin1String("height") && i >= 10)
                sessions[i].height = QStringLiteral("1.520");
        }
        QStringList rows;
        for (const Setup &s : sessions)
            rows << SetupRow(s);
        const ChartData data = BuildChartData(kSetupHeader, rows);
        const MarkChart &m = data.Marks[0];
        QCOMPARE(int(m.Steps().size()), change.isEmpty() ? 0 : 1);
        if (!change.isEmpty())
            QCOMPARE_NEAR(m.Steps().front(), m.Series[ccNorth].Points[10].Day, 1e-9);
        const QStringList lines = VelocityLogLines(data);
        // One line a component, North first.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(), line);
        QVERIFY2(VelocityNotes(m).contains(note), qPrintable(VelocityNotes(m).join(QLatin1Char('\n'))));
    }

    void velocityLogLines_data()
    {
        // A series as the fields say it; the line logged (empty: none).
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("stdErr");
        QTest::addColumn<bool>("midas");
        QTest::addColumn<bool>("frames");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("logged");
        QTest::newRow("both") << true << true << true << false << QChar(u'.')
                              << "DUTC north: least squares -22.9 \u00b1 0.2 mm/yr, MIDAS -22.17 \u00b1 1.05 mm/yr "
                                 "(366 pairs)";
        QTest::newRow("user's decimal comma") << true << true << true << false << QChar(u',')
                                              << "DUTC north: least squares -22,9 \u00b1 0,2 mm/yr, MIDAS -22,17 "
                                                 "\u00b1 1,05 mm/yr (366 pairs)";
        QTest::newRow("no standard error") << true << false << false << false << QChar(u'.')
                                           << "DUTC north: least squares -22.9 mm/yr, MIDAS: too few pairs one year "
                                              "apart: 0 (at least 4 needed)";
        QTest::newRow("no MIDAS velocity") << true << true << false << false << QChar(u'.')
                                           << "DUTC north: least squares -22.9 \u00b1 0.2 mm/yr, MIDAS: too few pairs "
                                              "one year apart: 0 (at least 4 needed)";
        QTest::newRow("several frames")
            << true << true << true << true << QChar(u'.')
            << "DUTC north: least squares -22.9 \u00b1 0.2 mm/yr, MIDAS -22.17 \u00b1 1.05 "
               "mm/yr (366 pairs); from NAD_83(2011)(EPOCH:2010.0000), 12 of 18 sessions "
               "over 2.4 years";
        QTest::newRow("no line") << false << false << false << false << QChar(u'.') << "";
    }
    void velocityLogLines()
    {
        QFETCH(bool, line);
        QFETCH(bool, stdErr);
        QFETCH(bool, midas);
        QFETCH(bool, frames);
        QFETCH(QChar, decimal);
        QFETCH(QString, logged);
        SetNumberFormat(NumberFormatSettings{decimal, decimal == u',' ? QChar(u'.') : QChar(u',')});
        ChartData data;
        MarkChart m;
        m.Mark = QStringLiteral("DUTC");
        ChartSeries &s = m.Series[ccNorth];
        s.Name = QStringLiteral("North");
        s.Points.resize(18);
        s.Fits.resize(frames ? 2 : 1);
        if (frames) {
            s.Fits[0].Frame = kNad83Cors96;
            s.Fits[0].Sessions = 6;
            s.Fits[1].Frame = kNad83_2011;
            s.Fits[1].Sessions = 12;
            s.MainFit = 1;
        }
        FrameFit &fit = s.Fits[size_t(s.MainFit)];
        fit.HasLine = line;
        fit.HasStdErr = stdErr;
        fit.VelocityMmYr = -22.94;
        fit.StdErrMmYr = 0.21;
        // 2.4 years of 365.25 days.
        fit.LineFromDay = 45000;
        fit.LineToDay = 45000 + 876.6;
        s.HasMidas = midas;
        s.MidasMmYr = midas ? -22.174 : 0;
        s.MidasSigmaMmYr = midas ? 1.049 : 0;
        s.MidasPairs = midas ? 366 : 0;
        s.MidasWhy = midas ? QString() : QStringLiteral("too few pairs one year apart: 0 (at least 4 needed)");
        m.Series[ccEast].Name = QStringLiteral("East");
        m.Series[ccUp].Name = QStringLiteral("Up");
        data.Marks.push_back(m);
        QCOMPARE(VelocityLogLines(data), logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    void velocityNotes_data()
    {
        // North's velocities: least squares and its error, MIDAS and its sigma (below 0: none);
        // the notes.
        QTest::addColumn<double>("lsq");
        QTest::addColumn<double>("error");
        QTest::addColumn<double>("midas");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<QStringList>("notes");
        // 0.73 apart, sqrt(0.2^2 + 1.05^2) = 1.069 allowed.
        QTest::newRow("within their uncertainty") << -22.9 << 0.2 << -22.17 << 1.05 << QStringList();
        // 3.1 apart, sqrt(0.2^2 + 1.0^2) = 1.020 allowed.
        QTest::newRow("further apart") << -22.9 << 0.2 << -19.8 << 1.0
                                       << QStringList{QStringLiteral(
                                              "North: least squares and MIDAS differ by 3.1 mm/yr, more than their "
                                              "combined uncertainty of 1.0 mm/yr: a step or outliers?")};
        // 5 apart, sqrt(3^2 + 4^2) = 5 allowed.
        QTest::newRow("just as far apart as allowed") << 5.0 << 3.0 << 0.0 << 4.0 << QStringList();
        // Rounded alike to one decimal, the two numbers get two.
        QTest::newRow("apart by a little more than allowed")
            << 0.0 << 0.6 << 1.04 << 0.8
            << QStringList{QStringLiteral("North: least squares and MIDAS differ by 1.04 mm/yr, more than their "
                                          "combined uncertainty of 1.00 mm/yr: a step or outliers?")};
        QTest::newRow("no MIDAS velocity") << -22.9 << 0.2 << 0.0 << -1.0
                                           << QStringList{QStringLiteral("No MIDAS velocity for North: too few pairs "
                                                                         "one year apart: 2 (at least 4 needed).")};
    }
    void velocityNotes()
    {
        QFETCH(double, lsq);
        QFETCH(double, error);
        QFETCH(double, midas);
        QFETCH(double, sigma);
        QFETCH(QStringList, notes);
        MarkChart m;
        const char *const names[] = {"North", "East", "Up"};
        for (int c = 0; c < kChartComponents; ++c)
            m.Series[size_t(c)].Name = QLatin1String(names[c]);
        ChartSeries &s = m.Series[ccNorth];
        FrameFit &fit = s.Fits.emplace_back();
        fit.HasLine = fit.HasStdErr = true;
        fit.VelocityMmYr = lsq;
        fit.StdErrMmYr = error;
        s.HasMidas = sigma >= 0;
        s.MidasMmYr = midas;
        s.MidasSigmaMmYr = std::max(0.0, sigma);
        s.MidasWhy = s.HasMidas ? QString() : QStringLiteral("too few pairs one year apart: 2 (at least 4 needed)");
        QCOMPARE(VelocityNotes(m), notes);
        // Components without a line have nothing to say; with the same reason they share a note.
        if (!s.HasMidas) {
            m.Series[ccUp] = s;
            m.Series[ccUp].Name = QStringLiteral("Up");
            QCOMPARE(VelocityNotes(m), QStringList{QStringLiteral("No MIDAS velocity for North, Up: too few pairs "
                                                                  "one year apart: 2 (at least 4 needed).")});
        }
    }

    void antennaChangeLabel_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("label");
        QTest::newRow("short enough") << "TRM57971.00 NONE 1.500" << "TRM59800.80 SCIT 1.520"
                                      << "TRM57971.00 NONE 1.500 \u2192 TRM59800.80 SCIT 1.520";
        // The name gives way, the height stays.
        QTest::newRow("long name") << "JAVRINGANT_DM SCIS 10.0083" << "TRM57971.00 NONE 1.500"
                                   << "JAVRINGANT_DM S\u2026 10.0083 \u2192 TRM57971.00 NONE 1.500";
        QTest::newRow("another height only") << "TRM57971.00 NONE 2.000" << "TRM57971.00 NONE 1.800"
                                             << "TRM57971.00 NONE 2.000 \u2192 1.800";
        QTest::newRow("another radome, same height") << "TRM57971.00 NONE 2.000" << "TRM57971.00 SCIT 2.000"
                                                     << "TRM57971.00 NONE 2.000 \u2192 TRM57971.00 SCIT 2.000";
        QTest::newRow("another height, long name") << "JAVRINGANT_DM SCIS 10.0083" << "JAVRINGANT_DM SCIS 0.0083"
                                                   << "JAVRINGANT_DM S\u2026 10.0083 \u2192 0.0083";
    }
    void antennaChangeLabel()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, label);
        SessionChange c;
        c.Day = At(2021, 6, 15, 12);
        c.From = from;
        c.To = to;
        QCOMPARE(AntennaChangeLabel(c), label);
        QVERIFY(AntennaChangeLabel(c).size() <= 2 * 24 + 3);
        QCOMPARE(AntennaChangeText(c), QStringLiteral("Antenna change 2021/06/15: ") + from + QStringLiteral(" \u2192 ") + to);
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
