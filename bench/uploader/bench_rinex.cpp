// Runs ReadRinexHeader on one file and prints what it found, so the whole process can be timed
// against `wc -l` on the same file. Usage: bench_rinex FILE
#include "rinexheader.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_rinex FILE\n");
        return 2;
    }
    Reporter reporter;
    reporter.log = [](const QString &s) { std::fprintf(stderr, "%s\n", qPrintable(s)); };
    const RinexHeaderInfo info = ReadRinexHeader(args.at(1), reporter);
    std::printf("result %d antenna '%s' span %.3f minutes\n", info.result ? 1 : 0, qPrintable(info.antennaType),
                ObservationSpanMinutes(info.firstObs, info.lastObs));
    return info.result ? 0 : 1;
}
