// Quorvel: submits RINEX observation files to the NGS OPUS service.
#include "datetime.h"
#include "guisupport.h"
#include "infoswitch.h"
#include "numberformat.h"
#include "quorvelwindow.h"

#include <memory>

int main(int argc, char **argv)
{
    // "--help", "-h" and "--version" answer on standard output and open nothing, with or without
    // a display.
    if (AnswerInfoSwitch(argc, argv, ValueSwitches(), QStringLiteral("quorvel"), UsageLines()))
        return 0;
    // Local times (file dates, report times) are many: have the time zone read once.
    PinLocalTimeZone();
    // From cron or over SSH there is no display: run on the offscreen platform by ourselves.
    UseOffscreenWithoutDisplay();
    GuardedApplication app(argc, argv);
    // The program's own name (window class, stderr); its windows and boxes say "Quorvel".
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    SetMessageBoxTitle(QStringLiteral("Quorvel"));
    InitNumberFormatFromLocale();
    InstallErrorBoxHandler();

    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments[0] = QCoreApplication::applicationFilePath();

    // Destroying the window writes the settings, also when a chained start ends the program early.
    auto window = std::make_unique<QuorvelWindow>(arguments);
    window->show();
    // Settings that could not be saved make a run that did everything else end with 1.
    const auto withSettings = [&window](int code) { return !window->SaveSettings() && code == 0 ? 1 : code; };
    if (window->ExitRequested())
        return withSettings(window->ExitCode());
    const int loop = app.exec();
    // Closing the last window ends the loop with 0; an automatic run knows better.
    return withSettings(window->ExitRequested() ? loop : window->ExitCode());
}
