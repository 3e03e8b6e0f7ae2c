#include "chartwindow.h"

#include "chartrender.h"
#include "desktopwindow.h"
#include "guisupport.h"

#include <QComboBox>
#include <QCursor>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

namespace
{
// A drag shorter than this (pixels, either way) is a click, not a zoom.
constexpr double kMinBand = 4;

QString OutlierText(const MarkChart &mark)
{
    const QStringList lines = OutlierLines(mark);
    if (lines.isEmpty())
        return QStringLiteral("No session is more than 3 standard deviations off its line.");
    return QStringLiteral("Sessions more than 3 standard deviations off their line (red squares):\n") +
           lines.join(QLatin1Char('\n'));
}
} // namespace

ChartWindow::ChartWindow(const ChartData &data, const QString &summaryFile, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fChart"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 820);

    auto *top = new QHBoxLayout;
    lMark = new QLabel(QStringLiteral("Mark"), this);
    lMark->setObjectName(QStringLiteral("lMark"));
    cbMark = new QComboBox(this);
    cbMark->setObjectName(QStringLiteral("cbMark"));
    cbMark->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lMark->setBuddy(cbMark);
    btResetZoom = new QPushButton(QStringLiteral("Reset Zoom"), this);
    btResetZoom->setObjectName(QStringLiteral("btResetZoom"));
    btResetZoom->setToolTip(QStringLiteral("Show every session again (a right click in the chart does the same)"));
    btSaveChart = new QPushButton(QStringLiteral("Save Chart..."), this);
    btSaveChart->setObjectName(QStringLiteral("btSaveChart"));
    btSaveChart->setToolTip(QStringLiteral("Save the chart as shown to a PNG, SVG or PDF file"));
    auto *hint = new QLabel(QStringLiteral("Drag a rectangle to zoom; point at a session for its report."), this);
    hint->setObjectName(QStringLiteral("lHint"));
    top->addWidget(lMark);
    top->addWidget(cbMark);
    top->addSpacing(12);
    top->addWidget(hint, 1);
    top->addWidget(btResetZoom);
    top->addWidget(btSaveChart);

    m_scene = new QGraphicsScene(this);
    m_scene->setBackgroundBrush(Qt::white);
    ChartView = new QGraphicsView(m_scene, this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChartView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChartView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ChartView->setDragMode(QGraphicsView::RubberBandDrag);
    ChartView->setMouseTracking(true);
    ChartView->viewport()->installEventFilter(this);
    connect(ChartView, &QGraphicsView::rubberBandChanged, this,
            [this](const QRect &rect, const QPointF &from, const QPointF &to) {
                if (!rect.isNull()) {
                    m_banding = true;
                    m_bandFrom = from;
                    m_bandTo = to;
                } else if (m_banding) {
                    // The button was released: the last rectangle is the one to show.
                    m_banding = false;
                    ZoomTo(m_bandFrom, m_bandTo);
                }
            });

    mOutliers = new QPlainTextEdit(this);
    mOutliers->setObjectName(QStringLiteral("mOutliers"));
    mOutliers->setReadOnly(true);
    mOutliers->setLineWrapMode(QPlainTextEdit::NoWrap);
    mOutliers->setFixedHeight(mOutliers->fontMetrics().lineSpacing() * 4 + 12);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(ChartView, 1);
    layout->addWidget(mOutliers);

    connect(cbMark, &QComboBox::currentIndexChanged, this, &ChartWindow::ShowMark);
    connect(btResetZoom, &QPushButton::clicked, this, &ChartWindow::ResetZoom);
    connect(btSaveChart, &QPushButton::clicked, this, &ChartWindow::saveChart);

    SetData(data, summaryFile);
}

ChartWindow::~ChartWindow()
{
    // The panels hold items of the scene; they go first.
    m_panels.reset();
}

void ChartWindow::SetData(const ChartData &data, const QString &summaryFile)
{
    const QString previous = m_current >= 0 && m_current < int(m_data.Marks.size())
                                 ? m_data.Marks[size_t(m_current)].Mark
                                 : QString();
    m_data = data;
    m_summaryFile = summaryFile;
    setWindowTitle(QStringLiteral("Tallisk chart - ") + summaryFile);

    int select = 0;
    const QSignalBlocker block(cbMark);
    cbMark->clear();
    for (size_t i = 0; i < m_data.Marks.size(); ++i) {
        const MarkChart &m = m_data.Marks[i];
        cbMark->addItem(MarkCaption(m) + QStringLiteral("  (") + QString::number(m.Rows) + QStringLiteral(")"));
        if (m.Mark == previous)
            select = int(i);
    }
    // One mark needs no choosing.
    const bool several = m_data.Marks.size() > 1;
    lMark->setVisible(several);
    cbMark->setVisible(several);
    btResetZoom->setEnabled(!m_data.Marks.empty());
    btSaveChart->setEnabled(!m_data.Marks.empty());
    m_current = -1;
    cbMark->setCurrentIndex(m_data.Marks.empty() ? -1 : select);
    ShowMark(m_data.Marks.empty() ? -1 : select);
}

void ChartWindow::ShowMark(int index)
{
    m_panels.reset();
    m_toolTip.clear();
    if (index < 0 || index >= int(m_data.Marks.size())) {
        m_current = -1;
        mOutliers->setPlainText(QStringLiteral("The summary holds no session to chart."));
        return;
    }
    m_current = index;
    if (cbMark->currentIndex() != index) {
        const QSignalBlocker block(cbMark);
        cbMark->setCurrentIndex(index);
    }
    m_panels = std::make_unique<MarkPanels>(m_data.Marks[size_t(index)], m_scene, false);
    m_panels->OnHover = [this](const QString &text) { ShowToolTip(text); };
    mOutliers->setPlainText(OutlierText(m_data.Marks[size_t(index)]));
    LayoutPanels();
}

void ChartWindow::LayoutPanels()
{
    if (!m_panels)
        return;
    const QRectF area(QPointF(0, 0), QSizeF(ChartView->viewport()->size()));
    m_scene->setSceneRect(area);
    m_panels->Layout(area);
}

void ChartWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutPanels();
}

void ChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    LayoutPanels();
}

bool ChartWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ChartView->viewport()) {
        if (event->type() == QEvent::Resize) {
            LayoutPanels();
        } else if (event->type() == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            ResetZoom();
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_banding &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The band ends where the button comes up, whether or not a last move was reported.
            m_bandTo = ChartView->mapToScene(static_cast<QMouseEvent *>(event)->position().toPoint());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChartWindow::ZoomTo(const QPointF &from, const QPointF &to)
{
    if (!m_panels)
        return;
    if (std::fabs(to.x() - from.x()) < kMinBand || std::fabs(to.y() - from.y()) < kMinBand)
        return;
    const int panel = m_panels->PanelAt(from);
    if (panel < 0)
        return;
    const QPointF a = m_panels->ValueAt(panel, from);
    const QPointF b = m_panels->ValueAt(panel, to);
    m_panels->SetTimeRange(QDateTime::fromMSecsSinceEpoch(qint64(std::min(a.x(), b.x()))),
                           QDateTime::fromMSecsSinceEpoch(qint64(std::max(a.x(), b.x()))));
    m_panels->SetValueRange(panel, std::min(a.y(), b.y()), std::max(a.y(), b.y()));
    LayoutPanels();
}

void ChartWindow::ResetZoom()
{
    if (!m_panels)
        return;
    m_panels->ResetZoom();
    LayoutPanels();
}

void ChartWindow::ShowToolTip(const QString &text)
{
    m_toolTip = text;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), text, ChartView);
}

void ChartWindow::saveChart()
{
    if (!m_panels)
        return;
    const QString caption = QStringLiteral("Save Chart");
    const QString filters =
        QStringLiteral("PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)");
    const QString folder = QFileInfo(m_summaryFile).absolutePath();
    const QString suggested = folder + QLatin1Char('/') + QStringLiteral("CHART-") +
                              (m_panels->Mark().Mark.isEmpty() ? QStringLiteral("NONE") : m_panels->Mark().Mark) +
                              QStringLiteral(".png");
    QString chosen = SaveFileChooser ? SaveFileChooser(caption, suggested, filters)
                                     : QFileDialog::getSaveFileName(this, caption, suggested, filters);
    if (chosen.isEmpty())
        return;
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".png");
    try {
        WriteChartFile(chosen, *m_panels);
    } catch (const std::exception &e) {
        ShowMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), QString::fromUtf8(e.what()));
    }
}

ChartWindow *ShowChartWindow(const QString &summaryFile, QWidget *owner)
{
    ChartData data;
    QString error;
    if (!ReadSummaryChartData(summaryFile, data, error)) {
        ShowMessageBox(QMessageBox::Warning, MessageBoxTitle(), error);
        return nullptr;
    }
    ChartWindow *w = owner ? owner->findChild<ChartWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (w) {
        w->SetData(data, summaryFile);
    } else {
        w = new ChartWindow(data, summaryFile, owner);
        // Its own top-level window, closed along with its owner; centred, no larger than the screen.
        w->setWindowFlag(Qt::Window);
        ApplyPlacement(w, QRect(), w->size());
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}
