#pragma once
// The uploader's one window: options, log memo, status line and the buttons that start, cancel
// and close a batch. The work itself is done by the submission driver and the core library.
#include "quorveloptions.h"
#include "reporter.h"
#include "submitdriver.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QMenuBar;
class QProgressBar;
class QToolButton;
class QPushButton;
class QStatusBar;
class QTimer;

class RunScratchFolder;

class QuorvelWindow : public QWidget {
    Q_OBJECT
public:
    // `arguments` is the command line with the program path first.
    explicit QuorvelWindow(const QStringList &arguments, QWidget *parent = nullptr);
    ~QuorvelWindow() override;

    // Output of every part of the program: the log memo (also copied to standard error) and the
    // status line. Each lets the window handle pending events before it returns.
    void Log(const QString &s);
    void Err(const QString &s);
    void Dbg(const QString &s);
    void Stat(const QString &s);
    // The three above as a record for the core library.
    Reporter MakeReporter();

    // The open-file dialog: given the initial folder and file name, the chosen files (empty when
    // cancelled). Replaced by tests.
    std::function<QStringList(const QString &folder, const QString &name)> BrowseDialog;

    // Start-up, once the window is first shown: settings, command line, automatic start.
    void applySettingsAndCommandLine();
    // Writes the settings back, once (later calls answer as the first did; the destructor calls
    // it too): false when they could not be written, which the log then says with the file and
    // the reason.
    bool SaveSettings();

    // The program is to end before its message loop runs (a failed chained start, or nothing to
    // do without a display); ExitCode() says with what.
    bool ExitRequested() const { return m_exitRequested; }
    // The exit code of the program: that of the automatic run once it has ended (0 done, 1 done
    // in part or not at all, 2 nothing to do), 0 otherwise.
    int ExitCode() const { return m_exitCode; }

    // No display: nobody can answer the window, so every automatic run ends the program, and a
    // start with nothing to do ends it at once. Set from the platform; tests may change it.
    bool Headless = false;

    // State set by the command line and used by the batch. TempFolder is the run's own scratch
    // folder (with its delimiter), made when the window is first shown and removed with the
    // window; empty before, or when it could not be made.
    QString TempFolder;
    QString SettingsFolder;
    bool AutoRun = false;
    bool k7dl = false;
    bool UserAbort = false;
    bool IgnoreAnt = false;
    bool Recurse = false;
    QString FileList;

    // Controls, named as in the window's design.
    QGroupBox *gbConfiguration = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *eFilename = nullptr;
    QPushButton *btBrowseFile = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *eEmail = nullptr;
    QCheckBox *cbExtended = nullptr;
    QCheckBox *cbDebug = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *eProjectID = nullptr;
    QCheckBox *cbTest = nullptr;
    QCheckBox *cbSaveLogFile = nullptr;
    QGroupBox *gbIFD = nullptr;
    QLineEdit *eIFDelay = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *eInc = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *eExc = nullptr;
    QPushButton *btSubmit = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *btClose = nullptr;
    QPushButton *bViewResult = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QStatusBar *StatusBar = nullptr;
    QProgressBar *UploadBar = nullptr; // in the status bar while a file's body goes out
    QTimer *SubmitTimer = nullptr;
    QToolButton *RecentFilesButton = nullptr; // drop-down of RecentFiles beside the file name box
    QMenuBar *MenuBar = nullptr;

    // Files this session sent to OPUS, so that sending one again is asked first.
    QList<SentFile> SentFiles;
    // Asks whether to send a file again (`question` from SendAgainQuestion), default No; answers
    // true for yes. A box on a desktop; tests replace it.
    std::function<bool(const QString &question)> AskSendAgain;

    // The last ten file name box entries that were submitted, newest first (section "RECENT"),
    // with absolute names; lists kept by earlier versions may hold relative ones.
    QStringList RecentFiles;
    // Files dropped on the window or chosen with Browse: queued the same way.
    void QueueChosenFiles(const QStringList &files);
    // The libraries named in the About box, with their versions.
    static QStringList AboutLibraries();

public slots:
    void submit();
    void startAutomaticRun();
    void cancel();
    void closeWindow();
    void browseFiles();
    // The user typed in the file name box: a pending queue it no longer shows is dropped.
    void fileNameEdited();
    void viewResult();
    // Stops the closing countdown: the window stays open.
    void stopCountdown();

    // Shows the queue in the file name box: the first file, and "(+N more)" with a tooltip that
    // lists them all when there are several.
    void ShowQueue(const QString &queue);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // During the closing countdown: Return, Enter, Space and Esc stop it, whichever control has
    // the focus, and start nothing.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QuorvelOptions OptionsFromControls() const;
    void OptionsToControls(const QuorvelOptions &options);
    void LockForChainedStart();
    // The settings file: the program file's name with ".ini", in Quorvel's settings folder.
    QString SettingsFileName() const;
    // Puts the window where it was left (Quorvel's [FORM]), or centres it on a first start.
    void RestorePlacement();
    void RequestExit(int code);
    void UpdateMinimumSize();
    void EndNothingToDo(const QString &why);
    void EndAutomaticRun(BatchEnd end, const BatchTally &tally, bool errorEscaped);
    void ShowUploadProgress(const UploadProgress &p);
    // Submit, Cancel and Close, or no control at all: where focus must not stay once a batch ends.
    bool IsBatchButton(const QWidget *w) const;
    // After a batch or the closing countdown: focus back to `before` or the file name box.
    void ReturnFocus(QWidget *before);
    // An entry of the recent files was chosen: queued, and the log says which of its files are gone.
    void ChooseRecentEntry(const QString &entry);

    QStringList m_arguments;
    bool m_shown = false;
    bool m_exitRequested = false;
    int m_exitCode = 0;
    int m_missingFiles = 0;       // file arguments of the command line that were not found
    bool m_fileArgument = false;  // the command line named a file or a wildcard
    bool m_counting = false;      // the closing countdown runs
    bool m_closing = false;       // closed during a batch or countdown: close once it has stopped
    QString m_shownQueue;         // the queue ShowQueue last put in the file name box ...
    QString m_shownText;          // ... and the text it showed there
    qint64 m_lastStderrProgress = -1; // ms since the epoch of the last progress line on stderr
    int m_settingsWritten = -1; // SaveSettings: -1 not yet, 0 failed, 1 written
    bool m_batchRunning = false; // between the start of a batch and the re-enabling of Submit
    bool m_placedOnScreen = false; // shown on a screen: its place is worth keeping
    std::unique_ptr<RunScratchFolder> m_scratch; // TempFolder, for as long as the window lives
};

// The window of the running program; null before it is created and after it is destroyed.
extern QuorvelWindow *MainWindow;

// For code without a window at hand: Log / Dbg of MainWindow, nothing when there is no window.
void LogToMainForm(const QString &s);
void DbgToMainForm(const QString &s);
