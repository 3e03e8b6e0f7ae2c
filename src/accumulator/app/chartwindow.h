#pragma once
// The chart window: the three panels of one mark from the last summary (chartrender.h), a mark
// selector when the folder holds more than one mark, rubber-band zoom (drag a rectangle in a
// panel: the dates of all three panels and that panel's values), "Reset Zoom" (also a right
// click), a tooltip on each session, the outliers listed under the chart and "Save Chart..." to
// PNG, SVG or PDF. It only shows: the data is chartdata.h's.
#include "chartdata.h"

#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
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
    QGraphicsView *ChartView = nullptr;
    QPlainTextEdit *mOutliers = nullptr;

    // The marks and the panels of the one shown (null without marks).
    const ChartData &Data() const { return m_data; }
    MarkPanels *Panels() const { return m_panels.get(); }
    int CurrentMark() const { return m_current; }
    // The tooltip shown last (empty once the mouse has left the point).
    QString ToolTipText() const { return m_toolTip; }

    // Seam for the file dialog of "Save Chart...": gets the caption, the suggested file and the
    // filters, answers the chosen file (empty when cancelled).
    std::function<QString(const QString &caption, const QString &suggested, const QString &filters)>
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LayoutPanels();
    void ShowToolTip(const QString &text);

    ChartData m_data;
    QString m_summaryFile;
    QGraphicsScene *m_scene = nullptr;
    std::unique_ptr<MarkPanels> m_panels;
    int m_current = -1;
    QString m_toolTip;
    QPointF m_bandFrom;
    QPointF m_bandTo;
    bool m_banding = false;
};

// What "Show Chart" does: reads `summaryFile` and shows its chart in the chart window that
// belongs to `owner` (made on first use, brought to the front and refreshed later). A summary that
// cannot be read is reported in a message box and shows nothing. Answers the window (null then).
ChartWindow *ShowChartWindow(const QString &summaryFile, QWidget *owner);
