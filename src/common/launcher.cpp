#include "launcher.h"
#include "fileutil.h"
#include "numberutil.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace
{

ErrorBoxHandler &Handler()
{
    static ErrorBoxHandler handler;
    return handler;
}

QString &OpenProgram()
{
    static QString program;
    return program;
}

// Failure values as the shell reports them.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int NoAssociation = 31;

} // namespace

void SetErrorBoxHandler(ErrorBoxHandler handler) { Handler() = std::move(handler); }

void ShowErrorBox(const QString &title, const QString &text)
{
    if (Handler()) {
        Handler()(title, text);
        return;
    }
    const QByteArray line = (title + QStringLiteral(": ") + text + QLatin1Char('\n')).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

void SetShellOpenProgram(const QString &program) { OpenProgram() = program; }

QString ShellErrorText(int value)
{
    const QString prefix = QStringLiteral("ERROR.ShellExecute ");
    switch (value) {
    case 0:
        return prefix + QStringLiteral("The operating system is out of memory or resources.");
    case 2:
        return prefix + QStringLiteral("The specified file was not found.");
    case 3:
        return prefix + QStringLiteral("The specified path was not found.");
    case 5:
        return prefix + QStringLiteral("The operating system denied access to the specified file.");
    case 8:
        return prefix + QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return prefix + QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
    case 26:
        return prefix + QStringLiteral("A sharing violation occurred.");
    case 27:
        return prefix + QStringLiteral("The filename association is incomplete or invalid.");
    case 28:
        return prefix +
               QStringLiteral("The DDE transaction could not be completed because the request timed out.");
    case 29:
        return prefix + QStringLiteral("The DDE transaction failed.");
    case 30:
        return prefix +
               QStringLiteral("The DDE transaction could not be completed because other DDE transactions "
                              "were being processed.");
    case 31:
        return prefix +
               QStringLiteral("There is no application associated with the given filename extension.");
    case 32:
        return prefix + QStringLiteral("The specified dynamic-link library was not found.");
    default:
        return prefix + QStringLiteral("Error number ") + QString::number(value) +
               QStringLiteral(" was reported.");
    }
}

// The document goes to the open program as one argument of a list, never through a shell, so
// blanks, quotes or ";" in a file name cannot start anything else. Parameters, when given, follow
// it as further arguments (split like a command line).
QString ShellOpen(const QString &fileName, const QString &folder, const QString &params)
{
    QString workFolder = folder;
    if (workFolder.isEmpty()) {
        const qsizetype at = fileName.lastIndexOf(PathDelimiter());
        workFolder = at < 0 ? QString() : fileName.left(at + 1);
    }

    // A relative name means the current folder, unless the caller named the folder it lies in;
    // the folder taken from the name itself already holds the name's folder part.
    const QString target =
        QFileInfo(fileName).isAbsolute() || fileName.isEmpty()
            ? fileName
            : QDir(folder.isEmpty() ? QDir::currentPath() : folder).absoluteFilePath(fileName);
    int failure = 0;
    if (fileName.isEmpty() || !QFileInfo::exists(target)) {
        failure = FileNotFound;
    } else if (!workFolder.isEmpty() && !QFileInfo(workFolder).isDir()) {
        failure = PathNotFound;
    } else {
        const QString program = OpenProgram().isEmpty() ? platform::DefaultOpenProgram() : OpenProgram();
        // The handler starts in the working folder: hand it the document by its full path.
        QStringList args{target};
        if (!params.isEmpty())
            args += QProcess::splitCommand(params);
        qint64 pid = 0;
        if (platform::StartDetached(program, args, workFolder, pid))
            return QStringLiteral("ShellExecute: ") + fileName + QStringLiteral("  PID: ") +
                   IntToGrouped(pid);
        failure = NoAssociation;
    }

    const QString result = ShellErrorText(failure);
    ShowErrorBox(QStringLiteral("Error"),
                 QStringLiteral("ERROR.ShellExecute Link failed!: \r\n  '") + fileName + QLatin1Char(' ') +
                     params + QStringLiteral("'\r\n  in path: '") + workFolder +
                     QStringLiteral("\r\n WinAPI Error: '") + result + QLatin1Char('\''));
    return result;
}
