// A run counts each solution once and says what its rows mix: the same report saved twice, reports
// in unlike reference frames, reports of several marks.
#include "chartdata.h"
#include "numberformat.h"
#include "reportreader.h"
#include "rundriver.h"
#include "sessionrecord.h"
#include "test_tallisk_support.h"

#include <QtTest>

using namespace talliskt;

namespace {

const QString kSessions = QStringLiteral(TEST_DATA_DIR "/accumulator/sessions");

QByteArray Session(const QString &name)
{
    return ReadBytes(kSessions + QLatin1Char('/') + name);
}

// The report as a saved e-mail: a few header lines in front of its text.
QByteArray AsMail(const QByteArray &report)
{
    return QByteArray("From: opus@ngs.noaa.gov\r\nTo: surveyor@example.com\r\nSubject: OPUS solution\r\n"
                      "Content-Type: text/plain; charset=us-ascii\r\n\r\n")
           + report;
}

struct Recorder {
    QStringList log;
    RunCallbacks Callbacks()
    {
        RunCallbacks cb;
        cb.reporter.log = [this](const QString &s) { log.append(s); };
        cb.options = [] { return ProcessOptions(); };
        return cb;
    }
};

struct Run {
    Recorder rec;
    AccumulatorState state;
    RunResult result;
};

void RunOver(const QString &folder, Run &run)
{
    run.result = RunFolder(folder, run.state, run.rec.Callbacks());
}

} // namespace

class TestTalliskSolutions : public QObject {
    Q_OBJECT
private slots:
    void eachSolutionCountedOnce();
    void copiesBeyondTheListedCounted_data();
    void copiesBeyondTheListedCounted();
    void countLinesDigitGrouped_data();
    void countLinesDigitGrouped();
    void framesAndMarksSaid();
    void sessionsFollowTheRows();
};

void TestTalliskSolutions::eachSolutionCountedOnce()
{
    QTemporaryDir unique, doubled;
    QVERIFY(CopyReports(kSessions, unique.path()) == 4);
    QVERIFY(CopyReports(kSessions, doubled.path()) == 4);
    // The same e-mail saved again as .eml, and forwarded and saved once more; names after the
    // originals', so the originals are the ones that count.
    const QString d = doubled.path();
    WriteFile(d + QStringLiteral("/brwk-2023-10-03.txt.eml"), AsMail(Session(QStringLiteral("brwk-2023-10-03.txt"))));
    WriteFile(d + QStringLiteral("/fwd-brwk-2023-10-05.eml"),
              AsMail("---------- Forwarded message ---------\r\n\r\n" + Session(QStringLiteral("brwk-2023-10-05.txt"))));

    Run once, twice;
    RunOver(unique.path(), once);
    RunOver(d, twice);
    QCOMPARE(int(twice.result.Outcome), int(RunOutcome::Completed));
    QCOMPARE(twice.rec.log.filter(QStringLiteral("!!!! ")),
             (QStringList{QStringLiteral("!!!! ") + d + QStringLiteral("/brwk-2023-10-03.txt.eml: the same solution as ") + d
                              + QStringLiteral("/brwk-2023-10-03.txt; counted once"),
                          QStringLiteral("!!!! ") + d + QStringLiteral("/fwd-brwk-2023-10-05.eml: the same solution as ") + d
                              + QStringLiteral("/brwk-2023-10-05.txt; counted once")}));
    // As if the copies were not there: the same rows, the same statistics.
    QCOMPARE(twice.state.Sum.size(), 4);
    QCOMPARE(twice.state.Sum, once.state.Sum);
    for (int i = 0; i < kStatColumns; ++i) {
        QCOMPARE(twice.state.ColumnPoints[std::size_t(i)].size(), once.state.ColumnPoints[std::size_t(i)].size());
        QCOMPARE(twice.state.ColumnStats[std::size_t(i)].Avg, once.state.ColumnStats[std::size_t(i)].Avg);
        QCOMPARE(twice.state.ColumnStats[std::size_t(i)].Slope, once.state.ColumnStats[std::size_t(i)].Slope);
    }
    const QStringList a = ReadLines(once.result.SummaryFile), b = ReadLines(twice.result.SummaryFile);
    QCOMPARE(b.mid(1), a.mid(1));
    QCOMPARE(twice.state.ErrorCount, 0);
}

void TestTalliskSolutions::copiesBeyondTheListedCounted_data()
{
    QTest::addColumn<int>("copies");    // of one report, named copy-000.txt on
    QTest::addColumn<bool>("tooLarge"); // and a report too large to be read
    QTest::addColumn<int>("listed");    // duplicate lines named one by one
    QTest::addColumn<QString>("more");  // the line after them; empty for none
    QTest::addColumn<QString>("read");  // the line after the completion line; empty for none
    const QString more = QStringLiteral(" a solution counted already; counted once, not listed one by one");
    QTest::newRow("one report") << 1 << false << 0 << QString() << QString();
    QTest::newRow("two copies") << 2 << false << 1 << QString()
                                << QStringLiteral(" 2 reports read, 1 kept in the summary, 1 the same as another");
    QTest::newRow("as many copies as are listed")
        << 101 << false << 100 << QString()
        << QStringLiteral(" 101 reports read, 1 kept in the summary, 100 the same as another");
    QTest::newRow("one more") << 102 << false << 100 << QStringLiteral("!!!! 1 more report holds") + more
                              << QStringLiteral(" 102 reports read, 1 kept in the summary, 101 the same as another");
    QTest::newRow("two more") << 103 << false << 100 << QStringLiteral("!!!! 2 more reports hold") + more
                              << QStringLiteral(" 103 reports read, 1 kept in the summary, 102 the same as another");
    QTest::newRow("three more") << 104 << false << 100 << QStringLiteral("!!!! 3 more reports hold") + more
                                << QStringLiteral(" 104 reports read, 1 kept in the summary, 103 the same as another");
    QTest::newRow("one too large to read") << 1 << true << 0 << QString()
                                           << QStringLiteral(" 2 reports read, 1 kept in the summary");
}

void TestTalliskSolutions::copiesBeyondTheListedCounted()
{
    QFETCH(int, copies);
    QFETCH(bool, tooLarge);
    QFETCH(int, listed);
    QFETCH(QString, more);
    QFETCH(QString, read);
    QTemporaryDir tmp, other;
    const QString d = tmp.path();
    const QByteArray report = Session(QStringLiteral("brwk-2023-10-03.txt"));
    QVERIFY(!report.isEmpty());
    for (int i = 0; i < copies; ++i)
        WriteFile(d + QStringLiteral("/copy-%1.txt").arg(i, 3, 10, QLatin1Char('0')), report);
    if (tooLarge) {
        QFile big(d + QStringLiteral("/huge.txt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(kMaxReportBytes + 1));
    }

    Run run;
    RunOver(d, run);
    const QStringList &log = run.rec.log;
    QCOMPARE(int(run.result.Outcome), int(RunOutcome::Completed));
    QCOMPARE(run.state.Sum.size(), 1);
    QCOMPARE(run.result.ReportsRead, qint64(copies + (tooLarge ? 1 : 0)));
    QCOMPARE(run.result.Duplicates, qint64(copies - 1));
    // The first ones by name, each against the one that counts.
    QStringList duplicates;
    for (int i = 1; i <= listed; ++i)
        duplicates.append(QStringLiteral("!!!! ") + d + QStringLiteral("/copy-%1.txt: the same solution as ")
                                  .arg(i, 3, 10, QLatin1Char('0'))
                          + d + QStringLiteral("/copy-000.txt; counted once"));
    QCOMPARE(log.filter(QStringLiteral(": the same solution as ")), duplicates);
    const QStringList said = log.filter(QRegularExpression(QStringLiteral("^!!!! \\d")));
    QCOMPARE(said, more.isEmpty() ? QStringList() : QStringList{more});
    const int complete = int(log.indexOf(QStringLiteral("-----Process Complete-----")));
    QVERIFY(complete > 0);
    if (!more.isEmpty()) {
        // After the last report, before the end.
        const int at = int(log.indexOf(more));
        const int lastReport = int(log.lastIndexOf(QRegularExpression(QStringLiteral("\\d+  Process file .*"))));
        QVERIFY(lastReport > 0);
        QVERIFY(at > lastReport);
        QVERIFY(at < complete);
    }
    // The completion line as ever, the reports read after it.
    QVERIFY2(log.at(complete + 1).startsWith(QStringLiteral(" 1 files processed in ")), qPrintable(log.at(complete + 1)));
    QCOMPARE(log.mid(complete + 2), read.isEmpty() ? QStringList() : QStringList{read});

    // The summary written again elsewhere closes with the same counts.
    run.rec.log.clear();
    const RunResult again = WriteRunSummary(other.path(), run.state, run.result, run.rec.Callbacks());
    QVERIFY(again.SummaryWritten);
    QVERIFY(log.size() >= 2);
    QCOMPARE(log.at(0), QStringLiteral("-----Process Complete-----"));
    QVERIFY(log.at(1).startsWith(QStringLiteral(" 1 files processed in ")));
    QCOMPARE(log.mid(2), read.isEmpty() ? QStringList() : QStringList{read});
}

void TestTalliskSolutions::countLinesDigitGrouped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    const NumberFormatSettings saved = NumberFormat();
    NumberFormatSettings fmt;
    fmt.decimalSeparator = QLatin1Char(',');
    fmt.groupSeparator = QLatin1Char('.');
    SetNumberFormat(fmt);
    QTest::newRow("more") << MoreDuplicatesLine(999899)
                          << QStringLiteral("!!!! 999.899 more reports hold a solution counted already; counted "
                                            "once, not listed one by one");
    QTest::newRow("read, the same") << ReportsReadLine(1000000, 1, 999999)
                                    << QStringLiteral(" 1.000.000 reports read, 1 kept in the summary, 999.999 the "
                                                      "same as another");
    QTest::newRow("read, none the same") << ReportsReadLine(1000000, 999998, 0)
                                         << QStringLiteral(" 1.000.000 reports read, 999.998 kept in the summary");
    QTest::newRow("one read") << ReportsReadLine(1, 0, 0) << QStringLiteral(" 1 report read, 0 kept in the summary");
    QTest::newRow("each kept") << ReportsReadLine(1000, 1000, 0) << QString();
    QTest::newRow("nothing read") << ReportsReadLine(0, 0, 0) << QString();
    SetNumberFormat(saved);
}

void TestTalliskSolutions::countLinesDigitGrouped()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(line, expected);
}

void TestTalliskSolutions::framesAndMarksSaid()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(CopyReports(kSessions, d) == 4);
    // One session of the mark in the older frame, and one of another mark.
    QByteArray older = Session(QStringLiteral("brwk-2023-10-02.txt"));
    older.replace("NAD_83(2011)(EPOCH:2010.0000)", "NAD_83(CORS96)(EPOCH:2002.0000)");
    older.replace("ITRF2014 (EPOCH:2023.7520)", "ITRF00 (EPOCH:2023.7520)");
    WriteFile(d + QStringLiteral("/brwk-2023-10-02.txt"), older);
    QByteArray other = Session(QStringLiteral("brwk-2023-10-04.txt"));
    other.replace("brwk", "pond");
    WriteFile(d + QStringLiteral("/pond-2023-10-04.txt"), other);

    Run run;
    RunOver(d, run);
    const QStringList said = run.rec.log.filter(QRegularExpression(QStringLiteral("^!! ")));
    QCOMPARE(said,
             (QStringList{QStringLiteral("!! LAT1 ... SPC_Y mix reference frames: NAD_83(CORS96)(EPOCH:2002.0000) in 1 "
                                         "report, NAD_83(2011)(EPOCH:2010.0000) in 4 reports: their statistics and "
                                         "velocities compare unlike coordinates"),
                          QStringLiteral("!! LAT2 ... EL2_HT mix reference frames: ITRF00 in 1 report, ITRF2014 in 4 "
                                         "reports: their statistics and velocities compare unlike coordinates"),
                          QStringLiteral("!! The folder holds reports of 2 marks (BRWK 4, POND 1): the summary's "
                                         "statistics mix them")}));
    // Said, not refused: every report keeps its row, and nothing counts as an error.
    QCOMPARE(run.state.Sum.size(), 5);
    QCOMPARE(run.state.ErrorCount, 0);
}

void TestTalliskSolutions::sessionsFollowTheRows()
{
    // A copy is turned away before it is counted: the run keeps a session for each row it
    // keeps, in the rows' (summary) order, and its chart from them is the chart of its rows.
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(CopyReports(kSessions, d) == 4);
    WriteFile(d + QStringLiteral("/0-copy.txt"), Session(QStringLiteral("brwk-2023-10-04.txt")));
    for (bool ecef : {false, true}) {
        Run run;
        run.result = RunFolder(d, run.state, [&] {
            RunCallbacks cb = run.rec.Callbacks();
            cb.options = [ecef] {
                ProcessOptions opt;
                opt.IncludeECEF = ecef;
                return opt;
            };
            return cb;
        }());
        QCOMPARE(run.result.Duplicates, qint64(1));
        QCOMPARE(run.state.Sum.size(), 4);
        QCOMPARE(run.state.Sessions.size(), std::size_t(4));
        for (std::size_t i = 0; i < run.state.Sessions.size(); ++i) {
            const SessionRecord &s = run.state.Sessions[i];
            QCOMPARE(s.Row, run.state.Sum.at(qsizetype(i)));
            QCOMPARE(s.IncludeEcef, ecef);
            QCOMPARE(s.Mark, QStringLiteral("BRWK"));
        }
        // The copy, first by name, is the one that counts.
        QCOMPARE(run.state.Sessions[2].Cell(scSolutionFile).toString(), QStringLiteral("\"0-copy.txt\""));
        const ChartData fromSessions = ChartDataFromSessions(run.state.Sessions);
        QCOMPARE(VelocityLogLines(fromSessions), VelocityLogLines(ChartDataFromRows(run.state.Sum, ecef)));
        QCOMPARE(fromSessions.Marks.front().Series[ccNorth].Sessions(), 4);
    }
}

QTEST_MAIN(TestTalliskSolutions)
#include "test_tallisk_solutions.moc"
