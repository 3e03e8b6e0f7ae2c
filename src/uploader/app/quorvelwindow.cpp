#include "quorvelwindow.h"

#include "fileutil.h"
#include "desktopwindow.h"
#include "guisupport.h"
#include "recentlist.h"
#include "observationstream.h"
#include "rinexheader.h"
#include "knownfolders.h"
#include "launcher.h"
#include "scratchfolder.h"
#include "submitdriver.h"
#include "textutil.h"
#include "numberutil.h"

#include <QAction>
#include <QCheckBox>
#include <QValidator>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCloseEvent>
#include <limits>
#include <QDateTime>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <zip.h>
#include <QStatusBar>
#include <QTimer>

#include <exception>

QuorvelWindow *MainWindow = nullptr;

namespace {

// The designed client size, and the smallest the window may become.
constexpr int kDesignWidth = 790;
constexpr int kDesignHeight = 407;
constexpr int kMinWidth = 625;
constexpr int kMinHeight = 375;

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &caption, QWidget *buddy, bool alignRight)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment((alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

QLineEdit *MakeEdit(QWidget *parent, const char *name, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // The designed width is where the field starts; a larger font makes it grow with its text.
    edit->setMinimumWidth(width);
    return edit;
}

QCheckBox *MakeCheck(QWidget *parent, const char *name, const QString &caption, const QString &hint, bool checked)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    box->setChecked(checked);
    return box;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// The Intra File Delay box takes digits and one decimal separator only; what the batch would read
// otherwise than written ("2.5" under a comma format) may stay, but is not acceptable (Submit says
// so in the log), and becomes the user's form when the box is left.
class DelayValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        const QChar dec = LocaleDecimalSeparator();
        int separators = 0;
        for (const QChar c : std::as_const(input)) {
            if (c == dec || c == QLatin1Char('.'))
                ++separators;
            else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        }
        if (separators > 1 || input.size() > 12)
            return Invalid;
        return PlainDelayText(input) ? Acceptable : Intermediate;
    }
    void fixup(QString &input) const override { input.replace(QLatin1Char('.'), LocaleDecimalSeparator()); }
};

} // namespace

QuorvelWindow::QuorvelWindow(const QStringList &arguments, QWidget *parent) : QWidget(parent), m_arguments(arguments)
{
    MainWindow = this;
    Headless = IsHeadless();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel"));
    resize(kDesignWidth, kDesignHeight);

    gbConfiguration = new QGroupBox(QStringLiteral("Configuration"), this);
    gbConfiguration->setObjectName(QStringLiteral("gbConfiguration"));
    // Always as tall as its rows need; the memo takes whatever height is left.
    gbConfiguration->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QWidget *gb = gbConfiguration;

    // Created top to bottom, left to right: that is also the tab order.
    eFilename = MakeEdit(gb, "eFilename", 200);
    Label1 = MakeLabel(gb, "Label1", QStringLiteral("Upload Data &File"), eFilename, true);
    RecentFilesButton = MakeRecentButton(gb, eFilename, [this] { return RecentFiles; },
                                         [this](const QString &entry) { ChooseRecentEntry(entry); });
    RecentFilesButton->setObjectName(QStringLiteral("RecentFilesButton"));
    btBrowseFile = MakeButton(gb, "btBrowseFile", QStringLiteral("..."));
    btBrowseFile->setToolTip(QStringLiteral("Choose the files to submit (Alt+B)"));
    btBrowseFile->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
    eEmail = MakeEdit(gb, "eEmail", 273);
    Label3 = MakeLabel(gb, "Label3", QStringLiteral("&EMail Address"), eEmail, true);
    gbIFD = new QGroupBox(QStringLiteral("Intra File Delay"), gb);
    gbIFD->setObjectName(QStringLiteral("gbIFD"));
    eIFDelay = MakeEdit(gbIFD, "eIFDelay", 67);
    eIFDelay->setText(QStringLiteral("0.0"));
    eIFDelay->setValidator(new DelayValidator(eIFDelay));
    Label5 = MakeLabel(gbIFD, "Label5", QStringLiteral("secon&ds"), eIFDelay, false);
    cbExtended = MakeCheck(gb, "cbExtended", QStringLiteral("Extended &Output Format"),
                           QStringLiteral("Equivalent to selecting Extended Output on the OPUS submision page."), true);
    cbDebug = MakeCheck(gb, "cbDebug", QStringLiteral("Extended Debug Loggin&g"),
                        QStringLiteral("Writes additional debug information to the log."), false);
    eProjectID = MakeEdit(gb, "eProjectID", 129);
    Label2 = MakeLabel(gb, "Label2", QStringLiteral("&Project Identifier"), eProjectID, true);
    eProjectID->setToolTip(
        QStringLiteral("Used to submit files to an OPUS Project. Do Not Use For Your Personal Projects!"));
    cbTest = MakeCheck(gb, "cbTest", QStringLiteral("&Test Mode"),
                       QStringLiteral("Evaluates command line and options, does not actually submit."), false);
    cbSaveLogFile = MakeCheck(gb, "cbSaveLogFile", QStringLiteral("S&ave Log Files"),
                              QStringLiteral("Saves return values in .HTML log files with source observation files."),
                              false);
    eInc = MakeEdit(gb, "eInc", 165);
    Label4 = MakeLabel(gb, "Label4", QStringLiteral("&Include"), eInc, true);
    eInc->setToolTip(QStringLiteral("Comma delimited list of stations to include"));
    eExc = MakeEdit(gb, "eExc", 165);
    Label6 = MakeLabel(gb, "Label6", QStringLiteral("E&xclude"), eExc, true);
    eExc->setToolTip(QStringLiteral("Comma delimited list of stations to exclude"));
    btSubmit = MakeButton(gb, "btSubmit", QStringLiteral("&Submit"));
    btCancel = MakeButton(gb, "btCancel", QStringLiteral("&Cancel"));
    btCancel->setVisible(false);
    btClose = MakeButton(gb, "btClose", QStringLiteral("C&lose"));
    bViewResult = MakeButton(gb, "bViewResult", QStringLiteral("&View Result"));
    bViewResult->setEnabled(false);
    // Cancel comes and goes during a batch; Close must not jump about meanwhile.
    QSizePolicy keep = btCancel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    btCancel->setSizePolicy(keep);

    auto *ifd = new QHBoxLayout(gbIFD);
    ifd->addWidget(eIFDelay);
    ifd->addWidget(Label5);
    ifd->addStretch(1);

    // The design's grid: labels, then the fields from the first column on, check boxes in the
    // second and third columns, the delay group at the right of the e-mail and option rows.
    auto *grid = new QGridLayout(gb);
    grid->addWidget(Label1, 0, 0);
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(eFilename, 1);
    fileRow->addWidget(RecentFilesButton);
    fileRow->addWidget(btBrowseFile);
    grid->addLayout(fileRow, 0, 1, 1, 4);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(eEmail, 1, 1, 1, 2);
    grid->addWidget(gbIFD, 1, 3, 2, 1);
    grid->addWidget(cbExtended, 2, 1);
    grid->addWidget(cbDebug, 2, 2);
    grid->addWidget(Label2, 3, 0);
    grid->addWidget(eProjectID, 3, 1);
    grid->addWidget(cbTest, 3, 2);
    grid->addWidget(cbSaveLogFile, 3, 3);
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(eInc, 4, 1);
    grid->addWidget(Label6, 4, 2);
    grid->addWidget(eExc, 4, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btSubmit);
    buttons->addWidget(btCancel);
    buttons->addWidget(btClose);
    buttons->addStretch(1);
    grid->addLayout(buttons, 5, 1, 1, 2);
    grid->addWidget(bViewResult, 5, 3, Qt::AlignLeft);
    grid->setColumnStretch(4, 1);
    for (QPushButton *b : {btSubmit, btCancel, btClose, bViewResult})
        b->setMinimumWidth(75);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    QFont mono = FixedPitchFont();
    mono.setPointSize(10);
    Memo->setFont(mono);
    // Long lines wrap: the end of a warning must not lie off to the right.
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log is the program's record: nothing typed into it, and Tab moves on to the next control.
    // Files dropped on it go to the window, which queues them.
    Memo->setReadOnly(true);
    Memo->setTabChangesFocus(true);
    Memo->setAcceptDrops(false);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    UploadBar = new QProgressBar(StatusBar);
    UploadBar->setObjectName(QStringLiteral("UploadBar"));
    UploadBar->setRange(0, 100);
    UploadBar->setMaximumWidth(160);
    UploadBar->setVisible(false);
    StatusBar->addPermanentWidget(UploadBar);

    // A menu for what is neither an option nor a batch: quitting and the About box.
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MenuBar"));
    QMenu *help = MenuBar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About Quorvel"), this, [this] { ShowAboutBox(this, QStringLiteral("Quorvel"), AboutLibraries()); });

    auto *window = new QVBoxLayout(this);
    window->setContentsMargins(1, 0, 1, 0);
    window->setSpacing(3);
    window->setMenuBar(MenuBar);
    window->addWidget(gbConfiguration);
    window->addWidget(Memo, 1);
    window->addWidget(StatusBar);
    UpdateMinimumSize();

    RestorePlacement();

    InstallWindowKeys(this, btSubmit, [this] { return m_batchRunning || m_counting; },
                      [this] { btCancel->click(); });
    setAcceptDrops(true);

    SubmitTimer = new QTimer(this);
    SubmitTimer->setObjectName(QStringLiteral("SubmitTimer"));
    SubmitTimer->setInterval(200);

    connect(btSubmit, &QPushButton::clicked, this, &QuorvelWindow::submit);
    connect(btCancel, &QPushButton::clicked, this, &QuorvelWindow::cancel);
    connect(btClose, &QPushButton::clicked, this, &QuorvelWindow::closeWindow);
    connect(btBrowseFile, &QPushButton::clicked, this, &QuorvelWindow::browseFiles);
    // Only what the user types: the window's own setText (the queue shown, a recent entry) is no edit.
    connect(eFilename, &QLineEdit::textEdited, this, &QuorvelWindow::fileNameEdited);
    connect(bViewResult, &QPushButton::clicked, this, &QuorvelWindow::viewResult);
    connect(SubmitTimer, &QTimer::timeout, this, &QuorvelWindow::startAutomaticRun);

    AskSendAgain = [this](const QString &question) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvel"), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        const int answer = box.exec();
        return answer == QMessageBox::Yes;
    };

    BrowseDialog = [this](const QString &folder, const QString &name) {
        QFileDialog dialog(this, QStringLiteral("File to Process"), folder);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // RINEX 2 observation files end in "o" (Hatanaka "d"), RINEX 3 and 4 in .rnx (.crx), each
        // possibly packed; both cases, since this file system tells them apart.
        dialog.setNameFilters({QStringLiteral("All Files (*)"),
                               QStringLiteral("RINEX Observations and Archives (")
                                   + ObservationFilePatterns().join(QLatin1Char(' ')) + QLatin1Char(')')});
        if (!name.isEmpty())
            dialog.selectFile(name);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
}

QString QuorvelWindow::SettingsFileName() const
{
    // Named after the program file: "quorvel" gives "quorvel.ini".
    return AppDataFolder(false) + QStringLiteral("Quorvel") + PathDelimiter()
           + ChangeFileExt(QFileInfo(m_arguments.value(0)).fileName(), QStringLiteral(".ini"));
}

void QuorvelWindow::RestorePlacement()
{
    // Before the window is shown, so that the window manager puts its frame there at once instead
    // of its inside first (a title bar higher at every start).
    // Tell "nothing saved" (a first start) from a saved place by a value no window has: a first
    // start is centred like any window without a usable place, not put in the corner.
    constexpr int kNotSaved = std::numeric_limits<int>::min();
    WindowPlacement placement;
    placement.top = placement.left = kNotSaved;
    placement.height = height();
    placement.width = width();
    QuorvelOptions ignored;
    ReadQuorvelSettings(SettingsFileName(), placement, ignored);
    QRect saved;
    if (placement.top != kNotSaved && placement.left != kNotSaved)
        saved = QRect(placement.left, placement.top, placement.width, placement.height);
    // Only where its title bar can be reached; else centred on the primary screen.
    ApplyPlacement(this, saved, QSize(kDesignWidth, kDesignHeight));
}

QuorvelWindow::~QuorvelWindow()
{
    SaveSettings();
    if (MainWindow == this)
        MainWindow = nullptr;
}

void QuorvelWindow::Log(const QString &s)
{
    // Text from servers and files shows its control and bidi characters as escapes; line breaks
    // (CR LF, CR) become LF.
    const QString text = VisibleLines(s);
    Memo->appendPlainText(text);
    // A headless or scripted run follows the log on standard error, one line per memo line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        LogToStderr(line);
    QCoreApplication::processEvents();
}

void QuorvelWindow::Err(const QString &s)
{
    Log(s);
}

void QuorvelWindow::Dbg(const QString &s)
{
    if (cbDebug->isChecked())
        Log(s);
}

void QuorvelWindow::Stat(const QString &s)
{
    if (s.isEmpty())
        StatusBar->clearMessage();
    else
        StatusBar->showMessage(VisibleText(s));
    QCoreApplication::processEvents();
}

Reporter QuorvelWindow::MakeReporter()
{
    Reporter r;
    r.log = [this](const QString &s) { Log(s); };
    r.status = [this](const QString &s) { Stat(s); };
    r.debug = [this](const QString &s) { Dbg(s); };
    return r;
}

QuorvelOptions QuorvelWindow::OptionsFromControls() const
{
    QuorvelOptions o;
    o.filename = eFilename->text();
    if (!m_shownText.isEmpty() && o.filename == m_shownText) {
        // The box shows "first (+N more)": the file it names is the first of the queue.
        QString rest = m_shownQueue;
        NextToken(rest, QStringLiteral(";"), o.filename);
    }
    o.email = eEmail->text();
    o.extended = cbExtended->isChecked();
    o.debug = cbDebug->isChecked();
    o.projectId = eProjectID->text();
    o.test = cbTest->isChecked();
    o.saveLogFile = cbSaveLogFile->isChecked();
    o.ifDelay = eIFDelay->text();
    o.inc = eInc->text();
    o.exc = eExc->text();
    o.recentFiles = RecentFiles;
    return o;
}

void QuorvelWindow::OptionsToControls(const QuorvelOptions &o)
{
    eFilename->setText(o.filename);
    eEmail->setText(o.email);
    cbExtended->setChecked(o.extended);
    cbDebug->setChecked(o.debug);
    eProjectID->setText(o.projectId);
    cbTest->setChecked(o.test);
    cbSaveLogFile->setChecked(o.saveLogFile);
    eIFDelay->setText(o.ifDelay);
    eInc->setText(o.inc);
    eExc->setText(o.exc);
    RecentFiles = o.recentFiles;
}

void QuorvelWindow::UpdateMinimumSize()
{
    // At least the designed minimum, and more where the font (known for sure only once the
    // window is polished) needs it.
    layout()->invalidate();
    setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(kMinWidth, kMinHeight)));
    resize(size().expandedTo(minimumSize()));
}

void QuorvelWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && layout())
        UpdateMinimumSize();
}

void QuorvelWindow::showEvent(QShowEvent *event)
{
    if (!m_shown)
        UpdateMinimumSize();
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Without a display the window has a place on no screen anybody uses: the stored one stays.
        m_placedOnScreen = !Headless;
        applySettingsAndCommandLine();
    }
}

void QuorvelWindow::applySettingsAndCommandLine()
{
    Log(BannerLine());

    SettingsFolder = AppDataFolder(false) + QStringLiteral("Quorvel") + PathDelimiter();
    ForceFileFolder(SettingsFolder);
    const QString program = m_arguments.value(0);
    SetIniFilename(SettingsFileName());

    WindowPlacement placement;
    QuorvelOptions options = OptionsFromControls();
    ReadQuorvelSettings(IniFilename(), placement, options);
    options.filename.clear();
    OptionsToControls(options);

    // A folder of this run's own (two runs at once must never share one): every file in it is
    // deleted before each queue item, and it goes when the window does. Runs killed before
    // that left theirs behind; those that nobody uses any more go now.
    QStringList kept;
    RemoveStaleScratchFolders(UserTempFolder(), 24 * 60 * 60, &kept);
    m_scratch = std::make_unique<RunScratchFolder>();
    TempFolder = m_scratch->path();
    if (!m_scratch->isValid())
        Err(QStringLiteral("!!! ") + m_scratch->error());
    for (const QString &path : std::as_const(kept))
        Err(QStringLiteral("!!! Left in place: ") + path
            + QStringLiteral(" (another file system is mounted there; the old temp folder around it stays)"));

    for (const QString &line : UsageLines())
        Log(line);
    Log(QStringLiteral("    Running from: ") + program);
    Log(QStringLiteral("        Settings: ") + SettingsFolder);
    Log(QStringLiteral("     INIFilename: ") + IniFilename());
    Log(QStringLiteral("     Temp Folder: ") + TempFolder);

    FileList.clear();
    AutoRun = k7dl = IgnoreAnt = Recurse = false;
    CommandLine cl;
    options = OptionsFromControls();
    ReadCommandLine(m_arguments.mid(1), options, cl, MakeReporter());
    OptionsToControls(options);
    FileList = cl.fileList;
    AutoRun = cl.autoRun;
    k7dl = cl.k7dl;
    IgnoreAnt = cl.ignoreAnt;
    Recurse = cl.recurse;
    m_missingFiles = cl.missingFiles;
    m_fileArgument = cl.fileArgument;
    if (AutoRun)
        SubmitTimer->start();
    // Test mode persists; from cron nobody sees the box, so say it before anything runs.
    if (Headless && options.test && !cl.testSwitch)
        LogToStderr(QStringLiteral("Test mode is on (from the saved settings): nothing will be sent; -t turns it off"));

    const ChainCheck chain = CheckChainedStart(options, cl);
    OptionsToControls(options);
    FileList = cl.fileList;
    ShowQueue(FileList);
    switch (chain) {
    case ChainCheck::NotChained:
        break;
    case ChainCheck::Locked:
        LockForChainedStart();
        break;
    case ChainCheck::NoAutoRun:
    case ChainCheck::Wildcard:
        // The box runs its own message loop: the batch must not start underneath it.
        SubmitTimer->stop();
        ShowMessageBox(QMessageBox::Critical, QStringLiteral("Quorvel"), ChainErrorText(chain));
        // The download tool that starts us expects 0 here.
        RequestExit(ExitDone);
        return;
    }
    if (Headless && !AutoRun) {
        if (!m_fileArgument)
            EndNothingToDo(QStringLiteral("!!! Nothing to submit: no file or wildcard on the command line."));
        else
            EndNothingToDo(QStringLiteral("!!! Nothing submitted: no plausible e-mail address on the command line "
                                          "(-e name@host)."));
    }
}

void QuorvelWindow::EndNothingToDo(const QString &why)
{
    // Without a display nobody could use the window: say why and how to call us, and end.
    Log(why);
    for (const QString &line : UsageLines())
        LogToStderr(line);
    RequestExit(ExitNothingToDo);
}

void QuorvelWindow::LockForChainedStart()
{
    // The download tool runs us unattended: nothing here may be changed by hand.
    btBrowseFile->setVisible(false);
    btSubmit->setVisible(false);
    gbIFD->setVisible(false);
    cbTest->setVisible(false);
    cbDebug->setVisible(false);
    cbSaveLogFile->setVisible(false);
}

void QuorvelWindow::RequestExit(int code)
{
    m_exitRequested = true;
    m_exitCode = code;
    SubmitTimer->stop();
    // Ends the message loop when it is already running; before it runs, main() looks at the flag.
    QCoreApplication::exit(code);
}

bool QuorvelWindow::SaveSettings()
{
    if (m_settingsWritten >= 0)
        return m_settingsWritten != 0;
    if (!m_shown || IniFilename().isEmpty())
        return true;
    // The frame's corner and the inside's size, as ApplyPlacement takes them back: the window
    // comes back exactly where it was left, whatever its frame.
    const QRect keep = PlacementToKeep(this);
    WindowPlacement placement;
    placement.top = keep.top();
    placement.left = keep.left();
    placement.height = keep.height();
    placement.width = keep.width();
    placement.write = m_placedOnScreen;
    QString error;
    const bool written = WriteQuorvelSettings(IniFilename(), placement, OptionsFromControls(), &error);
    m_settingsWritten = written ? 1 : 0;
    if (!written)
        Err(error);
    return written;
}

void QuorvelWindow::startAutomaticRun()
{
    SubmitTimer->stop();
    submit();
}

void QuorvelWindow::submit()
{
    // Submit is disabled while a batch runs, but the start timer is not: a batch started by hand
    // before its first tick lets events through at every log line, and the tick must not start a
    // second batch inside the first.
    if (m_batchRunning)
        return;
    // The same check as the command line's: OPUS answers by mail, so without an address nothing
    // would ever come back.
    if (!eEmail->text().contains(QLatin1Char('@'))) {
        const QString line =
            QStringLiteral("Email address '") + eEmail->text() + QStringLiteral("' is probably bad!");
        Err(line);
        if (!Headless)
            ShowMessageBox(QMessageBox::Warning, QStringLiteral("Quorvel"), line);
        if (AutoRun) {
            m_exitCode = ExitNothingToDo;
            if (Headless)
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
        return;
    }
    // The files of this batch head the file name box's drop-down from now on.
    // A queue shown as "first (+N more)" is kept whole: chosen again, it queues the same files.
    // Kept with absolute names (a relative one means the file of the current folder, as in the
    // batch), so the entry stands for the same files when it is chosen from anywhere else.
    const QString entry = AbsoluteRecentEntry(
        !m_shownText.isEmpty() && eFilename->text() == m_shownText ? m_shownQueue : eFilename->text(),
        QDir::currentPath());
    if (entry.size() <= 2000)
        RecentFiles = AddRecent(RecentFiles, entry);
    // The batch reads the delay as it always has; a text that does not say what it reads is told.
    const QString delayWarning = DelayTextWarning(eIFDelay->text());
    if (!delayWarning.isEmpty())
        Err(delayWarning);
    QPointer<QWidget> focusBefore = focusWidget();
    m_batchRunning = true;
    UserAbort = false;
    // Cancel first: Submit loses the focus when it is disabled, and with Cancel still hidden Qt
    // would pass it on to Close, where the Space bar would end the program in the middle of the
    // batch. From the buttons the focus goes to Cancel; a field the user is in keeps it.
    btCancel->setVisible(true);
    if (IsBatchButton(focusBefore))
        btCancel->setFocus();
    btSubmit->setEnabled(false);
    // View Result is for this batch's reply from now on, not the last one's.
    bViewResult->setEnabled(false);
    bViewResult->setToolTip(QString());
    // A batch sends what the file name box shows: a pending queue it no longer shows (the box was
    // changed since, by hand or by a script) is dropped.
    if (!FileList.isEmpty() && eFilename->text() != QueueShownText(FileList))
        fileNameEdited();
    // Submit again on the queue the file name box shows, after the batch used it up.
    if (FileList.isEmpty() && !m_shownText.isEmpty() && eFilename->text() == m_shownText)
        FileList = m_shownQueue;

    BatchControls c;
    c.filename = [this] { return eFilename->text(); };
    c.email = [this] { return eEmail->text(); };
    c.extended = [this] { return cbExtended->isChecked(); };
    c.projectId = [this] { return eProjectID->text(); };
    c.inc = [this] { return eInc->text(); };
    c.exc = [this] { return eExc->text(); };
    c.ifDelay = [this] { return eIFDelay->text(); };
    c.test = [this] { return cbTest->isChecked(); };
    c.saveLogFile = [this] { return cbSaveLogFile->isChecked(); };
    c.userAbort = [this] { return UserAbort; };
    c.closing = [this] { return m_closing; };
    c.idle = [] { QCoreApplication::processEvents(); };
    c.uploadProgress = [this](const UploadProgress &p) { ShowUploadProgress(p); };
    c.logFileSaved = [this](const QString &path) {
        bViewResult->setEnabled(true);
        bViewResult->setToolTip(path);
    };
    c.sentFiles = &SentFiles;
    c.recurse = Recurse;
    // Cron decides what it sends: only a person at the window is asked.
    if (!Headless)
        c.askSendAgain = [this](const QString &question) { return AskSendAgain && AskSendAgain(question); };

    BatchEnd end = BatchEnd::Aborted;
    BatchTally tally;
    bool escaped = false;
    QString error;
    try {
        end = RunBatch(FileList, TempFolder, IgnoreAnt, c, MakeReporter(), &tally);
    } catch (const std::exception &e) {
        escaped = true;
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        escaped = true;
        error = QStringLiteral("Unknown error");
    }
    m_batchRunning = false;
    btSubmit->setEnabled(true);
    ReturnFocus(focusBefore);
    btCancel->setVisible(false);
    UploadBar->setVisible(false);
    if (escaped) {
        ++tally.failed;
        ReportError(error);
    }
    // What the batch did, in one line; an automatic run adds its exit code.
    const QString summary = BatchSummaryText(tally);
    QString line = QStringLiteral(">> ") + summary;
    if (AutoRun) {
        m_exitCode = escaped ? int(ExitFailed) : BatchExitCode(end, tally, m_missingFiles);
        // A headless run ends right after this line: its settings are written now, so that the
        // exit code the line gives is the one the program ends with.
        if (Headless && !SaveSettings() && m_exitCode == ExitDone)
            m_exitCode = ExitFailed;
        line += QStringLiteral(" (exit code ") + QString::number(m_exitCode) + QLatin1Char(')');
    }
    Log(line);
    Stat(summary);
    if (!FileList.isEmpty())
        ShowQueue(FileList);
    EndAutomaticRun(end, tally, escaped);
    if (m_closing)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void QuorvelWindow::EndAutomaticRun(BatchEnd end, const BatchTally &tally, bool errorEscaped)
{
    Q_UNUSED(tally);
    if (!AutoRun || m_closing)
        return;
    if (Headless) {
        // Nobody can read the window or press Cancel in the countdown: the run ends here.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // A run that failed in any part stays open on its summary line, for the user to see.
    const bool countdown = !errorEscaped && end == BatchEnd::Finished && !k7dl && !cbTest->isChecked()
                           && m_exitCode == ExitDone;
    if (!countdown)
        return;
    btCancel->setVisible(true);
    UserAbort = false;
    m_counting = true;
    // No key may start a second batch of the same files now: Submit is off, and the keys that
    // would press a button stop the countdown instead.
    btSubmit->setEnabled(false);
    qApp->installEventFilter(this);
    QPointer<QWidget> focusBefore = focusWidget();
    const bool close = ClosingCountdown(5.0, [this] { return UserAbort; }, MakeReporter());
    qApp->removeEventFilter(this);
    m_counting = false;
    btSubmit->setEnabled(true);
    ReturnFocus(focusBefore);
    btCancel->setVisible(false);
    if (close || m_closing)
        this->close();
    else
        Stat(QStringLiteral("Closing stopped: the window stays open."));
}

void QuorvelWindow::closeEvent(QCloseEvent *event)
{
    if (m_batchRunning || m_counting) {
        // The batch or the countdown runs below us on this thread: stop it (a transfer stops at
        // its next progress call), and close once it has unwound.
        m_closing = true;
        UserAbort = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void QuorvelWindow::ShowUploadProgress(const UploadProgress &p)
{
    const QString text = UploadProgressText(p);
    const bool done = p.total > 0 && p.sent >= p.total;
    // Once the body is out, the status line follows the reply as it arrives.
    UploadBar->setVisible(!done);
    UploadBar->setValue(UploadPercent(p));
    if (Headless) {
        // Nobody sees the status line: a line on stderr now and then tells a log reader it moves.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (m_lastStderrProgress < 0 || now - m_lastStderrProgress >= 5000) {
            m_lastStderrProgress = now;
            LogToStderr(text);
        }
    }
    Stat(text);
}

void QuorvelWindow::ShowQueue(const QString &queue)
{
    QStringList files;
    const QString shown = QueueShownText(queue, &files);
    if (files.size() < 2) {
        if (!files.isEmpty())
            eFilename->setText(shown);
        eFilename->setToolTip(QString());
        m_shownQueue.clear();
        m_shownText.clear();
        return;
    }
    m_shownQueue = queue;
    m_shownText = shown;
    eFilename->setText(m_shownText);
    eFilename->setToolTip(files.join(QLatin1Char('\n')));
}

bool QuorvelWindow::IsBatchButton(const QWidget *w) const
{
    return !w || w == btSubmit || w == btCancel || w == btClose;
}

void QuorvelWindow::ReturnFocus(QWidget *before)
{
    // A field the user is in (or went to during the batch) keeps the focus. From the buttons it
    // goes to the file name box beside Submit: on Submit the Space bar would send the same files
    // again, on Close it would end the program.
    const QWidget *now = focusWidget();
    if (!IsBatchButton(now) && now->isVisible() && now->isEnabled())
        return;
    QWidget *to = !IsBatchButton(before) && before->isVisible() && before->isEnabled() ? before : eFilename;
    to->setFocus();
}

void QuorvelWindow::ChooseRecentEntry(const QString &entry)
{
    // The drop-down has put the entry into the box; several files show as a queue.
    FileList.clear();
    ShowQueue(entry);
    const QString missing = MissingRecentFilesLine(entry);
    if (!missing.isEmpty())
        Err(missing);
}

bool QuorvelWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_counting && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape) {
            if (event->type() == QEvent::KeyPress)
                stopCountdown();
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuorvelWindow::stopCountdown()
{
    if (!m_counting || UserAbort)
        return;
    UserAbort = true;
    Log(QStringLiteral("Closing stopped: the window stays open."));
}

void QuorvelWindow::cancel()
{
    UserAbort = true;
    Log(QStringLiteral("User attempts to abort by pressing Cancel button."));
}

void QuorvelWindow::fileNameEdited()
{
    if (FileList.isEmpty() && m_shownText.isEmpty())
        return;
    // A batch sends what the box shows: a queue it no longer shows is dropped, as Browse drops it.
    const bool dropped = !FileList.isEmpty();
    FileList.clear();
    m_shownQueue.clear();
    m_shownText.clear();
    eFilename->setToolTip(QString());
    if (dropped)
        Log(QStringLiteral(" Queue dropped: the file name box was changed; Submit sends what it shows."));
}

void QuorvelWindow::closeWindow()
{
    close();
}

void QuorvelWindow::browseFiles()
{
    QString folder, base, ext;
    SplitFileName(eFilename->text(), folder, base, ext);
    const QStringList chosen = BrowseDialog(folder, base + ext);
    if (chosen.isEmpty())
        return;
    QueueChosenFiles(chosen);
}

void QuorvelWindow::QueueChosenFiles(const QStringList &files)
{
    FileList.clear();
    QString names;
    for (const QString &name : files)
        AppendWithSemicolon(names, name);
    if (files.size() > 1) {
        // Several files are the queue; the box shows the first and how many follow.
        FileList = names;
        ShowQueue(FileList);
    } else {
        ShowQueue(QString());
        eFilename->setText(names);
    }
}

void QuorvelWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!LocalFilesOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void QuorvelWindow::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QString &f : LocalFilesOf(event->mimeData()))
        if (QFileInfo(f).isFile())
            files << f;
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    QueueChosenFiles(files);
    Log(QStringLiteral(" Dropped: ") + QString::number(files.size()) + QStringLiteral(" file(s) queued."));
}

QStringList QuorvelWindow::AboutLibraries()
{
    return {QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
            QStringLiteral("libcurl ") + QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version),
            QStringLiteral("libzip ") + QString::fromLatin1(zip_libzip_version()), UnpackLibraryVersion()};
}

void QuorvelWindow::viewResult()
{
    const QString path = bViewResult->toolTip();
    if (!SafeFileExists(path)) {
        Log(QStringLiteral("Result file ") + path + QStringLiteral(" does not exist."));
        return;
    }
    // Should the desktop fail to open it, the log says so, with the path to open it by hand.
    QPointer<QuorvelWindow> self(this);
    OpenWithDesktop(path, [self](const QString &why) {
        if (self)
            self->Log(QStringLiteral("!!! ") + why);
    });
}

void LogToMainForm(const QString &s)
{
    if (MainWindow)
        MainWindow->Log(s);
}

void DbgToMainForm(const QString &s)
{
    if (MainWindow)
        MainWindow->Dbg(s);
}
