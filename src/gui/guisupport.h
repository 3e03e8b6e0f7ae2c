#pragma once
// What both windows need from the desktop beyond their own controls: the application-level error
// report, message boxes that tests and headless runs can answer, and a copy of the log on stderr.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <functional>

// Catches what escapes an event handler and shows it as the program's standard error report
// (a message box with the error's text); the program keeps running.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows a modal message box with one OK button and answers when it is closed.
// On Qt's offscreen platform the text goes to standard error, after the program's own name
// (QCoreApplication::applicationName) and ": ", and the box is answered at once.
// Tests replace the whole thing with SetMessageBoxHandler.
using MessageBoxHandler =
    std::function<void(QMessageBox::Icon icon, const QString &title, const QString &text)>;
void ShowMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text);
// Replaces the box (nullptr restores the default); returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The title the program's own boxes carry (the error report's among them). Set once at start;
// until then, and when set empty, it is the application's name.
void SetMessageBoxTitle(const QString &title);
QString MessageBoxTitle();

// The standard error report for an exception that escaped a handler: a box titled
// MessageBoxTitle() with the error's text.
void ReportError(const QString &text);

// Routes the common library's error boxes (ShellOpen) through ShowMessageBox.
void InstallErrorBoxHandler();

// True when running without a display (Qt's offscreen platform).
bool IsOffscreen();

// Whether nobody can see or answer the windows: IsOffscreen(), unless SetHeadless has said
// otherwise. The windows read it when they are created.
bool IsHeadless();
// Tests that drive a window offscreen as if it were on a desktop call SetHeadless(false).
void SetHeadless(bool headless);

// Whether a program started with these environment values has no display to talk to and should
// run on Qt's offscreen platform: no platform asked for (QT_QPA_PLATFORM unset or empty) and
// neither DISPLAY nor WAYLAND_DISPLAY set.
bool NeedsOffscreenPlatform(const QByteArray &qpaPlatform, const QByteArray &display,
                            const QByteArray &waylandDisplay);
// Call before the application object exists: picks the offscreen platform (QT_QPA_PLATFORM) when
// NeedsOffscreenPlatform holds for this process, so a run from cron or over SSH needs no
// variable of its own. Answers whether it did.
bool UseOffscreenWithoutDisplay();

// How an unattended run ends, as its exit code.
enum ExitCode : int {
    ExitDone = 0,        // everything asked was done
    ExitFailed = 1,      // done in part or not at all
    ExitNothingToDo = 2, // nothing to do, or a command-line error
};

// Writes one log line to standard error, as it is logged (UTF-8, LF).
void LogToStderr(const QString &line);
// While `hold` is set, log lines for standard error wait in memory and go out together at
// FlushStderrLog (or when holding ends, or before a message box says its text there): a headless
// run of thousands of lines then writes a few times a second instead of once per line.
void HoldStderrLog(bool hold);
void FlushStderrLog();
