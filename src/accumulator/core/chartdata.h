#pragma once
// The time-series chart of a folder's solutions, without any widget: the summary's data rows
// grouped by mark, and per mark three series against the start time (North = UTM_Y,
// East = UTM_X, Up = EL1_HGT) as offsets from the series' mean in millimetres, with error bars
// (LAT1_RMS, LON1_RMS, EL1_RMS), a fitted line, its velocity and standard error, and the points
// that lie far off the line. The chart window and the chart files draw what this unit computes.
//
// The fitted line's slope is the statistics unit's (ComputeStats), so a series' velocity is the
// number the summary's velocity row gives for the same points.
#include "datetime.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One session in a series.
struct ChartPoint {
    TDateTime Day = 0;        // start time as a day number (never 0: undated rows are left out)
    long double Value = 0;    // the value as the summary holds it, metres
    double OffsetMm = 0;      // (Value - series mean) in millimetres
    double RmsMm = 0;         // the error bar's half length in millimetres; 0 when the RMS is missing
    double ResidualMm = 0;    // distance from the fitted line in millimetres (0 without a line)
    bool Outlier = false;     // more than three residual standard deviations off the line
    QString FileName;         // SolutionFN without its quotes
    QString StartTime;        // the StartTime cell as the summary holds it
};

enum ChartComponent { ccNorth, ccEast, ccUp };
constexpr int kChartComponents = 3;

// One of the three series of a mark.
struct ChartSeries {
    ChartComponent Component = ccNorth;
    QString Name;              // "North", "East", "Up"
    QString ValueColumn;       // "UTM_Y", "UTM_X", "EL1_HGT"
    QString RmsColumn;         // "LAT1_RMS", "LON1_RMS", "EL1_RMS"
    std::vector<ChartPoint> Points;   // by start time; equal times keep the order of the rows
    long double Mean = 0;      // metres
    bool HasLine = false;      // two or more points at more than one time
    long double SlopePerDay = 0;       // metres per day (ComputeStats)
    double VelocityMmYr = 0;   // SlopePerDay * 365.25 * 1000
    bool HasStdErr = false;    // HasLine and three or more points
    double StdErrMmYr = 0;     // standard error of the velocity
    double SigmaMm = 0;        // residual standard deviation about the line, n - 2 degrees of freedom
    // The line over the series' time span, as offsets from the mean (only with HasLine).
    TDateTime LineFromDay = 0;
    TDateTime LineToDay = 0;
    double LineFromMm = 0;
    double LineToMm = 0;

    int Sessions() const { return int(Points.size()); }
};

// The chart of one mark.
struct MarkChart {
    QString Mark;              // first four characters of RINEX_FN in upper case; empty without one
    int Rows = 0;              // data rows of this mark, dated or not
    std::array<ChartSeries, kChartComponents> Series;
    // Earliest and latest start time over the three series; both 0 when none is dated.
    TDateTime FirstDay = 0;
    TDateTime LastDay = 0;
};

struct ChartData {
    std::vector<MarkChart> Marks;   // by mark name
};

// The mark a RINEX file name belongs to: its first four characters, upper case (so marks compare
// ignoring case). "elkr0730.17o" gives "ELKR"; a shorter name gives all of it; empty stays empty.
QString MarkOfRinexName(const QString &rinexName);

// The chart of a table: `header` names the cells of each row (as SummaryHeaderLine does; the
// columns are found by name, so both layouts work), `rows` are the data rows. Rows are grouped by
// MarkOfRinexName(RINEX_FN); a row joins a series when its StartTime decodes (DecodeReportTime
// not 0) and its value cell reads as a number in the report format; a missing or unreadable RMS
// gives an error bar of 0. A mark's series computes:
//   mean of the values, offsets (value - mean) * 1000;
//   the slope of ComputeStats over the series' points, handed as (day - first day + 1,
//   value - mean): the same line as over (day, value), kept to full precision for sessions a few
//   days apart; no line for fewer than two points or when all points share one time;
//   residuals r = value - mean - slope * (day - mean day), s = sqrt(sum r^2 / (n - 2)),
//   standard error of the slope s / sqrt(sum (day - mean day)^2) for n >= 3;
//   Outlier when |r| > 3 s (s > 0).
// Never fails: a header without the columns gives marks with empty series.
ChartData BuildChartData(const QStringList &header, const QStringList &rows);

// BuildChartData over the summary's own layout (SummaryHeaderLine(includeEcef)): the rows of a run
// as it holds them.
ChartData ChartDataFromRows(const QStringList &rows, bool includeEcef);

// BuildChartData over the lines of a SUMMARY.prn: the header line, then the data rows up to the
// first empty line (the statistics rows are not data). Empty lines give no marks.
ChartData ChartDataFromSummaryLines(const QStringList &lines);

// Reads SUMMARY.prn `fileName` (UTF-8, CR LF or LF) into `data`. False with `error` set
// ("Cannot read <name>: <reason>", or "<name> is no summary file" when its first line lacks the
// StartTime and RINEX_FN columns); `data` is then left empty.
bool ReadSummaryChartData(const QString &fileName, ChartData &data, QString &error);

// The span below which a fitted velocity is not to be trusted: annual and semi-annual signals in
// the positions bias a line fitted over less than about two and a half years.
constexpr double kReliableSpanYears = 2.5;

// A time span for people: under a day in hours ("6 hours"), under a year in days ("11 days"),
// else in years with one decimal, rounded down ("2.4 years", so that a span under 2.5 years never
// reads as 2.5); singular for one ("1 day").
QString SpanText(TDateTime first, TDateTime last);

// "span 11 days: velocity not reliable under 2.5 years" when `last` - `first` is shorter than
// kReliableSpanYears; empty for longer spans.
QString ShortSpanNote(TDateTime first, TDateTime last);

// The same for a series with a line (empty without one: no velocity, nothing to doubt), over the
// series' own sessions.
QString SeriesSpanNote(const ChartSeries &series);

// The same for a mark: over its first to last session, when any of its series has a line.
QString MarkSpanNote(const MarkChart &mark);

// A panel's title: "North  -8.6 ± 0.4 mm/yr  (20 sessions)"; the velocity and its error with one
// decimal in the user's number format. Without a standard error (two points) the "± ..." part is
// left out; without a line the title is "North  no velocity  (1 session)". A line over a span too
// short to trust (SeriesSpanNote) says so on a second line, after a "\n": the velocity is kept,
// the summary's velocity row holds it as well.
QString SeriesTitle(const ChartSeries &series);

// The tooltip of a point, one item per line: the session's start, its value as an offset from the
// series' mean with its sigma (the RMS), and the report it came from:
//   Session 2019/04/16  15:00:00
//   North +2.3 mm ± 10.0 mm (RMS)
//   Report elkr-2019-04-16.eml
QString PointToolTip(const ChartSeries &series, const ChartPoint &point);

// The index of the mark with the most dated sessions (in its fullest series), the first of those
// with as many; -1 without marks. The chart shows it first.
int BusiestMark(const ChartData &data);

// One line per outlier of the mark, North before East before Up, each in time order:
//   "North  2019/04/16  15:00:00  elkr-2019-04-16.eml  +23.1 mm off the line (3.4 sd)"
QStringList OutlierLines(const MarkChart &mark);

// A mark's name for people: the mark, or "(no RINEX file name)" for rows without one.
QString MarkCaption(const MarkChart &mark);
