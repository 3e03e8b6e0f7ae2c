#pragma once
// The chart window: the three panels of one mark from the last summary (chartrender.h), a mark
// selector when the folder holds more than one mark (the one with the most sessions shown first),
// rubber-band zoom (drag a rectangle in a panel: the dates of all three panels and that panel's
// values), "Reset Zoom" (also a right click), a tooltip on each session and on each antenna
// change's line, the note under the chart (what the velocities leave to say, and the outliers),
// "Save Chart..." to PNG, SVG or PDF, and a status line. Esc and Ctrl+W close it. It fits small
// screens: the chart and the note under it scroll together, the panels keeping a readable height
// (MarkPanels::MinimumSize) and the note never lying over them; another mark starts scrolled to
// its heading. It only shows: the data is chartdata.h's.
#include "chartdata.h"

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class MarkPanels;

class ChartWindow : public QWidget {
    Q_OBJECT
public:
    // `summaryFile` names where the data came from (caption, and the folder "Save Chart..." starts in).
    ChartWindow(const ChartData &data, const QString &summaryFile, QWidget *parent = nullptr);
    ~ChartWindow() override;

    // Replaces what is shown (a new run), keeping the selected mark when it is still there.
    void SetData(const ChartData &data, const QString &summaryFile);

    // Controls, named as their object names.
    QLabel *lMark = nullptr;
    QComboBox *cbMark = nullptr;
    QPushButton *btResetZoom = nullptr;
    QPushButton *btSaveChart = nullptr;
    QScrollArea *ChartScroll = nullptr; // holds the chart and the note under it
    QGraphicsView *ChartView = nullptr;
    QLabel *mOutliers = nullptr; // the note
    QStatusBar *Status = nullptr;

    // The marks and the panels of the one shown (null without marks).
    const ChartData &Data() const { return m_data; }
    MarkPanels *Panels() const { return m_panels.get(); }
    int CurrentMark() const { return m_current; }
    // The tooltip shown last (empty once the mouse has left the point).
    QString ToolTipText() const { return m_toolTip; }

    // Seam for the file dialog of "Save Chart...": gets the caption, the suggested file and the
    // filters, answers the chosen file (empty when cancelled) and sets `selectedFilter` to the
    // type chosen in the dialog.
    std::function<QString(const QString &caption, const QString &suggested, const QString &filters,
                          QString *selectedFilter)>
        SaveFileChooser;

public slots:
    void ShowMark(int index);
    // Zooms to the scene rectangle spanned by two points; the panel under `from` takes the values.
    // Nothing happens when `from` is in no panel or the rectangle is only a few pixels.
    void ZoomTo(const QPointF &from, const QPointF &to);
    void ResetZoom();
    void saveChart();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayoutPanels();
    void ShowToolTip(const QString &text);
    // The tooltip of the session under a resting mouse (viewport position); true when one was shown.
    bool ShowToolTipAt(const QPoint &viewportPos, const QPoint &globalPos);

    ChartData m_data;
    QString m_summaryFile;
    QGraphicsScene *m_scene = nullptr;
    std::unique_ptr<MarkPanels> m_panels;
    int m_current = -1;
    QString m_toolTip;
    QPointF m_bandFrom;
    QPointF m_bandTo;
    bool m_banding = false;
    bool m_placedOnScreen = false; // shown with a display: its placement is kept on closing
};

// The chart window's size when nothing is stored (inside, as large as a screen allows).
constexpr QSize kChartDefaultSize(1000, 820);

// Where the chart window goes, as ApplyPlacement takes it (frame corner, inside size). `saved` is
// the stored placement (null when none), `available` the free area of the screen it goes on,
// `frameExtra` what the window manager's frame adds to the inside size, `minimum` the window's
// minimum inside size. The size is the saved one (kChartDefaultSize when none), no larger than
// leaves the frame on `available`, no smaller than `minimum`; the frame is then moved onto
// `available` as far as it fits, and a window without a saved place is centred on it.
QRect ChartPlacement(const QRect &saved, const QRect &available, const QSize &frameExtra,
                     const QSize &minimum);

// The chart window's stored placement in the settings file `iniName` (section "CHART": Top,
// Left, Height, Width as PlacementToKeep gives them); a null rectangle when none is stored.
QRect ReadChartPlacement(const QString &iniName);
// Stores it; false (and nothing written) when the file cannot be written.
bool WriteChartPlacement(const QString &iniName, const QRect &placement);

// What "Show Chart" does: reads `summaryFile` and shows its chart in the chart window that
// belongs to `owner` (made on first use, where the settings file last saw it or fitted to the
// screen, then brought to the front and refreshed). A summary that cannot be read is reported in
// a message box and shows nothing. Answers the window (null then).
ChartWindow *ShowChartWindow(const QString &summaryFile, QWidget *owner);
// The same for chart data at hand (the rows of a run whose summary could not be written);
// `summaryFile` names where that summary was meant to go.
ChartWindow *ShowChartWindow(const ChartData &data, const QString &summaryFile, QWidget *owner);
// After a completed run: the chart window of `owner`, when there is one open, shows
// `summaryFile` instead (a folder run since may hold other marks). Nothing happens when none is
// open; a summary that cannot be read is said in its status line. Answers the window or null.
ChartWindow *RefreshChartWindow(const QString &summaryFile, QWidget *owner);
// The chart window of `owner` (null when none).
ChartWindow *ChartWindowOf(QWidget *owner);
