// Tallisk where the machine misbehaves: a full disk (a small real tmpfs where it can be mounted,
// and the write limit of the platform layer), the program killed near the end of a run, entries
// of a report's name that are no regular files, a report changed between two cached runs, and an
// exception inside one report's processing. Whatever happens, the earlier files stay as they were,
// the log gives the system's reason, and the exit code says the run did not complete.
#include "chartrender.h"
#include "rundriver.h"
#include "smalldisk.h"
#include "summarytable.h"
#include "test_tallisk_support.h"
#include "talliskwindow.h"

#include "platform/platform.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace talliskt;

namespace {

// Copies of our test reports in `folder`, `rounds` times under names of their own, each round a
// session of its own.
int CopyRounds(const QString &folder, int rounds)
{
    int copied = 0;
    const QFileInfoList reports = QDir(TestReportsFolder()).entryInfoList(QDir::Files, QDir::Name);
    for (int round = 0; round < rounds; ++round)
        for (const QFileInfo &fi : reports) {
            const QString target = folder + QStringLiteral("/%1-").arg(round, 3, 10, QLatin1Char('0')) + fi.fileName();
            QFile in(fi.absoluteFilePath());
            if (!in.open(QIODevice::ReadOnly))
                return -1;
            QByteArray bytes = in.readAll();
            // Each round's sessions start a second apart from the last round's: one session saved
            // twice would count once.
            const qsizetype start = bytes.indexOf("START: ");
            if (start < 0 || bytes.size() < start + 27 || round > 59)
                return -1;
            bytes[start + 25] = char('0' + round / 10);
            bytes[start + 26] = char('0' + round % 10);
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                return -1;
            ++copied;
        }
    return copied;
}

// A summary as an earlier run would have left it: a header and `rows` rows.
QByteArray EarlierSummary(int rows)
{
    QByteArray bytes = SummaryHeaderLine(false).toUtf8() + "\r\n";
    for (int i = 0; i < rows; ++i)
        bytes += "2024/01/01  00:00:00\tearlier row " + QByteArray::number(i) + QByteArray(200, 'x') + "\r\n";
    return bytes;
}

// Every entry of `folder`, hidden ones too.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList ErrLines(const QByteArray &err)
{
    return QString::fromUtf8(err).split(QLatin1Char('\n'));
}

int RunTallisk(const QStringList &args, QByteArray &err, const QString &settings = QString(),
               int timeoutMs = 300000)
{
    return RunHeadless(QStringLiteral(TALLISK_EXE), args, err, settings, timeoutMs);
}

// A complete summary ends with its velocity row.
bool WholeSummary(const QByteArray &bytes)
{
    const qsizetype last = bytes.lastIndexOf("\r\nVelocity (m/yr)\t");
    return last > 0 && bytes.endsWith("\r\n") && bytes.indexOf("\r\n", last + 2) == bytes.size() - 2;
}

} // namespace

class TestTalliskHostile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        // The windows here behave as on a desktop; the program itself runs without a display.
        SetHeadless(false);
    }
    void init()
    {
        RecordMessageBoxes();
        Boxes().clear();
    }
    void cleanup() { platform::SetWriteLimitForTesting(-1); }

    void fullDiskKeepsThePreviousSummary_data();
    void fullDiskKeepsThePreviousSummary();
    void summaryWriteLimit_data();
    void summaryWriteLimit();
    void chartWriteLimit();
    void settingsOnAFullDisk();
    void settingsWriteLimit();
    void previousSummaryStaysThroughTheWrite();
    void killedNearTheEnd();
    void reportAppendedAfterACachedRun();
    void entriesThatAreNoReports_data();
    void entriesThatAreNoReports();
    void exceptionLoggedWithItsReason();
};

void TestTalliskHostile::fullDiskKeepsThePreviousSummary_data()
{
    QTest::addColumn<int>("roomBytes");
    QTest::addColumn<int>("earlierRows");
    // Room for part of the new summary: the file would be cut at a page.
    QTest::newRow("room for 8 KiB of it") << 8192 << 4;
    // No room at all, the earlier summary 14 KB, the new one over 16 KB.
    QTest::newRow("no room, summary over 16 KB") << 0 << 64;
}

void TestTalliskHostile::fullDiskKeepsThePreviousSummary()
{
    QFETCH(int, roomBytes);
    QFETCH(int, earlierRows);
    SmallDisk disk(1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.reason()));
    const int reports = CopyRounds(disk.path(), 12);
    QCOMPARE(reports, 60);
    const QString summary = disk.filePath(QStringLiteral("SUMMARY.prn"));
    const QByteArray earlier = EarlierSummary(earlierRows);
    WriteFile(summary, earlier);
    QVERIFY(disk.fill());
    if (roomBytes > 0) {
        const QString filler = disk.filePath(QStringLiteral(".filler"));
        QVERIFY(QFile::resize(filler, QFileInfo(filler).size() - roomBytes));
    }
    const QStringList before = Entries(disk.path());

    QByteArray err;
    QCOMPARE(RunTallisk(QStringList{QStringLiteral("-c"), QStringLiteral("-g"), disk.path()}, err), 1);
    const QStringList lines = ErrLines(err);
    QVERIFY2(!lines.contains(QStringLiteral("-----Process Complete-----")), err.constData());
    QVERIFY2(err.contains((QStringLiteral("Cannot write summary file ") + summary + QStringLiteral(": No space left on device")).toUtf8()),
             err.constData());
    QVERIFY2(lines.contains(QStringLiteral("!!!!! ") + summary +
                            QStringLiteral(" was not replaced: the previous summary is kept")),
             err.constData());
    QCOMPARE(ReadBytes(summary), earlier);
    // No temporary file left behind.
    QCOMPARE(Entries(disk.path()), before);
}

void TestTalliskHostile::summaryWriteLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("nothing written") << 0;
    QTest::newRow("cut after 8 KiB") << 8192;
    QTest::newRow("cut after 16 KiB") << 16384;
}

void TestTalliskHostile::summaryWriteLimit()
{
    // The same through the window, the disk made full by the platform layer's write limit.
    QFETCH(int, limit);
    QTemporaryDir tmp;
    QCOMPARE(CopyRounds(tmp.path(), 12), 60);
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    const QByteArray earlier = EarlierSummary(64);
    WriteFile(summary, earlier);
    const QStringList before = Entries(tmp.path());
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.cbCache->setChecked(false);
    w.Debug->setChecked(false);
    w.cbSaveChart->setChecked(false);
    platform::SetWriteLimitForTesting(limit);
    w.processNow();
    platform::SetWriteLimitForTesting(-1);
    QVERIFY(!w.LastRunCompleted());
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QCOMPARE(Boxes(), QStringList{QStringLiteral("Cannot write summary file ") + summary +
                                  QStringLiteral(": No space left on device")});
    const QStringList memo = w.LogLines();
    QVERIFY(!memo.contains(QStringLiteral("-----Process Complete-----")));
    QCOMPARE(memo.last(), QStringLiteral("!!!!! ") + summary +
                              QStringLiteral(" was not replaced: the previous summary is kept"));
    QCOMPARE(ReadBytes(summary), earlier);
    QCOMPARE(Entries(tmp.path()), before);
    // With room again the same run writes it whole.
    w.processNow();
    QVERIFY(w.LastRunCompleted());
    QVERIFY(WholeSummary(ReadBytes(summary)));
    QVERIFY(ReadBytes(summary).size() > 16384);
}

void TestTalliskHostile::chartWriteLimit()
{
    // SUMMARY.svg as well: drawn in memory, written whole or not at all.
    QTemporaryDir tmp;
    QCOMPARE(CopyTestReports(tmp.path()), 5);
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    const QString chart = tmp.path() + QStringLiteral("/SUMMARY.svg");
    WriteFile(chart, "<svg>earlier chart</svg>\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.cbSaveChart->setChecked(true);
    w.processNow();
    QVERIFY(w.LastRunCompleted());
    const QByteArray whole = ReadBytes(chart);
    QVERIFY(whole.size() > 1000);
    QVERIFY(whole.trimmed().endsWith("</svg>"));
    const QStringList rows = DataRows(ReadLines(summary));
    platform::SetWriteLimitForTesting(1000);
    try {
        WriteSummaryChart(summary, rows, false, Reporter());
        QFAIL("no error raised");
    } catch (const ChartFileError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot write chart file ") + chart +
                                  QStringLiteral(": No space left on device"));
    }
    platform::SetWriteLimitForTesting(-1);
    QCOMPARE(ReadBytes(chart), whole);
}

void TestTalliskHostile::settingsOnAFullDisk()
{
    // tallisk.ini on a full disk: the earlier settings stay, the program says why it could not
    // save them, and ends with 1 although its run completed.
    SmallDisk disk(256 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.reason()));
    QTemporaryDir reports;
    QCOMPARE(CopyTestReports(reports.path()), 5);
    const QString folder = disk.filePath(QStringLiteral("Tallisk"));
    QVERIFY(QDir().mkpath(folder));
    const QString ini = folder + QStringLiteral("/tallisk.ini");
    const QByteArray earlier = "[OPTIONS]\r\nPath=/somewhere/else/\r\nDebug=0\r\nECEF=1\r\n[OPTION]\r\nUseCache=0\r\n";
    WriteFile(ini, earlier);
    QVERIFY(disk.fill());
    QByteArray err;
    QCOMPARE(RunTallisk(QStringList{QStringLiteral("-g"), reports.path()}, err, disk.path()), 1);
    QVERIFY2(err.contains("-----Process Complete-----"), err.constData());
    QVERIFY2(err.contains((QStringLiteral("Unable to write to ") + ini + QStringLiteral(" (No space left on device)")).toUtf8()), err.constData());
    QCOMPARE(ReadBytes(ini), earlier);
    // No half-written file beside it; the run's lock file (empty) is the run's own.
    QStringList left = Entries(folder);
    left.removeIf([](const QString &name) {
        return name.startsWith(QLatin1String("run-")) && name.endsWith(QLatin1String(".lock"));
    });
    QCOMPARE(left, QStringList{QStringLiteral("tallisk.ini")});
}

void TestTalliskHostile::settingsWriteLimit()
{
    QTemporaryDir tmp;
    QByteArray earlier;
    QString ini;
    {
        TalliskWindow w;
        w.show();
        w.ePath->setText(tmp.path());
        ini = w.SettingsFile();
        w.close();
        QCOMPARE(w.ExitCode(), 0);
        earlier = ReadBytes(ini);
        QVERIFY(earlier.contains("[OPTIONS]"));
    }
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path() + QStringLiteral("/another"));
    platform::SetWriteLimitForTesting(10);
    w.close();
    platform::SetWriteLimitForTesting(-1);
    QCOMPARE(w.ExitCode(), 1);
    QCOMPARE(Boxes(), QStringList{QStringLiteral("Unable to write to ") + ini +
                                  QStringLiteral(" (No space left on device)")});
    QCOMPARE(ReadBytes(ini), earlier);
}

void TestTalliskHostile::previousSummaryStaysThroughTheWrite()
{
    // A program killed at any moment leaves a summary: the earlier one is there, whole, until the
    // new one takes its name.
    QTemporaryDir tmp;
    QCOMPARE(CopyTestReports(tmp.path()), 5);
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    const QByteArray earlier = EarlierSummary(3);
    WriteFile(summary, earlier);
    QStringList seen;
    RunCallbacks cb;
    cb.reporter.status = [&](const QString &s) {
        if (s.startsWith(QStringLiteral("Write results to ")) || s.startsWith(QStringLiteral("Sorting")))
            seen << s + (ReadBytes(summary) == earlier ? QStringLiteral(": earlier there") : QStringLiteral(": gone"));
    };
    AccumulatorState state;
    QCOMPARE(int(RunFolder(tmp.path(), state, cb).Outcome), int(RunOutcome::Completed));
    QCOMPARE(seen, (QStringList{QStringLiteral("Sorting results: earlier there"),
                                QStringLiteral("Write results to ") + summary + QStringLiteral(": earlier there")}));
    QVERIFY(WholeSummary(ReadBytes(summary)));
}

void TestTalliskHostile::killedNearTheEnd()
{
    // The real program killed (SIGKILL) at moments spread over a run: every time a summary is
    // there, the earlier one or the new one, whole.
    QTemporaryDir tmp;
    QCOMPARE(CopyRounds(tmp.path(), 20), 100);
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    const QByteArray earlier = EarlierSummary(3);
    const QStringList args{QStringLiteral("-c"), QStringLiteral("-g"), QStringLiteral("-d"), tmp.path()};
    QElapsedTimer clock;
    clock.start();
    QByteArray err;
    QCOMPARE(RunTallisk(args, err), 0);
    const qint64 runMs = qMax<qint64>(clock.elapsed(), 50);
    const QByteArray complete = ReadBytes(summary);
    QVERIFY(WholeSummary(complete));
    int killedBeforeTheEnd = 0;
    for (int i = 0; i < 12; ++i) {
        WriteFile(summary, earlier);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TALLISK_EXE), args);
        QVERIFY(p.waitForStarted());
        // From half the run to a little past its end.
        QTest::qWait(int(runMs / 2 + runMs * i / 18));
        if (p.state() == QProcess::Running) {
            ++killedBeforeTheEnd;
            ::kill(pid_t(p.processId()), SIGKILL);
        }
        if (p.state() != QProcess::NotRunning)
            QVERIFY(p.waitForFinished(60000));
        const QByteArray left = ReadBytes(summary);
        QVERIFY2(left == earlier || left == complete, qPrintable(QStringLiteral("kill %1 left %2 bytes").arg(i).arg(left.size())));
        const QStringList entries = Entries(tmp.path()).filter(QStringLiteral("SUMMARY"));
        // A killed writer may leave its temporary file, never a cut summary under the name.
        QVERIFY(entries.contains(QStringLiteral("SUMMARY.prn")));
    }
    QVERIFY(killedBeforeTheEnd > 0);
}

void TestTalliskHostile::reportAppendedAfterACachedRun()
{
    // A report appended to right after a cached run (within the same second): the next run reads
    // it again instead of trusting the cache.
    QTemporaryDir tmp;
    const QString report = tmp.path() + QStringLiteral("/point1.txt");
    const QByteArray text = ReadBytes(TestReport(QStringLiteral("alpn-0410.txt")));
    const qsizetype cut = text.indexOf("ARP HEIGHT:");
    QVERIFY(cut > 0);
    WriteFile(report, text.left(cut));
    QByteArray err;
    QCOMPARE(RunTallisk(QStringList{QStringLiteral("+c"), QStringLiteral("-g"), tmp.path()}, err), 0);
    const QString firstRow = DataRows(ReadLines(tmp.path() + QStringLiteral("/SUMMARY.prn"))).value(0);
    {
        QFile f(report);
        QVERIFY(f.open(QIODevice::Append));
        f.write(text.mid(cut));
    }
    QCOMPARE(RunTallisk(QStringList{QStringLiteral("+c"), QStringLiteral("-g"), tmp.path()}, err), 0);
    QVERIFY2(ErrLines(err).contains(QStringLiteral("00001  Process file ") + tmp.path() + QStringLiteral("/point1.txt")),
             err.constData());
    const QString secondRow = DataRows(ReadLines(tmp.path() + QStringLiteral("/SUMMARY.prn"))).value(0);
    // The values after the cut are in the row now.
    QVERIFY2(secondRow.size() > firstRow.size(), qPrintable(firstRow + QLatin1Char('\n') + secondRow));
    QCOMPARE(RunTallisk(QStringList{QStringLiteral("+c"), QStringLiteral("-g"), tmp.path()}, err), 0);
    QVERIFY2(ErrLines(err).contains(QStringLiteral("00001  Use cached results for ") + tmp.path() +
                                    QStringLiteral("/point1.txt")),
             err.constData());
}

void TestTalliskHostile::entriesThatAreNoReports_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    // The open of a FIFO waits for a writer: the program blocked there for good.
    QTest::newRow("FIFO named x.txt") << "fifo" << ": a FIFO, not a report file";
    // A device never ends: memory grew until the allocation failed.
    QTest::newRow("x.txt linked to /dev/zero") << "zero" << ": a device, not a report file";
    QTest::newRow("x.txt over 64 MiB") << "large" << ": 67.108.865 bytes, too large to be an OPUS report";
}

void TestTalliskHostile::entriesThatAreNoReports()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QTemporaryDir tmp;
    QCOMPARE(CopyTestReports(tmp.path()), 5);
    const QString name = tmp.path() + QStringLiteral("/x.txt");
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), name));
    } else {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(64) * 1024 * 1024 + 1));
    }
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(RunTallisk(QStringList{QStringLiteral("+c"), QStringLiteral("-g"), tmp.path()}, err, QString(), 60000), 0);
    const QStringList lines = ErrLines(err);
    QCOMPARE(lines.filter(QStringLiteral("x.txt")), QStringList{QStringLiteral("!!!!! Skipped ") + name + line});
    QVERIFY2(lines.contains(QStringLiteral("-----Process Complete-----")), err.constData());
    QCOMPARE(DataRows(ReadLines(tmp.path() + QStringLiteral("/SUMMARY.prn"))).size(), 5);
    QVERIFY(!QFileInfo::exists(name + QStringLiteral(".tkcf")));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

void TestTalliskHostile::exceptionLoggedWithItsReason()
{
    // Anything thrown while one report is processed (here the allocator giving up) is logged
    // with its reason; the other reports still make the summary.
    QTemporaryDir tmp;
    QCOMPARE(CopyTestReports(tmp.path()), 5);
    const QString failing = tmp.path() + QStringLiteral("/grnt-0408.txt");
    QStringList log;
    RunCallbacks cb;
    cb.reporter.log = [&log](const QString &s) { log << s; };
    cb.reporter.status = [&failing](const QString &s) {
        if (s.startsWith(QStringLiteral("PreRead")) && s.endsWith(failing))
            throw std::bad_alloc();
    };
    AccumulatorState state;
    const RunResult result = RunFolder(tmp.path(), state, cb);
    QCOMPARE(int(result.Outcome), int(RunOutcome::Completed));
    QCOMPARE(log.filter(QStringLiteral("Exception")),
             QStringList{QStringLiteral("!!!!! Exception processing ") + failing + QStringLiteral(": std::bad_alloc")});
    QCOMPARE(state.Sum.size(), 4);
    QVERIFY(log.contains(QStringLiteral("-----Process Complete-----")));
    QCOMPARE(DataRows(ReadLines(result.SummaryFile)).size(), 4);
}

QTEST_MAIN(TestTalliskHostile)
#include "test_tallisk_hostile.moc"
