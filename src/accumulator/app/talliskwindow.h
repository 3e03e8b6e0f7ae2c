#pragma once
// Tallisk's main window: the folder to process, the options, the log and the commands. The run
// itself lives in rundriver.h; the window lends it its log, status line, debug trace and option
// boxes and keeps the buttons.
#include "debugtrace.h"
#include "processfile.h"
#include "rundriver.h"
#include "talliskconfig.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class BackgroundJob;
class QStatusBar;
class QTimer;
class QToolButton;

class TalliskWindow : public QWidget {
    Q_OBJECT
public:
    // `arguments`: the command line without the program's own name, read when the window is
    // first shown.
    explicit TalliskWindow(const QStringList &arguments = {}, QWidget *parent = nullptr);
    ~TalliskWindow() override;

    // Controls, named as their object names.
    QMenuBar *MainMenu = nullptr;
    QMenu *mnHelp = nullptr;
    QAction *acAbout = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *ePath = nullptr;
    QToolButton *btRecentPaths = nullptr;   // drop-down of the folders run lately
    QPushButton *btBrowse = nullptr;
    QPushButton *btGO = nullptr;
    QLabel *lbMailSource = nullptr;
    QLineEdit *eMailSource = nullptr;       // mbox file, Maildir folder or IMAP URL; empty: none
    QToolButton *btMailSource = nullptr;    // chooses an mbox file or a Maildir folder
    QLabel *lbOutputFolder = nullptr;
    QLineEdit *eOutputFolder = nullptr;     // where SUMMARY.prn goes; empty: the report folder
    QToolButton *btOutputFolder = nullptr;  // chooses the output folder
    QPlainTextEdit *mLog = nullptr;
    QPushButton *btQuit = nullptr;
    QPushButton *btOpenOutputFile = nullptr;
    QPushButton *btShowChart = nullptr;     // the chart of the last run's summary
    QCheckBox *cbCache = nullptr;
    QPushButton *btClearCacheFiles = nullptr;
    QCheckBox *cbECEF = nullptr;
    QCheckBox *cbSaveChart = nullptr;       // SUMMARY.svg after every completed run
    QCheckBox *Debug = nullptr;
    QStatusBar *Status = nullptr;
    QTimer *StartTimer = nullptr;

    // The rows, points, statistics and counters of the current (or last) run; Sum is its list.
    AccumulatorState State;
    QStringList &Sum = State.Sum;
    QString DBGFN;
    bool AutoRun = false;
    bool ClearCache = false;
    bool QuitRequested = false;

    // Seams for what would otherwise open something on the desktop. The folder chooser gets the
    // caption and the start folder and answers the chosen folder (empty when cancelled); the
    // shower gets the summary file to show.
    std::function<QString(const QString &caption, const QString &startFolder)> FolderChooser;
    std::function<void(const QString &summaryFile)> OutputFileShower;
    // After a run whose summary could not be written: shows `failure` and asks whether to choose
    // an output folder to write it into; true for yes (the folder comes from FolderChooser). A box
    // on a desktop; offscreen the error report alone, answered no. Tests replace it. Never called
    // headless.
    std::function<bool(const QString &failure)> OfferOutputFolder;

    // Log, status line and debug trace. Log and Stat let the application process pending events
    // before they return, so any handler may run inside them.
    void Log(const QString &S);
    void Stat(const QString &S);
    void LogStat(const QString &S);
    void DbgInit(const QString &FN, bool traceListed = true);
    void Dbg(const QString &S);

    // Lines of the log memo (0 when empty), the lines themselves, and the settings file in use.
    // During a run the memo itself is brought up to date each time the window is drawn.
    int LogLineCount() const { return m_logLines; }
    QStringList LogLines();
    QString SettingsFile() const { return m_iniName; }
    // True while a run is in progress.
    bool Running() const { return m_running; }
    // Folders of the latest runs, newest first (at most ten); kept in the settings file.
    QStringList RecentPaths() const { return m_recent; }
    // The window's size before any setting applies: the design size, or more where the controls
    // need more (a large font).
    QSize DefaultSize() const;
    // False when the last run ended with an error (it was shown in the error report).
    bool LastRunSucceeded() const { return m_lastRunOk; }
    // True when the last run wrote its summary (not ended by an error or by Quit Now).
    bool LastRunCompleted() const { return m_lastRunCompleted; }
    // The folder the summary goes to: the output folder field, or the path field when it is empty
    // (SummaryFolderOf).
    QString SummaryFolder() const;

    // No display: nobody can answer the window, so an automatic run always ends the program and
    // a start with nothing to process ends it at once. Set from the platform; tests may change it.
    bool Headless = false;
    // Asks for the IMAP password of "user@host" (`serverWords`: why the server refused the one
    // given before, empty the first time); empty when cancelled. Null: a password box. Tests
    // set it. Never called headless.
    std::function<QString(const QString &account, const QString &serverWords)> PasswordPrompt;
    // How long a run waits for another run on its folder to end (the folder's lock, RunLockFile):
    // headless 10 minutes, then it ends with 1; on a desktop until it is free or Quit Now is
    // pressed (negative). Tests may change it.
    qint64 RunLockWaitMs = -1;
    // False when the last run's mail import failed in part or whole (it said so in the log).
    bool LastImportSucceeded() const { return m_lastImportOk; }
    // True while a mail import runs (on a thread of its own; the window goes on answering).
    bool ImportRunning() const { return m_importJob != nullptr; }
    // The program is to end before its message loop runs (nothing to do without a display).
    bool ExitRequested() const { return m_exitRequested; }
    // The program's exit code: that of the automatic run once it has ended (0 completed, 1 ended
    // by an error or by Quit Now), 2 for nothing to do without a display, 0 otherwise; 1 as well
    // when the settings could not be saved as the window closed.
    int ExitCode() const { return m_exitCode; }

signals:
    // Every memo line as it is logged.
    void Logged(const QString &line);

public slots:
    void processNow();
    void quitNow();
    void openSummary();
    void showChart();
    void clearCacheFiles();
    void choosePath();
    void chooseOutputFolder();
    void chooseMailbox();
    void chooseMaildir();
    void startAutomaticRun();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A folder, or a report file (its folder is taken), dropped anywhere on the window goes into
    // the path field.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // On creation: the usage lines, the settings file and the stored placement.
    void restoreSettings();
    // On first show: the command line, and the start timer of an automatic run.
    void applyCommandLine();
    // On destruction: the settings, unless closing the window wrote them already.
    void saveSettingsIfUnsaved();
    // Writes the window's settings file; a failure is reported and makes the exit code 1.
    void SaveSettings();
    void CreateControls();
    // Asks the run to stop at its next report and logs `why` (the button, or the window closing).
    void StopRun(const QString &why);
    void SetPathFromUser(const QString &path);
    // "Show Output File" and "Show Chart" for the summary folder of the fields: enabled when it
    // holds a SUMMARY.prn (which Show Chart then shows), disabled otherwise. Left alone during a
    // run.
    void MatchSummaryButtonsToPath();
    // After a completed run whose summary could not be written: offers to choose an output folder
    // and writes the run's summary there, until it is written or the offer is declined.
    void OfferAnotherOutputFolder(RunResult &result, const RunCallbacks &cb);
    bool ImportFromMailSource(const Reporter &r);
    QString MailPassword(const QString &account, const QString &serverWords);
    void AppendLogLine(const QString &S);
    void PumpEvents();
    void FlushLog();
    void ApplyStatus();
    void ScrollLogToEnd();
    ProcessOptions CurrentOptions();

    QStringList m_arguments;
    QStringList m_recent;
    QString m_lastSummary;      // the summary Show Chart shows
    // Show Chart shows the last run's rows (State) instead: its reports were read, its summary
    // was not written. The rows' layout, and the folder they came from.
    bool m_chartFromRun = false;
    bool m_runEcef = false;
    QString m_runFolder;
    QString m_runSummary;       // where its summary was meant to go
    bool m_outputTyped = false; // the output folder field was typed in since it was last taken
    QString m_statusText;       // the status line's text, shown at the memo's turn during a run
    bool m_statusPending = false; // m_statusText not shown yet
    QString m_iniName;
    int m_logLines = 0;         // lines of the log, shown or waiting
    int m_memoLines = 0;        // lines the memo widget holds
    int m_memoCut = 0;          // of those, lines to drop from its top
    QStringList m_memoPending;  // lines waiting to be added to it
    bool m_shown = false;
    bool m_pathTyped = false;   // the path field was typed in since it was last taken
    bool m_running = false;
    bool m_lastRunOk = true;
    bool m_lastRunCompleted = false;
    bool m_lastImportOk = true;
    bool m_insecureImap = false;             // --insecure-imap, for this session
    QHash<QString, QString> m_mailPasswords; // typed IMAP passwords by account, this session only
    MailRunOutcome m_mailOutcome;            // of the last run's mail import
    BackgroundJob *m_importJob = nullptr;    // the mail import while it runs
    bool m_passwordAsked = false;            // this import's password came from here
    bool m_exitRequested = false;
    int m_exitCode = 0;
    bool m_closeAfterRun = false;
    bool m_settingsSaved = false;
    // The settings as the file held them at start, or as last written: a save writes only the
    // keys that differ from them.
    TalliskSettings m_settingsStored;
    DebugTrace m_trace;         // the debug trace of the report being processed
    QElapsedTimer m_paintClock;
    QElapsedTimer m_pumpClock; // headless runs: when events were last processed
    bool m_placedOnScreen = false; // shown with a display: its placement is worth keeping
};
