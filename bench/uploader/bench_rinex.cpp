// Runs ReadRinexHeader on one file and prints what it found, so the whole process can be timed
// against `wc -l` or `gzip -dc` on the same file.
//   bench_rinex FILE            the header reader (packed and Hatanaka files read as it reads them)
//   bench_rinex --lines FILE    the floor under it: the file's text, unpacked as the reader unpacks
//                               it, split into lines and counted, nothing decoded
#include "observationfile.h"
#include "observationstream.h"
#include "rinexheader.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int CountLines(const QString &name)
{
    ObservationFile file(name);
    ObservationStream stream(file);
    std::vector<char> buffer(1 << 20);
    qint64 lines = 0;
    for (;;) {
        const qint64 got = stream.read(buffer.data(), qint64(buffer.size()));
        if (got < 0) {
            std::fprintf(stderr, "%s\n", qPrintable(stream.errorString()));
            return 1;
        }
        if (got == 0)
            break;
        const char *p = buffer.data();
        const char *end = p + got;
        while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
            ++lines;
            ++p;
        }
    }
    std::printf("lines %lld packaging '%s'\n", static_cast<long long>(lines), qPrintable(stream.packaging()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--lines"))
        return CountLines(args.at(2));
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: bench_rinex [--lines] FILE\n");
        return 2;
    }
    Reporter reporter;
    reporter.log = [](const QString &s) { std::fprintf(stderr, "%s\n", qPrintable(s)); };
    const RinexHeaderInfo info = ReadRinexHeader(args.at(1), reporter);
    std::printf("result %d antenna '%s' span %.3f minutes\n", info.result ? 1 : 0, qPrintable(info.antennaType),
                ObservationSpanMinutes(info.firstObs, info.lastObs));
    return info.result ? 0 : 1;
}
