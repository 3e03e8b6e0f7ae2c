#pragma once
// The time-series chart of a folder's solutions, without any widget: the summary's data rows
// grouped by mark, and per mark three series against the start time (North = UTM_Y,
// East = UTM_X, Up = EL1_HGT) as offsets from the series' mean in millimetres, with error bars
// (LAT1_RMS, LON1_RMS, EL1_RMS), a fitted line, its velocity and standard error, a MIDAS
// velocity beside it, and the points that lie far off the line; the mark's antenna changes
// (ANT_NAME, ARP_HT) and reference-frame changes (RefFrame1). The chart window and the chart
// files draw what this unit computes.
//
// The fitted line's slope is the statistics unit's (ComputeStats), so a series' velocity is the
// number the summary's velocity row gives for the same points. Coordinates in different frames
// are different numbers for the same place: a series whose sessions span several frames gets a
// line per frame, and its velocity is that of the frame with the most sessions (the summary's
// row, which knows no frames, then differs from it).
#include "datetime.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

struct SessionRecord;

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
    QString Frame;            // FrameKey of the RefFrame1 cell (empty when there is none)
    int Fit = 0;              // the series' FrameFit this point belongs to (its frame's)
};

// The line fitted through the sessions of one frame of a series. Offsets, like the points', are
// from the series' mean over all frames.
struct FrameFit {
    QString Frame;             // FrameKey; empty for sessions without a frame
    int Sessions = 0;
    bool HasLine = false;      // two or more points at more than one time
    long double SlopePerDay = 0;       // metres per day (ComputeStats)
    double VelocityMmYr = 0;   // SlopePerDay * 365.25 * 1000
    bool HasStdErr = false;    // HasLine and three or more points
    double StdErrMmYr = 0;     // standard error of the velocity
    double SigmaMm = 0;        // residual standard deviation about the line, n - 2 degrees of freedom
    TDateTime LineFromDay = 0; // the line over the frame's own sessions (only with HasLine)
    TDateTime LineToDay = 0;
    double LineFromMm = 0;
    double LineToMm = 0;
};

enum ChartComponent { ccNorth, ccEast, ccUp };
constexpr int kChartComponents = 3;

// One of the three series of a mark. Its line and velocity are those of the frame with the most
// sessions (Main(), Fits[MainFit]); with a single frame, of all the points. MIDAS runs over the
// same frame's sessions.
struct ChartSeries {
    ChartComponent Component = ccNorth;
    QString Name;              // "North", "East", "Up"
    QString ValueColumn;       // "UTM_Y", "UTM_X", "EL1_HGT"
    QString RmsColumn;         // "LAT1_RMS", "LON1_RMS", "EL1_RMS"
    std::vector<ChartPoint> Points;   // by start time; equal times keep the order of the rows
    long double Mean = 0;      // metres
    // One per frame, in the order of each frame's first session; MainFit the one with the most
    // sessions (the first of those with as many). Empty without points.
    std::vector<FrameFit> Fits;
    int MainFit = 0;
    // MIDAS over the main frame's sessions, never pairing across a step of the mark
    // (MarkChart::Steps): velocity and sigma in mm/yr, the pairs it selected; without a result
    // (HasMidas false) MidasWhy says why.
    bool HasMidas = false;
    double MidasMmYr = 0;
    double MidasSigmaMmYr = 0;
    int MidasPairs = 0;
    QString MidasWhy;

    // The fit the series' line and velocity are: Fits[MainFit]. A series without points has none
    // and reads as a fit without a line (no sessions, HasLine false).
    const FrameFit &Main() const;
    int Sessions() const { return int(Points.size()); }
    bool SeveralFrames() const { return Fits.size() > 1; }
    // Sessions of the frame the velocity comes from.
    int MainSessions() const { return Main().Sessions; }
};

// A change between two sessions of a mark, in time order: at `Day` (the later session's start)
// the antenna or the frame is not what it was at the session before.
struct SessionChange {
    TDateTime Day = 0;
    QString From;   // antenna: "TRM57971.00 NONE 1.500" (ANT_NAME with blanks collapsed, ARP_HT); frame: FrameKey
    QString To;
};

// The chart of one mark.
struct MarkChart {
    QString Mark;              // first four characters of RINEX_FN in upper case; empty without one
    int Rows = 0;              // data rows of this mark, dated or not
    std::array<ChartSeries, kChartComponents> Series;
    // Earliest and latest start time over the three series; both 0 when none is dated.
    TDateTime FirstDay = 0;
    TDateTime LastDay = 0;
    // Over the mark's dated rows in time order (equal times in the order of the rows): where
    // ANT_NAME (blanks collapsed) or ARP_HT (as a number) differs from the last session that had
    // one, and where the frame (FrameKey of RefFrame1) differs from the session before.
    std::vector<SessionChange> AntennaChanges;
    std::vector<SessionChange> FrameChanges;

    // The days of both kinds of change, ascending and each once: where MIDAS pairs no sessions
    // across.
    std::vector<TDateTime> Steps() const;
};

struct ChartData {
    std::vector<MarkChart> Marks;   // by mark name
};

// The mark a RINEX file name belongs to: its first four characters, upper case (so marks compare
// ignoring case). "elkr0730.17o" gives "ELKR"; a shorter name gives all of it; empty stays empty.
QString MarkOfRinexName(const QString &rinexName);

// The frame a reference-frame text names, for telling frames apart: blanks collapsed, and without
// the "(EPOCH:...)" that follows an ITRF or IGS frame, which is the epoch of the session's
// coordinates ("ITRF2014 (EPOCH:2020.5183)" and "IGS08 (EPOCH:2014.65658)" give "ITRF2014" and
// "IGS08"; a one-frame report gives such a text as RefFrame1). The epoch of any other frame is
// the epoch of its realization and belongs to it: "NAD_83(2011)(EPOCH:2010.0000)" stays as it is.
// "NAD83(...)", as some reports write it, becomes "NAD_83(...)".
QString FrameKey(QStringView frameText);

// A day number as a decimal year of 365.25 days from J2000.0 (2000-01-01 12:00, 2000.0): the
// times handed to MidasVelocity, so its velocities are per 365.25 days like the fitted lines'.
double DecimalYear(TDateTime day);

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
// All of that per frame (FrameKey of RefFrame1) when a series' points span several: means, lines
// and residuals over each frame's points, offsets from the mean over all of them. MIDAS
// (MidasVelocity) over the main frame's points: DecimalYear of the days, values in metres, the
// mark's Steps() as steps.
// Never fails: a header without the columns gives marks with empty series.
ChartData BuildChartData(const QStringList &header, const QStringList &rows);

// BuildChartData over the summary's own layout (SummaryHeaderLine(includeEcef)): rows as a run
// makes them.
ChartData ChartDataFromRows(const QStringList &rows, bool includeEcef);

// The chart of a run's sessions (AccumulatorState::Sessions), in their order: BuildChartData of
// their rows, read from what each session holds (its cells, start day, frame and mark) instead of
// splitting the rows again.
ChartData ChartDataFromSessions(const std::vector<SessionRecord> &sessions);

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

// Whether a line from `first` to `last` spans too little to trust its velocity: less than
// kReliableSpanYears.
bool SpanTooShort(TDateTime first, TDateTime last);

// Whether a series' velocity rests on too short a span (SpanTooShort over its line); false
// without a line: no velocity, nothing to doubt.
bool SeriesSpanTooShort(const ChartSeries &series);

// What a series' velocity was fitted on, in the words the title, the note and the log all use:
// the sessions of its line and the time they span, "20 sessions over 8.2 years" (SpanText);
// with several frames the sessions of the frame it comes from, of all, "276 of 545 sessions over
// 275 days". Without a line there is no span: "1 session", "0 sessions".
QString FitBasisText(const ChartSeries &series);

// For a mark whose velocities rest on too short a span (SeriesSpanTooShort):
// "velocity from 12 sessions over 11 days: not reliable under 2.5 years" (FitBasisText); when
// the components differ in it, or only some are too short, each basis names them: "velocity from
// 276 of 545 sessions over 275 days (North, East), 12 sessions over 11 days (Up): not reliable
// under 2.5 years". Empty when no velocity is in doubt.
QString MarkSpanNote(const MarkChart &mark);

// A panel's title: "North  -8.6 ± 0.4 mm/yr (LSQ), -8.17 ± 1.05 mm/yr (MIDAS)  (20 sessions over
// 8.2 years)"; the least-squares velocity and its error with one decimal, MIDAS's with two, in
// the user's number format, then FitBasisText. Without a standard error (two points) the "± ..."
// is left out; without a MIDAS velocity the second one reads "no MIDAS velocity"; without a line
// the title is "North  no velocity  (1 session)". A velocity over too short a span
// (SeriesSpanTooShort) is kept and doubted on a second line, after a "\n": "velocity not reliable
// under 2.5 years".
QString SeriesTitle(const ChartSeries &series);

// One line per mark and component with a line, marks in order, North before East before Up:
//   "DUTC north: least squares -22.9 ± 0.2 mm/yr, MIDAS -22.17 ± 1.05 mm/yr (366 pairs)"
// (MarkCaption; numbers as in SeriesTitle; without a standard error no "± ..." after the least
// squares; "..., MIDAS: <why>" without a MIDAS velocity). When the series spans several frames
// the line ends "; from <frame>, 12 of 18 sessions over 2.4 years" (FitBasisText). What the log
// says when a chart is drawn.
QStringList VelocityLogLines(const ChartData &data);

// What a mark's velocities leave to say, one sentence a line:
//   the frames, when a series spans several: "Sessions in 2 frames: velocity from
//   NAD_83(2011)(EPOCH:2010.0000), 12 of 18 sessions over 2.4 years; frames are fitted apart."
//   (FitBasisText; led by "North: " and so on when the components differ in it);
//   MIDAS without a result: "No MIDAS velocity for North, East, Up: <why>." (components with a
//   line that share the reason);
//   least squares and MIDAS further apart than sqrt(se^2 + sigma^2), by enough to show in two
//   decimals: "North: least squares and MIDAS differ by 3.1 mm/yr, more than their combined
//   uncertainty of 1.2 mm/yr: a step or outliers?" (two decimals where one would read alike).
// Empty when there is nothing to say.
QStringList VelocityNotes(const MarkChart &mark);

// An antenna change's label: "TRM57971.00 NONE 1.500 → TRM59800.80 SCIT 1.520", each side cut to
// `maxSide` characters ("…" in place of the rest of the antenna name; the height is kept); the
// same antenna at another height names it once: "TRM57971.00 NONE 2.000 → 1.800".
QString AntennaChangeLabel(const SessionChange &change, int maxSide = 24);
// Its full text: "Antenna change 2021/06/15: TRM57971.00 NONE 1.500 → TRM59800.80 SCIT 1.520".
QString AntennaChangeText(const SessionChange &change);

// The tooltip of a point, one item per line: the session's start, its value as an offset from the
// series' mean with its sigma (the RMS), and the report it came from:
//   Session 2019/04/16  15:00:00
//   North +2.3 mm ± 10.0 mm (RMS)
//   Report elkr-2019-04-16.eml
// and, when the series spans several frames, "Frame NAD_83(2011)(EPOCH:2010.0000)" last.
QString PointToolTip(const ChartSeries &series, const ChartPoint &point);

// The colour of the sessions of the frame at `index` of a mark's frames (0 for the frame with
// the most sessions), as 0xRRGGBB: blue, orange, bluish green, reddish purple and sky blue, then
// blue again; none of them the red of the points far off their line. Frames are told apart by
// colour as well as by the shape of their points.
unsigned FrameColourRgb(int index);

// The index of the mark with the most dated sessions (in its fullest series), the first of those
// with as many; -1 without marks. The chart shows it first.
int BusiestMark(const ChartData &data);

// One line per outlier of the mark, North before East before Up, each in time order:
//   "North  2019/04/16  15:00:00  elkr-2019-04-16.eml  +23.1 mm off the line (3.4 sd)"
// (the line and sd of the point's own frame).
QStringList OutlierLines(const MarkChart &mark);

// A mark's name for people: the mark, or "(no RINEX file name)" for rows without one.
QString MarkCaption(const MarkChart &mark);

// Whether any of the mark's series has a line: without one no session is measured against one.
bool MarkHasLine(const MarkChart &mark);
