#include "chartwindow.h"

#include "chartrender.h"
#include "desktopwindow.h"
#include "fileutil.h"
#include "guisupport.h"
#include "inifile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A drag shorter than this (pixels, either way) is a click, not a zoom.
constexpr double kMinBand = 4;
// A resting mouse this close to a session's centre (pixels) shows its tooltip.
constexpr double kToolTipRadius = 8;
// The least room of the scrolled area in the window: the chart and its note scroll in it.
constexpr QSize kChartScrollMinimum(360, 180);
// What a window manager's frame adds when the owner's frame is not known.
constexpr QSize kFrameGuess(16, 48);

const QString kChartSection = QStringLiteral("CHART");

// The chart's view asks for no more than its least size: the scrolled area gives it the rest of
// the window's height. (A graphics view asks for its scene's size, and the scene follows the
// view: the view would never shrink again.)
class ChartGraphicsView : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;
    QSize sizeHint() const override { return minimumSize(); }
};

QString OutlierText(const MarkChart &mark)
{
    return MarkNoteLines(mark, QStringLiteral("Sessions more than 3 standard deviations off their line (red squares):"),
                         QString())
        .join(QLatin1Char('\n'));
}

} // namespace

ChartWindow::ChartWindow(const ChartData &data, const QString &summaryFile, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fChart"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kChartDefaultSize);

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
    // Under large fonts the hint takes two lines rather than widen the window past the screen.
    hint->setWordWrap(true);
    top->addWidget(lMark);
    top->addWidget(cbMark);
    top->addSpacing(12);
    top->addWidget(hint, 1);
    top->addWidget(btResetZoom);
    top->addWidget(btSaveChart);

    // The chart and its note one under the other in one scrolled area: on a small screen the
    // panels keep their height and the window scrolls, and the note never lies over a panel.
    ChartScroll = new QScrollArea(this);
    ChartScroll->setObjectName(QStringLiteral("ChartScroll"));
    ChartScroll->setWidgetResizable(true);
    ChartScroll->setMinimumSize(kChartScrollMinimum);
    auto *content = new QWidget(ChartScroll);
    content->setObjectName(QStringLiteral("ChartContent"));
    content->setAutoFillBackground(true);
    content->setBackgroundRole(QPalette::Base);

    m_scene = new QGraphicsScene(this);
    m_scene->setBackgroundBrush(Qt::white);
    ChartView = new ChartGraphicsView(m_scene, content);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    // The view is as large as its scene; the area around it scrolls.
    ChartView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChartView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ChartView->setFrameShape(QFrame::NoFrame);
    ChartView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ChartView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A zoom moves and relabels the axes: a partial repaint left pieces of the old labels behind.
    ChartView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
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

    mOutliers = new QLabel(content);
    mOutliers->setObjectName(QStringLiteral("mOutliers"));
    mOutliers->setTextFormat(Qt::PlainText);
    mOutliers->setWordWrap(true);
    mOutliers->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mOutliers->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mOutliers->setContentsMargins(10, 4, 10, 8);
    mOutliers->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Its height follows its width (heightForWidth); the least one a wrapped label gives for
    // itself is that of a narrow column, and would leave room under the chart for nothing.
    mOutliers->setMinimumHeight(mOutliers->fontMetrics().lineSpacing());

    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(ChartView, 1);
    contentLayout->addWidget(mOutliers);
    ChartScroll->setWidget(content);

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(top);
    layout->addWidget(ChartScroll, 1);
    layout->addWidget(Status);

    connect(cbMark, &QComboBox::currentIndexChanged, this, &ChartWindow::ShowMark);
    connect(btResetZoom, &QPushButton::clicked, this, &ChartWindow::ResetZoom);
    connect(btSaveChart, &QPushButton::clicked, this, &ChartWindow::saveChart);

    // The keys that close a window of this kind: Esc, Ctrl+W and the desktop's own. One shortcut
    // per key: two on the same key would be ambiguous and neither would fire.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!closeKeys.contains(key))
            closeKeys << key;
    }
    for (const QKeySequence &key : std::as_const(closeKeys)) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    SetData(data, summaryFile);
}

ChartWindow::~ChartWindow()
{
    // The panels hold items of the scene; they go first.
    m_panels.reset();
}

void ChartWindow::SetData(const ChartData &data, const QString &summaryFile)
{
    const bool hadMark = m_current >= 0 && m_current < int(m_data.Marks.size());
    const QString previous = hadMark ? m_data.Marks[size_t(m_current)].Mark : QString();
    m_data = data;
    m_summaryFile = summaryFile;
    setWindowTitle(QStringLiteral("Tallisk chart - ") + summaryFile);

    // The mark shown before, when the new data has it; else the one with the most sessions.
    int select = std::max(0, BusiestMark(m_data));
    const QSignalBlocker block(cbMark);
    cbMark->clear();
    for (size_t i = 0; i < m_data.Marks.size(); ++i) {
        const MarkChart &m = m_data.Marks[i];
        cbMark->addItem(MarkCaption(m) + QStringLiteral("  (") + QString::number(m.Rows) + QStringLiteral(")"));
        if (hadMark && m.Mark == previous)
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
        mOutliers->setText(QStringLiteral("The summary holds no session to chart."));
        ChartView->setMinimumSize(QSize(0, 0));
        return;
    }
    m_current = index;
    if (cbMark->currentIndex() != index) {
        const QSignalBlocker block(cbMark);
        cbMark->setCurrentIndex(index);
    }
    m_panels = std::make_unique<MarkPanels>(m_data.Marks[size_t(index)], m_scene, false);
    m_panels->OnHover = [this](const QString &text) { ShowToolTip(text); };
    mOutliers->setText(OutlierText(m_data.Marks[size_t(index)]));
    LayoutPanels();
    // Another mark starts at its heading, whatever was scrolled to before.
    ChartScroll->verticalScrollBar()->setValue(0);
    ChartScroll->horizontalScrollBar()->setValue(0);
}

void ChartWindow::LayoutPanels()
{
    if (!m_panels)
        return;
    // Never so small that Qt Charts cuts a title or a label down to "...", nor that a panel's
    // points crowd together: below that the window scrolls. The least size follows the panels'
    // margins and dates as laid out, so it is taken again after a layout that changed them.
    for (int pass = 0; pass < 2; ++pass) {
        const QSizeF least = m_panels->MinimumSize();
        const QSize leastPixels(int(std::ceil(least.width())), int(std::ceil(least.height())));
        if (ChartView->minimumSize() != leastPixels)
            ChartView->setMinimumSize(leastPixels);
        const QSizeF shown(ChartView->viewport()->size());
        const QRectF area(QPointF(0, 0), QSizeF(std::max(double(leastPixels.width()), shown.width()),
                                                std::max(double(leastPixels.height()), shown.height())));
        m_scene->setSceneRect(area);
        m_panels->Layout(area);
        if (m_panels->MinimumSize() == least)
            break;
    }
}

void ChartWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutPanels();
}

void ChartWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without a display the window is on no screen anybody uses: its place is not kept.
    m_placedOnScreen = m_placedOnScreen || !IsHeadless();
    LayoutPanels();
}

void ChartWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted() || !m_placedOnScreen || IniFilename().isEmpty())
        return;
    // A placement that cannot be stored costs the next start its place, nothing more; the main
    // window reports a settings file it cannot write.
    WriteChartPlacement(IniFilename(), PlacementToKeep(this));
}

bool ChartWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ChartView->viewport()) {
        if (event->type() == QEvent::Resize) {
            LayoutPanels();
        } else if (event->type() == QEvent::ToolTip) {
            // The scene would answer a resting mouse with the tooltip of an item, and the points
            // have none: it would hide the session's tooltip shown on entering the point.
            const auto *help = static_cast<QHelpEvent *>(event);
            if (!ShowToolTipAt(help->pos(), help->globalPos()))
                ShowToolTip(QString());
            return true;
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
    ChartView->viewport()->update();
}

void ChartWindow::ResetZoom()
{
    if (!m_panels)
        return;
    m_panels->ResetZoom();
    LayoutPanels();
    ChartView->viewport()->update();
}

void ChartWindow::ShowToolTip(const QString &text)
{
    m_toolTip = text;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), text, ChartView->viewport());
}

bool ChartWindow::ShowToolTipAt(const QPoint &viewportPos, const QPoint &globalPos)
{
    if (!m_panels)
        return false;
    QRectF around;
    const QString text = m_panels->ToolTipNear(ChartView->mapToScene(viewportPos), kToolTipRadius, &around);
    if (text.isEmpty())
        return false;
    m_toolTip = text;
    // Kept while the mouse stays on the point, gone once it leaves.
    QToolTip::showText(globalPos, text, ChartView->viewport(),
                       ChartView->mapFromScene(around).boundingRect());
    return true;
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
    QString selectedFilter;
    const QString chosen =
        SaveFileChooser ? SaveFileChooser(caption, suggested, filters, &selectedFilter)
                        : QFileDialog::getSaveFileName(this, caption, suggested, filters, &selectedFilter);
    if (chosen.isEmpty())
        return;
    // The type chosen under the name counts where the name itself says none.
    const QString file = ChartFileForFilter(chosen, selectedFilter);
    try {
        WriteChartFile(file, *m_panels);
        Status->showMessage(QStringLiteral("Chart saved to ") + file);
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        Status->showMessage(why);
        ShowMessageBox(QMessageBox::Critical, QCoreApplication::applicationName(), why);
    }
}

QRect ChartPlacement(const QRect &saved, const QRect &available, const QSize &frameExtra,
                     const QSize &minimum)
{
    const QSize room = (available.size() - frameExtra).expandedTo(QSize(1, 1));
    const QSize size =
        (saved.isValid() ? saved.size() : kChartDefaultSize).boundedTo(room).expandedTo(minimum);
    const QSize outer = size + frameExtra;
    QPoint corner;
    if (saved.isValid()) {
        corner = saved.topLeft();
    } else {
        corner = available.topLeft() +
                 QPoint((available.width() - outer.width()) / 2, (available.height() - outer.height()) / 2);
    }
    // Onto the screen: the right and bottom edges first, so that a window larger than the screen
    // keeps its title bar and left edge on it.
    corner.setX(std::min(corner.x(), available.left() + available.width() - outer.width()));
    corner.setY(std::min(corner.y(), available.top() + available.height() - outer.height()));
    corner.setX(std::max(corner.x(), available.left()));
    corner.setY(std::max(corner.y(), available.top()));
    return QRect(corner, size);
}

QRect ReadChartPlacement(const QString &iniName)
{
    if (iniName.isEmpty())
        return QRect();
    const IniFile ini(iniName);
    constexpr int kNotStored = std::numeric_limits<int>::min();
    const int top = ini.ReadInteger(kChartSection, QStringLiteral("Top"), kNotStored);
    const int left = ini.ReadInteger(kChartSection, QStringLiteral("Left"), kNotStored);
    const int height = ini.ReadInteger(kChartSection, QStringLiteral("Height"), kNotStored);
    const int width = ini.ReadInteger(kChartSection, QStringLiteral("Width"), kNotStored);
    if (top == kNotStored || left == kNotStored || height <= 0 || width <= 0)
        return QRect();
    return QRect(left, top, width, height);
}

bool WriteChartPlacement(const QString &iniName, const QRect &placement)
{
    try {
        IniFile ini(iniName);
        ini.WriteInteger(kChartSection, QStringLiteral("Top"), placement.top());
        ini.WriteInteger(kChartSection, QStringLiteral("Left"), placement.left());
        ini.WriteInteger(kChartSection, QStringLiteral("Height"), placement.height());
        ini.WriteInteger(kChartSection, QStringLiteral("Width"), placement.width());
        ini.UpdateFile();
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

ChartWindow *ChartWindowOf(QWidget *owner)
{
    return owner ? owner->findChild<ChartWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

namespace
{
// Puts a new chart window where it was last closed, or fitted to the screen of its owner.
void PlaceChartWindow(ChartWindow *w, QWidget *owner)
{
    const QRect saved = ReadChartPlacement(IniFilename());
    QScreen *screen =
        saved.isValid() ? QGuiApplication::screenAt(QPoint(saved.center().x(), saved.top() + 10)) : nullptr;
    if (!screen && owner)
        screen = owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The owner has been on the screen: its frame is what this window's will be.
    QSize frameExtra = owner ? owner->frameGeometry().size() - owner->size() : QSize();
    if (frameExtra.width() <= 0 && frameExtra.height() <= 0)
        frameExtra = kFrameGuess;
    w->layout()->activate();
    const QRect place = ChartPlacement(saved, available, frameExtra, w->minimumSize());
    ApplyPlacement(w, place, place.size());
}
} // namespace

ChartWindow *ShowChartWindow(const QString &summaryFile, QWidget *owner)
{
    ChartData data;
    QString error;
    if (!ReadSummaryChartData(summaryFile, data, error)) {
        ShowMessageBox(QMessageBox::Warning, MessageBoxTitle(), error);
        return nullptr;
    }
    return ShowChartWindow(data, summaryFile, owner);
}

ChartWindow *ShowChartWindow(const ChartData &data, const QString &summaryFile, QWidget *owner)
{
    ChartWindow *w = ChartWindowOf(owner);
    if (w) {
        w->SetData(data, summaryFile);
    } else {
        w = new ChartWindow(data, summaryFile, owner);
        // Its own top-level window, closed along with its owner.
        w->setWindowFlag(Qt::Window);
        PlaceChartWindow(w, owner);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

ChartWindow *RefreshChartWindow(const QString &summaryFile, QWidget *owner)
{
    ChartWindow *w = ChartWindowOf(owner);
    if (!w || !w->isVisible())
        return nullptr;
    ChartData data;
    QString error;
    if (!ReadSummaryChartData(summaryFile, data, error)) {
        w->Status->showMessage(error);
        return w;
    }
    w->SetData(data, summaryFile);
    w->Status->showMessage(QStringLiteral("Shows ") + summaryFile);
    return w;
}
