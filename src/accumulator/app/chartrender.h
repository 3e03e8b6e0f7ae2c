#pragma once
// The chart drawn with Qt Charts: the three panels of a mark (North, East, Up) stacked over one
// date axis in a graphics scene, and the files made from such a scene (PNG, SVG, PDF). The chart
// window shows one mark's panels; SUMMARY.svg holds every mark's. The data comes from
// chartdata.h; nothing here computes a statistic. Offscreen (no display) it draws the same.
#include "chartdata.h"
#include "reporter.h"
#include "runerror.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QDateTimeAxis;
class QGraphicsItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class ErrorBarItem;
class ChangeLineItem;

// A chart file that cannot be written; Message() is "Cannot write chart file <name>: <reason>".
class ChartFileError : public RunError
{
public:
    ChartFileError(const QString &fileName, const QString &reason);
};

// What the date axis shows: its range, the number of ticks and the label format.
struct TimeAxisLayout {
    QDateTime From;
    QDateTime To;
    int TickCount = 2;
    QString Format;
};

// The date axis of a whole span from `first` to `last` (day numbers; 0, 0 for none: today), with
// ticks that fall on the calendar so their labels never repeat or skip: over four years or more a
// tick per year (or per 2, 3, ... years; at most 11 ticks) on 2 January, labelled "yyyy"; over
// 60 days or more a tick per month (or per 2, 3, ... months; at most 13) on the 3rd, labelled
// "yyyy-MM"; else a tick per day (or per 2, 3, ... days; at most 11) at 01:00, labelled
// "yyyy-MM-dd", from the day before the first session to the day after the last. A year or month
// axis starts one unit earlier when the first session falls before that unit's tick.
TimeAxisLayout FullTimeAxis(TDateTime first, TDateTime last);
// The date axis of a zoomed range: 6 ticks, "yyyy-MM" over two years or more, "yyyy-MM-dd" over
// ten days or more, "yyyy-MM-dd hh:mm" below.
TimeAxisLayout ZoomedTimeAxis(const QDateTime &from, const QDateTime &to);
// A value range that shows every offset with its error bar and the fitted lines, with 5 % to spare
// (1 mm each way around a single value; -1 .. 1 for an empty series).
std::pair<double, double> FullValueRange(const ChartSeries &series);

// A panel's title as the chart lays it out (rich text): SeriesTitle with its double spaces kept
// and its second line (the short-span note) under the first.
QString PanelTitle(const ChartSeries &series);

// "Caution - velocity from 12 sessions over 11 days: not reliable under 2.5 years (seasonal
// signals bias a line fitted over a shorter span)." for a mark whose velocities rest on too short
// a span (MarkSpanNote); empty otherwise. It heads the outlier list of the window and of the files.
QString SpanCautionLine(const MarkChart &mark);

// The legend's entries, in the order drawn: what a round point, an error bar, the dashed line and
// a red square stand for.
QStringList LegendEntries();

// The frames of a mark whose series span several (empty otherwise), in the order of their marker
// shapes and colours (FrameColourRgb): the frame with the most sessions over the three series first (round
// points, as with one frame), then by sessions, ties in the order they first appear.
QStringList MarkFrames(const MarkChart &mark);
// The marker shape of the frame at `index` of MarkFrames: a circle, then a triangle, a diamond,
// a pentagon and a star, then round again.
int FrameMarkerShape(int index);   // a QScatterSeries::MarkerShape

// The legend's second line for a mark, empty when it needs none: each frame of MarkFrames with
// its sessions ("NAD_83(2011)(EPOCH:2010.0000): 12 sessions", the most of its series), then
// "Antenna change" when the mark has one.
QStringList MarkLegendEntries(const MarkChart &mark);

// The note under a mark's chart, one line each: SpanCautionLine, VelocityNotes, then without any
// line "No line fitted: that takes sessions at two different times.", without outliers "No session
// is more than 3 standard deviations off its line.", else `outlierHeading` and the OutlierLines,
// each after `indent`. The defaults are the chart files' form; the window names the red squares.
QStringList MarkNoteLines(const MarkChart &mark,
                          const QString &outlierHeading = QStringLiteral(
                              "Sessions more than 3 standard deviations off their line:"),
                          const QString &indent = QStringLiteral("    "));

// The least height of a panel in the window (logical pixels, title included): lower, the
// sessions of two frames and their error bars run together into one band.
constexpr double kMinPanelHeight = 220;

// One mark's chart in a scene: a header line, a legend, the three panels (QChart each: a fitted
// line and the sessions with error bars per frame, each frame's sessions in a marker shape and a
// colour of their own, the outliers in red and as squares, the antenna changes as labelled vertical lines)
// and, when asked, the note with the outlier list under them (MarkNoteLines). The panels' plot
// areas are kept the same width so the dates line up. The items belong to the scene; a
// MarkPanels must not outlive it.
class MarkPanels
{
public:
    MarkPanels(const MarkChart &mark, QGraphicsScene *scene, bool withOutlierList);
    ~MarkPanels();
    MarkPanels(const MarkPanels &) = delete;
    MarkPanels &operator=(const MarkPanels &) = delete;

    const MarkChart &Mark() const { return m_mark; }
    QChart *Chart(int component) const { return m_panels[size_t(component)].Chart; }
    // The sessions and the line of the frame the velocity comes from (all of them with one frame).
    QScatterSeries *Sessions(int component) const { return m_panels[size_t(component)].Sessions; }
    QScatterSeries *Outliers(int component) const { return m_panels[size_t(component)].Outliers; }
    QLineSeries *Line(int component) const { return m_panels[size_t(component)].Line; }
    // Per frame of the series (its Fits, in their order): the sessions that are no outliers, and
    // the line (empty without one).
    int FrameCount(int component) const { return int(m_panels[size_t(component)].FrameSessions.size()); }
    QScatterSeries *FrameSessions(int component, int fit) const
    {
        return m_panels[size_t(component)].FrameSessions[size_t(fit)];
    }
    QLineSeries *FrameLine(int component, int fit) const { return m_panels[size_t(component)].FrameLines[size_t(fit)]; }
    // The antenna changes' vertical lines of a panel: the scene x of each (in the mark's order; NaN
    // for one outside the shown dates) and their labels (AntennaChangeLabel). A label that finds
    // no room in the top third of the plot is left out of the drawing; its line's tooltip has it.
    std::vector<double> ChangeLinesX(int component) const;
    QStringList ChangeLabels(int component) const;
    QDateTimeAxis *TimeAxis(int component) const { return m_panels[size_t(component)].Time; }
    QValueAxis *ValueAxis(int component) const { return m_panels[size_t(component)].Values; }
    QGraphicsSimpleTextItem *Header() const { return m_header; }
    // The legend under the header (its entries are LegendEntries()).
    QGraphicsItem *Legend() const { return m_legend; }
    // The outlier list's text (empty without the list).
    QString OutlierListText() const;

    // Height the panels want for a width: header, three panels, the outlier list.
    double PreferredHeight(double panelHeight) const;
    // The smallest area in which every title, axis label and legend entry is still shown whole
    // (Qt Charts cuts labels that lack room down to "...") and each panel is kMinPanelHeight high
    // or more: the widest of the header, the legend and the titles, and per panel its title, a
    // few value labels and, on the bottom panel, the dates.
    QSizeF MinimumSize() const;
    // Places everything inside `rect`.
    void Layout(const QRectF &rect);

    // The shown dates, on all three panels; and one panel's values.
    void SetTimeRange(const QDateTime &from, const QDateTime &to);
    void SetValueRange(int component, double low, double high);
    // Back to the whole span and the full value ranges.
    void ResetZoom();
    bool Zoomed() const { return m_zoomed; }

    // The panel whose plot area holds the scene point (-1 for none), and the date and value there.
    int PanelAt(const QPointF &scenePos) const;
    QPointF ValueAt(int component, const QPointF &scenePos) const;
    // The tooltip of the session nearest to a point of a panel's series (as a hover signal gives
    // it, x in milliseconds since the epoch, y in mm); empty when the panel has no points.
    QString ToolTipAt(int component, const QPointF &seriesPoint) const;
    // The tooltip of the session drawn nearest to a scene point, when its centre lies within
    // `radius` pixels and inside its panel's plot area (a zoom hides the others); else that of an
    // antenna change's line within `radius` pixels across (AntennaChangeText); empty otherwise.
    // `pointRect` (when given) receives the scene rectangle the tooltip belongs to.
    QString ToolTipNear(const QPointF &scenePos, double radius, QRectF *pointRect = nullptr) const;
    // Called with the tooltip text when the mouse enters a session's point, with an empty text when
    // it leaves.
    std::function<void(const QString &)> OnHover;

private:
    struct Panel {
        QChart *Chart = nullptr;
        QLineSeries *Line = nullptr;
        QScatterSeries *Sessions = nullptr;
        QScatterSeries *Outliers = nullptr;
        std::vector<QScatterSeries *> FrameSessions;
        std::vector<QLineSeries *> FrameLines;
        QDateTimeAxis *Time = nullptr;
        QValueAxis *Values = nullptr;
        ErrorBarItem *Bars = nullptr;
        ChangeLineItem *Changes = nullptr;
    };
    void BuildPanel(int component);
    void AlignPlotAreas();
    // The value axes' labels at no less than two text lines apart: fewer ticks on short panels.
    bool FitValueTicks();
    void ApplyFullValueRange(int component);

    MarkChart m_mark;
    QGraphicsScene *m_scene;
    std::array<Panel, kChartComponents> m_panels;
    QGraphicsSimpleTextItem *m_header = nullptr;
    QGraphicsItem *m_legend = nullptr;
    QGraphicsSimpleTextItem *m_outlierList = nullptr;
    double m_headerHeight = 0;   // the header line and the legend
    QStringList m_frames;        // MarkFrames
    bool m_zoomed = false;
    std::array<int, kChartComponents> m_valueTicks{5, 5, 5};  // ticks asked of each value axis
};

// The file "Save Chart..." writes: `chosen` as it is when its extension is one of ".png", ".svg"
// and ".pdf" (letter case ignored), else `chosen` with the extension of the type picked from the
// dialog's filter list (`selectedFilter`, such as "SVG drawing (*.svg)"), ".png" when that names
// none of them.
QString ChartFileForFilter(const QString &chosen, const QString &selectedFilter);

// Writes the panels of `marks` one under another (each with its outlier list) to `fileName`,
// `width` pixels wide, each panel `panelHeight` high. The format follows the name's extension:
// ".svg", ".png" or ".pdf" (letter case ignored); any other extension writes SVG. A chart without
// marks says so in one line. Throws ChartFileError naming the file; a failed write leaves a
// previous file as it was.
void WriteChartFile(const QString &fileName, const std::vector<const MarkChart *> &marks, int width = 1000,
                    int panelHeight = 240);
// The same from a window's panels: their shown ranges are kept.
void WriteChartFile(const QString &fileName, const MarkPanels &shown, int width = 1000, int panelHeight = 240);

// "SUMMARY.svg" beside the summary file (same folder).
QString SummaryChartFileName(const QString &summaryFile);

// What a completed run does with "Save Chart" on: writes SummaryChartFileName(summaryFile) with
// every mark of the rows (ChartDataFromRows) and logs "Chart written to <name>" through `r`
// (the velocities' lines, VelocityLogLines, are the caller's to log).
// Throws ChartFileError.
void WriteSummaryChart(const QString &summaryFile, const QStringList &rows, bool includeEcef, const Reporter &r);
// The same with the chart at hand: a run's, made from its sessions (ChartDataFromSessions).
void WriteSummaryChart(const QString &summaryFile, const ChartData &data, const Reporter &r);
