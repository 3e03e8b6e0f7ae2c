// Tallisk: accumulates saved OPUS solution reports of a folder into SUMMARY.prn.
#include "datetime.h"
#include "guisupport.h"
#include "infoswitch.h"
#include "numberformat.h"
#include "talliskconfig.h"
#include "talliskwindow.h"

int main(int argc, char **argv)
{
    // "--help", "-h" and "--version" answer on standard output and open nothing, with or without
    // a display. "+m" and "+o" take the next argument as their mail source and output folder,
    // whatever it reads like.
    if (AnswerInfoSwitch(argc, argv, {QStringLiteral("+m"), QStringLiteral("+o")}, QStringLiteral("tallisk"),
                         TalliskUsageLines()))
        return 0;
    // Local times (file dates, report times) are many: have the time zone read once.
    PinLocalTimeZone();
    // From cron or over SSH there is no display: run on the offscreen platform by ourselves.
    UseOffscreenWithoutDisplay();
    GuardedApplication app(argc, argv);
    // The program's own name (window class, the prefix of what it says on stderr) and the
    // title its message boxes have always carried.
    QCoreApplication::setApplicationName(QStringLiteral("tallisk"));
    SetMessageBoxTitle(QStringLiteral("OPUS +++"));
    InitNumberFormatFromLocale();
    InstallErrorBoxHandler();

    TalliskWindow window(QCoreApplication::arguments().mid(1));
    window.show();
    if (window.ExitRequested())
        return window.ExitCode();
    app.exec();
    // Closing the window ends the loop with 0; an automatic run knows better.
    return window.ExitCode();
}
