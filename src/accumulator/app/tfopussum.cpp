#include "tfopussum.h"

#include "debugtrace.h"
#include "fileutil.h"
#include "guisupport.h"
#include "ovalues.h"
#include "rundriver.h"
#include "showitems.h"
#include "talliskconfig.h"
#include "version.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <limits>

namespace {
// The window's design client size; anchored controls keep their distances to the anchored sides.
constexpr int kDesignWidth = 713;
constexpr int kDesignHeight = 449;
// The memo is cut back to kLogKeep lines once it has grown past kLogMax.
constexpr int kLogMax = 320;
constexpr int kLogKeep = 300;
// Longest time between two repaints of the window while a run is in progress.
constexpr int kRepaintMs = 50;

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
        QString(),
    };
}
} // namespace

TfOPUSSum::TfOPUSSum(const QStringList &arguments, QWidget *parent)
    : QWidget(parent), m_arguments(arguments)
{
    Headless = IsHeadless();
    setObjectName(QStringLiteral("fOPUSSum"));
    setWindowTitle(QStringLiteral("Tallisk"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    resize(kDesignWidth, kDesignHeight);
    CreateControls();
    FormCreate();
}

TfOPUSSum::~TfOPUSSum()
{
    FormDestroy();
}

void TfOPUSSum::CreateControls()
{
    Label1 = new QLabel(QStringLiteral("Path to Process"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Place(Label1, 7, 4, 75, 13, true, true, false, false);

    ePath = new QLineEdit(this);
    ePath->setObjectName(QStringLiteral("ePath"));
    ePath->installEventFilter(this);
    Place(ePath, 88, 1, 514, 21, true, true, true, false);

    btBrowse = new QPushButton(QStringLiteral("..."), this);
    btBrowse->setObjectName(QStringLiteral("btBrowse"));
    btBrowse->setToolTip(QStringLiteral("Browse for input folder"));
    Place(btBrowse, 603, -1, 34, 25, false, true, true, false);
    connect(btBrowse, &QPushButton::clicked, this, &TfOPUSSum::ePathDblClick);

    btGO = new QPushButton(QStringLiteral("Process Now"), this);
    btGO->setObjectName(QStringLiteral("btGO"));
    Place(btGO, 637, -1, 75, 25, false, true, true, false);
    connect(btGO, &QPushButton::clicked, this, &TfOPUSSum::btGOClick);

    mLog = new QPlainTextEdit(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    QFont memoFont(QStringLiteral("Courier New"));
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setPixelSize(13);
    mLog->setFont(memoFont);
    mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The line count is kept alongside the text; typing into the log would put them apart.
    mLog->setReadOnly(true);
    Place(mLog, 0, 24, 713, 378, true, true, true, true);
    const QStringList initial = InitialLogText();
    mLog->setUndoRedoEnabled(false);
    mLog->setPlainText(initial.join(QLatin1Char('\n')));
    m_logLines = int(initial.size());
    m_memoLines = m_logLines;

    btQuit = new QPushButton(QStringLiteral("Quit Now"), this);
    btQuit->setObjectName(QStringLiteral("btQuit"));
    btQuit->setEnabled(false);
    Place(btQuit, 2, 404, 63, 25, true, false, false, true);
    connect(btQuit, &QPushButton::clicked, this, &TfOPUSSum::btQuitClick);

    btOpenOutputFile = new QPushButton(QStringLiteral("Show Output File"), this);
    btOpenOutputFile->setObjectName(QStringLiteral("btOpenOutputFile"));
    btOpenOutputFile->setEnabled(false);
    Place(btOpenOutputFile, 67, 404, 102, 25, true, false, false, true);
    connect(btOpenOutputFile, &QPushButton::clicked, this, &TfOPUSSum::btOpenOutputFileClick);

    cbCache = new QCheckBox(QStringLiteral("Use Cache"), this);
    cbCache->setObjectName(QStringLiteral("cbCache"));
    cbCache->setToolTip(QStringLiteral("Builds cache files to speed up repeat processing 10X"));
    Place(cbCache, 184, 408, 73, 17, true, false, false, true);

    btClearCacheFiles = new QPushButton(QStringLiteral("Clear Cache"), this);
    btClearCacheFiles->setObjectName(QStringLiteral("btClearCacheFiles"));
    Place(btClearCacheFiles, 263, 404, 97, 25, true, false, false, true);
    connect(btClearCacheFiles, &QPushButton::clicked, this, &TfOPUSSum::btClearCacheFilesClick);

    cbECEF = new QCheckBox(QStringLiteral("Include ECEF"), this);
    cbECEF->setObjectName(QStringLiteral("cbECEF"));
    Place(cbECEF, 513, 408, 97, 17, false, false, true, true);

    Debug = new QCheckBox(QStringLiteral("Debug"), this);
    Debug->setObjectName(QStringLiteral("Debug"));
    Place(Debug, 616, 407, 97, 19, false, false, true, true);

    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setSizeGripEnabled(false);
    Place(Status, 0, 430, 713, 19, true, false, true, true);

    StartTimer = new QTimer(this);
    StartTimer->setObjectName(QStringLiteral("StartTimer"));
    StartTimer->setInterval(50);
    StartTimer->setSingleShot(true);
    connect(StartTimer, &QTimer::timeout, this, &TfOPUSSum::StartTimerTimer);
}

void TfOPUSSum::Place(QWidget *w, int left, int top, int width, int height, bool aLeft, bool aTop,
                      bool aRight, bool aBottom)
{
    m_anchored.push_back({w, left, top, width, height, aLeft, aTop, aRight, aBottom});
    w->setGeometry(left, top, width, height);
}

void TfOPUSSum::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int dx = width() - kDesignWidth;
    const int dy = height() - kDesignHeight;
    for (const Anchored &a : m_anchored) {
        int x = a.Left, w = a.Width, y = a.Top, h = a.Height;
        if (a.AnchorLeft && a.AnchorRight)
            w += dx;
        else if (a.AnchorRight)
            x += dx;
        else if (!a.AnchorLeft)
            x += dx / 2;
        if (a.AnchorTop && a.AnchorBottom)
            h += dy;
        else if (a.AnchorBottom)
            y += dy;
        else if (!a.AnchorTop)
            y += dy / 2;
        a.Widget->setGeometry(x, y, qMax(w, 0), qMax(h, 0));
    }
}

bool TfOPUSSum::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ePath && event->type() == QEvent::MouseButtonDblClick) {
        ePathDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- start, show and end ----

void TfOPUSSum::FormCreate()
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

    const QRect outer = frameGeometry();
    TalliskSettings s;
    s.Path = ePath->text();
    s.Debug = Debug->isChecked();
    s.ECEF = cbECEF->isChecked();
    s.UseCache = cbCache->isChecked();
    // A stored placement that happens to equal the current one (the corner 0, 0, or the design
    // size as an outer size) must still be applied: tell "stored" from "absent" by a value no
    // window has.
    constexpr int kNotStored = std::numeric_limits<int>::min();
    s.Top = s.Left = s.Height = s.Width = kNotStored;
    ReadTalliskSettings(IniFilename(), s);
    ePath->setText(s.Path);
    Debug->setChecked(s.Debug);
    cbECEF->setChecked(s.ECEF);
    cbCache->setChecked(s.UseCache);
    if (s.Left != kNotStored || s.Top != kNotStored)
        move(s.Left != kNotStored ? s.Left : outer.left(), s.Top != kNotStored ? s.Top : outer.top());
    if (s.Width != kNotStored || s.Height != kNotStored) {
        m_storedOuterWidth = s.Width != kNotStored ? s.Width : outer.width();
        m_storedOuterHeight = s.Height != kNotStored ? s.Height : outer.height();
        resize(m_storedOuterWidth, m_storedOuterHeight);
    }
    State = AccumulatorState();
}

void TfOPUSSum::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_storedOuterWidth > 0) {
        // The stored size is the outer one; the frame is known only once the window is up.
        QTimer::singleShot(0, this, [this] {
            const QSize frame = frameGeometry().size() - size();
            if (!frame.isEmpty())
                resize(m_storedOuterWidth - frame.width(), m_storedOuterHeight - frame.height());
        });
    }
    FormShow();
}

void TfOPUSSum::FormShow()
{
    TalliskCommandLine cl;
    cl.Debug = Debug->isChecked();
    cl.UseCache = cbCache->isChecked();
    cl.ECEF = cbECEF->isChecked();
    ApplyTalliskCommandLine(m_arguments, cl, [this](const QString &line) { Log(line); });
    Debug->setChecked(cl.Debug);
    cbCache->setChecked(cl.UseCache);
    cbECEF->setChecked(cl.ECEF);
    AutoRun = cl.AutoRun;
    ClearCache = cl.ClearCache;
    if (AutoRun) {
        ePath->setText(cl.Path);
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

void TfOPUSSum::StartTimerTimer()
{
    StartTimer->stop();
    if (ClearCache)
        btClearCacheFilesClick();
    if (AutoRun) {
        btGOClick();
        m_exitCode = m_lastRunCompleted ? ExitDone : ExitFailed;
        // An automatic run ends the program, unless the run ended with an error, which stays on
        // screen for whoever can see it.
        if (m_lastRunOk || Headless)
            close();
    }
}

void TfOPUSSum::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // The run lives on this thread below us; it has to unwind before the window may go.
        m_closeAfterRun = true;
        btQuitClick();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfOPUSSum::FormDestroy()
{
    TalliskSettings s;
    const QRect outer = frameGeometry();
    s.Path = ePath->text();
    s.Debug = Debug->isChecked();
    s.ECEF = cbECEF->isChecked();
    s.UseCache = cbCache->isChecked();
    s.Top = outer.top();
    s.Left = outer.left();
    s.Height = outer.height();
    s.Width = outer.width();
    const QString ini = IniFilename();
    try {
        WriteTalliskSettings(ini, s);
    } catch (const std::exception &e) {
        ReportError(QString::fromUtf8(e.what()));
    }
    Sum.clear();
    DBGFN.clear();
}

// ---- log, status line and debug trace ----

void TfOPUSSum::AppendLogLine(const QString &S)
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
    QStringList lines;
    if (S.contains(QLatin1Char('\r')) || S.contains(QLatin1Char('\n'))) {
        QString text = S;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines = text.split(QLatin1Char('\n'));
    } else {
        lines.append(S);
    }
    for (const QString &line : std::as_const(lines)) {
        m_memoPending.append(line);
        ++m_logLines;
        LogToStderr(line);
        emit Logged(line);
    }
    if (!m_running)
        FlushLog();
}

void TfOPUSSum::FlushLog()
{
    if (m_memoCut == 0 && m_memoPending.isEmpty())
        return;
    QScrollBar *bar = mLog->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextDocument *doc = mLog->document();
    if (m_memoCut > 0) {
        mLog->setUpdatesEnabled(false);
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
        mLog->setUpdatesEnabled(true);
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

QStringList TfOPUSSum::LogLines()
{
    FlushLog();
    if (m_memoLines == 0)
        return {};
    return mLog->toPlainText().split(QLatin1Char('\n'));
}

void TfOPUSSum::PumpEvents()
{
    // During a run the window is drawn at most every kRepaintMs: painting it for every one of
    // thousands of log lines would cost more than the reports themselves. Clicks and other
    // events are still delivered at every call.
    if (m_running) {
        if (!m_paintClock.isValid() || m_paintClock.elapsed() >= kRepaintMs) {
            FlushLog();
            if (!updatesEnabled())
                setUpdatesEnabled(true);
            m_paintClock.start();
        } else if (updatesEnabled()) {
            setUpdatesEnabled(false);
        }
    } else if (!updatesEnabled()) {
        setUpdatesEnabled(true);
    }
    QCoreApplication::processEvents();
}

void TfOPUSSum::Log(const QString &S)
{
    AppendLogLine(S);
    PumpEvents();
}

void TfOPUSSum::Stat(const QString &S)
{
    if (S.isEmpty())
        Status->clearMessage();
    else
        Status->showMessage(S);
    PumpEvents();
}

void TfOPUSSum::LogStat(const QString &S)
{
    Log(S);
    Stat(S);
}

void TfOPUSSum::DbgInit(const QString &FN)
{
    DebugTraceInit(DBGFN, FN, Debug->isChecked());
}

void TfOPUSSum::Dbg(const QString &S)
{
    DebugTraceLine(DBGFN, S, Debug->isChecked());
}

// ---- commands ----

ProcessOptions TfOPUSSum::CurrentOptions()
{
    ProcessOptions opt;
    opt.UseCache = cbCache->isChecked();
    opt.IncludeECEF = cbECEF->isChecked();
    opt.Debug = Debug->isChecked();
    opt.DbgInit = [this](const QString &FN) { DbgInit(FN); };
    return opt;
}

void TfOPUSSum::btGOClick()
{
    // Log and Stat pump events, so a second start could arrive from inside a run; the button is
    // disabled meanwhile and this guards the timer path as well.
    if (m_running)
        return;
    m_running = true;
    m_lastRunOk = true;
    m_lastRunCompleted = false;
    btGO->setEnabled(false);
    btOpenOutputFile->setEnabled(false);
    btQuit->setEnabled(true);
    QuitRequested = false;
    m_paintClock.start();

    RunCallbacks cb;
    cb.reporter.log = [this](const QString &s) { Log(s); };
    cb.reporter.status = [this](const QString &s) { Stat(s); };
    cb.reporter.debug = [this](const QString &s) { Dbg(s); };
    cb.options = [this] { return CurrentOptions(); };
    cb.quitRequested = [this] { return QuitRequested; };

    QString error;
    try {
        const RunResult result = RunFolder(ePath->text(), State, cb);
        if (result.Outcome == RunOutcome::Completed) {
            btOpenOutputFile->setEnabled(true);
            m_lastRunCompleted = true;
        }
    } catch (const RunError &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        // Whatever it was, the run is over: a window left "running" could never run or close again.
        error = QStringLiteral("Unknown error");
    }
    btQuit->setEnabled(false);
    btGO->setEnabled(true);
    m_running = false;
    FlushLog();
    if (!updatesEnabled())
        setUpdatesEnabled(true);
    if (!error.isEmpty()) {
        m_lastRunOk = false;
        // The same report an error escaping any other handler gets.
        ReportError(error);
    }
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TfOPUSSum::btQuitClick()
{
    btOpenOutputFile->setEnabled(false);
    QuitRequested = true;
    Log(QStringLiteral("User attempts to QUIT by pushing button..."));
}

void TfOPUSSum::btOpenOutputFileClick()
{
    const QString summary = AddBackslash(ePath->text()) + QStringLiteral("SUMMARY.prn");
    if (OutputFileShower)
        OutputFileShower(summary);
    else
        ShowInFileManager(summary);
}

void TfOPUSSum::btClearCacheFilesClick()
{
    ::ClearCache(ePath->text());
}

void TfOPUSSum::ePathDblClick()
{
    const QString text = ePath->text();
    const QString start = text.left(text.lastIndexOf(PathDelimiter()) + 1);
    const QString caption = QStringLiteral("Path to Process");
    const QString chosen = FolderChooser ? FolderChooser(caption, start)
                                         : QFileDialog::getExistingDirectory(nullptr, caption, start);
    if (chosen.isEmpty())
        return;
    ePath->setText(AddBackslash(chosen));
    btOpenOutputFile->setEnabled(false);
}
