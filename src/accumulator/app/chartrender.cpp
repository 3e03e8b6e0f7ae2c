/*
 * Draws the charts of marks into a QGraphicsScene and writes scenes to SVG, PNG or PDF files.
 * MarkPanels builds a header, a legend and one QChart per component, and hangs two items of its
 * own on each chart, for error bars and antenna changes, which redraw when the plot area or an
 * axis range changes. After construction, Layout must give the panels their geometry; it also
 * lines up the plot areas and fits the number of value ticks, so it is needed again after a zoom
 * changes the labels. The file writers go through the same steps in a scene of their own, render
 * it into memory and hand the finished bytes on for writing, with failures thrown as
 * ChartFileError.
 */
#include "chartrender.h"

#include "fileutil.h"

#include <QBrush>
#include <QBuffer>
#include <QChart>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLineSeries>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{

// Colours: one per component for the sessions of a mark in one frame (a mark in several colours
// them by frame, FrameColourRgb), one for what is off the line.
const QColor kComponentColour[kChartComponents] = {QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c),
                                                   QColor(0x94, 0x67, 0xbd)};
const QColor kOutlierColour(0xd6, 0x27, 0x28);
const QColor kLineColour(0x33, 0x33, 0x33);
const QColor kBarColour(0x88, 0x88, 0x88);
const QColor kChangeColour(0xb3, 0x5c, 0x00);

// The header line, then the legend under it.
constexpr double kHeaderTop = 6;
constexpr double kLegendTop = 28;
// The least height of the header block. The MarkPanels constructor takes more when the legend
// needs it: a legend 34 high gives 28 + 34 + 8 = 70.
constexpr double kHeaderHeight = 50;
constexpr int kLegendFontPixels = 12;
constexpr double kLegendGlyph = 16; // room for an entry's symbol
constexpr double kLegendGap = 18;   // between two entries
constexpr double kLegendRowGap = 4; // between the legend's two lines
constexpr int kChangeFontPixels = 10;
constexpr int kChangeLabelRows = 3; // labels of changes close together go under each other
// PreferredHeight and Layout both reckon the note list's height from this fixed line height, not
// from the font. They must go on using the same sum, or the panels and the list would no longer
// share out the height asked for.
constexpr double kListLineHeight = 17;
constexpr double kListPadding = 10;
constexpr double kMarkGap = 16;
// What every chart starts from. AlignPlotAreas adds to these margins and comes back to them before
// it measures again.
const QMargins kPanelMargins(6, 2, 12, 2);

// Sizes are in pixels, not points, so that text keeps its proportion to the pixel constants above
// whatever the screen's resolution.
QFont PixelFont(int pixels, bool bold = false)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QColor FrameColour(int index)
{
    return QColor::fromRgb(QRgb(FrameColourRgb(index)));
}

// The x value of everything plotted: milliseconds since the epoch, the unit in which QDateTimeAxis
// reads a series. A double holds such whole numbers exactly.
qint64 Msecs(TDateTime day)
{
    return ToQDateTime(day).toMSecsSinceEpoch();
}

// A marker of a scatter series as the legend draws it, centred on `c`, about `size` across.
void DrawMarker(QPainter *painter, int shape, const QPointF &c, double size)
{
    const double r = size / 2;
    // Puts the corners evenly round the circle of radius r. A star has twice as many points, every
    // second one drawn in to 0.45 r: five corners give ten points, 36 degrees apart. As y grows
    // downwards, a start of -pi/2 puts the first corner at the top, which also turns the
    // four-cornered shape into a diamond.
    const auto polygon = [&](int corners, double start, bool star) {
        QPolygonF points;
        const int n = star ? corners * 2 : corners;
        for (int i = 0; i < n; ++i) {
            const double radius = star && i % 2 ? r * 0.45 : r;
            const double angle = start + i * 2 * std::numbers::pi / n;
            points << c + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        }
        painter->drawPolygon(points);
    };
    switch (shape) {
    case QScatterSeries::MarkerShapeRectangle:
        painter->drawRect(QRectF(c - QPointF(r, r), QSizeF(size, size)));
        break;
    case QScatterSeries::MarkerShapeTriangle:
        polygon(3, -std::numbers::pi / 2, false);
        break;
    case QScatterSeries::MarkerShapeRotatedRectangle:
        polygon(4, -std::numbers::pi / 2, false);
        break;
    case QScatterSeries::MarkerShapePentagon:
        polygon(5, -std::numbers::pi / 2, false);
        break;
    case QScatterSeries::MarkerShapeStar:
        polygon(5, -std::numbers::pi / 2, true);
        break;
    default:
        painter->drawEllipse(c, r, r);
        break;
    }
}

} // namespace

// The legend: a symbol and a text per entry, side by side, drawn as the panels draw them; a
// second line for the frames' shapes and the antenna changes of a mark that has them.
class LegendItem : public QGraphicsItem
{
public:
    // `frames` as MarkFrames, `extra` as MarkLegendEntries.
    LegendItem(const QStringList &frames, const QStringList &extra)
        : m_font(PixelFont(kLegendFontPixels)), m_texts(LegendEntries()), m_frames(int(frames.size())), m_extra(extra)
    {
        const QFontMetricsF fm(m_font);
        m_rowHeight = std::max(fm.height(), 12.0);
        // Each entry takes 16 for the symbol, 4, its text and a gap of 18; the gap after the last
        // entry is taken off again. An empty list would come to -18, hence the floor of 0. The
        // steps must match those of the text lambda in paint, or the bounding rectangle no longer
        // fits what is drawn.
        const auto rowWidth = [&fm](const QStringList &texts) {
            double width = 0;
            for (const QString &text : texts)
                width += kLegendGlyph + 4 + fm.horizontalAdvance(text) + kLegendGap;
            return std::max(0.0, width - kLegendGap);
        };
        const double height = m_extra.isEmpty() ? m_rowHeight : 2 * m_rowHeight + kLegendRowGap;
        m_rect = QRectF(0, 0, std::max(rowWidth(m_texts), rowWidth(m_extra)), height);
    }

    // Worked out once in the constructor and constant from then on, so the item never has to
    // announce a geometry change.
    QRectF boundingRect() const override { return m_rect; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setFont(m_font);
        const QFontMetricsF fm(m_font);
        double mid = m_rowHeight / 2;
        double x = 0;
        // Writes one text and moves x on to the next entry's symbol. The symbol must therefore be
        // drawn first, while x is still at its left edge.
        const auto text = [&](const QString &t) {
            x += kLegendGlyph + 4;
            painter->setPen(Qt::black);
            // drawText takes the baseline, so it is put below the middle by half of ascent less
            // descent: with 12 and 4 it lies 4 pixels under the middle, and the text looks centred
            // on the symbol.
            painter->drawText(QPointF(x, mid + (fm.ascent() - fm.descent()) / 2), t);
            x += fm.horizontalAdvance(t) + kLegendGap;
        };
        for (int i = 0; i < int(m_texts.size()); ++i) {
            const QPointF c(x + kLegendGlyph / 2, mid);
            // The cases follow the order of LegendEntries. An entry added or moved there needs its
            // symbol changed here too; a fifth one would get the outlier's square.
            switch (i) {
            case 0: // a session
                painter->setPen(QPen(kComponentColour[0].darker(130), 1));
                painter->setBrush(kComponentColour[0]);
                painter->drawEllipse(c, 4, 4);
                break;
            case 1: // its error bar
                painter->setPen(QPen(kBarColour, 1.2));
                painter->drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
                painter->drawLine(c + QPointF(-3, -6), c + QPointF(3, -6));
                painter->drawLine(c + QPointF(-3, 6), c + QPointF(3, 6));
                break;
            case 2: // the fitted line
                painter->setPen(QPen(kLineColour, 1.6, Qt::DashLine));
                painter->drawLine(QPointF(x, mid), QPointF(x + kLegendGlyph, mid));
                break;
            default: // a session off the line
                painter->setPen(QPen(kOutlierColour.darker(130), 1));
                painter->setBrush(kOutlierColour);
                painter->drawRect(QRectF(c - QPointF(5, 5), QSizeF(10, 10)));
                break;
            }
            text(m_texts[i]);
        }
        mid += m_rowHeight + kLegendRowGap;
        x = 0;
        for (int i = 0; i < int(m_extra.size()); ++i) {
            const QPointF c(x + kLegendGlyph / 2, mid);
            // MarkLegendEntries puts the frames first, in the order of MarkFrames, so the first
            // m_frames entries are frames and i is the frame's index. Colour and shape come from
            // that index just as in BuildPanel, which is what makes the legend agree with the
            // points.
            if (i < m_frames) {
                const QColor colour = FrameColour(i);
                painter->setPen(QPen(colour.darker(130), 1));
                painter->setBrush(colour);
                DrawMarker(painter, FrameMarkerShape(i), c, 9);
            } else {
                painter->setPen(QPen(kChangeColour, 1.4, Qt::DashLine));
                painter->drawLine(c - QPointF(0, 7), c + QPointF(0, 7));
            }
            text(m_extra[i]);
        }
        painter->restore();
    }

private:
    QFont m_font;
    QStringList m_texts;
    int m_frames = 0;
    QStringList m_extra;
    double m_rowHeight = 12;
    QRectF m_rect;
};

// The antenna changes of one panel: a dashed vertical line at each, over the plot area, with its
// label at the top (AntennaChangeLabel; the labels of changes close together under each other).
// Drawn above the grid and the error bars, below the points.
class ChangeLineItem : public QGraphicsItem
{
public:
    // As a child of the chart, the item is deleted with it and, staying at its origin, shares its
    // coordinates: plotArea() and mapToPosition() can be used without conversion. The area is
    // empty until the first Refresh, so nothing shows before that.
    ChangeLineItem(QChart *chart, QAbstractSeries *series, const std::vector<SessionChange> &changes)
        : QGraphicsItem(chart), m_chart(chart), m_series(series), m_font(PixelFont(kChangeFontPixels))
    {
        for (const SessionChange &c : changes)
            m_changes.push_back({double(Msecs(c.Day)), AntennaChangeLabel(c), AntennaChangeText(c)});
        // Just above the error bars at 3.5 and below the series at 4.
        setZValue(3.6);
    }

    QRectF boundingRect() const override { return m_area; }

    // The scene x of each line (NaN for one outside the plot area).
    std::vector<double> LinesX() const
    {
        std::vector<double> xs;
        for (const Change &c : m_changes) {
            const double x = X(c);
            // A line outside the area still gets its place in the result, so that an index here
            // means the same change as in Labels().
            xs.push_back(x >= m_area.left() && x <= m_area.right() ? mapToScene(QPointF(x, 0)).x()
                                                                   : std::numeric_limits<double>::quiet_NaN());
        }
        return xs;
    }
    QStringList Labels() const
    {
        QStringList labels;
        for (const Change &c : m_changes)
            labels << c.Label;
        return labels;
    }
    // The full text of the line within `radius` pixels across of a scene point in the plot area.
    QString TextNear(const QPointF &scenePos, double radius, QRectF *rect) const
    {
        const QPointF at = mapFromScene(scenePos);
        if (!m_area.contains(at))
            return QString();
        const Change *best = nullptr;
        // Starting at the radius makes it the limit of the search. A line exactly that far off
        // still counts, and of two lines equally near the later one is taken.
        double bestDistance = radius;
        for (const Change &c : m_changes) {
            const double d = std::fabs(X(c) - at.x());
            if (d <= bestDistance) {
                bestDistance = d;
                best = &c;
            }
        }
        if (!best)
            return QString();
        // The strip in which this text holds, in scene coordinates: twice the radius wide, over
        // the full height of the plot. It is written only when a line was found, so the caller's
        // rectangle stays as it was otherwise.
        if (rect)
            *rect = mapRectToScene(QRectF(X(*best) - radius, m_area.top(), 2 * radius, m_area.height()));
        return best->Text;
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (m_changes.empty())
            return;
        painter->save();
        painter->setClipRect(m_area);
        painter->setFont(m_font);
        const QFontMetricsF fm(m_font);
        // Three times the row height in the division keeps the labels to a third of the plot. With
        // rows of 13, a plot 100 high has room for int(100 / 39) = 2 rows; a very low plot still
        // gets one, and the upper limit keeps the row index inside rowEnd.
        const double rowHeight = fm.height() + 1;
        // Labels keep to the top third of the plot: the sessions need the rest.
        const int rows = std::clamp(int(m_area.height() / (3 * rowHeight)), 1, kChangeLabelRows);
        // Where the last label of each row ends. The lowest double stands for an empty row, in
        // which the first label always fits.
        std::array<double, kChangeLabelRows> rowEnd;
        rowEnd.fill(std::numeric_limits<double>::lowest());
        for (const Change &c : m_changes) {
            const double x = X(c);
            if (x < m_area.left() || x > m_area.right())
                continue;
            painter->setPen(QPen(kChangeColour, 1.4, Qt::DashLine));
            painter->drawLine(QPointF(x, m_area.top()), QPointF(x, m_area.bottom()));
            // Right of the line, or left of it where the plot ends first.
            const double width = fm.horizontalAdvance(c.Label) + 4;
            // With the plot ending at 500, a line at 480 and a label 60 wide, 480 + 3 + 60 is past
            // the end, so the label starts at 480 - 3 - 60 = 417. It is not pushed out beyond the
            // plot's left edge.
            const double left = x + 3 + width <= m_area.right() ? x + 3 : std::max(m_area.left(), x - 3 - width);
            // A label with no room left is not drawn: its tooltip says it.
            int row = 0;
            // Takes the topmost row whose last label ends at least 4 pixels before this one. Only
            // the right end of a row is known, so this counts on the changes coming from left to
            // right: one further left than its forerunner would be held to have no room even where
            // there is some.
            while (row < rows && left < rowEnd[size_t(row)] + 4)
                ++row;
            if (row == rows)
                continue;
            rowEnd[size_t(row)] = left + width;
            const QRectF box(left, m_area.top() + 2 + row * rowHeight, width, fm.height());
            // Nearly opaque white behind the text, so that grid and lines under the label do not
            // make it hard to read.
            painter->fillRect(box, QColor(255, 255, 255, 215));
            painter->setPen(kChangeColour.darker(120));
            painter->drawText(box, Qt::AlignCenter, c.Label);
        }
        painter->restore();
    }

    // The plot area or the axes' ranges changed.
    void Refresh()
    {
        const QRectF area = m_chart->plotArea();
        if (area != m_area) {
            // Must come before m_area is changed: boundingRect() returns that member, and the
            // scene has to learn of the change while the old rectangle still holds.
            prepareGeometryChange();
            m_area = area;
        }
        // Needed even when the area is the same, because a new axis range moves the lines inside
        // it.
        update();
    }

private:
    struct Change {
        double Msecs;
        QString Label;
        QString Text;
    };
    // The series only tells the chart which axes to map with, so it has to be attached to them
    // already. The y value of 0 is a filler; just x is used.
    double X(const Change &c) const { return m_chart->mapToPosition(QPointF(c.Msecs, 0), m_series).x(); }

    QChart *m_chart;
    QAbstractSeries *m_series;
    QFont m_font;
    std::vector<Change> m_changes;
    QRectF m_area;
};

// The error bars of one panel's sessions: a vertical stroke of +-RMS with short caps, in the
// panel's value coordinates, clipped to the plot area. Drawn above the grid, below the points.
class ErrorBarItem : public QGraphicsItem
{
public:
    ErrorBarItem(QChart *chart, QAbstractSeries *series, const ChartSeries &data)
        : QGraphicsItem(chart), m_chart(chart), m_series(series)
    {
        for (const ChartPoint &p : data.Points) {
            // A session whose RMS is zero or less gets no bar, as there is no spread to show.
            if (p.RmsMm > 0)
                m_bars.push_back({double(Msecs(p.Day)), p.OffsetMm, p.RmsMm});
        }
        // The chart's own items sit between 0 (plot area) and 6 (top); series are at 4.
        setZValue(3.5);
    }

    QRectF boundingRect() const override { return m_area; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->save();
        painter->setClipRect(m_area);
        painter->setPen(QPen(kBarColour, 1.2));
        for (const Bar &b : m_bars) {
            // Mapped afresh at every paint, so the bars follow a zoom without any stored pixel
            // positions. The caps are added after the mapping and stay 3 pixels to either side at
            // any scale.
            const QPointF low = m_chart->mapToPosition(QPointF(b.X, b.Y - b.E), m_series);
            const QPointF high = m_chart->mapToPosition(QPointF(b.X, b.Y + b.E), m_series);
            painter->drawLine(low, high);
            painter->drawLine(low - QPointF(3, 0), low + QPointF(3, 0));
            painter->drawLine(high - QPointF(3, 0), high + QPointF(3, 0));
        }
        painter->restore();
    }

    // The plot area or the axes' ranges changed.
    void Refresh()
    {
        const QRectF area = m_chart->plotArea();
        if (area != m_area) {
            prepareGeometryChange();
            m_area = area;
        }
        update();
    }

private:
    // X is in milliseconds since the epoch; Y, the offset, and E, the RMS, are in millimetres.
    struct Bar {
        double X, Y, E;
    };
    QChart *m_chart;
    QAbstractSeries *m_series;
    std::vector<Bar> m_bars;
    QRectF m_area;
};

QString PanelTitle(const ChartSeries &series)
{
    // Rich text would close up the gaps between the title's parts.
    QString title = SeriesTitle(series).toHtmlEscaped();
    // A space followed by a no-break space is not closed up, so four spaces keep their width as
    // two such pairs. The escaping must come before both replacements; done afterwards, it would
    // turn the <br> into visible text.
    title.replace(QStringLiteral("  "), QStringLiteral(" \u00a0"));
    title.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return title;
}

QString SpanCautionLine(const MarkChart &mark)
{
    const QString note = MarkSpanNote(mark);
    if (note.isEmpty())
        return QString();
    return QStringLiteral("Caution - ") + note +
           QStringLiteral(" (seasonal signals bias a line fitted over a shorter span).");
}

// LegendItem::paint chooses its symbols by position in this list.
QStringList LegendEntries()
{
    return {QStringLiteral("Session (offset from the mean)"), QStringLiteral("\u00b1 RMS"),
            QStringLiteral("Fitted line (velocity)"), QStringLiteral("More than 3 sd off the line")};
}

namespace
{
// Each frame of a mark with the most sessions any of its series has in it, in the order they
// first appear.
std::vector<std::pair<QString, int>> FrameSessions(const MarkChart &mark)
{
    // Finds each frame's highest count over the series, not their sum, since the same sessions
    // appear once per component: 10 in one series and 12 in another make 12.
    std::vector<std::pair<QString, int>> frames;
    for (const ChartSeries &s : mark.Series) {
        for (const FrameFit &f : s.Fits) {
            auto it = std::find_if(frames.begin(), frames.end(), [&f](const auto &e) { return e.first == f.Frame; });
            if (it == frames.end())
                frames.emplace_back(f.Frame, f.Sessions);
            else
                it->second = std::max(it->second, f.Sessions);
        }
    }
    // Puts the frame with the most sessions first, so that it gets index 0 and with it the first
    // colour and shape. The sort is stable: frames with equal counts keep the order in which they
    // were found.
    std::stable_sort(frames.begin(), frames.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return frames;
}

QString FrameCaption(const QString &frame)
{
    return frame.isEmpty() ? QStringLiteral("(no frame)") : frame;
}
} // namespace

QStringList MarkFrames(const MarkChart &mark)
{
    // One series with several frames is enough to tell frames apart in all panels. An empty result
    // means that no series needs it; BuildPanel then colours by component instead of by frame.
    const bool several = std::any_of(mark.Series.begin(), mark.Series.end(),
                                     [](const ChartSeries &s) { return s.SeveralFrames(); });
    QStringList frames;
    if (several) {
        for (const auto &f : FrameSessions(mark))
            frames << f.first;
    }
    return frames;
}

int FrameMarkerShape(int index)
{
    static const QScatterSeries::MarkerShape shapes[] = {
        QScatterSeries::MarkerShapeCircle, QScatterSeries::MarkerShapeTriangle,
        QScatterSeries::MarkerShapeRotatedRectangle, QScatterSeries::MarkerShapePentagon,
        QScatterSeries::MarkerShapeStar};
    constexpr int count = int(sizeof shapes / sizeof shapes[0]);
    // In C++ the remainder of a negative number is negative, so count is added before the second
    // division: -1 gives 4, the last shape, and 7 gives 2. The shapes repeat after five frames.
    return shapes[((index % count) + count) % count];
}

QStringList MarkLegendEntries(const MarkChart &mark)
{
    QStringList entries;
    // The same condition and the same order as in MarkFrames. LegendItem relies on it to tell the
    // frames' entries from the one for antenna changes, which must stay last.
    if (std::any_of(mark.Series.begin(), mark.Series.end(), [](const ChartSeries &s) { return s.SeveralFrames(); })) {
        for (const auto &[frame, sessions] : FrameSessions(mark))
            entries << FrameCaption(frame) + QStringLiteral(": ") + QString::number(sessions) +
                           (sessions == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
    }
    // One entry however many changes there are, as it explains the symbol and not the single
    // change.
    if (!mark.AntennaChanges.empty())
        entries << QStringLiteral("Antenna change");
    return entries;
}

// The lines come in a fixed order: the caution about a short span, the notes on velocities, then
// what is known of outliers. The heading and indent are used only when there are outliers to list.
QStringList MarkNoteLines(const MarkChart &mark, const QString &outlierHeading, const QString &indent)
{
    QStringList text;
    const QString caution = SpanCautionLine(mark);
    if (!caution.isEmpty())
        text.append(caution);
    text.append(VelocityNotes(mark));
    // Without a fitted line nothing can be off it, so the function stops here and does not claim
    // that no session is.
    if (!MarkHasLine(mark)) {
        text.append(QStringLiteral("No line fitted: that takes sessions at two different times."));
        return text;
    }
    const QStringList lines = OutlierLines(mark);
    if (lines.isEmpty()) {
        text.append(QStringLiteral("No session is more than 3 standard deviations off its line."));
        return text;
    }
    text.append(outlierHeading);
    for (const QString &line : lines)
        text.append(indent + line);
    return text;
}

ChartFileError::ChartFileError(const QString &fileName, const QString &reason)
    : RunError(QStringLiteral("Cannot write chart file ") + fileName + QStringLiteral(": ") + reason)
{
}

TimeAxisLayout FullTimeAxis(TDateTime first, TDateTime last)
{
    TimeAxisLayout axis;
    QDateTime from = ToQDateTime(first);
    QDateTime to = ToQDateTime(last);
    // Either end invalid sets both to noon today, so the axis still gets a proper range of a few
    // days.
    if (!from.isValid() || !to.isValid())
        from = to = QDateTime(QDate::currentDate(), QTime(12, 0));
    const QDate a = from.date();
    const QDate b = to.date();
    // Whole units from the first session's to the one after the last session's; `count` grows to
    // a multiple of `step` so the last tick ends the axis.
    const auto ticks = [&axis](int count, int maxTicks) {
        // The step is count divided by maxTicks - 1, rounded up. For 25 units and at most 11
        // ticks: (25 + 9) / 10 = 3, count becomes 27, and 27 / 3 + 1 = 10 ticks. The count must be
        // at least 1, or the step would be 0 and the next line divide by it; that holds as long as
        // the first session is not after the last.
        const int step = (count + maxTicks - 2) / (maxTicks - 1);
        count = (count + step - 1) / step * step;
        axis.TickCount = count / step + 1;
        return count;
    };
    if (a.daysTo(b) >= 4 * 365) {
        // Ticks on 2 January: the leap days move evenly spaced ticks by less than a day.
        const int y0 = a.month() == 1 && a.day() == 1 ? a.year() - 1 : a.year();
        // A first session on 1 January lies before that year's tick, so y0 is then the year
        // before. From June 2010 to March 2018: 2018 + 1 - 2010 = 9 years in steps of 1, hence ten
        // ticks from 2 January 2010 to 2 January 2019.
        const int years = ticks(b.year() + 1 - y0, 11);
        axis.From = QDateTime(QDate(y0, 1, 2), QTime(0, 0));
        axis.To = QDateTime(QDate(y0 + years, 1, 2), QTime(0, 0));
        axis.Format = QStringLiteral("yyyy");
    } else if (a.daysTo(b) >= 60) {
        // Ticks on the 3rd: months of 28 to 31 days move them by less than two days.
        const QDate m0 = QDate(a.year(), a.month(), 1).addMonths(a.day() < 3 ? -1 : 0);
        // A first session on the 1st or 2nd starts the axis a month earlier, as the tick on the
        // 3rd would come after it. From 15 January to 20 May of one year: 5 - 1 + 1 = 5 months,
        // six ticks, from 3 January to 3 June.
        const int months = ticks((b.year() - m0.year()) * 12 + b.month() - m0.month() + 1, 13);
        axis.From = QDateTime(m0.addDays(2), QTime(0, 0));
        axis.To = QDateTime(m0.addMonths(months).addDays(2), QTime(0, 0));
        axis.Format = QStringLiteral("yyyy-MM");
    } else {
        // A day on each side. Ticks an hour after midnight: a clock change moves them by an hour,
        // which must not take them back into the day before.
        const int days = ticks(int(a.daysTo(b)) + 3, 11);
        axis.From = QDateTime(a.addDays(-1), QTime(1, 0));
        axis.To = QDateTime(a.addDays(days - 1), QTime(1, 0));
        axis.Format = QStringLiteral("yyyy-MM-dd");
    }
    return axis;
}

TimeAxisLayout ZoomedTimeAxis(const QDateTime &from, const QDateTime &to)
{
    TimeAxisLayout axis;
    axis.From = from;
    axis.To = to;
    // Six ticks divide the chosen range into five equal parts wherever they fall; unlike in
    // FullTimeAxis, the range is not stretched to calendar units.
    axis.TickCount = 6;
    const qint64 days = from.daysTo(to);
    // The format must tell neighbouring ticks apart. From 730 days on they are at least 146 days
    // apart, so the month will do; from 10 days on they are two days apart; below that two ticks
    // can share a date, and the time is needed.
    if (days >= 730)
        axis.Format = QStringLiteral("yyyy-MM");
    else if (days >= 10)
        axis.Format = QStringLiteral("yyyy-MM-dd");
    else
        axis.Format = QStringLiteral("yyyy-MM-dd hh:mm");
    return axis;
}

std::pair<double, double> FullValueRange(const ChartSeries &series)
{
    if (series.Points.empty())
        return {-1.0, 1.0};
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    for (const ChartPoint &p : series.Points) {
        // The error bars count towards the range, so that they are not cut off at the edge of the
        // plot.
        low = std::min(low, p.OffsetMm - p.RmsMm);
        high = std::max(high, p.OffsetMm + p.RmsMm);
    }
    for (const FrameFit &f : series.Fits) {
        // The line's end values are taken only where a line was fitted.
        if (!f.HasLine)
            continue;
        low = std::min({low, f.LineFromMm, f.LineToMm});
        high = std::max({high, f.LineFromMm, f.LineToMm});
    }
    // A single session without RMS, or sessions all alike, would leave an axis of no height; it
    // gets 1 mm on each side instead.
    if (high - low < 1e-9)
        return {low - 1.0, high + 1.0};
    // Five per cent on each side: -10 to 30 mm becomes -12 to 32.
    const double pad = (high - low) * 0.05;
    return {low - pad, high + pad};
}

// ---- MarkPanels ----

MarkPanels::MarkPanels(const MarkChart &mark, QGraphicsScene *scene, bool withOutlierList)
    : m_mark(mark), m_scene(scene)
{
    QString header = MarkCaption(m_mark) + QStringLiteral("    ") + QString::number(m_mark.Rows) +
                     (m_mark.Rows == 1 ? QStringLiteral(" report") : QStringLiteral(" reports"));
    // A first day of zero means that there are no dates to show, and the header then ends with the
    // number of reports.
    if (m_mark.FirstDay != 0)
        header += QStringLiteral(", ") + ToQDateTime(m_mark.FirstDay).toString(QStringLiteral("yyyy-MM-dd")) +
                  QStringLiteral(" to ") + ToQDateTime(m_mark.LastDay).toString(QStringLiteral("yyyy-MM-dd"));
    // What the marks stand for is the legend's to say, under it.
    m_header = m_scene->addSimpleText(header, PixelFont(15, true));
    // Must be set before BuildPanel runs, which looks up each frame's colour and shape in it.
    m_frames = MarkFrames(m_mark);
    m_legend = new LegendItem(m_frames, MarkLegendEntries(m_mark));
    m_scene->addItem(m_legend);
    m_headerHeight = std::max(kHeaderHeight, kLegendTop + m_legend->boundingRect().height() + 8);
    for (int c = 0; c < kChartComponents; ++c)
        BuildPanel(c);
    if (withOutlierList) {
        m_outlierList = m_scene->addSimpleText(MarkNoteLines(m_mark).join(QLatin1Char('\n')), PixelFont(12));
        m_outlierList->setBrush(OutlierLines(m_mark).isEmpty() ? QBrush(Qt::black) : QBrush(kOutlierColour));
    }
    // Needs all panels built, since it sets the ranges on their axes. The panels still have no
    // geometry; that comes with the first Layout.
    ResetZoom();
}

MarkPanels::~MarkPanels()
{
    // The scene owns the items; a panel set that goes before its scene takes them along.
    for (Panel &p : m_panels) {
        // Taken out of the scene, the chart belongs to the caller, and deleting it takes its axes,
        // series and the two drawn items along. The scene must still exist at this point: both
        // WriteChartFile functions declare it before the panels, so it is destroyed after them.
        m_scene->removeItem(p.Chart);
        delete p.Chart;
    }
    delete m_header;
    delete m_legend;
    delete m_outlierList;
}

void MarkPanels::BuildPanel(int c)
{
    const ChartSeries &s = m_mark.Series[size_t(c)];
    Panel &p = m_panels[size_t(c)];
    p.Chart = new QChart();
    p.Chart->setAnimationOptions(QChart::NoAnimation);
    p.Chart->legend()->hide();
    p.Chart->setBackgroundRoundness(0);
    p.Chart->setDropShadowEnabled(false);
    p.Chart->setMargins(kPanelMargins);
    p.Chart->setTitle(PanelTitle(s));
    p.Chart->setTitleFont(PixelFont(13, true));
    m_scene->addItem(p.Chart);

    p.Time = new QDateTimeAxis(p.Chart);
    p.Time->setLabelsFont(PixelFont(11));
    // The panels share one time axis to the eye, so only the bottom one shows the dates. This is
    // why Layout makes that panel higher.
    p.Time->setLabelsVisible(c == kChartComponents - 1);
    p.Values = new QValueAxis(p.Chart);
    p.Values->setLabelsFont(PixelFont(11));
    p.Values->setTitleText(QStringLiteral("mm"));
    p.Values->setTitleFont(PixelFont(11));
    p.Chart->addAxis(p.Time, Qt::AlignBottom);
    p.Chart->addAxis(p.Values, Qt::AlignLeft);

    // A line and a set of sessions per frame; the velocity's frame is the one the API names.
    for (std::size_t f = 0; f < s.Fits.size(); ++f) {
        const FrameFit &fit = s.Fits[f];
        // With m_frames empty, indexOf gives -1 and the shape becomes 0, the circle, which is what
        // a mark of one frame should have.
        const qsizetype shape = std::max<qsizetype>(0, m_frames.indexOf(fit.Frame));
        // One frame keeps the component's colour; several are told apart by theirs.
        const QColor colour = m_frames.isEmpty() ? kComponentColour[c] : FrameColour(int(shape));
        auto *line = new QLineSeries(p.Chart);
        line->setName(QStringLiteral("Fitted line"));
        line->setPen(QPen(m_frames.isEmpty() ? kLineColour : colour.darker(140), 1.6, Qt::DashLine));
        // Without a fit the line series stays empty but is still added, so that FrameLines,
        // FrameSessions and Fits keep the same indexes.
        if (fit.HasLine) {
            line->append(double(Msecs(fit.LineFromDay)), fit.LineFromMm);
            line->append(double(Msecs(fit.LineToDay)), fit.LineToMm);
        }
        auto *sessions = new QScatterSeries(p.Chart);
        sessions->setName(s.SeveralFrames() ? s.Name + QStringLiteral(" ") + FrameCaption(fit.Frame) : s.Name);
        sessions->setMarkerShape(QScatterSeries::MarkerShape(FrameMarkerShape(int(shape))));
        sessions->setMarkerSize(shape > 0 ? 10 : 8);
        sessions->setColor(colour);
        sessions->setBorderColor(colour.darker(130));
        p.FrameLines.push_back(line);
        p.FrameSessions.push_back(sessions);
    }
    // A component without fits still gets an empty line and an empty set of sessions. p.Line and
    // p.Sessions are used for mapping coordinates later on and must never be missing.
    if (s.Fits.empty()) {
        p.FrameLines.push_back(new QLineSeries(p.Chart));
        p.FrameLines.back()->setName(QStringLiteral("Fitted line"));
        p.FrameSessions.push_back(new QScatterSeries(p.Chart));
        p.FrameSessions.back()->setName(s.Name);
        p.FrameSessions.back()->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        p.FrameSessions.back()->setMarkerSize(8);
    }
    // MainFit, and the Fit of each point that is no outlier, must be an index into Fits, or 0 when
    // there are none; no bounds are checked here.
    p.Line = p.FrameLines[size_t(s.MainFit)];
    p.Sessions = p.FrameSessions[size_t(s.MainFit)];
    p.Outliers = new QScatterSeries(p.Chart);
    p.Outliers->setName(s.Name + QStringLiteral(" off the line"));
    p.Outliers->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    p.Outliers->setMarkerSize(10);
    p.Outliers->setColor(kOutlierColour);
    p.Outliers->setBorderColor(kOutlierColour.darker(130));
    // Each session goes into exactly one series. Outliers of all frames share one, so they show as
    // red squares and not in their frame's shape.
    for (const ChartPoint &pt : s.Points)
        (pt.Outlier ? p.Outliers : p.FrameSessions[size_t(pt.Fit)])->append(double(Msecs(pt.Day)), pt.OffsetMm);

    // Lines first, then the sessions, outliers last: series added later are drawn over the earlier
    // ones, and an outlier is not hidden under other points.
    std::vector<QXYSeries *> all(p.FrameLines.begin(), p.FrameLines.end());
    all.insert(all.end(), p.FrameSessions.begin(), p.FrameSessions.end());
    all.push_back(p.Outliers);
    for (QXYSeries *series : all) {
        // A series has to belong to the chart before an axis can be attached to it, so the order
        // of these three calls matters.
        p.Chart->addSeries(series);
        series->attachAxis(p.Time);
        series->attachAxis(p.Values);
    }
    std::vector<QScatterSeries *> hovered = p.FrameSessions;
    hovered.push_back(p.Outliers);
    for (QScatterSeries *series : hovered) {
        // The signal comes with true when the pointer enters a point and with false when it
        // leaves, which is passed on as an empty text. The lambda keeps `this`, so the panel set
        // must stay at the same address; having the chart as context ends the connection when the
        // chart goes.
        QObject::connect(series, &QScatterSeries::hovered, p.Chart, [this, c](const QPointF &point, bool state) {
            if (OnHover)
                OnHover(state ? ToolTipAt(c, point) : QString());
        });
    }

    // Made only now because both items map through p.Sessions, which must be on its axes. All
    // series of the panel share those axes, so this one serves for the points of every frame.
    p.Bars = new ErrorBarItem(p.Chart, p.Sessions, s);
    p.Changes = new ChangeLineItem(p.Chart, p.Sessions, m_mark.AntennaChanges);
    // The lambda copies these two pointers, as the reference p ends with this function. The items
    // are the chart's children, and the chart is the connections' context, so both go together.
    ErrorBarItem *bars = p.Bars;
    ChangeLineItem *changes = p.Changes;
    const auto refresh = [bars, changes] {
        bars->Refresh();
        changes->Refresh();
    };
    QObject::connect(p.Chart, &QChart::plotAreaChanged, p.Chart, refresh);
    QObject::connect(p.Time, &QDateTimeAxis::rangeChanged, p.Chart, refresh);
    QObject::connect(p.Values, &QValueAxis::rangeChanged, p.Chart, refresh);
}

std::vector<double> MarkPanels::ChangeLinesX(int component) const
{
    return m_panels[size_t(component)].Changes->LinesX();
}

QStringList MarkPanels::ChangeLabels(int component) const
{
    return m_panels[size_t(component)].Changes->Labels();
}

QString MarkPanels::OutlierListText() const
{
    return m_outlierList ? m_outlierList->text() : QString();
}

double MarkPanels::PreferredHeight(double panelHeight) const
{
    double h = m_headerHeight + kChartComponents * panelHeight;
    if (m_outlierList)
        h += kListPadding + kListLineHeight * (m_outlierList->text().count(QLatin1Char('\n')) + 1);
    return h;
}

QSizeF MarkPanels::MinimumSize() const
{
    const QFontMetricsF labels(PixelFont(11));
    const QFontMetricsF titles(PixelFont(13, true));
    double width = std::max(m_header->boundingRect().width(), m_legend->boundingRect().width()) + 20;
    int titleLines = 1;
    for (int c = 0; c < kChartComponents; ++c) {
        // The plain title is measured, not PanelTitle, whose markup would count as text.
        const QStringList lines = SeriesTitle(m_mark.Series[size_t(c)]).split(QLatin1Char('\n'));
        titleLines = std::max(titleLines, int(lines.size()));
        // The chart keeps some room on either side of its title, inside its margins (which
        // AlignPlotAreas widens to line the plot areas up).
        const QMargins margins = m_panels[size_t(c)].Chart->margins();
        for (const QString &line : lines)
            width = std::max(width, titles.horizontalAdvance(line) + 40 + margins.left() + margins.right());
    }
    // A plot of some width beside the value labels and the unit, and wide enough for every date
    // label of the bottom panel whole.
    const QDateTimeAxis *time = m_panels[kChartComponents - 1].Time;
    // Measured on the axis as it is now, so the result depends on the zoom: a date with the time
    // is wider than a bare year.
    const double dateLabel = std::max(labels.horizontalAdvance(time->min().toString(time->format())),
                                      labels.horizontalAdvance(time->max().toString(time->format()))) +
                             10;
    // A sample as wide as a long value label, plus two line heights for the unit, which stands
    // upright beside the labels.
    const double valueSide = labels.horizontalAdvance(QStringLiteral("-0000.0")) + 2 * labels.height() + 20;
    width =
        std::max({width, 420.0,
                  time->tickCount() * dateLabel + valueSide + kPanelMargins.left() + kPanelMargins.right()});
    // Per panel: the title, a plot area some four label lines high (its axis keeps two labels or
    // more, and the unit beside them stays whole), and the chart's own spacing around both; and
    // never less than a height at which the sessions of two frames still read apart.
    const double panel =
        std::max(kMinPanelHeight, titleLines * titles.lineSpacing() + 4 * labels.lineSpacing() + 30);
    const double height = m_headerHeight + kChartComponents * panel + 2 * labels.lineSpacing() + 8;
    return QSizeF(width, height);
}

void MarkPanels::Layout(const QRectF &rect)
{
    m_header->setPos(rect.left() + 10, rect.top() + kHeaderTop);
    m_legend->setPos(rect.left() + 10, rect.top() + kLegendTop);
    double list = 0;
    if (m_outlierList) {
        list = kListPadding + kListLineHeight * (m_outlierList->text().count(QLatin1Char('\n')) + 1);
        m_outlierList->setPos(rect.left() + 10, rect.bottom() - list + kListPadding / 2);
    }
    const double top = rect.top() + m_headerHeight;
    // The two floors at zero here and below keep a rectangle too small for header and list from
    // giving a chart a negative height.
    const double available = std::max(0.0, rect.height() - m_headerHeight - list);
    // The bottom panel also carries the date labels.
    const double labels = 18;
    // The room for the date labels is shared by all panels and then given to the last, so their
    // plots come out about equally high. With 600 available for three panels: (600 - 18) / 3 = 194
    // each, and 194 + 18 = 212 for the bottom one.
    const double panel = std::max(0.0, (available - labels) / kChartComponents);
    double y = top;
    for (int c = 0; c < kChartComponents; ++c) {
        const double h = c == kChartComponents - 1 ? panel + labels : panel;
        m_panels[size_t(c)].Chart->setGeometry(QRectF(rect.left(), y, rect.width(), h));
        y += h;
    }
    // The plot's height is known only after this, and it decides the number of value ticks. Other
    // ticks can mean wider or narrower labels, so a change there calls for a second alignment.
    AlignPlotAreas();
    if (FitValueTicks())
        AlignPlotAreas();
}

bool MarkPanels::FitValueTicks()
{
    bool changed = false;
    for (int c = 0; c < kChartComponents; ++c) {
        Panel &p = m_panels[size_t(c)];
        const double spacing = QFontMetricsF(p.Values->labelsFont()).height() * 2;
        // One tick for every two label heights, from 2 to 5. A plot 100 high with labels of 14:
        // int(100 / 28) + 1 = 4.
        const int fit = std::clamp(int(p.Chart->plotArea().height() / spacing) + 1, 2, 5);
        if (fit == m_valueTicks[size_t(c)])
            continue;
        m_valueTicks[size_t(c)] = fit;
        changed = true;
        // A zoomed range is the user's choice and must stay, so just the tick count changes. The
        // full range is worked out again, because its rounded ends depend on the number of ticks.
        if (m_zoomed)
            p.Values->setTickCount(fit);
        else
            ApplyFullValueRange(c);
    }
    return changed;
}

void MarkPanels::ApplyFullValueRange(int component)
{
    Panel &p = m_panels[size_t(component)];
    const auto [low, high] = FullValueRange(m_mark.Series[size_t(component)]);
    // Nice numbers may add ticks to those asked; ask fewer until they fit.
    for (int ask = m_valueTicks[size_t(component)]; ask >= 2; --ask) {
        // Set again in every round, since applyNiceNumbers has widened the range for the previous
        // count. If no round fits, the outcome of asking for 2 stays.
        p.Values->setRange(low, high);
        p.Values->setTickCount(ask);
        p.Values->applyNiceNumbers();
        if (p.Values->tickCount() <= m_valueTicks[size_t(component)])
            break;
    }
    p.Values->setLabelFormat(p.Values->max() - p.Values->min() >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
}

void MarkPanels::AlignPlotAreas()
{
    // Each chart places its plot area inside its own axis labels: "-100" is wider than "-30", and
    // only the bottom panel reserves room for its last date label, so the dates would not line
    // up. Let each lay itself out with the same margins, then widen the margins of those whose
    // plot area came out wider, and lay them out once more. (A fixed plot area, QChart's other
    // way, leaves the axes where they were.)
    const auto layOut = [this] {
        for (Panel &p : m_panels) {
            if (QGraphicsLayout *layout = p.Chart->layout()) {
                layout->invalidate();
                layout->activate();
            }
        }
    };
    // Back to the common margins first; otherwise the widening of an earlier call would add up
    // with each new layout.
    for (Panel &p : m_panels)
        p.Chart->setMargins(kPanelMargins);
    layOut();
    // Finds the strip that all plot areas have in common: the greatest left edge and the smallest
    // right one. The areas are in each chart's own coordinates, which can be compared because
    // Layout gives all charts the same left edge and width.
    double left = std::numeric_limits<double>::lowest();
    double right = std::numeric_limits<double>::max();
    for (const Panel &p : m_panels) {
        const QRectF area = p.Chart->plotArea();
        left = std::max(left, area.left());
        right = std::min(right, area.right());
    }
    for (Panel &p : m_panels) {
        const QRectF area = p.Chart->plotArea();
        // Plot areas starting at 40 and 52 give the first chart 12 more on its left, and the
        // second none. A plot area can only be narrowed this way, hence the innermost edges as the
        // target.
        p.Chart->setMargins(kPanelMargins + QMargins(qRound(left - area.left()), 0, qRound(area.right() - right), 0));
    }
    layOut();
    for (Panel &p : m_panels) {
        p.Bars->Refresh();
        p.Changes->Refresh();
    }
}

void MarkPanels::SetTimeRange(const QDateTime &from, const QDateTime &to)
{
    const TimeAxisLayout axis = ZoomedTimeAxis(from, to);
    for (Panel &p : m_panels) {
        p.Time->setFormat(axis.Format);
        p.Time->setTickCount(axis.TickCount);
        p.Time->setRange(axis.From, axis.To);
    }
    // From here on FitValueTicks leaves the value ranges alone, until ResetZoom.
    m_zoomed = true;
}

void MarkPanels::SetValueRange(int component, double low, double high)
{
    Panel &p = m_panels[size_t(component)];
    // Taken exactly as given, without rounding to nice numbers, and with the tick count left as it
    // is.
    p.Values->setRange(low, high);
    p.Values->setLabelFormat(high - low >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    m_zoomed = true;
}

void MarkPanels::ResetZoom()
{
    const TimeAxisLayout axis = FullTimeAxis(m_mark.FirstDay, m_mark.LastDay);
    for (int c = 0; c < kChartComponents; ++c) {
        Panel &p = m_panels[size_t(c)];
        p.Time->setFormat(axis.Format);
        p.Time->setTickCount(axis.TickCount);
        p.Time->setRange(axis.From, axis.To);
        // Starts from the tick count that the last layout found to fit, and also chooses the label
        // format for the full range.
        ApplyFullValueRange(c);
    }
    m_zoomed = false;
}

int MarkPanels::PanelAt(const QPointF &scenePos) const
{
    for (int c = 0; c < kChartComponents; ++c) {
        const QChart *chart = m_panels[size_t(c)].Chart;
        if (chart->plotArea().contains(chart->mapFromScene(scenePos)))
            return c;
    }
    // Titles, axis labels and the space between panels belong to no panel. The callers must look
    // for -1 before they use the result as a component, as the other methods index with it
    // unchecked.
    return -1;
}

QPointF MarkPanels::ValueAt(int component, const QPointF &scenePos) const
{
    const Panel &p = m_panels[size_t(component)];
    // Gives x in milliseconds since the epoch and y in millimetres, the same units as the series.
    return p.Chart->mapToValue(p.Chart->mapFromScene(scenePos), p.Sessions);
}

QString MarkPanels::ToolTipAt(int component, const QPointF &seriesPoint) const
{
    const ChartSeries &s = m_mark.Series[size_t(component)];
    const ChartPoint *best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    // The hover signal hands over a position but not which session it is, so the nearest session
    // is looked up. Half a day and 0.3 mm away count as 0.25 + 0.09 = 0.34; of two equally near,
    // the earlier in the list is kept.
    for (const ChartPoint &p : s.Points) {
        // A day is 86,400,000 ms: scaled so a day weighs like a millimetre.
        const double dx = (double(Msecs(p.Day)) - seriesPoint.x()) / 86400000.0;
        const double dy = p.OffsetMm - seriesPoint.y();
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = &p;
        }
    }
    return best ? PointToolTip(s, *best) : QString();
}

QString MarkPanels::ToolTipNear(const QPointF &scenePos, double radius, QRectF *pointRect) const
{
    const ChartPoint *best = nullptr;
    int bestComponent = -1;
    QPointF bestAt;
    // Distances are compared squared, which saves the root; the limit has to be squared as well.
    double bestDistance = radius * radius;
    for (int c = 0; c < kChartComponents; ++c) {
        const Panel &p = m_panels[size_t(c)];
        const QRectF area = p.Chart->plotArea();
        for (const ChartPoint &pt : m_mark.Series[size_t(c)].Points) {
            const QPointF at =
                p.Chart->mapToPosition(QPointF(double(Msecs(pt.Day)), pt.OffsetMm), p.Sessions);
            // Sessions that a zoom has moved out of the plot are not visible and must not answer.
            if (!area.contains(at))
                continue;
            const QPointF scene = p.Chart->mapToScene(at);
            const QPointF d = scene - scenePos;
            const double distance = d.x() * d.x() + d.y() * d.y();
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = &pt;
                bestComponent = c;
                bestAt = scene;
            }
        }
    }
    // Change lines are asked only when no session is within reach, so a session lying on such a
    // line keeps its own tooltip. When nothing is found at all, the text is empty and pointRect is
    // left untouched.
    if (!best) {
        for (const Panel &p : m_panels) {
            const QString text = p.Changes->TextNear(scenePos, radius, pointRect);
            if (!text.isEmpty())
                return text;
        }
        return QString();
    }
    if (pointRect)
        *pointRect = QRectF(bestAt - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    return PointToolTip(m_mark.Series[size_t(bestComponent)], *best);
}

// ---- files ----

namespace
{

enum class ChartFormat { Svg, Png, Pdf };

ChartFormat FormatOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return ChartFormat::Png;
    if (suffix == QLatin1String("pdf"))
        return ChartFormat::Pdf;
    // Any other extension, or none, is written as SVG.
    return ChartFormat::Svg;
}

// Renders the scene's rectangle into `fileName` in the format of its extension.
void RenderScene(QGraphicsScene &scene, const QRectF &source, const QString &fileName)
{
    // Rounded up, so that a fraction of a pixel at the edge is not cut off.
    const int width = int(std::ceil(source.width()));
    const int height = int(std::ceil(source.height()));
    // Drawn into memory, then written whole: a failed write leaves an earlier chart as it was.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    // Draws the scene's rectangle over `target` of the device; false when painting failed.
    const auto paint = [&scene, &source](QPaintDevice *device, const QRectF &target) {
        QPainter painter;
        if (!painter.begin(device))
            return false;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, target, source);
        // Ending the painter finishes the drawing on the device, so it must happen before the
        // buffer is read or the image saved. Its result also tells of a failure at this last step.
        return painter.end();
    };
    bool painted = false;
    switch (FormatOf(fileName)) {
    case ChartFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setResolution(96);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setTitle(QStringLiteral("Tallisk chart"));
        svg.setDescription(QStringLiteral("North, east and up offsets of OPUS solutions against time"));
        painted = paint(&svg, QRectF(0, 0, width, height));
        break;
    }
    case ChartFormat::Png: {
        // Twice the size: sharp on today's screens and in print.
        QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it is filled first. If the image could not be
        // allocated, the painter cannot begin on it, and the function ends in "drawing failed".
        image.fill(Qt::white);
        painted = paint(&image, QRectF(0, 0, image.width(), image.height())) && image.save(&file, "PNG");
        break;
    }
    case ChartFormat::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Tallisk"));
        pdf.setTitle(QStringLiteral("Tallisk chart"));
        pdf.setResolution(96);
        // The page is given in points, 72 to the inch, and the drawing in pixels at 96: a width of
        // 960 becomes 720 points, which at this resolution is again 960 units. Without margins the
        // scene fills the page exactly.
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height) * 72.0 / 96.0, QPageSize::Point),
                                      QPageLayout::Portrait, QMarginsF()));
        painted = paint(&pdf, QRectF(0, 0, width, height));
        break;
    }
    }
    if (!painted)
        throw ChartFileError(fileName, QStringLiteral("drawing failed"));
    file.close();
    const QString reason = WriteFileWhole(fileName, file.data());
    if (!reason.isEmpty())
        throw ChartFileError(fileName, reason);
}

} // namespace

void WriteChartFile(const QString &fileName, const std::vector<const MarkChart *> &marks, int width,
                    int panelHeight)
{
    QGraphicsScene scene;
    scene.setBackgroundBrush(Qt::white);
    // Held by pointer because a MarkPanels must not move: the hover connections keep its address.
    // Declared after the scene, the panels are also destroyed before it, as their destructor
    // needs.
    std::vector<std::unique_ptr<MarkPanels>> panels;
    double y = 0;
    for (const MarkChart *mark : marks) {
        auto p = std::make_unique<MarkPanels>(*mark, &scene, true);
        const double h = p->PreferredHeight(panelHeight);
        p->Layout(QRectF(0, y, width, h));
        y += h + kMarkGap;
        panels.push_back(std::move(p));
    }
    if (marks.empty()) {
        QGraphicsSimpleTextItem *none = scene.addSimpleText(
            QStringLiteral("No dated session with North, East or Up values to chart."), PixelFont(15, true));
        none->setPos(10, 10);
        // The height of 40 for the message, plus the gap that is taken off again below, where it
        // otherwise removes the space after the last mark.
        y = 40 + kMarkGap;
    }
    RenderScene(scene, QRectF(0, 0, width, y - kMarkGap), fileName);
}

void WriteChartFile(const QString &fileName, const MarkPanels &shown, int width, int panelHeight)
{
    QGraphicsScene scene;
    scene.setBackgroundBrush(Qt::white);
    // Built anew from the same mark, so the panels on screen keep their size and layout while the
    // file gets its own.
    MarkPanels p(shown.Mark(), &scene, true);
    const double h = p.PreferredHeight(panelHeight);
    p.Layout(QRectF(0, 0, width, h));
    if (shown.Zoomed()) {
        // Panel 0 speaks for all, since the time range is set on every panel alike; the value
        // ranges differ and are copied one by one.
        p.SetTimeRange(shown.TimeAxis(0)->min(), shown.TimeAxis(0)->max());
        for (int c = 0; c < kChartComponents; ++c)
            p.SetValueRange(c, shown.ValueAxis(c)->min(), shown.ValueAxis(c)->max());
        // The zoomed labels have other widths than those of the full range, so the plot areas must
        // be aligned once more.
        p.Layout(QRectF(0, 0, width, h));
    }
    RenderScene(scene, QRectF(0, 0, width, h), fileName);
}

QString ChartFileForFilter(const QString &chosen, const QString &selectedFilter)
{
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    // A known extension wins over the selected filter, in capitals too: "a.PNG" stays as it is
    // even with the SVG filter. Anything else is kept and added to, so "site.v2" becomes
    // "site.v2.svg" there and does not lose its ".v2".
    if (suffix == QLatin1String("png") || suffix == QLatin1String("svg") || suffix == QLatin1String("pdf"))
        return chosen;
    const QString filter = selectedFilter.toLower();
    QString extension = QStringLiteral(".png");
    if (filter.contains(QLatin1String("*.svg")))
        extension = QStringLiteral(".svg");
    else if (filter.contains(QLatin1String("*.pdf")))
        extension = QStringLiteral(".pdf");
    return chosen + extension;
}

QString SummaryChartFileName(const QString &summaryFile)
{
    return ChangeFileExt(summaryFile, QStringLiteral(".svg"));
}

void WriteSummaryChart(const QString &summaryFile, const QStringList &rows, bool includeEcef, const Reporter &r)
{
    WriteSummaryChart(summaryFile, ChartDataFromRows(rows, includeEcef), r);
}

void WriteSummaryChart(const QString &summaryFile, const ChartData &data, const Reporter &r)
{
    // The pointers refer to the marks inside `data`, which outlives this call; nothing is copied.
    std::vector<const MarkChart *> marks;
    for (const MarkChart &m : data.Marks)
        marks.push_back(&m);
    const QString chart = SummaryChartFileName(summaryFile);
    ReportStatus(r, QStringLiteral("Write chart to ") + chart);
    // Throws ChartFileError when the chart cannot be drawn or written. The error goes on to the
    // caller, and the log line below is then not reported.
    WriteChartFile(chart, marks);
    ReportLog(r, QStringLiteral("Chart written to ") + chart);
}
