// Tallisk: accumulates saved OPUS solution reports of a folder into SUMMARY.prn.
#include "guisupport.h"
#include "numberformat.h"
#include "tfopussum.h"

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    // The title every message box of the program carries.
    QCoreApplication::setApplicationName(QStringLiteral("OPUS +++"));
    InitNumberFormatFromLocale();
    InstallErrorBoxHandler();

    TfOPUSSum fOPUSSum(QCoreApplication::arguments().mid(1));
    fOPUSSum.show();
    return app.exec();
}
