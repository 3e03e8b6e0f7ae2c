// Quorvel: submits RINEX observation files to the NGS OPUS service.
#include "guisupport.h"
#include "numberformat.h"
#include "quorvelform.h"

#include <memory>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    InitNumberFormatFromLocale();
    InstallErrorBoxHandler();

    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments[0] = QCoreApplication::applicationFilePath();

    // Destroying the window writes the settings, also when a chained start ends the program early.
    auto form = std::make_unique<TForm1>(arguments);
    form->show();
    if (form->ExitRequested())
        return 0;
    return app.exec();
}
