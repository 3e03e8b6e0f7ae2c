// The summary table: header, statistics rows cell by cell, sort order of the data rows and the
// file as written (CR LF, no byte-order mark, UTF-8 names, never a partial file).
#include "numberformat.h"
#include "summarytable.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace
{

// The column names as the table lists them, without and with the two ECEF blocks.
QStringList ExpectedHeader(bool ecef)
{
    // Written out by hand rather than taken from the table code, so the two can disagree. The
    // three unconditional parts hold 10, 13 and 10 names, 33 in all; the two ECEF parts add 6
    // each, which gives 45. Every row test uses these positions as its column numbers, so a column
    // added to the table must be added here at the same place.
    QStringList h = {u"StartTime"_s, u"EndTime"_s,   u"DeltaTime"_s, u"RINEX_FN"_s, u"OverAll_RMS"_s,
                     u"OBS_Used"_s,  u"FIXED_AMB"_s, u"ARP_HT"_s,    u"ANT_NAME"_s, u"RefFrame1"_s};
    // The first ECEF block goes between RefFrame1 and LAT1 and shifts everything after it by six:
    // LAT1 is cell 10 without ECEF and cell 16 with it.
    if (ecef)
        h << u"X1"_s << u"X1_RMS"_s << u"Y1"_s << u"Y1_RMS"_s << u"Z1"_s << u"Z1_RMS"_s;
    h << u"LAT1"_s << u"LAT1_RMS"_s << u"LON1"_s << u"LON1_RMS"_s << u"EL1_HGT"_s << u"EL1_RMS"_s
      << u"ORTHO1_HT"_s << u"ORTHO1_RMS"_s << u"UTM_X"_s << u"UTM_Y"_s << u"SPC_X"_s << u"SPC_Y"_s
      << u"RefFrame2"_s;
    // The second block follows RefFrame2, so LAT2 moves by twelve in all, from cell 23 to cell 35.
    if (ecef)
        h << u"X2"_s << u"X2_RMS"_s << u"Y2"_s << u"Y2_RMS"_s << u"Z2"_s << u"Z2_RMS"_s;
    h << u"LAT2"_s << u"LAT2_RMS"_s << u"LON2"_s << u"LON2_RMS"_s << u"EL2_HT"_s << u"EL2_RMS"_s
      << u"SoftVersion"_s << u"SolutionFN"_s << u"Ephemeris"_s << u"BaseStations"_s;
    return h;
}

// Which statistics list feeds each statistics column (list order: ARP, ORMS, Lat1, Lat1RMS, ...).
const QHash<QString, int> &ListOfColumn()
{
    // List order and table order differ, so neither can be counted from the other. ARP_HT is list
    // 0 but stands after OverAll_RMS in the table, LAT2 comes directly after LAT1_RMS, and the
    // ECEF lists hold X, Y, Z and then the three RMS values where the table alternates them. Each
    // list number occurs once, which lets noValuesLeaveEmptyCells look up a name by its number.
    static const QHash<QString, int> map = {
        {u"ARP_HT"_s, 0},  {u"OverAll_RMS"_s, 1}, {u"LAT1"_s, 2},       {u"LAT1_RMS"_s, 3},
        {u"LAT2"_s, 4},    {u"LAT2_RMS"_s, 5},    {u"LON1"_s, 6},       {u"LON1_RMS"_s, 7},
        {u"LON2"_s, 8},    {u"LON2_RMS"_s, 9},    {u"EL1_HGT"_s, 10},   {u"EL1_RMS"_s, 11},
        {u"EL2_HT"_s, 12}, {u"EL2_RMS"_s, 13},    {u"ORTHO1_HT"_s, 14}, {u"ORTHO1_RMS"_s, 15},
        {u"UTM_X"_s, 16},  {u"UTM_Y"_s, 17},      {u"SPC_X"_s, 18},     {u"SPC_Y"_s, 19},
        {u"X1"_s, 20},     {u"Y1"_s, 21},         {u"Z1"_s, 22},        {u"X1_RMS"_s, 23},
        {u"Y1_RMS"_s, 24}, {u"Z1_RMS"_s, 25},     {u"X2"_s, 26},        {u"Y2"_s, 27},
        {u"Z2"_s, 28},     {u"X2_RMS"_s, 29},     {u"Y2_RMS"_s, 30},    {u"Z2_RMS"_s, 31},
    };
    return map;
}

// These four columns hold degrees and are checked with 8 decimals, since 0.00000001 degree is
// about a millimetre on the ground while 4 decimals would only resolve some 11 metres. Their RMS
// columns are not included and are expected with 4 decimals.
bool IsDegreeColumn(const QString &name)
{
    return name == u"LAT1"_s || name == u"LON1"_s || name == u"LAT2"_s || name == u"LON2"_s;
}

// The columns that must carry a yearly velocity: coordinates and heights. Latitudes and
// longitudes, every RMS column and ARP_HT are left out, so velocityRow expects their cells to be
// empty even though DistinctStats gives those lists a slope too.
const QStringList &VelocityColumns()
{
    static const QStringList cols = {u"X1"_s,    u"Y1"_s,    u"Z1"_s,    u"EL1_HGT"_s, u"ORTHO1_HT"_s,
                                     u"UTM_X"_s, u"UTM_Y"_s, u"SPC_X"_s, u"SPC_Y"_s,   u"X2"_s,
                                     u"Y2"_s,    u"Z2"_s,    u"EL2_HT"_s};
    return cols;
}

// A fixed-point text made independently of the code under test.
QString Fixed(long double v, int decimals, QChar sep)
{
    // QString::number writes a period and no group separators whatever the default locale is, so
    // only the decimal sign has to be exchanged. Example: 114.125 with 4 decimals and a comma
    // gives 114,1250.
    QString s = QString::number(double(v), 'f', decimals);
    s.replace(u'.', sep);
    return s;
}

// Every statistic of every list differs, so a value in the wrong cell shows.
StatsPerColumn DistinctStats()
{
    // A count of 3 is enough for every statistic to be shown; with one value StdDev and velocity
    // would be empty. The fractions .125, .25, .375 and .0625 are exact in binary and fit in 4
    // decimals, so no expected text depends on rounding. Example for list 14: Min 114.125, Max
    // 214.25, Rng 314.375, Avg -414.0625, StdDev 0.015. All magnitudes stay below 1000, so digit
    // grouping does not come into play.
    StatsPerColumn s{};
    for (int c = 0; c < kStatColumns; ++c) {
        s[c].Count = 3;
        s[c].Min = 100 + c + 0.125L;
        s[c].Max = 200 + c + 0.25L;
        s[c].Rng = 300 + c + 0.375L;
        s[c].Avg = -(400 + c + 0.0625L);
        s[c].StdDev = 0.001L * (c + 1);
        // Dividing by 365.25 here cancels the factor from days to years in the velocity row. List
        // 16 gets 17 mm per year and must show as 0.0170.
        s[c].Slope = (c + 1) / 365.25L / 1000; // velocity (c+1) mm per year
    }
    // The DMS row is made from the averages, so the four degree lists get values with simple
    // minutes. LAT2 lies between -1 and 0 on purpose: its whole degrees are zero, and the minus
    // sign would be lost if they were printed as a plain integer. LON2 checks a longitude above
    // 180, which stays 249 and is not wrapped to a negative one.
    s[2].Avg = 40.5;   // Lat1: 40 30 0
    s[6].Avg = 105.25; // Lon1: 105 15 0
    s[4].Avg = -0.5;   // Lat2: -0 30 0
    s[8].Avg = 249.75; // Lon2: 249 45 0
    return s;
}

// Empty parts are kept by split, so the number of cells is always the number of tabs plus one, and
// trailing empty columns count as well.
QStringList Cells(const QString &line)
{
    return line.split(u'\t');
}

// Sets the number format for the whole process, not just for the caller. The group separator is
// always the opposite sign, so the two never coincide.
void SetSeparator(QChar decimal)
{
    NumberFormatSettings s;
    s.decimalSeparator = decimal;
    s.groupSeparator = decimal == u',' ? QLatin1Char('.') : QLatin1Char(',');
    SetNumberFormat(s);
}

// Hidden entries are included so that a leftover temporary file with a leading dot would show too.
// Sorting by name makes two listings comparable as plain lists.
QStringList Listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// Checks the summary table from the inside out: single lines from SummaryHeaderLine and
// SummaryStatisticsLines, the assembled list from SummaryFileLines, the row order from
// SortSummaryRows, and last the bytes and the failure behaviour of WriteSummaryFile. Statistics
// are either made up by DistinctStats or computed from points through AddPoint and
// ComputeAllStats. The number format, default locale, file size limit and write limit belong to
// the whole process, so a test that changes one must put it back or rely on init.
class TestSummary : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each of its data rows. The comma rows of
    // plainRows and zeroStatisticsLiteral leave the comma format set, and the tests after them
    // expect a period.
    void init() { SetSeparator(u'.'); }

    void header_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF") << false;
        QTest::newRow("with ECEF") << true;
    }
    void header()
    {
        QFETCH(bool, ecef);
        const QString line = SummaryHeaderLine(ecef);
        QCOMPARE(Cells(line), ExpectedHeader(ecef));
        // The plain numbers guard against a column dropped from both the table and ExpectedHeader,
        // which the comparison above would not notice.
        QCOMPARE(Cells(line).size(), ecef ? 45 : 33);
        QVERIFY(!line.endsWith(u'\t'));
    }

    void headerLiteral()
    {
        // The whole line as one text, independent of ExpectedHeader, so a misspelt name there
        // cannot go unnoticed together with the same mistake in the table.
        QCOMPARE(SummaryHeaderLine(false),
                 u"StartTime\tEndTime\tDeltaTime\tRINEX_FN\tOverAll_RMS\tOBS_Used\tFIXED_AMB\tARP_HT\t"
                 "ANT_NAME\tRefFrame1\tLAT1\tLAT1_RMS\tLON1\tLON1_RMS\tEL1_HGT\tEL1_RMS\tORTHO1_HT\t"
                 "ORTHO1_RMS\tUTM_X\tUTM_Y\tSPC_X\tSPC_Y\tRefFrame2\tLAT2\tLAT2_RMS\tLON2\tLON2_RMS\t"
                 "EL2_HT\tEL2_RMS\tSoftVersion\tSolutionFN\tEphemeris\tBaseStations"_s);
    }

    // Each of the five plain rows, cell by cell against the header: the label, the column's
    // statistic (8 decimals in the degree columns, 4 elsewhere), empty cells elsewhere.
    void plainRows_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::addColumn<QString>("decimal");
        QTest::newRow("without ECEF") << false << u"."_s;
        QTest::newRow("with ECEF") << true << u"."_s;
        QTest::newRow("comma format with ECEF") << true << u","_s;
    }
    void plainRows()
    {
        QFETCH(bool, ecef);
        QFETCH(QString, decimal);
        const QChar sep = decimal.at(0);
        SetSeparator(sep);
        const StatsPerColumn stats = DistinctStats();
        const QStringList lines = SummaryStatisticsLines(stats, ecef);
        // The rows have fixed positions that the other tests rely on: 0 to 4 are Min, Max, Rng,
        // Avg and StdDev, 5 is DMS and 6 is Velocity. Checking the size first also keeps the at()
        // calls below within range.
        QCOMPARE(lines.size(), 7);
        const QStringList header = ExpectedHeader(ecef);
        const QStringList labels = {u"Min"_s, u"Max"_s, u"Rng"_s, u"Avg"_s, u"StdDev"_s};
        using Field = long double StatResult::*;
        // Pointers to members in the same order as the labels, so that r selects both the row and
        // the statistic it must show.
        const Field fields[] = {&StatResult::Min, &StatResult::Max, &StatResult::Rng, &StatResult::Avg,
                                &StatResult::StdDev};
        for (int r = 0; r < 5; ++r) {
            const QStringList cells = Cells(lines.at(r));
            QCOMPARE(cells.size(), header.size());
            QCOMPARE(cells.at(0), labels.at(r));
            for (int i = 1; i < header.size(); ++i) {
                const QString &name = header.at(i);
                QString expected;
                // Example: ORTHO1_HT is list 14, so its Min cell must read 114.1250, or 114,1250
                // in the comma format, while the Max cell of LAT1, list 2, must read 202.25000000.
                // Columns without a list, such as ANT_NAME, keep the empty text.
                if (ListOfColumn().contains(name))
                    expected = Fixed(stats[ListOfColumn().value(name)].*fields[r],
                                     IsDegreeColumn(name) ? 8 : 4, sep);
                // QVERIFY2 is used for its message, which names the row and the column; a plain
                // comparison in this loop would not tell which of the many cells failed.
                QVERIFY2(cells.at(i) == expected, qPrintable(labels.at(r) + u" "_s + name + u": "_s +
                                                             cells.at(i) + u" != "_s + expected));
            }
        }
    }

    void dmsRow_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF") << false;
        QTest::newRow("with ECEF") << true;
    }
    void dmsRow()
    {
        QFETCH(bool, ecef);
        const QStringList cells = Cells(SummaryStatisticsLines(DistinctStats(), ecef).at(5));
        const QStringList header = ExpectedHeader(ecef);
        // Shorter than the header: the line ends with the LON2 value.
        QCOMPARE(cells.size(), ecef ? 38 : 26);
        // The same length once more, derived from the header: LON2 is cell 25 or 37, so the row
        // has 26 or 38 cells. No tabs follow it, unlike in the other six rows.
        QCOMPARE(cells.size(), header.indexOf(u"LON2"_s) + 1);
        QCOMPARE(cells.at(0), u"DMS"_s);
        for (int i = 1; i < cells.size(); ++i) {
            const QString &name = header.at(i);
            QString expected;
            // Only the four degree columns are filled. Each value is split into whole degrees,
            // whole minutes and seconds with 6 decimals: 105.25 becomes 105 degrees and 0.25 * 60
            // = 15 minutes.
            if (name == u"LAT1"_s)
                expected = u"40 30 0.000000"_s;
            else if (name == u"LON1"_s)
                expected = u"105 15 0.000000"_s;
            else if (name == u"LAT2"_s)
                expected = u"-0 30 0.000000"_s;
            else if (name == u"LON2"_s)
                expected = u"249 45 0.000000"_s;
            QVERIFY2(cells.at(i) == expected, qPrintable(name + u": "_s + cells.at(i)));
        }
    }

    void velocityRow_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::newRow("without ECEF") << false;
        QTest::newRow("with ECEF") << true;
    }
    void velocityRow()
    {
        QFETCH(bool, ecef);
        const StatsPerColumn stats = DistinctStats();
        const QStringList cells = Cells(SummaryStatisticsLines(stats, ecef).at(6));
        const QStringList header = ExpectedHeader(ecef);
        QCOMPARE(cells.size(), header.size());
        QCOMPARE(cells.at(0), u"Velocity (m/yr)"_s);
        for (int i = 1; i < header.size(); ++i) {
            const QString &name = header.at(i);
            QString expected;
            // The expected value comes from the list number alone, because DistinctStats gave list
            // n a slope of n + 1 mm per year: Z2 is list 28 and must read 0.0290.
            if (VelocityColumns().contains(name))
                expected = Fixed((ListOfColumn().value(name) + 1) / 1000.0L, 4, u'.');
            QVERIFY2(cells.at(i) == expected,
                     qPrintable(name + u": "_s + cells.at(i) + u" != "_s + expected));
        }
    }

    void velocityIsSlopeTimesYear()
    {
        StatsPerColumn stats{};
        stats[10].Count = 2;
        stats[10].Slope = 0.5L; // EL1_HGT: 0.5 m per day
        const QStringList cells = Cells(SummaryStatisticsLines(stats, false).at(6));
        // 0.5 * 365.25 = 182.625. The value settles the length of the year, as 365 days would give
        // 182.5000.
        QCOMPARE(cells.at(ExpectedHeader(false).indexOf(u"EL1_HGT"_s)), u"182.6250"_s);
    }

    // From points to the velocity cell: two reports a day apart whose EL HGT grows by 0.5 m.
    void velocityFromPoints()
    {
        PointsPerColumn points;
        // The last argument is the day number, so the two points lie one day apart and the slope
        // is 0.5 per day, with an average of 5.25.
        AddPoint(points[10], u"5.0"_s, 10000);
        AddPoint(points[10], u"5.5"_s, 10001);
        for (int c = 0; c < kStatColumns; ++c) {
            if (c != 10) {
                // The other lists get the same two days with an empty text, as for a report that
                // lacks the value. Such points must count as no value, neither as zero nor as an
                // error.
                AddPoint(points[c], QString(), 10000);
                AddPoint(points[c], QString(), 10001);
            }
        }
        const QStringList lines = SummaryStatisticsLines(ComputeAllStats(points), false);
        const int col = ExpectedHeader(false).indexOf(u"EL1_HGT"_s);
        QCOMPARE(Cells(lines.at(3)).at(col), u"5.2500"_s);     // Avg
        QCOMPARE(Cells(lines.at(6)).at(col), u"182.6250"_s);   // Velocity (m/yr)
        QCOMPARE(Cells(lines.at(6)).at(col + 2), QString());   // ORTHO1_HT: no values, no velocity
    }

    // Values that are all 0: every statistic 0, the rows exactly as a surveyor sees them.
    void zeroStatisticsLiteral_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QStringList>("expected");
        // Each filled cell brings its own closing tab, so the bare tabs in the texts below stand
        // for empty cells or for the step to the next filled column.
        const QString z4 = u"0.0000\t"_s, z8 = u"0.00000000\t"_s;
        auto plain = [&](const QString &label, bool ecef) {
            // The label is cell 0 and four tabs lead to OverAll_RMS in cell 4. Two empty cells
            // follow before ARP_HT in cell 7, and two more before cell 10, where either the first
            // ECEF block or LAT1 begins.
            QString r = label + u"\t\t\t\t"_s + z4 + u"\t\t"_s + z4 + u"\t\t"_s;
            if (ecef)
                r += z4.repeated(6);
            r += z8 + z4 + z8 + z4 + z4.repeated(8) + u"\t"_s;
            if (ecef)
                r += z4.repeated(6);
            // The last three tabs separate four empty cells, SoftVersion to BaseStations; the row
            // does not end with an extra tab for a 34th cell.
            r += z8 + z4 + z8 + z4 + z4 + z4 + u"\t\t\t"_s;
            return r;
        };
        const QString d = u"0 0 0.000000"_s;
        // Ten tabs lead to LAT1 in cell 10 and two more to LON1 in cell 12; eleven then reach LAT2
        // in cell 23 and two reach LON2 in cell 25, where the row ends.
        const QString dms =
            u"DMS"_s + u"\t"_s.repeated(10) + d + u"\t\t"_s + d + u"\t"_s.repeated(11) + d + u"\t\t"_s + d;
        // With ECEF the same four values stand in cells 16, 18, 35 and 37, hence 16 and 17 tabs in
        // place of 10 and 11.
        const QString dmsEcef =
            u"DMS"_s + u"\t"_s.repeated(16) + d + u"\t\t"_s + d + u"\t"_s.repeated(17) + d + u"\t\t"_s + d;
        // Ten and four tabs lead to EL1_HGT in cell 14. ORTHO1_HT is in cell 16, the four plane
        // coordinates in cells 18 to 21 and EL2_HT in cell 27; the closing tabs bring the row to
        // its 33 cells.
        const QString vel = u"Velocity (m/yr)"_s + u"\t"_s.repeated(10) + u"\t\t\t\t"_s + z4 + u"\t"_s + z4 +
                            u"\t"_s + z4 + z4 + z4 + z4 + u"\t"_s + u"\t\t\t\t"_s + z4 + u"\t\t\t\t"_s;
        // In each ECEF block a velocity alternates with the empty cell of its RMS column, so the
        // pair of value and bare tab is repeated three times.
        const QString velEcef = u"Velocity (m/yr)"_s + u"\t"_s.repeated(10) +
                                QString(z4 + u"\t"_s).repeated(3) + u"\t\t\t\t"_s + z4 + u"\t"_s + z4 +
                                u"\t"_s + z4 + z4 + z4 + z4 + u"\t"_s + QString(z4 + u"\t"_s).repeated(3) +
                                u"\t\t\t\t"_s + z4 + u"\t\t\t\t"_s;
        QStringList labels = {u"Min"_s, u"Max"_s, u"Rng"_s, u"Avg"_s, u"StdDev"_s};
        QStringList off, on;
        for (const QString &l : labels) {
            off << plain(l, false);
            on << plain(l, true);
        }
        QTest::newRow("without ECEF") << false << u"."_s << (off + QStringList{dms, vel});
        QTest::newRow("with ECEF") << true << u"."_s << (on + QStringList{dmsEcef, velEcef});
        QStringList comma;
        // No label contains a period, so replacing them all changes numbers only. The DMS seconds
        // are included: they follow the chosen decimal sign too.
        for (const QString &line : off + QStringList{dms, vel})
            comma << QString(line).replace(u'.', u',');
        QTest::newRow("comma format") << false << u","_s << comma;
    }
    void zeroStatisticsLiteral()
    {
        QFETCH(bool, ecef);
        QFETCH(QString, decimal);
        QFETCH(QStringList, expected);
        SetSeparator(decimal.at(0));
        PointsPerColumn points;
        for (PointList &list : points) {
            // Two points on different days are needed, since a single one would leave StdDev and
            // velocity empty instead of zero.
            QVERIFY(AddPoint(list, u"0"_s, 10000));
            QVERIFY(AddPoint(list, u"0"_s, 10001));
        }
        const QStringList got = SummaryStatisticsLines(ComputeAllStats(points), ecef);
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i), expected.at(i));
    }

    // Statistics of no values are empty cells, never zeros: a folder without reports, and a
    // column no report had a value for. The rows keep their cells (tabs) all the same.
    void noValuesLeaveEmptyCells_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::addColumn<int>("withValues"); // the one list that has values; -1 for none
        // Reported: an empty folder gave Min, Max, Avg, StdDev, DMS and Velocity rows of zeros.
        QTest::newRow("no reports") << false << -1;
        // The -1 rows leave all lists without points, which is what a folder without reports
        // gives.
        QTest::newRow("no reports, with ECEF") << true << -1;
        QTest::newRow("only EL1_HGT has values") << false << 10;
        QTest::newRow("only LAT1 has values, with ECEF") << true << 2;
    }
    void noValuesLeaveEmptyCells()
    {
        QFETCH(bool, ecef);
        QFETCH(int, withValues);
        PointsPerColumn points;
        if (withValues >= 0) {
            QVERIFY(AddPoint(points[withValues], u"40.5"_s, 10000));
            QVERIFY(AddPoint(points[withValues], u"40.5"_s, 10001));
        }
        const QStringList lines = SummaryStatisticsLines(ComputeAllStats(points), ecef);
        QCOMPARE(lines.size(), 7);
        const QStringList header = ExpectedHeader(ecef);
        // Finds the column name by list number, 10 giving EL1_HGT and 2 giving LAT1. Without
        // values it is an empty text that matches no header name, so the loop below then skips no
        // column.
        const QString filled = withValues < 0 ? QString() : ListOfColumn().key(withValues);
        const QStringList labels = {u"Min"_s, u"Max"_s, u"Rng"_s, u"Avg"_s, u"StdDev"_s, u"DMS"_s,
                                    u"Velocity (m/yr)"_s};
        for (int r = 0; r < lines.size(); ++r) {
            const QStringList cells = Cells(lines.at(r));
            QCOMPARE(cells.at(0), labels.at(r));
            // The layout stays: as many cells as the header (the DMS row up to LON2).
            QCOMPARE(cells.size(), r == 5 ? header.indexOf(u"LON2"_s) + 1 : header.size());
            for (int i = 1; i < cells.size(); ++i) {
                // The filled column is left out here and checked after the loop; all other cells
                // must be empty in all seven rows.
                if (header.at(i) == filled)
                    continue;
                QVERIFY2(cells.at(i).isEmpty(), qPrintable(labels.at(r) + u" "_s + header.at(i) + u": "_s + cells.at(i)));
            }
        }
        if (withValues >= 0) {
            const int col = int(header.indexOf(filled));
            // The average of two equal values, 40.50000000 in LAT1 and 40.5000 in EL1_HGT. The
            // height also gets a velocity of 0.0000: two equal values on two days do have a slope,
            // namely zero, and that must not look like a missing one.
            QCOMPARE(Cells(lines.at(3)).at(col), Fixed(40.5L, withValues == 2 ? 8 : 4, u'.'));
            if (withValues == 2)
                QCOMPARE(Cells(lines.at(5)).at(col), u"40 30 0.000000"_s);
            else
                QCOMPARE(Cells(lines.at(6)).at(col), u"0.0000"_s);
        }
        // The whole file: header, no rows, an empty line, the seven rows.
        const QStringList file = SummaryFileLines({}, ComputeAllStats(points), ecef);
        // One header line, one empty line and seven statistics lines. The separating empty line is
        // written even if there are no data rows.
        QCOMPARE(file.size(), 9);
        QCOMPARE(file.mid(2), lines);
    }

    // One session: its values are the minimum, maximum and mean (not 0); no spread, no velocity.
    void oneValueStatistics()
    {
        PointsPerColumn points;
        QVERIFY(AddPoint(points[2], u"40.5"_s, 45000)); // LAT1
        const StatsPerColumn stats = ComputeAllStats(points);
        const QStringList lines = SummaryStatisticsLines(stats, false);
        const int col = int(ExpectedHeader(false).indexOf(u"LAT1"_s));
        // Rows 0, 1 and 3 are Min, Max and Avg.
        for (int r : {0, 1, 3})
            QCOMPARE(Cells(lines.at(r)).at(col), u"40.50000000"_s);
        QCOMPARE(Cells(lines.at(2)).at(col), u"0.00000000"_s); // Rng
        QCOMPARE(Cells(lines.at(4)).at(col), QString());        // StdDev
        QCOMPARE(Cells(lines.at(5)).at(col), u"40 30 0.000000"_s);
        // LAT1 never shows a velocity, so the missing slope of a single value has to be checked on
        // a height column.
        const int el = int(ExpectedHeader(false).indexOf(u"EL1_HGT"_s));
        QVERIFY(AddPoint(points[10], u"12.25"_s, 45000));
        QCOMPARE(Cells(SummaryStatisticsLines(ComputeAllStats(points), false).at(6)).at(el), QString());
    }

    void fileLines()
    {
        // The undated second row would come first if it were sorted. SummaryFileLines keeps it
        // second, so sorting is up to the caller, by SortSummaryRows beforehand.
        const QStringList rows = {u"2017/05/03  20:00:00\tA"_s, u"\tB"_s};
        const QStringList lines = SummaryFileLines(rows, StatsPerColumn{}, false);
        QCOMPARE(lines.size(), 1 + 2 + 1 + 7);
        QCOMPARE(lines.at(0), SummaryHeaderLine(false));
        QCOMPARE(lines.mid(1, 2), rows); // kept in the order given
        QCOMPARE(lines.at(3), QString());
        QVERIFY(lines.at(4).startsWith(u"Min\t"_s));
        QVERIFY(lines.at(10).startsWith(u"Velocity (m/yr)\t"_s));
    }

    void sortRows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        // The time text has a fixed width and runs from year to second, so comparing it as text
        // gives the order in time.
        const QString t = u"2017/05/03  20:00:00"_s;
        QTest::newRow("chronological by the start time text")
            << QStringList{u"2019/01/02  00:00:00\ta"_s, u"2004/11/30  10:00:00\tb"_s, t + u"\tc"_s}
            << QStringList{u"2004/11/30  10:00:00\tb"_s, t + u"\tc"_s, u"2019/01/02  00:00:00\ta"_s};
        QTest::newRow("same start time ordered by end time")
            << QStringList{t + u"\t2017/05/03  23:00:00\tx"_s, t + u"\t2017/05/03  21:00:00\ty"_s}
            << QStringList{t + u"\t2017/05/03  21:00:00\ty"_s, t + u"\t2017/05/03  23:00:00\tx"_s};
        // A byte-wise comparison would put the upper-case "X" first.
        QTest::newRow("case ignored") << QStringList{t + u"\tx\tabc"_s, t + u"\tX\tABD"_s}
                                      << QStringList{t + u"\tx\tabc"_s, t + u"\tX\tABD"_s};
        QTest::newRow("case ignored, other order") << QStringList{t + u"\tX\tABD"_s, t + u"\tx\tabc"_s}
                                                   << QStringList{t + u"\tx\tabc"_s, t + u"\tX\tABD"_s};
        // Rows that differ only in case compare equal and keep their processing order; a
        // case-sensitive collation puts the lower-case one first.
        QTest::newRow("case-only difference keeps processing order")
            << QStringList{t + u"\tREADME.TXT"_s, t + u"\treadme.txt"_s}
            << QStringList{t + u"\tREADME.TXT"_s, t + u"\treadme.txt"_s};
        // A code-unit comparison puts the umlaut after z.
        QTest::newRow("locale collation") << QStringList{t + u"\tzeta.txt"_s, t + u"\t\u00C4rger.txt"_s}
                                          << QStringList{t + u"\t\u00C4rger.txt"_s, t + u"\tzeta.txt"_s};
        // A row without a start time begins with a tab and goes before the dated ones. Among the
        // undated rows the same holds for the end time: the one lacking both comes before the one
        // that has an end time.
        QTest::newRow("undated rows first")
            << QStringList{t + u"\ta"_s, u"\t\t00:00:00\tREADME.txt"_s, u"2004/11/30  10:00:00\tb"_s,
                           u"\t2017/05/04  01:00:00\tend only"_s}
            << QStringList{u"\t\t00:00:00\tREADME.txt"_s, u"\t2017/05/04  01:00:00\tend only"_s,
                           u"2004/11/30  10:00:00\tb"_s, t + u"\ta"_s};
        QTest::newRow("duplicates kept")
            << QStringList{t + u"\ta"_s, u"2004/11/30  10:00:00\tb"_s, t + u"\ta"_s}
            << QStringList{u"2004/11/30  10:00:00\tb"_s, t + u"\ta"_s, t + u"\ta"_s};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void sortRows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        // The rows above are ordered as a German user's collation orders them.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SortSummaryRows(rows);
        // The old locale is put back before the comparison, because a failing QCOMPARE returns at
        // once and would leave the German one set for the tests that follow.
        QLocale::setDefault(saved);
        QCOMPARE(rows, expected);
    }

    // Without a locale (LANG unset or C) case is still ignored.
    void sortRowsUnderCLocale_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        const QString t = u"2017/05/03  20:00:00"_s;
        QTest::newRow("case ignored") << QStringList{t + u"\tX\tABD"_s, t + u"\tx\tabc"_s}
                                      << QStringList{t + u"\tx\tabc"_s, t + u"\tX\tABD"_s};
        // The input has the lower-case name first, the reverse of the German case. A comparison by
        // code units would put README.TXT first, so the unchanged order shows that the two rows
        // compare equal and that the sort is stable.
        QTest::newRow("case-only difference keeps processing order")
            << QStringList{t + u"\treadme.txt"_s, t + u"\tREADME.TXT"_s}
            << QStringList{t + u"\treadme.txt"_s, t + u"\tREADME.TXT"_s};
        QTest::newRow("undated rows first") << QStringList{t + u"\ta"_s, u"\t\t00:00:00\tb"_s}
                                            << QStringList{u"\t\t00:00:00\tb"_s, t + u"\ta"_s};
    }
    void sortRowsUnderCLocale()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        const QLocale saved;
        QLocale::setDefault(QLocale::c());
        SortSummaryRows(rows);
        QLocale::setDefault(saved);
        QCOMPARE(rows, expected);
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder without delimiter") << u"/data/reports"_s << u"/data/reports/SUMMARY.prn"_s;
        QTest::newRow("folder with delimiter") << u"/data/reports/"_s << u"/data/reports/SUMMARY.prn"_s;
        // Joining with a slash regardless would give /SUMMARY.prn, a file in the root folder.
        QTest::newRow("empty folder is the working folder") << QString() << u"SUMMARY.prn"_s;
    }
    void fileName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(SummaryFileName(folder), expected);
    }

    void writeFile_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::addColumn<bool>("previous");
        QTest::newRow("new file") << false << false;
        QTest::newRow("replaces a longer previous file") << false << true;
        QTest::newRow("with ECEF") << true << true;
    }
    void writeFile()
    {
        QFETCH(bool, ecef);
        QFETCH(bool, previous);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = SummaryFileName(dir.path());
        if (previous) {
            QFile old(name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Far longer than the new summary, so if the old content were overwritten without
            // being cut off, its tail would remain and the byte comparison would fail.
            old.write(QByteArray(200000, 'x'));
        }
        // A file name with characters outside ASCII, as a report can have.
        const QString row = u"2017/05/03  20:00:00\t2017/05/04  02:00:00\t06:00:00\tabcd1230.17o\t0.012"_s
                            u"\t\"Pr\u00FCfung \u00D8st.txt\"\t\"precise\"\t\"AB01,CD02\""_s;
        const QStringList rows = {row, u"\t\t00:00:00\t\"read-me.txt\""_s};
        WriteSummaryFile(name, rows, DistinctStats(), ecef);

        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.startsWith("\xFF\xFE"));
        QVERIFY(bytes.endsWith("\r\n"));
        // If both the line feeds and the carriage returns are as many as the CR LF pairs, no
        // single one of either kind is left anywhere in the file.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        // The literal is split after the escapes because a hexadecimal escape takes in all hex
        // digits that follow: the f of "fung" would otherwise become part of \xBC.
        QVERIFY(bytes.contains("\"Pr\xC3\xBC"
                               "fung \xC3\x98"
                               "st.txt\""));
        QVERIFY(bytes.contains("\r\n\r\nMin\t"));
        // The rows are expected in the order given, the dated one before the undated one, so
        // writing does not sort either. Only the data rows need UTF-8; header and statistics are
        // plain ASCII, for which Latin-1 gives the same bytes.
        QByteArray expected = SummaryHeaderLine(ecef).toLatin1() + "\r\n" + rows.at(0).toUtf8() + "\r\n" +
                              rows.at(1).toUtf8() + "\r\n\r\n";
        for (const QString &line : SummaryStatisticsLines(DistinctStats(), ecef))
            expected += line.toLatin1() + "\r\n";
        QCOMPARE(bytes, expected);
        // Nothing but the summary is left in the folder.
        QCOMPARE(Listing(dir.path()), QStringList{u"SUMMARY.prn"_s});
    }

    // A write that fails leaves the previous summary as it was and no stray file, and raises an
    // error naming the file that ends the run.
    void failingWrite_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only folder") << u"readonly"_s;
        QTest::newRow("disk full while writing") << u"sizelimit"_s;
        QTest::newRow("folder missing") << u"missing"_s;
        QTest::newRow("a folder named SUMMARY.prn") << u"folder"_s;
        // A full disk, through the platform layer's write limit: nothing fits, or the file would
        // be cut after 8 KiB (the buffered writer this replaced committed such a file).
        QTest::newRow("no space at all") << u"nospace0"_s;
        QTest::newRow("no space after 8 KiB") << u"nospace8192"_s;
    }
    void failingWrite()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.path();
        const QByteArray previous = "previous summary\r\n";
        if (how == u"missing"_s) {
            // The temporary folder itself stays empty, so the listing at the end also shows that
            // the missing folder was not created by the failed write.
            folder += u"/not-there"_s;
        } else if (how == u"folder"_s) {
            QVERIFY(QDir(folder).mkdir(u"SUMMARY.prn"_s));
        } else {
            QFile old(SummaryFileName(folder));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(previous);
        }
        const QString name = SummaryFileName(folder);
        const QStringList before = Listing(dir.path());
        QStringList rows;
        // About 130 KB of rows, well beyond the limits of 4096 and 8192 bytes, so those writes
        // fail with part of the data already written.
        for (int i = 0; i < 2000; ++i)
            rows << u"2017/05/03  20:00:00\trow %1\tsome more text to make the file large"_s.arg(i);

        // Filled only in the size limit case, and read back only there.
        struct rlimit oldLimit {
        };
        if (how == u"readonly"_s) {
            // Only the folder loses its write permission; the old file stays writable. An
            // overwrite in place would therefore succeed, and the expected error shows that the
            // writer needs to create an entry in the folder. The execute permission stays so that
            // the files inside can still be reached.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            QFile probe(folder + u"/probe"_s);
            // The superuser is not bound by permission bits. If the probe can be created, the case
            // cannot be tested; the permissions are restored before the skip so that the temporary
            // folder can be removed.
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("folder permissions are not enforced for this user");
            }
        } else if (how == u"sizelimit"_s) {
            // The write stops with "file too large" partway, as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            // The default action of SIGXFSZ ends the process; with the signal ignored, the write
            // returns an error instead that can be reported.
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
            struct rlimit small = oldLimit;
            // Only the soft limit is lowered. The hard limit is copied unchanged, since an
            // ordinary process could not raise it again afterwards.
            small.rlim_cur = 4096;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        } else if (how.startsWith(u"nospace"_s)) {
            // The number after the seven letters of "nospace" is the limit in bytes, 0 or 8192.
            platform::SetWriteLimitForTesting(how.mid(7).toLongLong());
        }

        // The result is only noted here and checked after the clean-up, because a failing check
        // returns from the function and would leave the limits or the folder permissions changed
        // for later tests.
        bool thrown = false;
        QString message;
        try {
            WriteSummaryFile(name, rows, StatsPerColumn{}, false);
        } catch (const RunError &e) {
            thrown = true;
            message = e.Message();
        }
        if (how == u"readonly"_s)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else if (how == u"sizelimit"_s)
            setrlimit(RLIMIT_FSIZE, &oldLimit);
        platform::SetWriteLimitForTesting(-1);
        QVERIFY(thrown);
        QVERIFY2(message.contains(name), qPrintable(message));
        // Always the system's reason.
        QVERIFY2(!message.contains(u"Unknown error"_s), qPrintable(message));
        if (how.startsWith(u"nospace"_s))
            QCOMPARE(message, u"Cannot write summary file "_s + name + u": No space left on device"_s);

        // The listing must equal the one taken before the write, so neither a partial file nor a
        // temporary one remains. For the case with a folder named SUMMARY.prn it also shows that
        // the folder was not removed.
        QCOMPARE(Listing(dir.path()), before);
        // Only these cases began with a previous summary file; in the other two the name is
        // missing or belongs to a folder, and there is no content to compare.
        if (how == u"readonly"_s || how == u"sizelimit"_s || how.startsWith(u"nospace"_s)) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), previous);
        }
    }
};

// The guiless main creates a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSummary)
#include "test_summary.moc"
