// bench_parse: how long the engine takes to read and parse a folder of reports, against the
// time `cat` takes to read the same bytes.
//
// It fills a folder with copies of the example reports (the dates of each round of copies shifted
// by one more day, so every copy is a distinct solution), warms the page cache, then times
//   - `cat` of every file of the folder to /dev/null,
//   - reading the same bytes in this process,
//   - ProcessFile (no cache) for every report, as a run does,
//   - the end of a run: statistics, sort and writing SUMMARY.prn,
// each the best of --repeat runs, and prints the time per report and the ratio against `cat`.
//
// Usage: bench_parse [--reports N] [--examples DIR] [--folder DIR] [--repeat K] [--generate-only]
//   --reports   number of reports to generate (default 10000)
//   --examples  folder of example reports to copy (default: the project's examples/reports)
//   --folder    where to generate them (default: a temporary folder, removed afterwards);
//               an existing folder is emptied of earlier bench files first
//   --repeat    timed runs of each measure; the best counts (default 3)
//   --generate-only  only fill --folder with the copies and stop (for whole-program benchmarks)
#include "fileutil.h"
#include "numberformat.h"
#include "processfile.h"
#include "summarytable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace
{

struct Example {
    QString name;
    QByteArray bytes;
};

bool IsReportName(const QString &name)
{
    const QString n = name.toLower();
    return !n.startsWith(QLatin1Char('.')) &&
           (n.endsWith(QLatin1String(".txt")) || n.endsWith(QLatin1String(".eml")) ||
            n.endsWith(QLatin1String(".msg")));
}

QString ShiftDates(const QString &text, int days)
{
    static const QRegularExpression date(QStringLiteral("(\\d{4})/(\\d{2})/(\\d{2})"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (auto it = date.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        out += text.mid(last, m.capturedStart() - last);
        out += d.isValid() ? d.addDays(days).toString(QStringLiteral("yyyy/MM/dd")) : m.captured();
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

// The example's bytes with its dates shifted, in the example's own encoding.
QByteArray ShiftedCopy(const QByteArray &bytes, int days)
{
    if (bytes.startsWith("\xFF\xFE")) {
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                                (bytes.size() - 2) / 2);
        const QString shifted = ShiftDates(text, days);
        return QByteArray("\xFF\xFE") +
               QByteArray(reinterpret_cast<const char *>(shifted.utf16()), shifted.size() * 2);
    }
    return ShiftDates(QString::fromLatin1(bytes), days).toLatin1();
}

double Best(int repeat, const std::function<void()> &work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

int Fail(const QString &message)
{
    std::fprintf(stderr, "bench_parse: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetNumberFormat(NumberFormatSettings{});

    int reports = 10000;
    int repeat = 3;
    QString examples = QStringLiteral(EXAMPLES_DIR);
    QString folder;
    bool generateOnly = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--reports") && hasValue)
            reports = args.at(++i).toInt();
        else if (a == QLatin1String("--repeat") && hasValue)
            repeat = args.at(++i).toInt();
        else if (a == QLatin1String("--examples") && hasValue)
            examples = args.at(++i);
        else if (a == QLatin1String("--folder") && hasValue)
            folder = args.at(++i);
        else if (a == QLatin1String("--generate-only"))
            generateOnly = true;
        else
            return Fail(QStringLiteral("unknown argument ") + a +
                        QStringLiteral("; usage: bench_parse [--reports N] [--examples DIR] [--folder DIR]"
                                       " [--repeat K] [--generate-only]"));
    }
    if (reports < 1 || repeat < 1)
        return Fail(QStringLiteral("--reports and --repeat need a positive number"));
    if (generateOnly && folder.isEmpty())
        return Fail(QStringLiteral("--generate-only needs --folder"));

    // The examples to copy.
    QList<Example> sources;
    const QDir exDir(examples);
    for (const QString &name : exDir.entryList(QDir::Files, QDir::Name)) {
        if (!IsReportName(name))
            continue;
        QFile f(exDir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read ") + f.fileName());
        sources.append({name, f.readAll()});
    }
    if (sources.isEmpty())
        return Fail(QStringLiteral("no reports in ") + examples);

    // The folder of copies.
    QTemporaryDir tmp;
    if (folder.isEmpty()) {
        if (!tmp.isValid())
            return Fail(QStringLiteral("cannot create a temporary folder"));
        folder = tmp.path();
    }
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return Fail(QStringLiteral("cannot create ") + folder);
    for (const QString &name :
         dir.entryList({QStringLiteral("bench-*"), QStringLiteral("SUMMARY.prn")}, QDir::Files))
        dir.remove(name);
    qint64 totalBytes = 0;
    QStringList names;
    for (int k = 0; k < reports; ++k) {
        const Example &ex = sources.at(k % sources.size());
        const QByteArray bytes = ShiftedCopy(ex.bytes, k / int(sources.size()));
        const QString name = QStringLiteral("bench-%1-%2").arg(k, 5, 10, QLatin1Char('0')).arg(ex.name);
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return Fail(QStringLiteral("cannot write ") + f.fileName());
        totalBytes += bytes.size();
        names.append(name);
    }
    const QString folderPath = AddBackslash(dir.absolutePath());
    if (generateOnly) {
        std::printf("bench_parse: %d reports (%lld bytes) written to %s\n", reports, totalBytes,
                    qPrintable(folderPath));
        return 0;
    }

    // What the run reads: the folder's report files, as listed.
    QStringList files;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        if (IsReportName(name))
            files.append(folderPath + name);

    auto runCat = [&] {
        QProcess cat;
        cat.setWorkingDirectory(dir.absolutePath());
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("cat"), names);
        if (!cat.waitForFinished(-1) || cat.exitCode() != 0)
            std::fprintf(stderr, "bench_parse: cat failed\n");
    };
    auto readBytes = [&] {
        qint64 n = 0;
        for (const QString &fn : files) {
            QFile f(fn);
            if (f.open(QIODevice::ReadOnly))
                n += f.readAll().size();
        }
        if (n != totalBytes)
            std::fprintf(stderr, "bench_parse: read %lld of %lld bytes\n", n, totalBytes);
    };
    AccumulatorState state;
    ProcessOptions options; // no cache, no ECEF, no debug: the plain run
    const Reporter quiet;
    auto parseAll = [&] {
        ClearRunState(state);
        for (const QString &fn : files)
            ProcessFile(fn, state, options, quiet);
    };
    auto finishRun = [&] {
        QStringList rows = state.Sum;
        state.ColumnStats = ComputeAllStats(state.ColumnPoints);
        SortSummaryRows(rows);
        WriteSummaryFile(SummaryFileName(folderPath), rows, state.ColumnStats, options.IncludeECEF);
    };

    runCat(); // warm the page cache: every measure reads from memory
    try {
        const double tCat = Best(repeat, runCat);
        const double tRead = Best(repeat, readBytes);
        const double tParse = Best(repeat, parseAll);
        const double tFinish = Best(repeat, finishRun);
        const int n = int(files.size());
        std::printf("bench_parse: %d reports (%lld bytes, copies of %d examples) in %s\n", n, totalBytes,
                    int(sources.size()), qPrintable(folderPath));
        std::printf("  cat of the folder             %8.3f s\n", tCat);
        std::printf("  read the bytes in process     %8.3f s\n", tRead);
        std::printf("  ProcessFile, no cache         %8.3f s   %7.1f us per report\n", tParse,
                    tParse / n * 1e6);
        std::printf("  statistics, sort, SUMMARY.prn %8.3f s\n", tFinish);
        std::printf("  ratio ProcessFile / cat       %8.2f x   (goal: within 3x)\n", tParse / tCat);
        std::printf("  ratio ProcessFile / read      %8.2f x\n", tParse / tRead);
        std::printf("  rows %lld, reports with missing values %d (best of %d runs each)\n",
                    static_cast<long long>(state.Sum.size()), state.ErrorCount, repeat);
    } catch (const RunError &e) {
        return Fail(e.Message());
    }
    return 0;
}
