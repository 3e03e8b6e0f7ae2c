#pragma once
// Opens a document with the desktop's handler and turns the outcome into a text.
#include <QString>
#include <functional>

// Shows a modal error box. The programs install one that shows a QMessageBox; tests install one
// that records the text. The default writes the text to standard error.
using ErrorBoxHandler = std::function<void(const QString &title, const QString &text)>;
void SetErrorBoxHandler(ErrorBoxHandler handler);
void ShowErrorBox(const QString &title, const QString &text);

// Opens `fileName` (working folder: `folder`, or the file's own folder when empty) with xdg-open,
// started with an argument list. Success: "ShellExecute: " + file + "  PID: " + grouped process id.
// Failure: the error text for the failure (missing file: value 2; handler cannot be started:
// value 31; a working folder that does not exist: value 3), also shown once in the error box.
QString ShellOpen(const QString &fileName, const QString &folder, const QString &params);
// The error text for a failure value of 32 or less.
QString ShellErrorText(int value);
// Launcher program used by ShellOpen (default "xdg-open"); tests point it elsewhere.
void SetShellOpenProgram(const QString &program);
