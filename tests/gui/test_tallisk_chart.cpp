// Tallisk's chart: the date axis, the panels of a mark, the chart window (mark selector, tooltips,
// legend, rubber-band zoom and reset, outliers, the note on spans too short for a velocity, "Save
// Chart..." and the type chosen for it, its place on the screen and its minimum size, the keys
// that close it), SUMMARY.svg after a run, the window's "Show Chart" and "Save Chart", the chart
// following later runs, and the program's +g / -g. Offscreen.
#include "chartrender.h"
#include "chartwindow.h"
#include "desktopwindow.h"
#include "numberformat.h"
#include "numberutil.h"
#include "rundriver.h"
#include "summarytable.h"
#include "talliskconfig.h"
#include "talliskwindow.h"
#include "test_tallisk_support.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace talliskt;

Q_DECLARE_METATYPE(ChartData)

class TestTalliskChart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fullTimeAxis_data();
    void fullTimeAxis();
    void panelsOfOneMark();
    void markSelector();
    void toolTip();
    void toolTipOnRest_data();
    void toolTipOnRest();
    void legendShownAndSaved();
    void shortSpanSaid_data();
    void shortSpanSaid();
    void chartPlacementFitsScreen_data();
    void chartPlacementFitsScreen();
    void chartWindowWithinScreen();
    void chartPlacementRemembered_data();
    void chartPlacementRemembered();
    void labelsWholeAtMinimumSize_data();
    void labelsWholeAtMinimumSize();
    void windowFitsSmallScreen_data();
    void windowFitsSmallScreen();
    void panelsKeepTheirHeight_data();
    void panelsKeepTheirHeight();
    void markSwitchShowsHeading();
    void zoomRepaintsWholeView();
    void framesDrawnApart();
    void antennaChangesDrawn();
    void noLineNoOutlierSentence_data();
    void noLineNoOutlierSentence();
    void chartFollowsRuns();
    void closeKeys_data();
    void closeKeys();
    void rubberBandZoomAndReset();
    void outlierDrawnApartAndListed();
    void saveChart_data();
    void saveChart();
    void saveChartCancelled();
    void runWritesSummaryChart();
    void velocitiesEqualTheSummary();
    void unwritableChartEndsRun();
    void windowShowChartAndSaveChart();
    void programSwitches_data();
    void programSwitches();

private:
    QString m_ini;
};

namespace {

QString ExamplesFolder()
{
    return QStringLiteral(SOURCE_DIR "/examples/reports");
}

// A run over `folder` as the window makes it, with "Save Chart" on when `chart`; the log lines go
// to `log`.
RunResult Run(const QString &folder, bool chart, QStringList &log, AccumulatorState &state)
{
    RunCallbacks cb;
    cb.reporter.log = [&log](const QString &s) { log.append(s); };
    if (chart) {
        cb.summaryWritten = [&cb](const QString &summary, const QStringList &rows, bool ecef) {
            WriteSummaryChart(summary, rows, ecef, cb.reporter);
        };
    }
    return RunFolder(folder, state, cb);
}

// The chart data of a folder of reports, by a run in a copy of it.
ChartData FolderChart(const QStringList &sources)
{
    QTemporaryDir tmp;
    for (const QString &source : sources)
        CopyReports(source, tmp.path());
    QStringList log;
    AccumulatorState state;
    Run(tmp.path(), false, log, state);
    ChartData data;
    QString error;
    ReadSummaryChartData(SummaryFileName(tmp.path()), data, error);
    return data;
}

TDateTime Day(int y, int m, int d, int h = 0, int min = 0)
{
    return FromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min)));
}

QDateTime At(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// Twelve sessions of one mark over eleven days, each 5 to 20 mm off the last: the line's slope
// over so short a span says little.
ChartData ShortSpanChart()
{
    const QStringList header = SL({"SolutionFN", "StartTime", "RINEX_FN", "UTM_Y", "UTM_X", "EL1_HGT",
                                   "LAT1_RMS", "LON1_RMS", "EL1_RMS"});
    const int mm[12] = {0, 12, -5, 20, 3, 15, -8, 25, 10, 30, 5, 28};
    QStringList rows;
    for (int i = 0; i < 12; ++i) {
        const QDate day = QDate(2024, 3, 1).addDays(i == 11 ? 11 : i);
        const QString start = day.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("  12:00:00");
        const auto metres = [&](double base) { return QString::number(base + mm[i] / 1000.0, 'f', 3); };
        rows << QStringList{QStringLiteral("\"shrt-%1.txt\"").arg(i + 1),
                            start,
                            QStringLiteral("shrt0610.24o"),
                            metres(4000000.0),
                            metres(500000.0),
                            metres(100.0),
                            QStringLiteral("0.010"),
                            QStringLiteral("0.012"),
                            QStringLiteral("0.020")}
                    .join(QLatin1Char('\t'));
    }
    return BuildChartData(header, rows);
}

// A table of marks observed every 0.2 years (73.05 days) from 2018/01/10: per mark its sessions,
// their frame (RefFrame1) and antenna (ANT_NAME, ARP_HT), north rising 0.6 mm a session and
// east and up flat with 1 mm of scatter.
struct SyntheticSession {
    QString frame = QStringLiteral("NAD_83(2011)(EPOCH:2010.0000)");
    QString antenna = QStringLiteral("TRM57971.00     NONE");
    QString height = QStringLiteral("1.500");
};

ChartData SyntheticChart(const QList<QPair<QString, QList<SyntheticSession>>> &marks)
{
    const QStringList header = SL({"SolutionFN", "StartTime", "RINEX_FN", "ARP_HT", "ANT_NAME", "RefFrame1", "UTM_Y",
                                   "UTM_X", "EL1_HGT", "LAT1_RMS", "LON1_RMS", "EL1_RMS"});
    QStringList rows;
    for (const auto &[mark, sessions] : marks) {
        for (int i = 0; i < int(sessions.size()); ++i) {
            const QDateTime at = ToQDateTime(Day(2018, 1, 10, 12) + i * 73.05);
            const QString start = at.toString(QStringLiteral("yyyy/MM/dd  hh:mm:ss"));
            const double scatter = i % 2 ? 0.001 : -0.001;
            rows << QStringList{QStringLiteral("\"%1-%2.txt\"").arg(mark.toLower()).arg(i + 1),
                                start,
                                mark.toLower() + QStringLiteral("0100.18o"),
                                sessions[i].height,
                                sessions[i].antenna,
                                sessions[i].frame,
                                QString::number(4000000.0 + 0.0006 * i, 'f', 4),
                                QString::number(500000.0 + scatter, 'f', 3),
                                QString::number(100.0 - scatter, 'f', 3),
                                QStringLiteral("0.004"),
                                QStringLiteral("0.004"),
                                QStringLiteral("0.008")}
                        .join(QLatin1Char('\t'));
        }
    }
    return BuildChartData(header, rows);
}

QList<SyntheticSession> Sessions(int n)
{
    return QList<SyntheticSession>(n);
}

// Sessions of two frames: the first `older` in NAD 83(CORS96), then `newer` in NAD 83(2011).
QList<SyntheticSession> TwoFrames(int older, int newer)
{
    QList<SyntheticSession> sessions(older + newer);
    for (int i = 0; i < older; ++i)
        sessions[i].frame = QStringLiteral("NAD_83(CORS96)(EPOCH:2002.0000)");
    return sessions;
}

// Sessions with a new antenna, set up higher, from session `at` on.
QList<SyntheticSession> NewAntenna(int n, int at)
{
    QList<SyntheticSession> sessions(n);
    for (int i = at; i < n; ++i) {
        sessions[i].antenna = QStringLiteral("TRM59800.80     SCIT");
        sessions[i].height = QStringLiteral("1.520");
    }
    return sessions;
}

// Texts of the chart's titles and axis labels that Qt Charts cut down ("...") for want of room,
// among those shown.
QStringList CutTexts(ChartWindow &w)
{
    QStringList cut;
    for (QGraphicsItem *item : w.ChartView->scene()->items()) {
        const auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible())
            continue;
        const QString plain = text->toPlainText();
        if (plain.contains(QStringLiteral("...")) || plain.contains(QChar(0x2026)))
            cut << plain;
    }
    return cut;
}

// The region of every paint event of the widget it watches.
class PaintRecorder : public QObject
{
public:
    QRegion Region;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            Region += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// A rectangle of a widget's own in the coordinates of `window`.
QRect InWindow(const QWidget *widget, const QRect &rect, const QWidget *window)
{
    return QRect(widget->mapTo(window, rect.topLeft()), rect.size());
}

// A panel's plot area in the coordinates of the chart window, wherever it is scrolled to.
QRect PlotAreaInWindow(ChartWindow &w, int component)
{
    const QChart *chart = w.Panels()->Chart(component);
    const QRect inView = w.ChartView->mapFromScene(chart->mapRectToScene(chart->plotArea())).boundingRect();
    return InWindow(w.ChartView->viewport(), inView, &w);
}

// The outer rectangle a placement (frame corner, inside size) takes with a frame of `frameExtra`.
QRect Outer(const QRect &placement, const QSize &frameExtra)
{
    return QRect(placement.topLeft(), placement.size() + frameExtra);
}

} // namespace

void TestTalliskChart::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    SetHeadless(false);
    RecordMessageBoxes();
    m_ini = TalliskSettingsPath(QCoreApplication::applicationFilePath());
}

void TestTalliskChart::init()
{
    SetNumberFormat(NumberFormatSettings{});
    QFile::remove(m_ini);
    Boxes().clear();
}

void TestTalliskChart::fullTimeAxis_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("format");
    // The example mark: a tick on 2 January of each year 2017 .. 2026.
    QTest::newRow("eight years") << Day(2017, 3, 14, 15) << Day(2025, 6, 24, 13) << At(2017, 1, 2) << At(2026, 1, 2)
                                 << 10 << "yyyy";
    // 1 January lies before the tick of its year.
    QTest::newRow("first on 1 January") << Day(2017, 1, 1, 10) << Day(2025, 6, 24) << At(2016, 1, 2)
                                        << At(2026, 1, 2) << 11 << "yyyy";
    // 20 years take a tick every second year.
    QTest::newRow("twenty years") << Day(2001, 5, 1) << Day(2020, 5, 1) << At(2001, 1, 2) << At(2021, 1, 2) << 11
                                  << "yyyy";
    QTest::newRow("five months") << Day(2024, 1, 15) << Day(2024, 6, 20) << At(2024, 1, 3) << At(2024, 7, 3) << 7
                                 << "yyyy-MM";
    QTest::newRow("first on the 2nd of a month") << Day(2024, 3, 2) << Day(2024, 6, 20) << At(2024, 2, 3)
                                                 << At(2024, 7, 3) << 6 << "yyyy-MM";
    QTest::newRow("two days") << Day(2024, 4, 14, 1) << Day(2024, 4, 15, 1) << At(2024, 4, 13, 1)
                              << At(2024, 4, 17, 1) << 5 << "yyyy-MM-dd";
    QTest::newRow("one session") << Day(2024, 4, 8, 16) << Day(2024, 4, 8, 16) << At(2024, 4, 7, 1)
                                 << At(2024, 4, 10, 1) << 4 << "yyyy-MM-dd";
    // 43 days from the day before to the day after take a tick every fifth day: 45 days.
    QTest::newRow("forty days") << Day(2024, 4, 1) << Day(2024, 5, 11) << At(2024, 3, 31, 1) << At(2024, 5, 15, 1)
                                << 10 << "yyyy-MM-dd";
}

void TestTalliskChart::fullTimeAxis()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, ticks);
    QFETCH(QString, format);
    const TimeAxisLayout axis = FullTimeAxis(first, last);
    QCOMPARE(axis.From, from);
    QCOMPARE(axis.To, to);
    QCOMPARE(axis.TickCount, ticks);
    QCOMPARE(axis.Format, format);
    // No label repeats: every tick falls in a unit of its own.
    QStringList labels;
    const qint64 span = axis.From.msecsTo(axis.To);
    for (int i = 0; i < axis.TickCount; ++i)
        labels << axis.From.addMSecs(span * i / (axis.TickCount - 1)).toString(format);
    labels.removeDuplicates();
    QCOMPARE(labels.size(), axis.TickCount);
}

void TestTalliskChart::panelsOfOneMark()
{
    const ChartData data = FolderChart({ExamplesFolder()});
    QCOMPARE(int(data.Marks.size()), 1);
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // One mark: nothing to choose.
    QVERIFY(w.cbMark->isHidden());
    QVERIFY(w.lMark->isHidden());
    MarkPanels *p = w.Panels();
    QVERIFY(p);
    const MarkChart &m = data.Marks[0];
    for (int c = 0; c < kChartComponents; ++c) {
        const ChartSeries &s = m.Series[size_t(c)];
        QCOMPARE(p->Chart(c)->title(), SeriesTitle(s).replace(QStringLiteral("  "), QStringLiteral(" \u00a0")));
        QCOMPARE(p->Sessions(c)->count(), 20);
        QCOMPARE(p->Outliers(c)->count(), 0);
        // The fitted line over the series' span.
        QCOMPARE(p->Line(c)->count(), 2);
        QCOMPARE(qint64(p->Line(c)->at(0).x()), ToQDateTime(s.Points.front().Day).toMSecsSinceEpoch());
        QCOMPARE(qint64(p->Line(c)->at(1).x()), ToQDateTime(s.Points.back().Day).toMSecsSinceEpoch());
        // One date axis: the same range on every panel, labels under the bottom one only.
        QCOMPARE(p->TimeAxis(c)->min(), At(2017, 1, 2));
        QCOMPARE(p->TimeAxis(c)->max(), At(2026, 1, 2));
        QCOMPARE(p->TimeAxis(c)->labelsVisible(), c == ccUp);
    }
    // The dates line up: all plot areas as wide as each other, within rounding.
    const QRectF north = p->Chart(ccNorth)->mapRectToScene(p->Chart(ccNorth)->plotArea());
    for (int c : {ccEast, ccUp}) {
        const QRectF area = p->Chart(c)->mapRectToScene(p->Chart(c)->plotArea());
        QVERIFY2(std::fabs(area.left() - north.left()) < 1 && std::fabs(area.right() - north.right()) < 1,
                 qPrintable(QStringLiteral("%1..%2 against %3..%4")
                                .arg(area.left()).arg(area.right()).arg(north.left()).arg(north.right())));
    }
    // What the velocities leave to say, then that no session is far off its line.
    QCOMPARE(w.mOutliers->text(),
             (VelocityNotes(m) + SL({"No session is more than 3 standard deviations off its line."}))
                 .join(QLatin1Char('\n')));
}

void TestTalliskChart::markSelector()
{
    // Our window test reports hold the marks ALPN, GRNT and PTAK; with the examples, ELKR too.
    const ChartData data = FolderChart({ExamplesFolder(), TestReportsFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.cbMark->isVisible());
    QStringList items;
    for (int i = 0; i < w.cbMark->count(); ++i)
        items << w.cbMark->itemText(i);
    QCOMPARE(items, SL({"ALPN  (2)", "ELKR  (20)", "GRNT  (1)", "PTAK  (2)"}));
    // Reported: the first mark in name order (one report) came first; the one with the most
    // sessions does now.
    QCOMPARE(w.CurrentMark(), 1);
    QCOMPARE(w.cbMark->currentIndex(), 1);
    QCOMPARE(w.Panels()->Mark().Mark, QStringLiteral("ELKR"));
    QCOMPARE(w.Panels()->Sessions(ccNorth)->count(), 20);
    w.cbMark->setCurrentIndex(3);
    QCOMPARE(w.CurrentMark(), 3);
    QCOMPARE(w.Panels()->Mark().Mark, QStringLiteral("PTAK"));
    // A new run keeps the mark shown.
    w.SetData(data, QStringLiteral("SUMMARY.prn"));
    QCOMPARE(w.Panels()->Mark().Mark, QStringLiteral("PTAK"));
}

void TestTalliskChart::toolTip()
{
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The mouse enters the Up panel's third point, as the series reports it.
    QScatterSeries *up = w.Panels()->Sessions(ccUp);
    emit up->hovered(up->at(2), true);
    const ChartSeries &s = data.Marks[0].Series[ccUp];
    QCOMPARE(w.ToolTipText(), PointToolTip(s, s.Points[2]));
    QVERIFY2(w.ToolTipText().startsWith(QStringLiteral("Session 2018/01/19")), qPrintable(w.ToolTipText()));
    QVERIFY(w.ToolTipText().endsWith(QStringLiteral("\nReport elkr-2018-01-19.txt")));
    emit up->hovered(up->at(2), false);
    QCOMPARE(w.ToolTipText(), QString());
}

void TestTalliskChart::toolTipOnRest_data()
{
    // The panel and session the mouse rests on (-1: between sessions), and its offset in pixels
    // from the session's centre.
    QTest::addColumn<int>("component");
    QTest::addColumn<int>("session");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("North, first session") << int(ccNorth) << 0 << QPoint(0, 0);
    QTest::newRow("East, a session in the middle, off its centre") << int(ccEast) << 9 << QPoint(3, -2);
    QTest::newRow("Up, last session") << int(ccUp) << 19 << QPoint(-2, 2);
    QTest::newRow("away from any session") << int(ccNorth) << -1 << QPoint(0, 0);
}

void TestTalliskChart::toolTipOnRest()
{
    // Reported: resting on a session showed no tooltip while the buttons' tooltips worked; the
    // scene took the resting mouse for a question to its items, which have none.
    QFETCH(int, component);
    QFETCH(int, session);
    QFETCH(QPoint, offset);
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MarkPanels *p = w.Panels();
    const ChartSeries &s = data.Marks[0].Series[size_t(component)];
    QPointF scene;
    QString expected;
    if (session >= 0) {
        const ChartPoint &pt = s.Points[size_t(session)];
        const QPointF at = p->Chart(component)->mapToPosition(
            QPointF(double(ToQDateTime(pt.Day).toMSecsSinceEpoch()), pt.OffsetMm), p->Sessions(component));
        scene = p->Chart(component)->mapToScene(at);
        expected = PointToolTip(s, pt);
        // The session's date, its value with its sigma, and its report.
        QVERIFY(expected.startsWith(QStringLiteral("Session ") + pt.StartTime + QLatin1Char('\n')));
        QVERIFY(expected.contains(QStringLiteral(" mm \u00b1 ")));
        QVERIFY(expected.endsWith(QStringLiteral("Report ") + pt.FileName));
    } else {
        // The plot area's top-left corner, far from every session.
        scene =
            p->Chart(component)->mapRectToScene(p->Chart(component)->plotArea()).topLeft() + QPointF(2, 2);
    }
    QWidget *viewport = w.ChartView->viewport();
    const QPoint pos = w.ChartView->mapFromScene(scene) + offset;
    // The mouse rests there (whether or not the series saw it come in over the point).
    QHelpEvent rest(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &rest);
    QCOMPARE(w.ToolTipText(), expected);
    if (session >= 0) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), expected);
    } else {
        QVERIFY(!QToolTip::isVisible() || QToolTip::text().isEmpty());
    }
    QToolTip::hideText();
}

void TestTalliskChart::legendShownAndSaved()
{
    // What the points, the bars, the dashed line and the red squares stand for, in the window and
    // in the files.
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(LegendEntries(), SL({"Session (offset from the mean)", "\u00b1 RMS", "Fitted line (velocity)",
                                  "More than 3 sd off the line"}));
    MarkPanels *p = w.Panels();
    QVERIFY(p->Legend());
    QVERIFY(p->Legend()->isVisible());
    QCOMPARE(p->Legend()->scene(), w.ChartView->scene());
    // Between the header and the first panel, inside the view.
    const QRectF legend = p->Legend()->sceneBoundingRect();
    QVERIFY(legend.top() >= p->Header()->sceneBoundingRect().bottom());
    QVERIFY(legend.bottom() <= p->Chart(ccNorth)->sceneBoundingRect().top() + 1);
    QVERIFY2(legend.right() <= w.ChartView->viewport()->width(), qPrintable(QString::number(legend.right())));
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("chart.svg"));
    WriteChartFile(file, *p);
    const QString svg = QString::fromUtf8(ReadBytes(file));
    for (const char *entry :
         {"Session (offset from the mean)", "RMS", "Fitted line (velocity)", "More than 3 sd off the line"})
        QVERIFY2(svg.contains(QLatin1String(entry)), entry);
}

void TestTalliskChart::shortSpanSaid_data()
{
    QTest::addColumn<bool>("shortSpan");
    QTest::addColumn<QString>("note");
    // Reported: 12 sessions over 11 days read "North 132.8 ± 63.9 mm/yr" like a fact.
    QTest::newRow("eleven days")
        << true << QStringLiteral("velocity from 12 sessions over 11 days: not reliable under 2.5 years");
    QTest::newRow("eight years") << false << QString();
}

void TestTalliskChart::shortSpanSaid()
{
    QFETCH(bool, shortSpan);
    QFETCH(QString, note);
    const ChartData data = shortSpan ? ShortSpanChart() : FolderChart({ExamplesFolder()});
    QCOMPARE(int(data.Marks.size()), 1);
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MarkPanels *p = w.Panels();
    for (int c = 0; c < kChartComponents; ++c) {
        const ChartSeries &s = data.Marks[0].Series[size_t(c)];
        // The velocity stays; the note goes under it.
        QVERIFY(s.Main().HasStdErr);
        const QString title = p->Chart(c)->title();
        QCOMPARE(title, PanelTitle(s));
        QVERIFY2(title.contains(QStringLiteral(" mm/yr")), qPrintable(title));
        // The title and the note say the same sessions over the same span.
        QVERIFY2(title.contains(QStringLiteral("(") + FitBasisText(s) + QStringLiteral(")")),
                 qPrintable(title));
        if (shortSpan)
            QVERIFY2(title.endsWith(QStringLiteral("<br>velocity not reliable under 2.5 years")) &&
                         note.contains(FitBasisText(s)),
                     qPrintable(title));
        else
            QVERIFY2(!title.contains(QStringLiteral("not reliable")), qPrintable(title));
    }
    const QString box = w.mOutliers->text();
    if (shortSpan)
        QVERIFY2(box.startsWith(QStringLiteral("Caution - ") + note), qPrintable(box));
    else
        QVERIFY2(!box.contains(QStringLiteral("not reliable")), qPrintable(box));
    QVERIFY(box.contains(QStringLiteral("standard deviations")));
    // The files say it as well.
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("chart.svg"));
    WriteChartFile(file, *p);
    QCOMPARE(QString::fromUtf8(ReadBytes(file)).contains(QStringLiteral("velocity not reliable")), shortSpan);
}

void TestTalliskChart::chartPlacementFitsScreen_data()
{
    // The stored placement (null: none), the screen's free area, the frame, the window's
    // minimum, and the placement expected (null: any that fits).
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("expected");
    const QSize frame(2, 30);
    const QSize minimum(672, 480);
    // Reported: always 1000 x 820, off the bottom of these two.
    QTest::newRow("1366 x 768, nothing stored")
        << QRect() << QRect(0, 0, 1366, 728) << frame << minimum << QRect();
    QTest::newRow("1600 x 1000 at scale 1.5, nothing stored")
        << QRect() << QRect(0, 0, 1067, 627) << frame << minimum << QRect();
    QTest::newRow("large screen: the default size, centred")
        << QRect() << QRect(0, 0, 1920, 1040) << frame << minimum << QRect(459, 95, 1000, 820);
    QTest::newRow("stored placement kept") << QRect(100, 50, 900, 600) << QRect(0, 0, 1920, 1040) << frame
                                           << minimum << QRect(100, 50, 900, 600);
    QTest::newRow("stored below the screen's bottom: moved up")
        << QRect(100, 500, 900, 600) << QRect(0, 0, 1366, 728) << frame << minimum
        << QRect(100, 98, 900, 600);
    QTest::newRow("stored larger than the screen: shrunk")
        << QRect(-40, -40, 1600, 1200) << QRect(0, 0, 1366, 728) << frame << minimum
        << QRect(0, 0, 1364, 698);
    QTest::newRow("stored on a screen no longer there: brought back")
        << QRect(3000, 50, 900, 600) << QRect(0, 0, 1366, 728) << frame << minimum
        << QRect(464, 50, 900, 600);
    QTest::newRow("screen on the right of another")
        << QRect() << QRect(1920, 0, 1366, 728) << frame << minimum << QRect();
    // Smaller than the minimum: the minimum, title bar and left edge on the screen.
    QTest::newRow("screen smaller than the window's minimum")
        << QRect() << QRect(0, 0, 640, 400) << frame << minimum << QRect(0, 0, 672, 480);
}

void TestTalliskChart::chartPlacementFitsScreen()
{
    QFETCH(QRect, saved);
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    QFETCH(QSize, minimum);
    QFETCH(QRect, expected);
    const QRect place = ChartPlacement(saved, available, frame, minimum);
    if (!expected.isNull())
        QCOMPARE(place, expected);
    QVERIFY(place.width() >= minimum.width() && place.height() >= minimum.height());
    if (minimum.width() + frame.width() <= available.width() &&
        minimum.height() + frame.height() <= available.height())
        QVERIFY2(available.contains(Outer(place, frame)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                         .arg(place.x())
                                                                         .arg(place.y())
                                                                         .arg(place.width())
                                                                         .arg(place.height())));
    else
        QCOMPARE(place.topLeft(), available.topLeft());
}

void TestTalliskChart::chartWindowWithinScreen()
{
    // The offscreen screen is smaller than the old fixed 1000 x 820: the chart fits it now,
    // frame and all, and keeps to its minimum.
    QTemporaryDir tmp;
    QVERIFY(CopyReports(ExamplesFolder(), tmp.path()) > 0);
    TalliskWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.ePath->setText(tmp.path());
    main.processNow();
    QVERIFY(main.LastRunCompleted());
    QTest::mouseClick(main.btShowChart, Qt::LeftButton);
    ChartWindow *chart = ChartWindowOf(&main);
    QVERIFY(chart);
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    const QRect available = chart->screen()->availableGeometry();
    QVERIFY2(kChartDefaultSize.height() > available.height() - 20, "the screen would not show the fault");
    QTRY_VERIFY2(available.contains(chart->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                .arg(chart->frameGeometry().x())
                                .arg(chart->frameGeometry().y())
                                .arg(chart->frameGeometry().width())
                                .arg(chart->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
    QVERIFY(chart->width() >= chart->minimumWidth() && chart->height() >= chart->minimumHeight());
    main.close();
}

void TestTalliskChart::chartPlacementRemembered_data()
{
    QTest::addColumn<bool>("headless");
    QTest::newRow("on a desktop: kept") << false;
    QTest::newRow("without a display: not kept") << true;
}

void TestTalliskChart::chartPlacementRemembered()
{
    QFETCH(bool, headless);
    QTemporaryDir tmp;
    QVERIFY(CopyReports(ExamplesFolder(), tmp.path()) > 0);
    const QRect wanted(30, 40, 700, 560);
    {
        TalliskWindow main;
        main.show();
        main.ePath->setText(tmp.path());
        main.processNow();
        SetHeadless(headless);
        ChartWindow *chart = ShowChartWindow(SummaryFileName(tmp.path()), &main);
        SetHeadless(false);
        QVERIFY(chart);
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        chart->move(wanted.topLeft());
        chart->resize(wanted.size());
        QTRY_COMPARE(PlacementToKeep(chart), wanted);
        // Closing the main window takes the chart along.
        main.close();
        QTRY_VERIFY(!ChartWindowOf(&main));
    }
    QCOMPARE(ReadChartPlacement(m_ini), headless ? QRect() : wanted);
    if (headless)
        return;
    TalliskWindow again;
    again.show();
    again.ePath->setText(tmp.path());
    again.processNow();
    ChartWindow *chart = ShowChartWindow(SummaryFileName(tmp.path()), &again);
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    QTRY_COMPARE(PlacementToKeep(chart), wanted);
    again.close();
}

void TestTalliskChart::labelsWholeAtMinimumSize_data()
{
    QTest::addColumn<bool>("shortSpan");
    QTest::newRow("eight years, one-line titles") << false;
    QTest::newRow("eleven days, titles of two lines") << true;
}

void TestTalliskChart::labelsWholeAtMinimumSize()
{
    // Reported: made small, the axis labels came out as "...".
    QFETCH(bool, shortSpan);
    const ChartData data = shortSpan ? ShortSpanChart() : FolderChart({ExamplesFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(CutTexts(w), QStringList());
    w.resize(1, 1);
    QTRY_COMPARE(w.size(), w.minimumSize());
    // The panels keep the room their labels need, the view scrolling over them.
    const QSizeF panels = w.Panels()->MinimumSize();
    QTRY_VERIFY(w.ChartView->sceneRect().width() >= std::ceil(panels.width()) &&
                w.ChartView->sceneRect().height() >= std::ceil(panels.height()));
    QVERIFY2(CutTexts(w).isEmpty(), qPrintable(CutTexts(w).join(QLatin1Char('|'))));
    // Each panel still has some value labels.
    for (int c = 0; c < kChartComponents; ++c)
        QVERIFY(w.Panels()->ValueAxis(c)->tickCount() >= 2);
    // The minimum itself fits a small screen: the offscreen one, frame included.
    const QRect available = w.screen()->availableGeometry();
    QVERIFY(w.minimumSize().width() + 20 <= available.width());
    QVERIFY(w.minimumSize().height() + 60 <= available.height());
}

void TestTalliskChart::windowFitsSmallScreen_data()
{
    // 1366 x 768 at scale 1.5 leaves some 910 x 512 for the window, frame and panel included.
    QTest::addColumn<ChartData>("data");
    QTest::newRow("five marks") << SyntheticChart({{QStringLiteral("AAAA"), Sessions(12)},
                                                   {QStringLiteral("BBBB"), Sessions(12)},
                                                   {QStringLiteral("CCCC"), Sessions(12)},
                                                   {QStringLiteral("DDDD"), Sessions(12)},
                                                   {QStringLiteral("EEEE"), Sessions(12)}});
    // Frames and antennas make a longer legend and note.
    QTest::newRow("five marks, the busiest in two frames with a new antenna")
        << SyntheticChart({{QStringLiteral("AAAA"), Sessions(12)},
                           {QStringLiteral("BBBB"), TwoFrames(6, 14)},
                           {QStringLiteral("CCCC"), NewAntenna(12, 6)},
                           {QStringLiteral("DDDD"), Sessions(3)},
                           {QStringLiteral("EEEE"), Sessions(1)}});
    ChartData shortSpans = ShortSpanChart();
    for (const char *mark : {"SHRU", "SHRV", "SHRW", "SHRX"}) {
        shortSpans.Marks.push_back(shortSpans.Marks.front());
        shortSpans.Marks.back().Mark = QLatin1String(mark);
    }
    QTest::newRow("five marks over eleven days, titles of two lines") << shortSpans;
}

void TestTalliskChart::windowFitsSmallScreen()
{
    // Reported: with several marks the window wanted some 1031 x 788 and its note was cut off.
    QFETCH(ChartData, data);
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
    QVERIFY2(least.width() <= 900 && least.height() <= 500,
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    w.resize(900, 500);
    QTRY_COMPARE(w.size(), QSize(900, 500));
    // The panels keep the room their labels need; the view scrolls instead.
    const QSizeF panels = w.Panels()->MinimumSize();
    QTRY_VERIFY(w.ChartView->sceneRect().width() >= std::ceil(panels.width()) &&
                w.ChartView->sceneRect().height() >= std::ceil(panels.height()));
    QCOMPARE(CutTexts(w), QStringList());
    // The note is there whole, under the chart, scrolled to.
    QVERIFY(w.mOutliers->isVisible());
    QVERIFY(!w.mOutliers->text().isEmpty());
    QVERIFY(w.mOutliers->height() >= w.mOutliers->heightForWidth(w.mOutliers->width()));
    QVERIFY(w.mOutliers->geometry().top() >= w.ChartView->geometry().bottom());
}

void TestTalliskChart::panelsKeepTheirHeight_data()
{
    // The window's inside size, in pixels as Qt counts them.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<ChartData>("data");
    const ChartData twoFrames = SyntheticChart({{QStringLiteral("FRMS"), TwoFrames(6, 14)}});
    // Reported at 1366 x 768 and a scale of 1.5: some 910 x 480 for the window, and panels of
    // some 70 pixels in which two frames' points ran into one band.
    QTest::newRow("1366 x 768 at scale 1.5") << QSize(900, 480) << twoFrames;
    QTest::newRow("smaller still") << QSize(560, 360) << twoFrames;
    QTest::newRow("titles of two lines") << QSize(900, 480) << ShortSpanChart();
}

void TestTalliskChart::panelsKeepTheirHeight()
{
    QFETCH(QSize, size);
    QFETCH(ChartData, data);
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window itself still fits the screen: it scrolls rather than grow.
    const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
    QVERIFY2(least.width() <= size.width() && least.height() <= size.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    w.resize(size);
    QTRY_COMPARE(w.size(), size);
    QTRY_VERIFY(w.ChartScroll->verticalScrollBar()->maximum() > 0);
    MarkPanels *p = w.Panels();
    for (int c = 0; c < kChartComponents; ++c) {
        const QRectF panel = p->Chart(c)->geometry();
        QVERIFY2(panel.height() >= kMinPanelHeight,
                 qPrintable(QStringLiteral("%1: %2").arg(c).arg(panel.height())));
        // Most of it is plot: the title and the dates take the rest.
        QVERIFY2(p->Chart(c)->plotArea().height() >= kMinPanelHeight / 2,
                 qPrintable(QStringLiteral("%1: %2").arg(c).arg(p->Chart(c)->plotArea().height())));
    }
    QVERIFY2(CutTexts(w).isEmpty(), qPrintable(CutTexts(w).join(QLatin1Char('|'))));
    // Reported: in a small window the note lay over the plot. It comes under the chart, and no
    // plot area reaches into it, however far the window is scrolled.
    for (const int scrolled : {0, w.ChartScroll->verticalScrollBar()->maximum()}) {
        w.ChartScroll->verticalScrollBar()->setValue(scrolled);
        const QRect note = InWindow(w.mOutliers, w.mOutliers->rect(), &w);
        for (int c = 0; c < kChartComponents; ++c) {
            const QRect plot = PlotAreaInWindow(w, c);
            QVERIFY2(!plot.intersects(note),
                     qPrintable(QStringLiteral("panel %1 at %2..%3, the note at %4..%5")
                                    .arg(c)
                                    .arg(plot.top())
                                    .arg(plot.bottom())
                                    .arg(note.top())
                                    .arg(note.bottom())));
        }
    }
    // Scrolled to the end, the note's lines are shown whole.
    const QRect shown = InWindow(w.ChartScroll->viewport(), w.ChartScroll->viewport()->rect(), &w);
    const QRect note = InWindow(w.mOutliers, w.mOutliers->rect(), &w);
    QVERIFY(!note.isEmpty());
    QVERIFY2(note.top() >= shown.top() && note.bottom() <= shown.bottom(),
             qPrintable(QStringLiteral("%1..%2 in %3..%4")
                            .arg(note.top())
                            .arg(note.bottom())
                            .arg(shown.top())
                            .arg(shown.bottom())));
    // The chart takes no more room than it needs: it scrolls no further than that.
    QVERIFY(w.ChartView->height() <= w.ChartView->minimumHeight() ||
            w.ChartView->height() + w.mOutliers->height() <= w.ChartScroll->viewport()->height());
}

void TestTalliskChart::markSwitchShowsHeading()
{
    // Reported: after scrolling down and choosing another mark, its heading was scrolled away.
    const ChartData data = SyntheticChart({{QStringLiteral("AAAA"), Sessions(12)},
                                           {QStringLiteral("BBBB"), TwoFrames(6, 14)},
                                           {QStringLiteral("CCCC"), NewAntenna(12, 6)}});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(900, 480);
    QTRY_COMPARE(w.size(), QSize(900, 480));
    QScrollBar *down = w.ChartScroll->verticalScrollBar();
    QTRY_VERIFY(down->maximum() > 0);
    QCOMPARE(w.Panels()->Mark().Mark, QStringLiteral("BBBB"));
    down->setValue(down->maximum());
    const QRect shown = InWindow(w.ChartScroll->viewport(), w.ChartScroll->viewport()->rect(), &w);
    const auto headingShown = [&] {
        const QRect heading =
            w.ChartView->mapFromScene(w.Panels()->Header()->sceneBoundingRect()).boundingRect();
        return shown.contains(InWindow(w.ChartView->viewport(), heading, &w));
    };
    QVERIFY(!headingShown());
    for (const int mark : {0, 2}) {
        down->setValue(down->maximum());
        w.cbMark->setCurrentIndex(mark);
        QCOMPARE(w.CurrentMark(), mark);
        QCoreApplication::processEvents();
        QCOMPARE(down->value(), 0);
        QVERIFY(headingShown());
    }
}

void TestTalliskChart::zoomRepaintsWholeView()
{
    // Reported: after a zoom, pieces of the old axis labels stayed on the screen: only the parts
    // Qt Charts said had changed were drawn again, and the axes' labels reach past those. The
    // repaint that follows a zoom covers the whole view, and leaves on the screen what a whole
    // new drawing gives.
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *viewport = w.ChartView->viewport();
    PaintRecorder painted;
    viewport->installEventFilter(&painted);
    QCOMPARE(w.ChartView->viewportUpdateMode(), QGraphicsView::FullViewportUpdate);
    MarkPanels *p = w.Panels();
    const QRectF area = p->Chart(ccNorth)->mapRectToScene(p->Chart(ccNorth)->plotArea());
    const auto shownNow = [&w] {
        // The repaint asked for, as the event loop does it, then what the screen holds.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto drawnAnew = [&w] { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    shownNow();
    for (const bool zoom : {true, false}) {
        painted.Region = QRegion();
        if (zoom)
            w.ZoomTo(area.topLeft() + QPointF(area.width() * 0.3, area.height() * 0.2),
                     area.topLeft() + QPointF(area.width() * 0.6, area.height() * 0.8));
        else
            w.ResetZoom();
        QCOMPARE(p->Zoomed(), zoom);
        const QImage shown = shownNow();
        QVERIFY2(painted.Region.contains(viewport->rect()),
                 qPrintable(QStringLiteral("%1 rectangles, bounded by %2 x %3")
                                .arg(painted.Region.rectCount())
                                .arg(painted.Region.boundingRect().width())
                                .arg(painted.Region.boundingRect().height())));
        QCOMPARE(shown, drawnAnew());
    }
}

void TestTalliskChart::framesDrawnApart()
{
    // Six sessions in NAD 83(CORS96), then fourteen in NAD 83(2011): two sets of points, two
    // lines; the velocity is the newer frame's.
    const ChartData data = SyntheticChart({{QStringLiteral("FRMS"), TwoFrames(6, 14)}});
    QCOMPARE(int(data.Marks.size()), 1);
    const MarkChart &m = data.Marks[0];
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MarkPanels *p = w.Panels();
    QCOMPARE(MarkFrames(m), SL({"NAD_83(2011)(EPOCH:2010.0000)", "NAD_83(CORS96)(EPOCH:2002.0000)"}));
    for (int c = 0; c < kChartComponents; ++c) {
        const ChartSeries &s = m.Series[size_t(c)];
        QCOMPARE(p->FrameCount(c), 2);
        // The older frame's first: it came first in time.
        QCOMPARE(s.Fits[0].Frame, QStringLiteral("NAD_83(CORS96)(EPOCH:2002.0000)"));
        QCOMPARE(s.MainFit, 1);
        QCOMPARE(p->Outliers(c)->count(), 0);
        QCOMPARE(p->FrameSessions(c, 0)->count(), 6);
        QCOMPARE(p->FrameSessions(c, 1)->count(), 14);
        QCOMPARE(p->Sessions(c), p->FrameSessions(c, 1));
        QCOMPARE(p->Line(c), p->FrameLine(c, 1));
        // Each frame's line over its own sessions.
        for (int f = 0; f < 2; ++f) {
            QCOMPARE(p->FrameLine(c, f)->count(), 2);
            QCOMPARE(qint64(p->FrameLine(c, f)->at(0).x()), ToQDateTime(s.Fits[size_t(f)].LineFromDay).toMSecsSinceEpoch());
            QCOMPARE(qint64(p->FrameLine(c, f)->at(1).x()), ToQDateTime(s.Fits[size_t(f)].LineToDay).toMSecsSinceEpoch());
        }
        // Shapes of their own: round for the velocity's frame, a triangle for the other.
        QCOMPARE(p->FrameSessions(c, 1)->markerShape(), QScatterSeries::MarkerShapeCircle);
        QCOMPARE(p->FrameSessions(c, 0)->markerShape(), QScatterSeries::MarkerShapeTriangle);
        // Colours of their own too, the same on every panel: reported, both frames in one colour
        // ran together into one band.
        QCOMPARE(p->FrameSessions(c, 1)->color().rgb(), QColor::fromRgb(QRgb(FrameColourRgb(0))).rgb());
        QCOMPARE(p->FrameSessions(c, 0)->color().rgb(), QColor::fromRgb(QRgb(FrameColourRgb(1))).rgb());
        QVERIFY(p->FrameSessions(c, 0)->color() != p->FrameSessions(c, 1)->color());
    }
    QCOMPARE(MarkLegendEntries(m), SL({"NAD_83(2011)(EPOCH:2010.0000): 14 sessions",
                                       "NAD_83(CORS96)(EPOCH:2002.0000): 6 sessions"}));
    // The legend's second line sits above the panels.
    QVERIFY(p->Legend()->sceneBoundingRect().bottom() <= p->Chart(ccNorth)->sceneBoundingRect().top() + 1);
    // The sessions of the newer frame: from the seventh to the twentieth, 13 x 73.05 days.
    const QString note =
        QStringLiteral("Sessions in 2 frames: velocity from NAD_83(2011)(EPOCH:2010.0000), 14 of 20 "
                       "sessions over 2.6 years; frames are fitted apart.");
    QVERIFY2(w.mOutliers->text().split(QLatin1Char('\n')).contains(note), qPrintable(w.mOutliers->text()));
    // A session's tooltip names its frame.
    const ChartSeries &north = m.Series[ccNorth];
    QVERIFY(PointToolTip(north, north.Points[0]).endsWith(QStringLiteral("\nFrame NAD_83(CORS96)(EPOCH:2002.0000)")));
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("chart.svg"));
    WriteChartFile(file, *p);
    const QString svg = QString::fromUtf8(ReadBytes(file));
    QVERIFY(svg.contains(QStringLiteral("frames are fitted apart")));
    QVERIFY(svg.contains(QStringLiteral("NAD_83(CORS96)(EPOCH:2002.0000): 6 sessions")));
}

void TestTalliskChart::antennaChangesDrawn()
{
    // A new antenna, set up 2 cm higher, from the seventh session on.
    const ChartData data = SyntheticChart({{QStringLiteral("ANTS"), NewAntenna(12, 6)}});
    const MarkChart &m = data.Marks[0];
    QCOMPARE(int(m.AntennaChanges.size()), 1);
    const SessionChange &change = m.AntennaChanges[0];
    QCOMPARE(change.Day, m.Series[ccNorth].Points[6].Day);
    const QString label = QStringLiteral("TRM57971.00 NONE 1.500 \u2192 TRM59800.80 SCIT 1.520");
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MarkPanels *p = w.Panels();
    QCOMPARE(MarkLegendEntries(m), SL({"Antenna change"}));
    for (int c = 0; c < kChartComponents; ++c) {
        // On every panel, at the session that had the new antenna first.
        QCOMPARE(p->ChangeLabels(c), QStringList{label});
        const std::vector<double> xs = p->ChangeLinesX(c);
        QCOMPARE(int(xs.size()), 1);
        const QPointF session = p->Chart(c)->mapToScene(p->Chart(c)->mapToPosition(
            QPointF(double(ToQDateTime(change.Day).toMSecsSinceEpoch()), 0), p->Sessions(c)));
        QVERIFY2(std::fabs(xs[0] - session.x()) < 0.5, qPrintable(QStringLiteral("%1 against %2").arg(xs[0]).arg(session.x())));
    }
    // Resting on the line, away from any session, tells the change in full.
    const QRectF area = p->Chart(ccNorth)->mapRectToScene(p->Chart(ccNorth)->plotArea());
    const QPointF onLine(p->ChangeLinesX(ccNorth)[0] + 2, area.top() + 3);
    QCOMPARE(p->ToolTipNear(onLine, 8), AntennaChangeText(change));
    QVERIFY(AntennaChangeText(change).endsWith(QStringLiteral(": TRM57971.00 NONE 1.500 \u2192 TRM59800.80 SCIT 1.520")));
    QWidget *viewport = w.ChartView->viewport();
    const QPoint pos = w.ChartView->mapFromScene(onLine);
    QHelpEvent rest(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &rest);
    QCOMPARE(w.ToolTipText(), AntennaChangeText(change));
    QToolTip::hideText();
    // Far from it, none.
    QCOMPARE(p->ToolTipNear(QPointF(area.left() + 3, area.top() + 3), 8), QString());
    // The file draws it too.
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("chart.svg"));
    WriteChartFile(file, *p);
    const QString svg = QString::fromUtf8(ReadBytes(file));
    QVERIFY(svg.contains(QStringLiteral("TRM59800.80 SCIT 1.520")));
    QVERIFY(svg.contains(QStringLiteral("Antenna change")));

    // The example mark: a new antenna in 2021 and eight tripod heights that differ from the
    // session before.
    const ChartData examples = FolderChart({ExamplesFolder()});
    QCOMPARE(int(examples.Marks[0].AntennaChanges.size()), 9);
    ChartWindow e(examples, QStringLiteral("SUMMARY.prn"));
    e.setAttribute(Qt::WA_DeleteOnClose, false);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QCOMPARE(int(e.Panels()->ChangeLinesX(ccUp).size()), 9);
    QCOMPARE(CutTexts(e), QStringList());
}

void TestTalliskChart::noLineNoOutlierSentence_data()
{
    QTest::addColumn<int>("sessions");
    QTest::addColumn<bool>("line");
    QTest::newRow("one session: no line") << 1 << false;
    QTest::newRow("three sessions: lines") << 3 << true;
}

void TestTalliskChart::noLineNoOutlierSentence()
{
    // Reported: a mark of one session said none of its sessions was off its line, and it has none.
    QFETCH(int, sessions);
    QFETCH(bool, line);
    const ChartData data = SyntheticChart({{QStringLiteral("ONLY"), Sessions(sessions)}});
    const QString sentence = QStringLiteral("No session is more than 3 standard deviations off its line.");
    const QString noLine = QStringLiteral("No line fitted: that takes sessions at two different times.");
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString box = w.mOutliers->text();
    QCOMPARE(box.contains(sentence), line);
    QCOMPARE(box.contains(noLine), !line);
    QCOMPARE(MarkNoteLines(data.Marks[0]).contains(sentence), line);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("chart.svg"));
    WriteChartFile(file, *w.Panels());
    const QString svg = QString::fromUtf8(ReadBytes(file));
    QCOMPARE(svg.contains(sentence), line);
    QCOMPARE(svg.contains(noLine), !line);
}

void TestTalliskChart::chartFollowsRuns()
{
    // Reported: after a run over another folder the open chart still showed the first folder's.
    QTemporaryDir one, two;
    QVERIFY(CopyReports(ExamplesFolder(), one.path()) > 0);
    QVERIFY(CopyReports(TestReportsFolder(), two.path()) > 0);
    TalliskWindow main;
    main.show();
    main.ePath->setText(one.path());
    main.processNow();
    QTest::mouseClick(main.btShowChart, Qt::LeftButton);
    ChartWindow *chart = ChartWindowOf(&main);
    QVERIFY(chart);
    QCOMPARE(chart->Panels()->Mark().Mark, QStringLiteral("ELKR"));
    main.ePath->setText(two.path());
    main.processNow();
    QVERIFY(main.LastRunCompleted());
    QCOMPARE(ChartWindowOf(&main), chart);
    QStringList marks;
    for (const MarkChart &m : chart->Data().Marks)
        marks << m.Mark;
    QCOMPARE(marks, SL({"ALPN", "GRNT", "PTAK"}));
    QVERIFY(chart->windowTitle().endsWith(SummaryFileName(two.path())));
    QCOMPARE(chart->Panels()->Mark().Mark, QStringLiteral("ALPN"));
    main.close();
}

void TestTalliskChart::closeKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void TestTalliskChart::closeKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.btResetZoom->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!w.isVisible());
}

void TestTalliskChart::rubberBandZoomAndReset()
{
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, QStringLiteral("SUMMARY.prn"));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MarkPanels *p = w.Panels();
    const QChart *north = p->Chart(ccNorth);
    const QRectF area = north->mapRectToScene(north->plotArea());
    const QPointF from = area.topLeft() + QPointF(area.width() * 0.25, area.height() * 0.25);
    const QPointF to = area.topLeft() + QPointF(area.width() * 0.75, area.height() * 0.75);
    const QPointF a = p->ValueAt(ccNorth, from);
    const QPointF b = p->ValueAt(ccNorth, to);
    const auto eastRange = std::make_pair(p->ValueAxis(ccEast)->min(), p->ValueAxis(ccEast)->max());

    QWidget *viewport = w.ChartView->viewport();
    const QPoint press = w.ChartView->mapFromScene(from);
    const QPoint release = w.ChartView->mapFromScene(to);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(viewport, (press + release) / 2);
    QTest::mouseMove(viewport, release);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, release);

    QVERIFY(p->Zoomed());
    for (int c = 0; c < kChartComponents; ++c) {
        // The dragged dates on all three panels, within a few pixels (a pixel is some 4 days).
        QVERIFY(std::abs(p->TimeAxis(c)->min().toMSecsSinceEpoch() - qint64(a.x())) < 86400000LL * 10);
        QVERIFY(std::abs(p->TimeAxis(c)->max().toMSecsSinceEpoch() - qint64(b.x())) < 86400000LL * 10);
    }
    QVERIFY(p->TimeAxis(ccNorth)->min() > At(2018, 1, 1) && p->TimeAxis(ccNorth)->max() < At(2025, 1, 1));
    // The dragged values on the panel dragged in only.
    QVERIFY(std::fabs(p->ValueAxis(ccNorth)->max() - a.y()) < 1.0);
    QVERIFY(std::fabs(p->ValueAxis(ccNorth)->min() - b.y()) < 1.0);
    QCOMPARE(std::make_pair(p->ValueAxis(ccEast)->min(), p->ValueAxis(ccEast)->max()), eastRange);

    // A right click shows everything again; so does "Reset Zoom".
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, press);
    QVERIFY(!p->Zoomed());
    QCOMPARE(p->TimeAxis(ccUp)->min(), At(2017, 1, 2));
    QCOMPARE(p->TimeAxis(ccUp)->max(), At(2026, 1, 2));
    w.ZoomTo(from, to);
    QVERIFY(p->Zoomed());
    QTest::mouseClick(w.btResetZoom, Qt::LeftButton);
    QVERIFY(!p->Zoomed());
    QCOMPARE(p->TimeAxis(ccNorth)->max(), At(2026, 1, 2));
    // A click is no drag.
    w.ZoomTo(from, from + QPointF(2, 2));
    QVERIFY(!p->Zoomed());
}

void TestTalliskChart::outlierDrawnApartAndListed()
{
    // The example reports with one height 100 mm too high (312.360 m in the report).
    QTemporaryDir tmp;
    QVERIFY(CopyReports(ExamplesFolder(), tmp.path()) > 0);
    const QString changed = tmp.filePath(QStringLiteral("elkr-2022-05-18.txt"));
    QByteArray report = ReadBytes(changed);
    QVERIFY(report.contains("EL HGT:          312.360(m)"));
    report.replace("EL HGT:          312.360(m)", "EL HGT:          312.460(m)");
    WriteFile(changed, report);
    QStringList log;
    AccumulatorState state;
    Run(tmp.path(), false, log, state);
    ChartData data;
    QString error;
    QVERIFY(ReadSummaryChartData(SummaryFileName(tmp.path()), data, error));

    ChartWindow w(data, SummaryFileName(tmp.path()));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    MarkPanels *p = w.Panels();
    QCOMPARE(p->Outliers(ccUp)->count(), 1);
    QCOMPARE(p->Sessions(ccUp)->count(), 19);
    QCOMPARE(p->Outliers(ccNorth)->count(), 0);
    QVERIFY(p->Outliers(ccUp)->color() != p->Sessions(ccUp)->color());
    QCOMPARE(p->Outliers(ccUp)->color(), QColor(0xd6, 0x27, 0x28));
    const QStringList listed = OutlierLines(data.Marks[0]);
    QCOMPARE(listed.size(), 1);
    QVERIFY2(listed[0].startsWith(QStringLiteral("Up  2022/05/18  12:30:00  elkr-2022-05-18.txt  +")), qPrintable(listed[0]));
    QCOMPARE(w.mOutliers->text(),
             (VelocityNotes(data.Marks[0]) +
              QStringList{
                  QStringLiteral("Sessions more than 3 standard deviations off their line (red squares):\n") +
                  listed[0]})
                 .join(QLatin1Char('\n')));
}

void TestTalliskChart::saveChart_data()
{
    // The name typed, the type chosen under it ("Files of type"), the file written and how it
    // starts.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("start");
    const QString png = QStringLiteral("PNG image (*.png)");
    const QString svg = QStringLiteral("SVG drawing (*.svg)");
    const QString pdf = QStringLiteral("PDF document (*.pdf)");
    const QByteArray pngStart("\x89PNG\r\n\x1a\n");
    QTest::newRow("PNG") << "chart.png" << png << "chart.png" << pngStart;
    QTest::newRow("SVG") << "chart.svg" << svg << "chart.svg" << QByteArray("<?xml");
    QTest::newRow("PDF") << "chart.pdf" << pdf << "chart.pdf" << QByteArray("%PDF-");
    QTest::newRow("upper-case extension") << "CHART.PNG" << png << "CHART.PNG" << pngStart;
    QTest::newRow("no extension, PNG chosen") << "chart" << png << "chart.png" << pngStart;
    // Reported: SVG or PDF chosen under a name without extension wrote a PNG.
    QTest::newRow("no extension, SVG chosen") << "chart" << svg << "chart.svg" << QByteArray("<?xml");
    QTest::newRow("no extension, PDF chosen") << "chart" << pdf << "chart.pdf" << QByteArray("%PDF-");
    QTest::newRow("extension typed wins over the type")
        << "chart.pdf" << svg << "chart.pdf" << QByteArray("%PDF-");
    QTest::newRow("other extension: the type's added")
        << "chart.v2" << svg << "chart.v2.svg" << QByteArray("<?xml");
    QTest::newRow("no type reported: PNG") << "chart" << QString() << "chart.png" << pngStart;
}

void TestTalliskChart::saveChart()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, start);
    QCOMPARE(ChartFileForFilter(QStringLiteral("/d/") + name, filter), QStringLiteral("/d/") + written);
    QTemporaryDir tmp;
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, tmp.filePath(QStringLiteral("SUMMARY.prn")));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    QStringList asked;
    w.SaveFileChooser = [&](const QString &caption, const QString &suggested, const QString &filters,
                            QString *selected) {
        asked << caption << suggested << filters;
        *selected = filter;
        return tmp.filePath(name);
    };
    QTest::mouseClick(w.btSaveChart, Qt::LeftButton);
    QCOMPARE(asked, (QStringList{QStringLiteral("Save Chart"), tmp.filePath(QStringLiteral("CHART-ELKR.png")),
                                 QStringLiteral("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)")}));
    const QByteArray bytes = ReadBytes(tmp.filePath(written));
    QVERIFY2(bytes.startsWith(start), qPrintable(written));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{written});
    QVERIFY(Boxes().isEmpty());
    // Where it went.
    QCOMPARE(w.Status->currentMessage(), QStringLiteral("Chart saved to ") + tmp.filePath(written));
    if (start.startsWith("\x89PNG")) {
        // Twice the 1000 pixels of the drawing.
        QCOMPARE(QImage::fromData(bytes).width(), 2000);
    } else if (start == "<?xml") {
        const QString svg = QString::fromUtf8(bytes);
        QVERIFY(svg.contains(QStringLiteral("<svg")));
        QVERIFY(svg.contains(QStringLiteral("ELKR")));
        QVERIFY(svg.contains(QStringLiteral("No session is more than 3 standard deviations off its line.")));
    }
}

void TestTalliskChart::saveChartCancelled()
{
    QTemporaryDir tmp;
    const ChartData data = FolderChart({ExamplesFolder()});
    ChartWindow w(data, tmp.filePath(QStringLiteral("SUMMARY.prn")));
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.SaveFileChooser = [](const QString &, const QString &, const QString &, QString *) {
        return QString();
    };
    QTest::mouseClick(w.btSaveChart, Qt::LeftButton);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList());
    // A file that cannot be written is reported.
    w.SaveFileChooser = [&tmp](const QString &, const QString &, const QString &, QString *) {
        return tmp.filePath(QStringLiteral("no such folder/chart.svg"));
    };
    QTest::mouseClick(w.btSaveChart, Qt::LeftButton);
    QCOMPARE(Boxes().size(), 1);
    QVERIFY2(Boxes().first().startsWith(QStringLiteral("Cannot write chart file ") +
                                        tmp.filePath(QStringLiteral("no such folder/chart.svg"))),
             qPrintable(Boxes().first()));
}

void TestTalliskChart::runWritesSummaryChart()
{
    QTemporaryDir tmp;
    QVERIFY(CopyReports(ExamplesFolder(), tmp.path()) > 0);
    QStringList log;
    AccumulatorState state;
    const RunResult result = Run(tmp.path(), true, log, state);
    QCOMPARE(result.Outcome, RunOutcome::Completed);
    const QString chart = tmp.filePath(QStringLiteral("SUMMARY.svg"));
    QCOMPARE(SummaryChartFileName(result.SummaryFile), chart);
    // Logged before the completion lines.
    const int written = int(log.indexOf(QStringLiteral("Chart written to ") + chart));
    QVERIFY2(written >= 0, qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.at(written + 1), QStringLiteral("-----Process Complete-----"));
    const QString svg = QString::fromUtf8(ReadBytes(chart));
    QVERIFY(svg.startsWith(QStringLiteral("<?xml")));
    QVERIFY(svg.contains(QStringLiteral("ELKR")));

    // Without "Save Chart" no chart is written.
    QTemporaryDir plain;
    QVERIFY(CopyReports(ExamplesFolder(), plain.path()) > 0);
    log.clear();
    Run(plain.path(), false, log, state);
    QVERIFY(QFile::exists(plain.filePath(QStringLiteral("SUMMARY.prn"))));
    QVERIFY(!QFile::exists(plain.filePath(QStringLiteral("SUMMARY.svg"))));
    QVERIFY(log.filter(QStringLiteral("Chart written")).isEmpty());
}

void TestTalliskChart::velocitiesEqualTheSummary()
{
    // The twenty example sessions of one mark: the panels' velocities are the summary's velocity
    // row (m/yr) in millimetres.
    QTemporaryDir tmp;
    QVERIFY(CopyReports(ExamplesFolder(), tmp.path()) > 0);
    QStringList log;
    AccumulatorState state;
    Run(tmp.path(), false, log, state);
    const QStringList summary = ReadLines(SummaryFileName(tmp.path()));
    const QStringList header = summary.first().split(QLatin1Char('\t'));
    const QStringList velocity = summary.last().split(QLatin1Char('\t'));
    QCOMPARE(velocity.first(), QStringLiteral("Velocity (m/yr)"));
    ChartData data;
    QString error;
    QVERIFY(ReadSummaryChartData(SummaryFileName(tmp.path()), data, error));
    QCOMPARE(int(data.Marks.size()), 1);
    const struct {
        ChartComponent component;
        const char *column;
        int list;  // its point list in the statistics
    } cases[] = {{ccNorth, "UTM_Y", 17}, {ccEast, "UTM_X", 16}, {ccUp, "EL1_HGT", 10}};
    for (const auto &c : cases) {
        const ChartSeries &s = data.Marks[0].Series[c.component];
        QCOMPARE(s.Sessions(), 20);
        const QString cell = velocity.at(header.indexOf(QLatin1String(c.column)));
        QCOMPARE(FloatToFixed(s.Main().VelocityMmYr / 1000.0, 4), cell);
        // And to more digits than the row shows: the velocity is the statistics' slope.
        const long double slope = state.ColumnStats[size_t(c.list)].Slope;
        QVERIFY(std::fabs(double(slope * 365.25L * 1000.0L) - s.Main().VelocityMmYr) < 1e-6);
    }
}

void TestTalliskChart::unwritableChartEndsRun()
{
    // Something in the chart's place: the run ends with the error, as a failed summary would.
    QTemporaryDir tmp;
    QVERIFY(CopyReports(TestReportsFolder(), tmp.path()) > 0);
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("SUMMARY.svg"))));
    QStringList log;
    AccumulatorState state;
    try {
        Run(tmp.path(), true, log, state);
        QFAIL("the run went on");
    } catch (const RunError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Cannot write chart file ") + tmp.filePath(QStringLiteral("SUMMARY.svg"))),
                 qPrintable(e.Message()));
    }
    QVERIFY(!log.contains(QStringLiteral("-----Process Complete-----")));
}

void TestTalliskChart::windowShowChartAndSaveChart()
{
    // "Show Chart" waits for a run that wrote the summary and shows that summary's chart; "Save
    // Chart" writes SUMMARY.svg with it and is kept in the settings.
    QTemporaryDir tmp;
    QVERIFY(CopyReports(ExamplesFolder(), tmp.path()) > 0);
    QString ini;
    {
        TalliskWindow w;
        w.show();
        QVERIFY(!w.btShowChart->isEnabled());
        w.ePath->setText(tmp.path());
        w.cbSaveChart->setChecked(true);
        w.processNow();
        QVERIFY(w.LastRunCompleted());
        QVERIFY(QFile::exists(tmp.filePath(QStringLiteral("SUMMARY.svg"))));
        QVERIFY(w.LogLines().contains(QStringLiteral("Chart written to ") + tmp.filePath(QStringLiteral("SUMMARY.svg"))));
        QVERIFY(w.btShowChart->isEnabled());
        QTest::mouseClick(w.btShowChart, Qt::LeftButton);
        auto *chart = w.findChild<ChartWindow *>();
        QVERIFY(chart);
        QVERIFY(chart->isVisible());
        QCOMPARE(int(chart->Data().Marks.size()), 1);
        QCOMPARE(chart->Data().Marks[0].Series[ccNorth].Sessions(), 20);
        ini = w.SettingsFile();
        w.close();
    }
    QVERIFY(ReadLines(ini).contains(QStringLiteral("SaveChart=1")));
}

void TestTalliskChart::programSwitches_data()
{
    QTest::addColumn<QString>("chartSwitch");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("logged");
    QTest::newRow("+g") << QStringLiteral("+g") << true << QStringLiteral(" Chart SUMMARY.svg enabled.");
    QTest::newRow("-g") << QStringLiteral("-g") << false << QStringLiteral(" Chart SUMMARY.svg disabled.");
}

void TestTalliskChart::programSwitches()
{
    // The real program without a display, as cron runs it: the chart drawn offscreen.
    QFETCH(QString, chartSwitch);
    QFETCH(bool, written);
    QFETCH(QString, logged);
    QTemporaryDir tmp;
    QVERIFY(CopyReports(ExamplesFolder(), tmp.path()) > 0);
    QByteArray stderrBytes;
    QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), QStringList{chartSwitch, tmp.path()}, stderrBytes), 0);
    const QStringList err = QString::fromUtf8(stderrBytes).split(QLatin1Char('\n'));
    QVERIFY(err.contains(logged));
    const QString svg = tmp.filePath(QStringLiteral("SUMMARY.svg"));
    QCOMPARE(QFile::exists(svg), written);
    QCOMPARE(err.contains(QStringLiteral("Chart written to ") + svg), written);
    QVERIFY(QFile::exists(tmp.filePath(QStringLiteral("SUMMARY.prn"))));
}

QTEST_MAIN(TestTalliskChart)
#include "test_tallisk_chart.moc"
