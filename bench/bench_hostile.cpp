// bench_hostile: inputs built to make list building expensive, timed.
//  1. A report that repeats one label line with an empty value N times: every copy adds an entry
//     to the list of missing labels. Read and parsed as ProcessFile would.
//  2. A wildcard search over a folder of M matching files: every match is appended to the
//     ";"-separated queue.
// Usage: bench_hostile [--labels N[,N...]] [--files M] [--folder DIR] [--repeat K]
// Prints the best of K runs for each size; the per-copy time should stay flat as N grows.
#include "filesearch.h"
#include "reporter.h"
#include "reportparser.h"
#include "reportreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray RepeatedLabelReport(int copies)
{
    QByteArray text;
    text.reserve(qsizetype(copies) * 48 + 64);
    text += "      FILE: hostile.18o 000000000\r\n";
    for (int i = 0; i < copies; ++i)
        text += " ORTHO HGT: [No NGS Geoid Model Available.]\r\n";
    return text;
}

double BestSeconds(int repeat, const std::function<void()> &work)
{
    double best = 1e300;
    for (int k = 0; k < repeat; ++k) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> labelCounts{25000, 50000, 100000};
    int files = 20000;
    int repeat = 3;
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == QLatin1String("--labels")) {
            labelCounts.clear();
            for (const QString &n : value.split(QLatin1Char(',')))
                labelCounts << n.toInt();
            ++i;
        } else if (a == QLatin1String("--files")) {
            files = value.toInt();
            ++i;
        } else if (a == QLatin1String("--repeat")) {
            repeat = std::max(1, value.toInt());
            ++i;
        } else if (a == QLatin1String("--folder")) {
            folder = value;
            ++i;
        } else {
            std::fprintf(stderr, "usage: bench_hostile [--labels N[,N...]] [--files M] [--folder DIR] [--repeat K]\n");
            return 2;
        }
    }

    const Reporter quiet;
    for (int copies : labelCounts) {
        const QByteArray report = RepeatedLabelReport(copies);
        qsizetype missing = 0;
        const double s = BestSeconds(repeat, [&] {
            const ParseResult r = ParseReport(ReadReportLines(report, QStringLiteral("hostile.txt"), quiet),
                                               QStringLiteral("hostile.txt"), quiet);
            missing = r.Missing.size();
        });
        std::printf("repeated label: %7d copies  %8.3f s  %6.2f us/copy  (missing list %lld chars)\n", copies, s,
                    s * 1e6 / copies, static_cast<long long>(missing));
    }

    QTemporaryDir tmp;
    if (folder.isEmpty())
        folder = tmp.path();
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i) {
        QFile f(folder + QStringLiteral("/obs%1.18o").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.exists() && !f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "bench_hostile: cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    qsizetype listed = 0;
    const double s = BestSeconds(repeat, [&] {
        listed = FindMatchingFiles(folder + QStringLiteral("/*.18o"), false, quiet).size();
    });
    std::printf("wildcard search: %7d files   %8.3f s  %6.2f us/file  (queue %lld chars)\n", files, s,
                s * 1e6 / files, static_cast<long long>(listed));
    return 0;
}
