/*
 * Builds the submission window and carries a run from start to exit code. The first show reads the
 * settings, lays the command line over them and may arm a timer that presses Submit; the batch
 * then reads the controls through callbacks, and the destructor writes the settings back. Batch,
 * countdown and window share one thread, and logging or setting the status delivers pending
 * events, so clicks and close requests arrive in the middle of a batch. The flags for a running
 * batch, a countdown, an abort and a pending close keep those nested calls in order.
 */
#include "quorvelform.h"

#include "fileutil.h"
#include "guisupport.h"
#include "knownfolders.h"
#include "launcher.h"
#include "scratchfolder.h"
#include "submitdriver.h"
#include "textutil.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCloseEvent>
#include <QDateTime>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>

#include <exception>

// The form that LogToMainForm and DbgToMainForm write to. The constructor sets it, and the
// destructor clears it only when it still points to the form being destroyed, so a newer form
// stays registered.
TForm1 *Form1 = nullptr;

namespace {

// The designed client size; anchored controls follow any change of it.
constexpr int kDesignWidth = 790;
constexpr int kDesignHeight = 407;

// Takes the right edge instead of a width, so a caption can end just before its edit field: left
// 12 and right 89 give a label 77 wide, ending 3 pixels before the field at 92. It sits one pixel
// above `top`. As with the other Make functions, the parent owns the control and deletes it.
QLabel *MakeLabel(QWidget *parent, const char *name, const QString &caption, int left, int top, int right,
                  bool alignRight)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment((alignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setGeometry(left, top - 1, right - left, 15);
    return label;
}

QLineEdit *MakeEdit(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, height);
    return edit;
}

QCheckBox *MakeCheck(QWidget *parent, const char *name, const QString &caption, const QString &hint, int left,
                     int top, int width, int height, bool checked)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(left, top, width, height);
    box->setToolTip(hint);
    box->setChecked(checked);
    return box;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, int left, int top, int width,
                        int height)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, width, height);
    return button;
}

} // namespace

TForm1::TForm1(const QStringList &arguments, QWidget *parent) : QWidget(parent), m_arguments(arguments)
{
    Form1 = this;
    // Read once: a later SetHeadless does not change a form that already exists.
    Headless = IsHeadless();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(625, 375);

    gbConfiguration = new QGroupBox(QStringLiteral("Configuration"), this);
    gbConfiguration->setObjectName(QStringLiteral("gbConfiguration"));
    QWidget *gb = gbConfiguration;

    Label1 = MakeLabel(gb, "Label1", QStringLiteral("Upload Data File"), 12, 21, 89, true);
    eFilename = MakeEdit(gb, "eFilename", 92, 18, 661, 21);
    btBrowseFile = MakeButton(gb, "btBrowseFile", QStringLiteral("..."), 756, 18, 24, 21);
    Label3 = MakeLabel(gb, "Label3", QStringLiteral("EMail Address"), 24, 47, 89, true);
    eEmail = MakeEdit(gb, "eEmail", 92, 44, 273, 21);
    // The check states and texts given here double as default options, because FormShow fills its
    // options from the controls before it reads the settings file.
    cbExtended = MakeCheck(gb, "cbExtended", QStringLiteral("Extended Output Format"),
                           QStringLiteral("Equivalent to selecting Extended Output on the OPUS submision page."),
                           92, 71, 177, 17, true);
    cbDebug = MakeCheck(gb, "cbDebug", QStringLiteral("Extended Debug Logging"),
                        QStringLiteral("Writes additional debug information to the log."), 282, 71, 153, 17, false);
    Label2 = MakeLabel(gb, "Label2", QStringLiteral("Project Identifier"), 9, 97, 89, true);
    eProjectID = MakeEdit(gb, "eProjectID", 92, 94, 129, 21);
    eProjectID->setToolTip(
        QStringLiteral("Used to submit files to an OPUS Project. Do Not Use For Your Personal Projects!"));
    cbTest = MakeCheck(gb, "cbTest", QStringLiteral("Test Mode"),
                       QStringLiteral("Evaluates command line and options, does not actually submit."), 282, 98, 83,
                       17, false);
    cbSaveLogFile = MakeCheck(gb, "cbSaveLogFile", QStringLiteral("Save Log Files"),
                              QStringLiteral("Saves return values in .HTML log files with source observation files."),
                              401, 98, 97, 17, false);
    gbIFD = new QGroupBox(QStringLiteral("Intra File Delay"), gb);
    gbIFD->setObjectName(QStringLiteral("gbIFD"));
    gbIFD->setGeometry(441, 57, 131, 41);
    eIFDelay = MakeEdit(gbIFD, "eIFDelay", 8, 15, 67, 21);
    eIFDelay->setText(QStringLiteral("0.0"));
    Label5 = MakeLabel(gbIFD, "Label5", QStringLiteral("seconds"), 81, 18, 126, false);
    Label4 = MakeLabel(gb, "Label4", QStringLiteral("Include"), 55, 124, 89, true);
    eInc = MakeEdit(gb, "eInc", 92, 121, 165, 21);
    eInc->setToolTip(QStringLiteral("Comma delimited list of stations to include"));
    Label6 = MakeLabel(gb, "Label6", QStringLiteral("Exclude"), 271, 124, 319, true);
    eExc = MakeEdit(gb, "eExc", 322, 121, 165, 21);
    eExc->setToolTip(QStringLiteral("Comma delimited list of stations to exclude"));
    btSubmit = MakeButton(gb, "btSubmit", QStringLiteral("Submit"), 92, 148, 75, 25);
    btCancel = MakeButton(gb, "btCancel", QStringLiteral("Cancel"), 173, 148, 75, 25);
    btCancel->setVisible(false);
    btClose = MakeButton(gb, "btClose", QStringLiteral("Close"), 254, 148, 75, 25);
    bViewResult = MakeButton(gb, "bViewResult", QStringLiteral("View Result"), 441, 148, 75, 25);
    // Enabled by the first saved log file of a batch, which also puts the path into the tooltip
    // for bViewResultClick.
    bViewResult->setEnabled(false);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    QFont mono(QStringLiteral("Courier New"), 10);
    mono.setStyleHint(QFont::TypeWriter); // any fixed-pitch face where Courier New is missing
    mono.setFixedPitch(true);
    Memo->setFont(mono);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    UploadBar = new QProgressBar(StatusBar);
    UploadBar->setObjectName(QStringLiteral("UploadBar"));
    UploadBar->setRange(0, 100);
    UploadBar->setMaximumWidth(160);
    UploadBar->setVisible(false);
    // A permanent widget stays visible beside the temporary messages that Stat shows.
    StatusBar->addPermanentWidget(UploadBar);

    SubmitTimer = new QTimer(this);
    SubmitTimer->setObjectName(QStringLiteral("SubmitTimer"));
    // The timer repeats, so SubmitTimerTimer has to stop it before it starts the batch.
    SubmitTimer->setInterval(200);

    connect(btSubmit, &QPushButton::clicked, this, &TForm1::btSubmitClick);
    connect(btCancel, &QPushButton::clicked, this, &TForm1::btCancelClick);
    connect(btClose, &QPushButton::clicked, this, &TForm1::btCloseClick);
    connect(btBrowseFile, &QPushButton::clicked, this, &TForm1::btBrowseFileClick);
    connect(bViewResult, &QPushButton::clicked, this, &TForm1::bViewResultClick);
    connect(SubmitTimer, &QTimer::timeout, this, &TForm1::SubmitTimerTimer);

    // An empty list stands for a cancelled dialog, and btBrowseFileClick then leaves the queue and
    // the file name box as they were.
    BrowseDialog = [this](const QString &folder, const QString &name) {
        QFileDialog dialog(this, QStringLiteral("File to Process"), folder);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // RINEX 2 observation files end in "o", RINEX 3 in .rnx (.crx compressed), archives in .zip;
        // both cases, since this file system tells them apart.
        dialog.setNameFilters({QStringLiteral("All Files (*)"),
                               QStringLiteral("RINEX Observations and Archives (*.??o *.??O *.rnx *.RNX *.crx "
                                              "*.zip *.ZIP)")});
        if (!name.isEmpty())
            dialog.selectFile(name);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };

    // Qt holds back the resize event of a hidden widget until it is shown. Calling the handler by
    // hand places the anchored controls already now.
    QResizeEvent initial(size(), size());
    resizeEvent(&initial);
}

TForm1::~TForm1()
{
    // Must run here, while the controls still exist: the settings are read from them, and the
    // QWidget destructor deletes them after this body.
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both differences can be negative. At the minimum size of 625 by 375 they are -165 and -32,
    // which leaves the file name box 661 - 165 = 496 wide and the memo 198 - 32 = 166 high.
    const int dw = width() - kDesignWidth;
    const int dh = height() - kDesignHeight;
    gbConfiguration->setGeometry(1, 0, 787 + dw, 179);
    eFilename->setGeometry(92, 18, 661 + dw, 21);
    btBrowseFile->setGeometry(756 + dw, 18, 24, 21);
    Memo->setGeometry(1, 182, 787 + dw, 198 + dh);
    StatusBar->setGeometry(0, height() - 25, width(), 25);
}

void TForm1::Log(const QString &s)
{
    QString text = s;
    // Pairs go first: were single carriage returns replaced before them, each CR LF would become
    // two line feeds and show an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo->appendPlainText(text);
    // A headless or scripted run follows the log on standard error, one line per memo line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        LogToStderr(line);
    // Keeps the window alive during a batch, which runs on this thread. Any caller of Log must
    // therefore expect button clicks, timer ticks and close requests to be handled before it
    // returns.
    QCoreApplication::processEvents();
}

void TForm1::Err(const QString &s)
{
    Log(s);
}

void TForm1::Dbg(const QString &s)
{
    // The box is looked at for each line, so ticking it during a batch takes effect from the next
    // debug line on.
    if (cbDebug->isChecked())
        Log(s);
}

void TForm1::Stat(const QString &s)
{
    if (s.isEmpty())
        StatusBar->clearMessage();
    else
        StatusBar->showMessage(s);
    // Delivers events just as Log does, so the same care is needed around a status change.
    QCoreApplication::processEvents();
}

// The three functions capture this form, so the reporter must not be used after the form is gone.
Reporter TForm1::MakeReporter()
{
    Reporter r;
    r.log = [this](const QString &s) { Log(s); };
    r.status = [this](const QString &s) { Stat(s); };
    r.debug = [this](const QString &s) { Dbg(s); };
    return r;
}

tQuorvelOptions TForm1::OptionsFromControls() const
{
    tQuorvelOptions o;
    o.filename = eFilename->text();
    // Only an untouched summary is translated back. With the queue "a.21o;b.21o;c.21o" the box
    // shows "a.21o (+2 more)" and the option becomes "a.21o"; once the user edits the box, its
    // text is taken literally.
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
    return o;
}

void TForm1::OptionsToControls(const tQuorvelOptions &o)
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
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        // Set before FormShow, which delivers events and may open a box: another show event in
        // that time must not run the start-up again. FormDestroy also uses the flag to see whether
        // the start-up was reached.
        m_shown = true;
        FormShow();
    }
}

// The order carries the precedence: the controls' defaults, then the settings file, then the
// command line, then what the check for a chained start makes of them. Each stage goes through the
// controls, which hold the options from then on.
void TForm1::FormShow()
{
    Log(BannerLine());

    SettingsFolder = AppDataFolder(false) + QStringLiteral("Quorvel") + PathDelimiter();
    ForceFileFolder(SettingsFolder);
    const QString program = m_arguments.value(0);
    // The settings file is named after the program file: "quorvel" gives "quorvel.ini".
    SetIniFilename(SettingsFolder + ChangeFileExt(QFileInfo(program).fileName(), QStringLiteral(".ini")));

    tFormPlacement placement;
    // The current size goes in first, so a size that ReadQuorvelSettings leaves untouched stays as
    // designed.
    placement.height = height();
    placement.width = width();
    tQuorvelOptions options = OptionsFromControls();
    ReadQuorvelSettings(IniFilename(), placement, options);
    move(placement.left, placement.top);
    resize(placement.width, placement.height);
    // The file name of the last run is dropped, so that only the command line or the user can name
    // a file to submit.
    options.filename.clear();
    OptionsToControls(options);

    // Private to this user: every file below it is deleted before each queue item.
    TempFolder = TempFolderPath();
    QString why;
    EnsureScratchFolder(TempFolder, why);

    for (const QString &line : UsageLines())
        Log(line);
    Log(QStringLiteral("    Running from: ") + program);
    Log(QStringLiteral("        Settings: ") + SettingsFolder);
    Log(QStringLiteral("     INIFilename: ") + IniFilename());
    Log(QStringLiteral("     Temp Folder: ") + TempFolder);

    FileList.clear();
    AutoRun = k7dl = IgnoreAnt = Recurse = false;
    tCommandLine cl;
    // Read back from the controls so that options absent from the command line keep the values of
    // the settings file.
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
    // This only arms the start. The tick needs an event loop, so the check below can still change
    // the queue or stop the timer first.
    if (AutoRun)
        SubmitTimer->start();

    const tChainCheck chain = CheckChainedStart(options, cl);
    // The options and the queue are taken over once more, since the check receives both after they
    // were first copied.
    OptionsToControls(options);
    FileList = cl.fileList;
    ShowQueue(FileList);
    switch (chain) {
    case tChainCheck::NotChained:
        break;
    case tChainCheck::Locked:
        LockForChainedStart();
        break;
    case tChainCheck::NoAutoRun:
    case tChainCheck::Wildcard:
        // The box runs its own message loop: the batch must not start underneath it.
        SubmitTimer->stop();
        ShowMessageBox(QMessageBox::Critical, QStringLiteral("Quorvel"), ChainErrorText(chain));
        // The download tool that starts us expects 0 here.
        RequestExit(ExitDone);
        return;
    }
    // Reached only when the command line started no batch. A desktop user would go on by hand
    // here, but a headless run would wait for ever.
    if (Headless && !AutoRun) {
        if (!m_fileArgument)
            EndNothingToDo(QStringLiteral("!!! Nothing to submit: no file or wildcard on the command line."));
        else
            EndNothingToDo(QStringLiteral("!!! Nothing submitted: no plausible e-mail address on the command line "
                                          "(-e name@host)."));
    }
}

void TForm1::EndNothingToDo(const QString &why)
{
    // Without a display nobody could use the window: say why and how to call us, and end.
    Log(why);
    for (const QString &line : UsageLines())
        LogToStderr(line);
    RequestExit(ExitNothingToDo);
}

// The controls are hidden, not reset: their values still count. A ticked test box, for example,
// keeps the batch in test mode although nobody can see it.
void TForm1::LockForChainedStart()
{
    // The download tool runs us unattended: nothing here may be changed by hand.
    btBrowseFile->setVisible(false);
    btSubmit->setVisible(false);
    gbIFD->setVisible(false);
    cbTest->setVisible(false);
    cbDebug->setVisible(false);
    cbSaveLogFile->setVisible(false);
}

void TForm1::RequestExit(int code)
{
    m_exitRequested = true;
    m_exitCode = code;
    // An armed start must not begin a batch after the exit has been decided.
    SubmitTimer->stop();
    // Ends the message loop when it is already running; before it runs, main() looks at the flag.
    QCoreApplication::exit(code);
}

void TForm1::FormDestroy()
{
    // A form that was never shown has not read its settings; writing now would replace the stored
    // ones with the constructor's defaults.
    if (!m_shown || IniFilename().isEmpty())
        return;
    tFormPlacement placement;
    // The position includes the window frame and the size does not, which is what move() and
    // resize() in FormShow expect, so the window does not creep from one start to the next.
    placement.top = y();
    placement.left = x();
    placement.height = height();
    placement.width = width();
    WriteQuorvelSettings(IniFilename(), placement, OptionsFromControls());
}

void TForm1::SubmitTimerTimer()
{
    // Stopped before the batch, which lets events through for its whole length; otherwise the
    // timer would go on ticking every 200 ms.
    SubmitTimer->stop();
    btSubmitClick();
}

void TForm1::btSubmitClick()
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
        // On a desktop the window stays open so the address can be corrected. AutoRun remains set,
        // so a later click on Submit still counts as the automatic run and sets the exit code
        // anew.
        if (AutoRun) {
            m_exitCode = ExitNothingToDo;
            // Queued, so that the window closes only after this handler has returned.
            if (Headless)
                QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
        return;
    }
    // Set before the first call that delivers events. From here until it is cleared, a second
    // Submit returns at once and closeEvent postpones the close.
    m_batchRunning = true;
    // A Cancel from an earlier batch leaves the flag set and would stop this one at its start.
    UserAbort = false;
    btSubmit->setEnabled(false);
    btCancel->setVisible(true);
    // Submit again on the queue the file name box shows, after the batch used it up.
    if (FileList.isEmpty() && !m_shownText.isEmpty() && eFilename->text() == m_shownText)
        FileList = m_shownQueue;

    // The batch gets functions instead of values, so each call sees the control as it is at that
    // moment, including edits made while the batch runs. They capture this form and are meant for
    // this thread.
    tBatchControls c;
    c.filename = [this] { return eFilename->text(); };
    c.email = [this] { return eEmail->text(); };
    c.extended = [this] { return cbExtended->isChecked(); };
    c.projectId = [this] { return eProjectID->text(); };
    c.inc = [this] { return eInc->text(); };
    c.exc = [this] { return eExc->text(); };
    c.ifDelay = [this] { return eIFDelay->text(); };
    c.test = [this] { return cbTest->isChecked(); };
    c.saveLogFile = [this] { return cbSaveLogFile->isChecked(); };
    // Cancel can raise this flag although RunBatch occupies the thread, because its click is
    // handled inside idle, Log or Stat.
    c.userAbort = [this] { return UserAbort; };
    c.closing = [this] { return m_closing; };
    c.idle = [] { QCoreApplication::processEvents(); };
    c.uploadProgress = [this](const UploadProgress &p) { ShowUploadProgress(p); };
    // The tooltip is also where the path is kept for bViewResultClick; with several saved files
    // the last one wins.
    c.logFileSaved = [this](const QString &path) {
        bViewResult->setEnabled(true);
        bViewResult->setToolTip(path);
    };

    // Keeps this value when an exception leaves RunBatch, so such a run never looks finished to
    // EndAutomaticRun.
    tBatchEnd end = tBatchEnd::Aborted;
    tBatchTally tally;
    bool escaped = false;
    QString error;
    // Caught here and not left to GuardedApplication::notify, because the clean-up below has to
    // run: with m_batchRunning still set, every later Submit would be refused and every close
    // postponed.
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
    btCancel->setVisible(false);
    UploadBar->setVisible(false);
    if (escaped) {
        // Counts the escaped error as a failure, so that the summary line shows it.
        ++tally.failed;
        ReportError(error);
    }
    // What the batch did, in one line; an automatic run adds its exit code.
    const QString summary = BatchSummaryText(tally);
    QString line = QStringLiteral(">> ") + summary;
    if (AutoRun) {
        m_exitCode = escaped ? int(ExitFailed) : BatchExitCode(end, tally, m_missingFiles);
        line += QStringLiteral(" (exit code ") + QString::number(m_exitCode) + QLatin1Char(')');
    }
    Log(line);
    Stat(summary);
    // Shows what is left of the queue. When it was used up, the box keeps its text, and that
    // unchanged text is what lets the next Submit bring the queue back.
    if (!FileList.isEmpty())
        ShowQueue(FileList);
    EndAutomaticRun(end, tally, escaped);
    // closeEvent turned the close down during the batch; it is asked for again now that the batch
    // has unwound.
    if (m_closing)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// Closes the window after an automatic run, at once when headless and after a countdown that can
// be cancelled otherwise. A close already asked for is left to btSubmitClick, which calls this
// after it has set m_exitCode.
void TForm1::EndAutomaticRun(tBatchEnd end, const tBatchTally &tally, bool errorEscaped)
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
    const bool countdown = !errorEscaped && end == tBatchEnd::Finished && !k7dl && !cbTest->isChecked()
                           && m_exitCode == ExitDone;
    if (!countdown)
        return;
    btCancel->setVisible(true);
    UserAbort = false;
    // Makes closeEvent postpone a close while the countdown is on the stack. It has to be cleared
    // before the close() below, which would otherwise be ignored too.
    m_counting = true;
    const bool close = ClosingCountdown(5.0, [this] { return UserAbort; }, MakeReporter());
    m_counting = false;
    btCancel->setVisible(false);
    if (close || m_closing)
        this->close();
}

void TForm1::closeEvent(QCloseEvent *event)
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

void TForm1::ShowUploadProgress(const UploadProgress &p)
{
    const QString text = UploadProgressText(p);
    // An unknown total, given as 0, never counts as done. With 200 bytes to send, the bar shows at
    // 50 sent and goes away at 200.
    const bool done = p.total > 0 && p.sent >= p.total;
    // Once the body is out, the status line follows the reply as it arrives.
    UploadBar->setVisible(!done);
    UploadBar->setValue(UploadPercent(p));
    if (Headless) {
        // Nobody sees the status line: a line on stderr now and then tells a log reader it moves.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A negative time means nothing was written yet, so the first progress goes out at once.
        // After a line at 10000 ms, one at 14999 is skipped and one at 15000 is written.
        if (m_lastStderrProgress < 0 || now - m_lastStderrProgress >= 5000) {
            m_lastStderrProgress = now;
            LogToStderr(text);
        }
    }
    Stat(text);
}

// Puts a queue separated by semicolons into the file name box and remembers it, with the text
// shown for it, when it holds two files or more. Blank items are not counted, and the tooltip
// lists the files one per line.
void TForm1::ShowQueue(const QString &queue)
{
    QStringList files;
    QString rest = queue, item;
    while (!rest.isEmpty()) {
        NextToken(rest, QStringLiteral(";"), item);
        if (!item.trimmed().isEmpty())
            files << item;
    }
    if (files.size() < 2) {
        // An empty queue leaves the text in the box alone and only forgets the remembered queue.
        if (!files.isEmpty())
            eFilename->setText(files.first());
        eFilename->setToolTip(QString());
        m_shownQueue.clear();
        m_shownText.clear();
        return;
    }
    m_shownQueue = queue;
    m_shownText = files.first() + QStringLiteral(" (+") + QString::number(files.size() - 1) + QStringLiteral(" more)");
    eFilename->setText(m_shownText);
    eFilename->setToolTip(files.join(QLatin1Char('\n')));
}

void TForm1::btCancelClick()
{
    // Only a request: the batch or the countdown ends when it next asks for the flag. It is raised
    // before the log line, whose event handling could let other handlers run first.
    UserAbort = true;
    Log(QStringLiteral("User attempts to abort by pressing Cancel button."));
}

void TForm1::btCloseClick()
{
    close();
}

void TForm1::btBrowseFileClick()
{
    QString folder, base, ext;
    SplitFileName(eFilename->text(), folder, base, ext);
    const QStringList chosen = BrowseDialog(folder, base + ext);
    if (chosen.isEmpty())
        return;
    FileList.clear();
    QString names;
    for (const QString &name : chosen)
        AppendWithSemicolon(names, name);
    if (chosen.size() > 1) {
        // Several files are the queue; the box shows the first and how many follow.
        FileList = names;
        ShowQueue(FileList);
    } else {
        // A single file does not enter FileList. The call forgets any earlier queue, and the batch
        // then finds the name through its filename callback.
        ShowQueue(QString());
        eFilename->setText(names);
    }
}

void TForm1::bViewResultClick()
{
    const QString path = bViewResult->toolTip();
    // The path dates from the batch, and the file may have been moved or deleted since.
    if (!SafeFileExists(path)) {
        Log(QStringLiteral("Result file ") + path + QStringLiteral(" does not exist."));
        return;
    }
    QString folder, base, ext;
    SplitFileName(path, folder, base, ext);
    // A failure is shown in ShellOpen's own error box; its outcome text is not for the log.
    ShellOpen(path, folder, QString());
}

void LogToMainForm(const QString &s)
{
    // Without a form the line is dropped, so this can be called before the window exists and after
    // it is gone.
    if (Form1)
        Form1->Log(s);
}

void DbgToMainForm(const QString &s)
{
    if (Form1)
        Form1->Dbg(s);
}
