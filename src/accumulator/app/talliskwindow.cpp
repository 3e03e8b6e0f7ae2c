#include "talliskwindow.h"

#include "backgroundjob.h"
#include "chartrender.h"
#include "chartwindow.h"
#include "debugtrace.h"
#include "desktopwindow.h"
#include "eventwait.h"
#include "fileutil.h"
#include "guisupport.h"
#include "numberutil.h"
#include "textutil.h"
#include "solutionrecord.h"
#include "rundriver.h"
#include "runlock.h"
#include "showitems.h"
#include "summarytable.h"
#include "talliskconfig.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QInputDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <limits>

namespace {
// The window's design client size, its size unless the controls need more.
constexpr int kDesignWidth = 713;
constexpr int kDesignHeight = 449;
// The memo is cut back to kLogKeep lines once it has grown past kLogMax.
constexpr int kLogMax = 320;
constexpr int kLogKeep = 300;
// Longest time between two updates of the memo while a run is in progress.
constexpr int kRepaintMs = 50;
constexpr int kHeadlessPumpMs = 20;
// Nobody can press Quit Now without a display: a run waits this long for another on its folder.
constexpr qint64 kHeadlessRunLockWaitMs = 10 * 60 * 1000;

// A run that waited for another on its folder and did not start (stopped, or waited too long).
struct RunNotStarted {};
// Lines of the log that stay visible however small the window is made.
constexpr int kLogMinLines = 4;

QStringList InitialLogText()
{
    return {
        QStringLiteral("Tallisk"),
        QStringLiteral("  Reads every *.txt, *.eml and *.msg file in 'Path to Process', attempts to extract "
                       "OPUS results from each file."),
        QStringLiteral("  Tabulated values are sorted by start-tme then written to Summary.prn in the same "
                       "folder."),
        QStringLiteral("  2026-12-15  Linux and Qt 6 build; log copied to standard error; unattended runs "
                       "never wait on a message box."),
        QStringLiteral("  2026-12-15  \"Process Now\" is disabled while a run is in progress; closing the "
                       "window ends the run first."),
        QStringLiteral("  2026-12-15  \"Show Output File\" shows SUMMARY.prn in the desktop's file manager."),
        QStringLiteral("  2026-12-16  The window follows the desktop's font and scale; keyboard access, "
                       "recent folders, folders dropped on the window, Help > About."),
        QStringLiteral(
            "  2026-12-16  The window keeps its size from start to start, and runs without a display "
            "leave its place alone. The chart fits the screen and remembers its place, has a legend "
            "and tooltips, and says when a span is too short for a velocity."),
        QStringLiteral("  2026-12-18  \"Output Folder\" (+o) takes SUMMARY.prn and SUMMARY.svg when the report "
                       "folder cannot; statistics of no values are empty cells; long log lines wrap."),
        QString(),
    };
}

// The log's font: fixed pitch, as tall as the desktop's own font.
QFont LogFont()
{
    const QFont app = QApplication::font();
    QFont font = FixedPitchFont();
    if (app.pointSizeF() > 0)
        font.setPointSizeF(app.pointSizeF());
    else
        font.setPixelSize(app.pixelSize());
    return font;
}
} // namespace

TalliskWindow::TalliskWindow(const QStringList &arguments, QWidget *parent)
    : QWidget(parent), m_arguments(arguments)
{
    Headless = IsHeadless();
    setObjectName(QStringLiteral("fOPUSSum"));
    setWindowTitle(QStringLiteral("Tallisk"));
    setAcceptDrops(true);
    CreateControls();
    OfferOutputFolder = [this](const QString &failure) {
        if (IsOffscreen()) {
            // Nobody can click a box without a display: the failure is reported as any error is.
            ReportError(failure);
            return false;
        }
        QMessageBox box(QMessageBox::Critical, MessageBoxTitle(),
                        failure + QStringLiteral("\n\nThe reports were read. Choose an output folder for the summary?"),
                        QMessageBox::NoButton, this);
        QPushButton *choose = box.addButton(QStringLiteral("&Choose Output Folder..."), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(choose);
        box.exec();
        return box.clickedButton() == choose;
    };
    // The layout's minimum is the window's minimum size; settle it before any size is chosen.
    layout()->activate();
    resize(DefaultSize());
    restoreSettings();
}

TalliskWindow::~TalliskWindow()
{
    // Hiding the window on the way out takes the focus from the path field, whose "left the
    // field" handler must not run on a window that is no longer whole.
    disconnect(ePath, nullptr, this, nullptr);
    disconnect(eOutputFolder, nullptr, this, nullptr);
    saveSettingsIfUnsaved();
}

QSize TalliskWindow::DefaultSize() const
{
    return QSize(kDesignWidth, kDesignHeight).expandedTo(minimumSize());
}

void TalliskWindow::CreateControls()
{
    // Menu: Help > About.
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    mnHelp = MainMenu->addMenu(QStringLiteral("&Help"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    acAbout = mnHelp->addAction(QStringLiteral("&About Tallisk"));
    acAbout->setObjectName(QStringLiteral("acAbout"));
    connect(acAbout, &QAction::triggered, this,
            [this] { ShowAboutBox(this, QStringLiteral("Tallisk"), TalliskLibraries()); });

    // The path row: label, field, recent folders, chooser, start.
    Label1 = new QLabel(QStringLiteral("Pa&th to Process"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    ePath = new QLineEdit(this);
    ePath->setObjectName(QStringLiteral("ePath"));
    ePath->installEventFilter(this);
    // Files dropped on the field count as dropped on the window, not as text to insert.
    ePath->setAcceptDrops(false);
    ePath->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
    Label1->setBuddy(ePath);
    // A folder typed in counts once the field is left; text put there by the program (settings,
    // command line, a test) does not go through here.
    connect(ePath, &QLineEdit::textEdited, this, [this] { m_pathTyped = true; });
    connect(ePath, &QLineEdit::editingFinished, this, [this] {
        if (!m_pathTyped)
            return;
        m_pathTyped = false;
        MatchSummaryButtonsToPath();
    });

    btRecentPaths = MakeRecentButton(this, ePath, [this] { return m_recent; },
                                     [this](const QString &) { MatchSummaryButtonsToPath(); });
    btRecentPaths->setObjectName(QStringLiteral("btRecentPaths"));

    btBrowse = new QPushButton(QStringLiteral("..."), this);
    btBrowse->setObjectName(QStringLiteral("btBrowse"));
    btBrowse->setToolTip(QStringLiteral("Browse for input folder"));
    // "..." has no letter to underline.
    btBrowse->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
    connect(btBrowse, &QPushButton::clicked, this, &TalliskWindow::choosePath);

    btGO = new QPushButton(QStringLiteral("&Process Now"), this);
    btGO->setObjectName(QStringLiteral("btGO"));
    connect(btGO, &QPushButton::clicked, this, &TalliskWindow::processNow);

    // The mail source row: OPUS e-mails are imported from it into the folder before each run.
    lbMailSource = new QLabel(QStringLiteral("&Mail Source"), this);
    lbMailSource->setObjectName(QStringLiteral("lbMailSource"));
    eMailSource = new QLineEdit(this);
    eMailSource->setObjectName(QStringLiteral("eMailSource"));
    eMailSource->setPlaceholderText(QStringLiteral("none: an mbox file, a Maildir folder or imaps://user@host/Folder"));
    eMailSource->setToolTip(QStringLiteral("Before each run, OPUS solution e-mails of this mailbox are saved into the "
                                           "folder, each solution once. The mailbox is only read."));
    eMailSource->setAcceptDrops(false);
    lbMailSource->setBuddy(eMailSource);
    btMailSource = new QToolButton(this);
    btMailSource->setObjectName(QStringLiteral("btMailSource"));
    btMailSource->setText(QStringLiteral("..."));
    btMailSource->setToolTip(QStringLiteral("Choose an mbox file or a Maildir folder"));
    btMailSource->setPopupMode(QToolButton::InstantPopup);
    auto *mailMenu = new QMenu(btMailSource);
    mailMenu->addAction(QStringLiteral("mbox &File..."), this, &TalliskWindow::chooseMailbox);
    mailMenu->addAction(QStringLiteral("Maildir F&older..."), this, &TalliskWindow::chooseMaildir);
    btMailSource->setMenu(mailMenu);

    // The output folder row: SUMMARY.prn and SUMMARY.svg go there instead of the report folder
    // (an archive on a share may be read-only).
    lbOutputFolder = new QLabel(QStringLiteral("Output &Folder"), this);
    lbOutputFolder->setObjectName(QStringLiteral("lbOutputFolder"));
    eOutputFolder = new QLineEdit(this);
    eOutputFolder->setObjectName(QStringLiteral("eOutputFolder"));
    eOutputFolder->setPlaceholderText(QStringLiteral("the report folder"));
    eOutputFolder->setToolTip(QStringLiteral("SUMMARY.prn and SUMMARY.svg are written here; empty: into the "
                                             "report folder. Cache files stay beside their reports."));
    eOutputFolder->setAcceptDrops(false);
    lbOutputFolder->setBuddy(eOutputFolder);
    connect(eOutputFolder, &QLineEdit::textEdited, this, [this] { m_outputTyped = true; });
    connect(eOutputFolder, &QLineEdit::editingFinished, this, [this] {
        if (!m_outputTyped)
            return;
        m_outputTyped = false;
        MatchSummaryButtonsToPath();
    });
    btOutputFolder = new QToolButton(this);
    btOutputFolder->setObjectName(QStringLiteral("btOutputFolder"));
    btOutputFolder->setText(QStringLiteral("..."));
    btOutputFolder->setToolTip(QStringLiteral("Choose the output folder"));
    connect(btOutputFolder, &QToolButton::clicked, this, &TalliskWindow::chooseOutputFolder);
    // The three fields start at one edge.
    const int labelWidth = std::max({Label1->sizeHint().width(), lbMailSource->sizeHint().width(),
                                     lbOutputFolder->sizeHint().width()});
    for (QLabel *label : {Label1, lbMailSource, lbOutputFolder})
        label->setMinimumWidth(labelWidth);

    // The log.
    mLog = new QPlainTextEdit(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setFont(LogFont());
    // Long lines wrap: the end of a warning ("!! The folder holds reports of ...") must not lie
    // off to the right.
    mLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The line count is kept alongside the text; typing into the log would put them apart.
    mLog->setReadOnly(true);
    mLog->setTabChangesFocus(true);
    mLog->setAcceptDrops(false);
    mLog->setMinimumHeight(QFontMetrics(mLog->font()).lineSpacing() * kLogMinLines + 2 * mLog->frameWidth()
                           + 2 * int(mLog->document()->documentMargin()));
    const QStringList initial = InitialLogText();
    mLog->setUndoRedoEnabled(false);
    mLog->setPlainText(initial.join(QLatin1Char('\n')));
    m_logLines = int(initial.size());
    m_memoLines = m_logLines;

    // The command row: the run's buttons, the cache, and the options.
    btQuit = new QPushButton(QStringLiteral("&Quit Now"), this);
    btQuit->setObjectName(QStringLiteral("btQuit"));
    btQuit->setEnabled(false);
    connect(btQuit, &QPushButton::clicked, this, &TalliskWindow::quitNow);

    btOpenOutputFile = new QPushButton(QStringLiteral("Show &Output File"), this);
    btOpenOutputFile->setObjectName(QStringLiteral("btOpenOutputFile"));
    btOpenOutputFile->setEnabled(false);
    connect(btOpenOutputFile, &QPushButton::clicked, this, &TalliskWindow::openSummary);

    btShowChart = new QPushButton(QStringLiteral("Sho&w Chart"), this);
    btShowChart->setObjectName(QStringLiteral("btShowChart"));
    btShowChart->setToolTip(QStringLiteral("North, east and up of each session against time, with their velocities"));
    btShowChart->setEnabled(false);
    connect(btShowChart, &QPushButton::clicked, this, &TalliskWindow::showChart);

    cbCache = new QCheckBox(QStringLiteral("&Use Cache"), this);
    cbCache->setObjectName(QStringLiteral("cbCache"));
    cbCache->setToolTip(QStringLiteral("Builds cache files to speed up repeat processing 10X"));

    btClearCacheFiles = new QPushButton(QStringLiteral("&Clear Cache"), this);
    btClearCacheFiles->setObjectName(QStringLiteral("btClearCacheFiles"));
    connect(btClearCacheFiles, &QPushButton::clicked, this, &TalliskWindow::clearCacheFiles);

    cbECEF = new QCheckBox(QStringLiteral("Include &ECEF"), this);
    cbECEF->setObjectName(QStringLiteral("cbECEF"));

    cbSaveChart = new QCheckBox(QStringLiteral("&Save Chart"), this);
    cbSaveChart->setObjectName(QStringLiteral("cbSaveChart"));
    cbSaveChart->setToolTip(QStringLiteral("Writes SUMMARY.svg beside SUMMARY.prn after every completed run"));

    Debug = new QCheckBox(QStringLiteral("&Debug"), this);
    Debug->setObjectName(QStringLiteral("Debug"));

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setSizeGripEnabled(false);

    StartTimer = new QTimer(this);
    StartTimer->setObjectName(QStringLiteral("StartTimer"));
    StartTimer->setInterval(50);
    StartTimer->setSingleShot(true);
    connect(StartTimer, &QTimer::timeout, this, &TalliskWindow::startAutomaticRun);

    // Top to bottom: menu, path row, log (takes what the window grows by), command row, status
    // line. The log and the status line reach the window's edges.
    auto *pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(6, 3, 3, 3);
    pathRow->addWidget(Label1);
    pathRow->addWidget(ePath, 1);
    pathRow->addWidget(btRecentPaths);
    pathRow->addWidget(btBrowse);
    pathRow->addWidget(btGO);

    auto *mailRow = new QHBoxLayout;
    mailRow->setContentsMargins(6, 0, 3, 3);
    mailRow->addWidget(lbMailSource);
    mailRow->addWidget(eMailSource, 1);
    mailRow->addWidget(btMailSource);

    auto *outputRow = new QHBoxLayout;
    outputRow->setContentsMargins(6, 0, 3, 3);
    outputRow->addWidget(lbOutputFolder);
    outputRow->addWidget(eOutputFolder, 1);
    outputRow->addWidget(btOutputFolder);

    // Left the run's buttons, then the cache's pair; the options keep to the right edge.
    auto *commandRow = new QHBoxLayout;
    commandRow->setContentsMargins(3, 3, 6, 3);
    commandRow->addWidget(btQuit);
    commandRow->addWidget(btOpenOutputFile);
    commandRow->addWidget(btShowChart);
    commandRow->addSpacing(6);
    commandRow->addWidget(cbCache);
    commandRow->addWidget(btClearCacheFiles);
    commandRow->addStretch(1);
    commandRow->addSpacing(6);
    commandRow->addWidget(cbECEF);
    commandRow->addWidget(cbSaveChart);
    commandRow->addWidget(Debug);

    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->setMenuBar(MainMenu);
    window->addLayout(pathRow);
    window->addLayout(mailRow);
    window->addLayout(outputRow);
    window->addWidget(mLog, 1);
    window->addLayout(commandRow);
    window->addWidget(Status);

    // Tab goes top to bottom, left to right.
    const QList<QWidget *> order{ePath, btRecentPaths, btBrowse, btGO, eMailSource, btMailSource, eOutputFolder,
                                 btOutputFolder, mLog, btQuit, btOpenOutputFile, btShowChart, cbCache,
                                 btClearCacheFiles, cbECEF, cbSaveChart, Debug};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // Return starts a run from any field, Esc stops one, Ctrl+Q closes the window.
    InstallWindowKeys(this, btGO, [this] { return m_running; }, [this] {
        if (btQuit->isEnabled())
            quitNow();
    });
}

void TalliskWindow::SetPathFromUser(const QString &path)
{
    ePath->setText(path);
    MatchSummaryButtonsToPath();
}

QString TalliskWindow::SummaryFolder() const
{
    return SummaryFolderOf(ePath->text(), eOutputFolder->text());
}

void TalliskWindow::MatchSummaryButtonsToPath()
{
    // A run sets them by how it ended: a summary left from before a failed run is not its result.
    if (m_running)
        return;
    // An empty field runs in the working folder, but nobody chose that folder to look at.
    const QString folder = SummaryFolder();
    const QString summary = SummaryFileName(folder);
    const bool found = !folder.isEmpty() && SafeFileExists(summary);
    btOpenOutputFile->setEnabled(found);
    btShowChart->setEnabled(found);
    m_chartFromRun = false;
    if (found)
        m_lastSummary = summary;
}

bool TalliskWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ePath && event->type() == QEvent::MouseButtonDblClick) {
        choosePath();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TalliskWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFolder(LocalFilesOf(event->mimeData())).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TalliskWindow::dropEvent(QDropEvent *event)
{
    const QString folder = DroppedFolder(LocalFilesOf(event->mimeData()));
    if (folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    SetPathFromUser(folder);
}

// ---- start, show and end ----

void TalliskWindow::restoreSettings()
{
    for (const QString &line : TalliskUsageLines())
        Log(line);
    setWindowTitle(QStringLiteral("Tallisk (") + VersionString() + QLatin1Char(')'));

    const QString program = QCoreApplication::applicationFilePath();
    m_iniName = TalliskSettingsPath(program);
    SetIniFilename(m_iniName);
    ForceFileFolder(m_iniName);

    Log(QStringLiteral("-----") + DefaultDateTimeText(QDateTime::currentDateTime()));
    Log(QStringLiteral(" Running from ") + program);
    Log(QStringLiteral(" Settings stored in ") + m_iniName);

    TalliskSettings s;
    s.Path = ePath->text();
    s.OutputFolder = eOutputFolder->text();
    s.Debug = Debug->isChecked();
    s.ECEF = cbECEF->isChecked();
    s.SaveChart = cbSaveChart->isChecked();
    s.UseCache = cbCache->isChecked();
    s.MailSource = eMailSource->text();
    // A stored placement that happens to equal the current one (the corner 0, 0, or the design
    // size as an outer size) must still be applied: tell "stored" from "absent" by a value no
    // window has.
    constexpr int kNotStored = std::numeric_limits<int>::min();
    s.Top = s.Left = s.Height = s.Width = kNotStored;
    ReadTalliskSettings(IniFilename(), s);
    ePath->setText(s.Path);
    eOutputFolder->setText(s.OutputFolder);
    Debug->setChecked(s.Debug);
    cbECEF->setChecked(s.ECEF);
    cbSaveChart->setChecked(s.SaveChart);
    cbCache->setChecked(s.UseCache);
    eMailSource->setText(s.MailSource);
    m_recent = s.RecentPaths;
    m_settingsStored = s;
    // The stored placement counts only where its title bar is on the screens there are now (the
    // screens, or their scale, may have changed since); otherwise the window is centred.
    QRect stored;
    if (s.Left != kNotStored && s.Top != kNotStored && s.Width != kNotStored && s.Height != kNotStored)
        stored = QRect(s.Left, s.Top, s.Width, s.Height);
    ApplyPlacement(this, stored, DefaultSize());
    State = AccumulatorState();
    MatchSummaryButtonsToPath();
}

void TalliskWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_settingsSaved = false;
    if (m_shown)
        return;
    m_shown = true;
    // Without a display the window has a place on no screen anybody uses: the one stored is kept.
    m_placedOnScreen = !Headless;
    applyCommandLine();
    // The newest lines are the ones to see; the log follows from there.
    QTimer::singleShot(0, this, [this] { ScrollLogToEnd(); });
}

void TalliskWindow::ScrollLogToEnd()
{
    // Down only: the log keeps its left edge in view whatever the length of its last line.
    FlushLog();
    QScrollBar *bar = mLog->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TalliskWindow::applyCommandLine()
{
    TalliskCommandLine cl;
    cl.Debug = Debug->isChecked();
    cl.UseCache = cbCache->isChecked();
    cl.ECEF = cbECEF->isChecked();
    cl.SaveChart = cbSaveChart->isChecked();
    cl.MailSource = eMailSource->text();
    cl.OutputFolder = eOutputFolder->text();
    ApplyTalliskCommandLine(m_arguments, cl, [this](const QString &line) { Log(line); });
    Debug->setChecked(cl.Debug);
    cbCache->setChecked(cl.UseCache);
    cbECEF->setChecked(cl.ECEF);
    cbSaveChart->setChecked(cl.SaveChart);
    eMailSource->setText(cl.MailSource);
    if (eOutputFolder->text() != cl.OutputFolder) {
        eOutputFolder->setText(cl.OutputFolder);
        MatchSummaryButtonsToPath();
    }
    m_insecureImap = cl.InsecureImap;
    AutoRun = cl.AutoRun;
    ClearCache = cl.ClearCache;
    if (AutoRun) {
        ePath->setText(cl.Path);
        MatchSummaryButtonsToPath();
        // The pause lets the window show before the run; without a display there is nothing to
        // show, and the run starts as soon as the message loop does.
        if (Headless)
            StartTimer->setInterval(0);
        StartTimer->start();
    } else if (Headless) {
        // Without a display nobody could use the window: say why and how to call us, and end.
        for (const QString &arg : cl.Rejected)
            Log(QStringLiteral("!!!!! Folder not found: '") + arg + QStringLiteral("'"));
        Log(QStringLiteral("!!!!! Nothing to process: no existing folder on the command line."));
        for (const QString &line : TalliskUsageLines())
            LogToStderr(line);
        m_exitRequested = true;
        m_exitCode = ExitNothingToDo;
        // Ends the message loop when it runs already; before it runs, main() looks at the flag.
        QCoreApplication::exit(m_exitCode);
    }
}

void TalliskWindow::startAutomaticRun()
{
    StartTimer->stop();
    if (ClearCache)
        clearCacheFiles();
    if (AutoRun) {
        processNow();
        m_exitCode = m_lastRunCompleted && m_lastImportOk ? ExitDone : ExitFailed;
        // An automatic run ends the program, unless the run or the mail import ended with an
        // error, which stays on screen for whoever can see it.
        if ((m_lastRunOk && m_lastImportOk) || Headless)
            close();
    }
}

void TalliskWindow::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // The run lives on this thread below us; it has to unwind before the window may go.
        m_closeAfterRun = true;
        StopRun(QStringLiteral("User attempts to QUIT by closing the window..."));
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // The chart goes with us, keeping its place for the next start.
    if (ChartWindow *chart = ChartWindowOf(this))
        chart->close();
    // Saved while the program can still say so in its exit code.
    SaveSettings();
}

void TalliskWindow::saveSettingsIfUnsaved()
{
    if (!m_settingsSaved)
        SaveSettings();
    Sum.clear();
    DBGFN.clear();
}

void TalliskWindow::SaveSettings()
{
    m_settingsSaved = true;
    TalliskSettings s;
    s.Path = ePath->text();
    s.OutputFolder = eOutputFolder->text();
    s.Debug = Debug->isChecked();
    s.ECEF = cbECEF->isChecked();
    s.SaveChart = cbSaveChart->isChecked();
    s.UseCache = cbCache->isChecked();
    s.MailSource = eMailSource->text();
    // Only a window that was shown on a screen has a placement of its own; a headless run and a
    // window never shown leave the stored one as it is.
    s.WithPlacement = m_placedOnScreen;
    const QRect placement = PlacementToKeep(this);
    s.Top = placement.top();
    s.Left = placement.left();
    s.Height = placement.height();
    s.Width = placement.width();
    s.RecentPaths = m_recent;
    const QString ini = IniFilename();
    try {
        // Only what this session changed: a run of another Tallisk meanwhile (a cron run that
        // set another mail source) keeps what it wrote.
        WriteTalliskSettings(ini, s, &m_settingsStored);
        if (!s.WithPlacement) {
            s.Top = m_settingsStored.Top;
            s.Left = m_settingsStored.Left;
            s.Height = m_settingsStored.Height;
            s.Width = m_settingsStored.Width;
        }
        m_settingsStored = s;
    } catch (const std::exception &e) {
        // "Unable to write to <ini> (<reason>)"; the earlier file is as it was.
        ReportError(QString::fromUtf8(e.what()));
        m_exitCode = ExitFailed;
    }
}

// ---- log, status line and debug trace ----

void TalliskWindow::AppendLogLine(const QString &S)
{
    // The cut: before a new entry, a memo of more than kLogMax lines loses its oldest lines down
    // to kLogKeep. Lines still waiting for the memo go last, after those it already shows.
    if (m_logLines > kLogMax) {
        int cut = m_logLines - kLogKeep;
        const int shown = m_memoLines - m_memoCut;
        const int fromMemo = qMin(cut, shown);
        m_memoCut += fromMemo;
        cut -= fromMemo;
        m_memoPending.erase(m_memoPending.begin(), m_memoPending.begin() + cut);
        m_logLines = kLogKeep;
    }
    // An entry with line breaks in it (a failing report line is logged below its heading) makes
    // as many memo lines.
    // Text from reports, mail and servers shows its control and bidi characters as escapes.
    const QString text = VisibleLines(S);
    const QStringList lines = text.contains(QLatin1Char('\n')) ? text.split(QLatin1Char('\n')) : QStringList{text};
    for (const QString &line : std::as_const(lines)) {
        m_memoPending.append(line);
        ++m_logLines;
        LogToStderr(line);
        emit Logged(line);
    }
    if (!m_running)
        FlushLog();
}

void TalliskWindow::FlushLog()
{
    if (m_memoCut == 0 && m_memoPending.isEmpty())
        return;
    QScrollBar *bar = mLog->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextDocument *doc = mLog->document();
    if (m_memoCut > 0) {
        if (m_memoCut >= m_memoLines) {
            doc->clear();
        } else {
            QTextCursor cut(doc);
            cut.beginEditBlock();
            cut.movePosition(QTextCursor::Start);
            cut.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, m_memoCut);
            cut.removeSelectedText();
            cut.endEditBlock();
        }
        m_memoLines -= m_memoCut;
        m_memoCut = 0;
    }
    if (!m_memoPending.isEmpty()) {
        // One insertion for all waiting lines: the memo lays out only what it has to show,
        // not every line that went through it.
        const QString text = m_memoPending.join(QLatin1Char('\n'));
        if (m_memoLines == 0) {
            mLog->setPlainText(text);
        } else {
            QTextCursor end(doc);
            end.beginEditBlock();
            end.movePosition(QTextCursor::End);
            end.insertText(QLatin1Char('\n') + text);
            end.endEditBlock();
        }
        m_memoLines += int(m_memoPending.size());
        m_memoPending.clear();
    }
    if (atBottom)
        bar->setValue(bar->maximum());
}

QStringList TalliskWindow::LogLines()
{
    FlushLog();
    if (m_memoLines == 0)
        return {};
    return mLog->toPlainText().split(QLatin1Char('\n'));
}

void TalliskWindow::PumpEvents()
{
    // During a run the memo takes its waiting lines at most every kRepaintMs: laying out and
    // drawing every one of thousands of lines would cost more than the reports themselves. The
    // window itself is never barred from painting (setUpdatesEnabled): a paint request that
    // arrives while painting is off is used up without drawing, and the window then stays as it
    // was until something outside (a resize) repaints it. Everything that changed, the memo at
    // its turn, the status line and the buttons, is drawn by the events processed here.
    // Without a display nobody watches the run: its lines go to stderr, and the memo and status
    // line take them once, when the run ends, instead of being laid out and painted every turn.
    if (!m_running || (!Headless && (!m_paintClock.isValid() || m_paintClock.elapsed() >= kRepaintMs))) {
        FlushLog();
        ApplyStatus();
        m_paintClock.start();
    }
    // Nobody can click a window without a display: the events of a headless run (timers, a
    // termination request) are taken every kHeadlessPumpMs instead of after each of its lines,
    // each turn a query of the system.
    if (Headless && m_running) {
        if (m_pumpClock.isValid() && m_pumpClock.elapsed() < kHeadlessPumpMs)
            return;
        m_pumpClock.start();
        // The run's lines held for stderr go out at the same turn.
        FlushStderrLog();
    }
    QCoreApplication::processEvents();
}

void TalliskWindow::Log(const QString &S)
{
    AppendLogLine(S);
    PumpEvents();
}

void TalliskWindow::Stat(const QString &S)
{
    // During a run the status line, like the memo, takes its text at its turn (PumpEvents): a
    // new text per report line group would have the window repainted for each.
    m_statusText = VisibleText(S);
    m_statusPending = true;
    if (!m_running)
        ApplyStatus();
    PumpEvents();
}

void TalliskWindow::ApplyStatus()
{
    if (!m_statusPending)
        return;
    m_statusPending = false;
    if (m_statusText.isEmpty())
        Status->clearMessage();
    else
        Status->showMessage(m_statusText);
}

void TalliskWindow::LogStat(const QString &S)
{
    Log(S);
    Stat(S);
}

void TalliskWindow::DbgInit(const QString &FN, bool traceListed)
{
    // The trace of a report that ended without its reportDone (an exception) is written first.
    m_trace.Finish();
    m_trace.Begin(FN, Debug->isChecked(), traceListed);
    DBGFN = m_trace.Name();
}

void TalliskWindow::Dbg(const QString &S)
{
    m_trace.Line(S, Debug->isChecked());
}

// ---- commands ----

ProcessOptions TalliskWindow::CurrentOptions()
{
    ProcessOptions opt;
    opt.UseCache = cbCache->isChecked();
    opt.IncludeECEF = cbECEF->isChecked();
    opt.Debug = Debug->isChecked();
    opt.DbgInit = [this](const QString &FN, bool traceListed) { DbgInit(FN, traceListed); };
    return opt;
}

void TalliskWindow::processNow()
{
    // Log and Stat pump events, so a second start could arrive from inside a run; the button is
    // disabled meanwhile and this guards the timer path as well.
    if (m_running)
        return;
    m_running = true;
    // The run takes the folder as typed; leaving the field afterwards chooses nothing new.
    m_pathTyped = false;
    m_lastRunOk = true;
    m_lastRunCompleted = false;
    // Disabling "Process Now" moves the focus on; it comes back after the run unless the user
    // has put it elsewhere meanwhile.
    const QPointer<QWidget> focusBefore = focusWidget();
    btQuit->setEnabled(true);
    btGO->setEnabled(false);
    btOpenOutputFile->setEnabled(false);
    btShowChart->setEnabled(false);
    const QPointer<QWidget> focusDuring = focusWidget();
    QuitRequested = false;
    // A headless run's lines reach stderr a few times a second instead of one write each.
    if (Headless)
        HoldStderrLog(true);
    // The run is followed in the log from its first line, wherever the log was scrolled to.
    ScrollLogToEnd();
    m_paintClock.start();
    const QString folder = ePath->text();
    if (!folder.isEmpty() && SafeDirectoryExists(QFileInfo(folder).absoluteFilePath()))
        m_recent = AddRecent(m_recent, AddBackslash(folder));

    RunCallbacks cb;
    cb.reporter.log = [this](const QString &s) { Log(s); };
    cb.reporter.status = [this](const QString &s) { Stat(s); };
    cb.reporter.debug = [this](const QString &s) { Dbg(s); };
    cb.options = [this] { return CurrentOptions(); };
    cb.quitRequested = [this] { return QuitRequested; };
    cb.reportDone = [this] { m_trace.Finish(); };
    // Read when the summary is written, like the other options.
    cb.summaryWritten = [this, &cb](const QString &summary, const QStringList &rows, bool includeEcef) {
        if (cbSaveChart->isChecked()) {
            // Both velocities of each mark, as the chart about to be written shows them.
            for (const QString &line : VelocityLogLines(ChartDataFromRows(rows, includeEcef)))
                ReportLog(cb.reporter, line);
            WriteSummaryChart(summary, rows, includeEcef, cb.reporter);
        }
    };

    QString error;
    m_lastImportOk = true;
    m_chartFromRun = false;
    RunLock lock;
    try {
        // One run at a time on a folder: another Tallisk importing into it or reading it (a cron
        // run, a second window) ends first, so that the summary written last holds every report.
        RunLockWait wait;
        const QString runFolder = ePath->text();
        wait.LockFile = RunLockFile(IniFilename(), runFolder);
        wait.Folder = runFolder.isEmpty() ? AddBackslash(QDir::currentPath()) : AddBackslash(runFolder);
        wait.LimitMs = RunLockWaitMs >= 0 ? RunLockWaitMs : (Headless ? kHeadlessRunLockWaitMs : -1);
        wait.Stop = [this] { return QuitRequested; };
        wait.Pause = [this](int ms) {
            // What the wait says is seen while it lasts, on stderr too.
            FlushLog();
            ApplyStatus();
            FlushStderrLog();
            WaitOnEventLoop(ms);
        };
        const RunLockOutcome locked = MissingFolderText(runFolder).isEmpty() ? TakeRunLock(lock, wait, cb.reporter)
                                                                            : RunLockOutcome::Unguarded;
        if (locked == RunLockOutcome::Stopped || locked == RunLockOutcome::TimedOut)
            throw RunNotStarted();
        m_lastImportOk = ImportFromMailSource(cb.reporter);
        RunResult result = RunFolder(ePath->text(), State, cb, eOutputFolder->text());
        if (result.Outcome == RunOutcome::Completed) {
            if (!result.SummaryWritten && !Headless)
                OfferAnotherOutputFolder(result, cb);
            // The reports were read: the chart needs their rows, not the file.
            btShowChart->setEnabled(true);
            m_runEcef = result.IncludeECEF;
            m_runFolder = AddBackslash(ePath->text().isEmpty() ? QDir::currentPath() : ePath->text());
            m_runSummary = result.SummaryFile;
            if (result.SummaryWritten) {
                btOpenOutputFile->setEnabled(true);
                m_lastSummary = result.SummaryFile;
                m_lastRunCompleted = true;
                // An open chart follows the run, whatever folder it was over.
                RefreshChartWindow(m_lastSummary, this);
            } else {
                // Not all that was asked was done (the log and the status line say why): an
                // automatic run stays open on a desktop, and ends with 1.
                m_lastRunOk = false;
                m_chartFromRun = true;
                if (ChartWindow *chart = ChartWindowOf(this); chart && chart->isVisible())
                    chart->SetData(ChartDataFromRows(State.Sum, m_runEcef), result.SummaryFile);
            }
        }
    } catch (const RunNotStarted &) {
        // Said where it happened; the run did not start, which an automatic run ends with 1.
        m_lastRunOk = false;
    } catch (const RunError &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        // Whatever it was, the run is over: a window left "running" could never run or close again.
        error = QStringLiteral("Unknown error");
    }
    // The trace of the report a failure ended is written all the same: it shows how far it got.
    try {
        m_trace.Finish();
    } catch (const RunError &e) {
        if (error.isEmpty())
            error = e.Message();
        else
            Log(e.Message());
    }
    // A failed mail import said so where it happened, among the import's lines; it is said again
    // where a person looks when the run is over: below the run's end, and on the status line.
    const bool importFailed = !m_lastImportOk && !m_mailOutcome.Failure.isEmpty();
    const QString mailFailure = importFailed ? MailFailureText(m_mailOutcome) : QString();
    if (importFailed) {
        Log(QStringLiteral("!!!!! ") + mailFailure);
        Stat(mailFailure);
    }
    btGO->setEnabled(true);
    btQuit->setEnabled(false);
    m_running = false;
    HoldStderrLog(false);
    FlushLog();
    ApplyStatus();
    if (focusBefore && focusWidget() == focusDuring && focusBefore->isEnabled() && focusBefore->isVisible())
        focusBefore->setFocus(Qt::OtherFocusReason);
    if (!error.isEmpty()) {
        m_lastRunOk = false;
        // The same report an error escaping any other handler gets.
        ReportError(error);
    } else if (importFailed && !QuitRequested) {
        ReportError(mailFailure);
    }
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

bool TalliskWindow::ImportFromMailSource(const Reporter &r)
{
    // The import waits on mail servers (a connection, a login, a slow answer): it runs as a job
    // while this thread goes on answering clicks, Quit Now and the window's close. Its lines come
    // back in their order and are shown as the run's.
    const QString source = eMailSource->text();
    const QString path = ePath->text();
    const QString iniName = IniFilename();
    const bool insecure = m_insecureImap;
    const bool asking = !Headless;
    Reporter shown;
    shown.log = [this](const QString &s) { Log(s); };
    shown.status = [this](const QString &s) { Stat(s); };
    if (r.debug)
        shown.debug = [this](const QString &s) { Dbg(s); };
    BackgroundJob job(this, shown);
    m_passwordAsked = false;
    MailRunOutcome outcome;
    // Lines and the status line are taken at the memo's turn (PumpEvents); while the import
    // waits on a server nothing else brings that turn.
    QTimer turn;
    connect(&turn, &QTimer::timeout, this, [this] {
        FlushLog();
        ApplyStatus();
    });
    turn.start(kRepaintMs);
    job.Start([&](const Reporter &relay, const std::function<bool()> &stopRequested) {
        std::function<QString(const QString &, const QString &)> ask;
        if (asking)
            ask = [&](const QString &account, const QString &serverWords) {
                QString password;
                // The box belongs to this window's thread; the import waits for its answer.
                job.CallOnStartingThread([&] { password = MailPassword(account, serverWords); });
                return password;
            };
        outcome = ImportMailForRun(source, path, insecure, iniName, ask, stopRequested, relay);
    });
    m_importJob = &job;
    job.WaitForFinished();
    m_importJob = nullptr;
    if (!job.Error().isEmpty()) {
        Log(QStringLiteral("!!!!! ") + job.Error());
        outcome.Ok = false;
        outcome.Failure = job.Error();
    }
    // A password typed here that the server refused is asked for again next time; one kept
    // through a failed connection still serves (a refused password of the URL or of ~/.netrc
    // was never typed here).
    if (outcome.PasswordRefused && m_passwordAsked)
        m_mailPasswords.clear();
    m_mailOutcome = outcome;
    return outcome.Ok;
}

QString TalliskWindow::MailPassword(const QString &account, const QString &serverWords)
{
    m_passwordAsked = true;
    if (!serverWords.isEmpty())
        m_mailPasswords.remove(account);
    if (m_mailPasswords.contains(account))
        return m_mailPasswords.value(account);
    QString password;
    if (PasswordPrompt) {
        password = PasswordPrompt(account, serverWords);
    } else {
        QString text = QStringLiteral("IMAP password of %1\n(kept until Tallisk ends, never stored)").arg(account);
        if (!serverWords.isEmpty())
            text = QStringLiteral("The server refused the password: %1\n\n").arg(serverWords) + text;
        password = QInputDialog::getText(this, QStringLiteral("Mail Password"), text, QLineEdit::Password);
    }
    if (!password.isEmpty())
        m_mailPasswords.insert(account, password);
    return password;
}

void TalliskWindow::chooseMailbox()
{
    const QString current = eMailSource->text();
    const QString start = QFileInfo(current).isFile() ? current : QDir::homePath();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Mail Source: an mbox file"), start);
    if (!file.isEmpty())
        eMailSource->setText(QDir::toNativeSeparators(file));
}

void TalliskWindow::chooseMaildir()
{
    const QString current = eMailSource->text();
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Mail Source: a Maildir folder"), start);
    if (!folder.isEmpty())
        eMailSource->setText(QDir::toNativeSeparators(folder));
}

void TalliskWindow::quitNow()
{
    StopRun(QStringLiteral("User attempts to QUIT by pushing button..."));
}

void TalliskWindow::StopRun(const QString &why)
{
    btOpenOutputFile->setEnabled(false);
    btShowChart->setEnabled(false);
    QuitRequested = true;
    if (m_importJob)
        m_importJob->RequestStop();
    Log(why);
}

void TalliskWindow::OfferAnotherOutputFolder(RunResult &result, const RunCallbacks &cb)
{
    // The run's last lines and its status line are what the box is about.
    FlushLog();
    ApplyStatus();
    while (!result.SummaryWritten && OfferOutputFolder
           && OfferOutputFolder(SummaryFileError(result.SummaryFile, result.SummaryFailure).Message())) {
        const QString caption = QStringLiteral("Output Folder");
        const QString start = ePath->text();
        const QString chosen = FolderChooser ? FolderChooser(caption, start)
                                             : QFileDialog::getExistingDirectory(this, caption, start);
        if (chosen.isEmpty())
            return;
        eOutputFolder->setText(AddBackslash(chosen));
        result = WriteRunSummary(eOutputFolder->text(), State, result, cb);
    }
}

void TalliskWindow::openSummary()
{
    const QString summary = SummaryFileName(SummaryFolder());
    if (OutputFileShower) {
        OutputFileShower(summary);
        return;
    }
    // The handler answers later, maybe after the window has gone.
    const QPointer<TalliskWindow> self(this);
    ShowInFileManager(summary, [self, summary](const QString &why) {
        if (self)
            self->Log(QStringLiteral("!!!!! Could not show ") + summary + QStringLiteral(": ") + why);
    });
}

void TalliskWindow::showChart()
{
    ChartData data;
    QString source;
    if (m_chartFromRun) {
        // The last run's summary was not written; its rows are here.
        data = ChartDataFromRows(State.Sum, m_runEcef);
        source = m_runFolder;
    } else {
        if (m_lastSummary.isEmpty())
            return;
        QString error;
        if (!ReadSummaryChartData(m_lastSummary, data, error)) {
            ShowMessageBox(QMessageBox::Warning, MessageBoxTitle(), error);
            return;
        }
        source = m_lastSummary;
    }
    // An empty chart window would say nothing at all.
    if (!ChartHasSessions(data)) {
        LogStat(NothingToChartText(source));
        return;
    }
    // A summary file is shown as the chart window shows its files (it reads it once more).
    ChartWindow *chart = m_chartFromRun ? ShowChartWindow(data, m_runSummary, this)
                                        : ShowChartWindow(m_lastSummary, this);
    if (chart)
        for (const QString &line : VelocityLogLines(chart->Data()))
            Log(line);
}

void TalliskWindow::clearCacheFiles()
{
    const QString folder = ePath->text();
    const int deleted = ::ClearCache(folder);
    Log(QStringLiteral("Cleared ") + IntToGrouped(deleted)
        + (deleted == 1 ? QStringLiteral(" cache file in ") : QStringLiteral(" cache files in ")) + AddBackslash(folder));
}

void TalliskWindow::chooseOutputFolder()
{
    const QString current = eOutputFolder->text().isEmpty() ? ePath->text() : eOutputFolder->text();
    const QString caption = QStringLiteral("Output Folder");
    const QString chosen = FolderChooser ? FolderChooser(caption, current)
                                         : QFileDialog::getExistingDirectory(this, caption, current);
    if (chosen.isEmpty())
        return;
    eOutputFolder->setText(AddBackslash(chosen));
    MatchSummaryButtonsToPath();
}

void TalliskWindow::choosePath()
{
    const QString text = ePath->text();
    const QString start = text.left(text.lastIndexOf(PathDelimiter()) + 1);
    const QString caption = QStringLiteral("Path to Process");
    const QString chosen = FolderChooser ? FolderChooser(caption, start)
                                         : QFileDialog::getExistingDirectory(nullptr, caption, start);
    if (chosen.isEmpty())
        return;
    SetPathFromUser(AddBackslash(chosen));
}
