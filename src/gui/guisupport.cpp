/*
 * Decides where an error or message goes and keeps the log's copy for standard error. An exception
 * leaving an event handler is caught in notify and passed through ReportError to ShowMessageBox,
 * which tries the installed handler, then standard error on the offscreen platform, then a real
 * modal box. Log lines collect in one buffer that is flushed at once unless held, and a message
 * sent to standard error flushes it first. The settings and the buffer live in function-local
 * statics, built on first use.
 */
#include "guisupport.h"

#include "launcher.h"
#include "textutil.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>

namespace {
MessageBoxHandler &Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

QString &BoxTitle()
{
    static QString title;
    return title;
}
} // namespace

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(QStringLiteral("Unknown error"));
    }
    // After an exception the event counts as not handled; the receiver may have done part of its
    // work by then.
    return false;
}

bool IsOffscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

namespace {
int &HeadlessOverride()
{
    static int state = -1; // -1: follow the platform
    return state;
}
} // namespace

bool IsHeadless()
{
    // A negative override follows the platform, so SetHeadless(false) makes this answer false even
    // where IsOffscreen() is true. ShowMessageBox asks IsOffscreen() itself and is not affected.
    return HeadlessOverride() < 0 ? IsOffscreen() : HeadlessOverride() == 1;
}

void SetHeadless(bool headless)
{
    HeadlessOverride() = headless ? 1 : 0;
}

bool NeedsOffscreenPlatform(const QByteArray &qpaPlatform, const QByteArray &display,
                            const QByteArray &waylandDisplay)
{
    return qpaPlatform.isEmpty() && display.isEmpty() && waylandDisplay.isEmpty();
}

bool UseOffscreenWithoutDisplay()
{
    if (!NeedsOffscreenPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")))
        return false;
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    return true;
}

void ShowMessageBox(QMessageBox::Icon icon, const QString &title, const QString &message)
{
    // A box often quotes a server or a file: its control and bidi characters show as escapes.
    const QString text = VisibleLines(message);
    // The handler comes before the offscreen test, so it also gets the messages of offscreen runs.
    // It receives the escaped text, not the original.
    if (Handler()) {
        Handler()(icon, title, text);
        return;
    }
    if (IsOffscreen()) {
        // Nobody can click OK without a display: say what the box said and go on, under the
        // program's name as command-line tools do, after the log lines before it.
        FlushStderrLog();
        const QByteArray line =
            (QCoreApplication::applicationName() + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.exec();
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = Handler();
    Handler() = std::move(handler);
    return previous;
}

void SetMessageBoxTitle(const QString &title)
{
    BoxTitle() = title;
}

QString MessageBoxTitle()
{
    return BoxTitle().isEmpty() ? QCoreApplication::applicationName() : BoxTitle();
}

void ReportError(const QString &text)
{
    ShowMessageBox(QMessageBox::Critical, MessageBoxTitle(), text);
}

void InstallErrorBoxHandler()
{
    SetErrorBoxHandler([](const QString &title, const QString &text) {
        ShowMessageBox(QMessageBox::Critical, title, text);
    });
}

namespace {
struct HeldStderr {
    bool hold = false;
    QByteArray lines;
};

HeldStderr &Held()
{
    static HeldStderr held;
    return held;
}
} // namespace

void LogToStderr(const QString &line)
{
    HeldStderr &held = Held();
    // Even when nothing is held, a line passes through the buffer, so lines keep their order when
    // holding starts or ends.
    held.lines += line.toUtf8();
    held.lines += '\n';
    if (!held.hold)
        FlushStderrLog();
}

void FlushStderrLog()
{
    QByteArray &lines = Held().lines;
    if (lines.isEmpty())
        return;
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stderr);
    std::fflush(stderr);
    lines.resize(0);
}

void HoldStderrLog(bool hold)
{
    if (!hold)
        FlushStderrLog();
    Held().hold = hold;
}
