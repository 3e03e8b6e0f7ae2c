// Tallisk's runs through the window: button states, "Quit Now", closing during a run, a folder
// that ends the run, an empty folder, the debug trace, the automatic run and its end, and a
// folder of reports with and without the cache.
#include "chartwindow.h"
#include "debugtrace.h"
#include "fileutil.h"
#include "platform/platform.h"
#include "rundriver.h"
#include "summarytable.h"
#include "talliskconfig.h"
#include "talliskwindow.h"
#include "test_tallisk_cacherun.h"
#include "test_tallisk_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace talliskt;

class TestTalliskRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void buttonStates();
    void quitNowDuringRun();
    void closeDuringRun();
    void subFolderNamedLikeReportEndsRun();
    void emptyFolder();
    void readOnlyFolderOffersOutputFolder_data();
    void readOnlyFolderOffersOutputFolder();
    void outputFolderTakesSummaryAndChart();
    void memoCapDuringLongRun();
    void missingFolderEndsWithError_data();
    void missingFolderEndsWithError();
    void emptyPathUsesWorkingFolder();
    void twoRunsStartAfresh();
    void debugTrace_data();
    void debugTrace();
    void debugTraceSharedByExtensions();
    void debugTraceKeepsBytes_data();
    void debugTraceKeepsBytes();
    void unwritableTrace_data();
    void unwritableTrace();
    void unknownErrorEndsRunCleanly();
    void automaticRunEndsProgram();
    void automaticRunClearsCacheFirst();
    void automaticRunWithErrorStaysOpen();
    void automaticRunWithErrorEndsHeadless();
    void headlessStartWithNothingToDo_data();
    void headlessStartWithNothingToDo();
    void reportsCachedAndUncached_data();
    void reportsCachedAndUncached();
    void wholeProgramHeadless();
    void wholeProgramHeadlessErrorEnds();
    void wholeProgramHeadlessReadOnlyFolder_data();
    void wholeProgramHeadlessReadOnlyFolder();
    void wholeProgramHeadlessKeepsPlacement();
    void wholeProgramHeadlessNothingToDo_data();
    void wholeProgramHeadlessNothingToDo();
    void wholeProgramInfoSwitches_data();
    void wholeProgramInfoSwitches();
    void windowFollowsLongRun();
    void escapeStopsRun();
    void focusReturnsAfterRun_data();
    void focusReturnsAfterRun();
    void recentFoldersFromRuns();
    void recentFoldersKeepTen();
    void runWaitsForAnotherOnItsFolder_data();
    void runWaitsForAnotherOnItsFolder();
    void wholeProgramWaitsForAnotherRun();
    void settingsMergedKeyByKey();

private:
    QString m_ini;
};

namespace {
QStringList MemoLines(TalliskWindow &w)
{
    return w.LogLines();
}

// Calls `action` from inside the run, the first time a log line starting with `prefix` appears;
// `queued` delivers it as a posted event that the log's event pumping picks up, as a click would.
void OnLogLine(TalliskWindow &w, const QString &prefix, std::function<void()> action, bool queued)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(&w, &TalliskWindow::Logged, &w, [&w, prefix, action, queued, done](const QString &line) {
        if (*done || !line.startsWith(prefix))
            return;
        *done = true;
        if (queued)
            QTimer::singleShot(0, &w, action);
        else
            action();
    });
}
// What the window really shows: on the offscreen platform the screen's grab is what was painted
// into the window's backing store, while QWidget::grab() draws the widgets afresh.
QImage Painted(QWidget &w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage Rendered(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Copies of every example report in `folder`, rounds `first` to `first` + `count` - 1, each copy
// under a name of its own.
bool CopyExampleReports(const QString &folder, int first, int count)
{
    const QFileInfoList reports = QDir(QStringLiteral(SOURCE_DIR "/examples/reports"))
                                      .entryInfoList({QStringLiteral("*.txt"), QStringLiteral("*.eml")}, QDir::Files);
    if (reports.isEmpty())
        return false;
    for (int round = first; round < first + count; ++round)
        for (const QFileInfo &fi : reports)
            if (!QFile::copy(fi.absoluteFilePath(),
                             folder + QStringLiteral("/%1-").arg(round, 4, 10, QLatin1Char('0')) + fi.fileName()))
                return false;
    return true;
}
} // namespace

void TestTalliskRun::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    // A steady text cursor: what is painted can then be compared with a fresh drawing.
    QApplication::setCursorFlashTime(0);
    // The windows here behave as on a desktop unless a case says otherwise.
    SetHeadless(false);
    RecordMessageBoxes();
    m_ini = TalliskSettingsPath(QCoreApplication::applicationFilePath());
}

void TestTalliskRun::init()
{
    QFile::remove(m_ini);
    Boxes().clear();
}

void TestTalliskRun::buttonStates()
{
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 2);
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    QList<bool> during;  // Process Now, Quit Now, Show Output File while the first report runs
    OnLogLine(w, QStringLiteral("00001"), [&] {
        during << w.btGO->isEnabled() << w.btQuit->isEnabled() << w.btOpenOutputFile->isEnabled() << w.Running();
    }, false);
    QTest::mouseClick(w.btGO, Qt::LeftButton);
    QCOMPARE(during, (QList<bool>{false, true, false, true}));
    QVERIFY(!w.Running());
    QVERIFY(w.LastRunSucceeded());
    QVERIFY(w.btGO->isEnabled());
    QVERIFY(!w.btQuit->isEnabled());
    QVERIFY(w.btOpenOutputFile->isEnabled());
    QVERIFY(Boxes().isEmpty());
    const QStringList lines = MemoLines(w);
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("-----Process Complete-----"));
    QCOMPARE(w.Status->currentMessage(), QString());

    // A folder without a summary, taken from the chooser, disables "Show Output File"; the one
    // with its summary enables it again.
    QTemporaryDir empty;
    w.FolderChooser = [&empty](const QString &, const QString &) { return empty.path(); };
    QTest::mouseClick(w.btBrowse, Qt::LeftButton);
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QVERIFY(w.btGO->isEnabled());
    w.FolderChooser = [&tmp](const QString &, const QString &) { return tmp.path(); };
    QTest::mouseClick(w.btBrowse, Qt::LeftButton);
    QVERIFY(w.btOpenOutputFile->isEnabled());
}

void TestTalliskRun::quitNowDuringRun()
{
    QTemporaryDir tmp;
    const int reports = CopyTestReports(tmp.path());
    QVERIFY(reports > 3);
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    WriteFile(summary, "previous summary\r\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    OnLogLine(w, QStringLiteral("00002"), [&w] { QTest::mouseClick(w.btQuit, Qt::LeftButton); }, true);
    w.processNow();
    // The second report was finished; the loop stopped before the third.
    QCOMPARE(w.Sum.size(), 2);
    const QStringList lines = MemoLines(w);
    QVERIFY(lines.contains(QStringLiteral("User attempts to QUIT by pushing button...")));
    QCOMPARE(lines.last(), QStringLiteral("User aborted compilation!"));
    QCOMPARE(w.Status->currentMessage(), QStringLiteral("User aborted compilation!"));
    QVERIFY(!lines.contains(QStringLiteral("-----Process Complete-----")));
    // The previous summary stays as it was, and the log says it was not replaced.
    QCOMPARE(ReadBytes(summary), QByteArray("previous summary\r\n"));
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("!!!!! ") + w.ePath->text() +
                 QStringLiteral("/SUMMARY.prn was not replaced: the previous summary is kept"));
    QVERIFY(w.btGO->isEnabled());
    QVERIFY(!w.btQuit->isEnabled());
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QVERIFY(Boxes().isEmpty());
}

void TestTalliskRun::closeDuringRun()
{
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 3);
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    OnLogLine(w, QStringLiteral("00002"), [&w] { w.close(); }, true);
    w.processNow();
    // Still open when the run has unwound; it closes right after.
    QCOMPARE(w.Sum.size(), 2);
    const QStringList lines = MemoLines(w);
    QCOMPARE(lines.last(), QStringLiteral("User aborted compilation!"));
    // Reported: the log said the Quit button was pushed.
    QVERIFY(lines.contains(QStringLiteral("User attempts to QUIT by closing the window...")));
    QVERIFY(!lines.contains(QStringLiteral("User attempts to QUIT by pushing button...")));
    QTRY_VERIFY(!w.isVisible());
}

void TestTalliskRun::subFolderNamedLikeReportEndsRun()
{
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 0);
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/old.txt")));
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    WriteFile(summary, "previous summary\r\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.btOpenOutputFile->setEnabled(true);
    QTest::mouseClick(w.btGO, Qt::LeftButton);
    QVERIFY(!w.LastRunSucceeded());
    QCOMPARE(Boxes().size(), 1);
    QVERIFY2(Boxes().first().contains(QStringLiteral("old.txt")), qPrintable(Boxes().first()));
    QCOMPARE(ReadBytes(summary), QByteArray("previous summary\r\n"));
    QVERIFY(w.btGO->isEnabled());
    QVERIFY(!w.btQuit->isEnabled());
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QVERIFY(!MemoLines(w).contains(QStringLiteral("-----Process Complete-----")));
}

void TestTalliskRun::emptyFolder()
{
    QTemporaryDir tmp;
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.processNow();
    const QString summaryFile = tmp.path() + QStringLiteral("/SUMMARY.prn");
    const QStringList summary = ReadLines(summaryFile);
    QCOMPARE(summary.size(), 9);
    QCOMPARE(summary[0], SummaryHeaderLine(false));
    QCOMPARE(summary[1], QString());
    // Statistics of no values are empty cells: reported as rows of zeros.
    QCOMPARE(summary.mid(2), SummaryStatisticsLines(ComputeAllStats(PointsPerColumn()), false));
    QVERIFY(!summary.join(QLatin1Char('\n')).contains(QLatin1Char('0')));
    const QStringList lines = MemoLines(w);
    QCOMPARE(lines[lines.size() - 4], QStringLiteral("-----Process Path ") + tmp.path() + QStringLiteral("/-----"));
    QCOMPARE(lines[lines.size() - 3], QStringLiteral("!!!! The folder ") + tmp.path() +
                                          QStringLiteral("/ holds no OPUS report (no .txt, .eml or .msg file)"));
    QCOMPARE(lines[lines.size() - 2], QStringLiteral("-----Process Complete-----"));
    QVERIFY2(lines.last().startsWith(QStringLiteral(" 0 files processed in ")), qPrintable(lines.last()));
    QVERIFY(lines.last().endsWith(QStringLiteral(" seconds.")));
    QVERIFY(w.btOpenOutputFile->isEnabled());
    // Reported: Show Chart did nothing at all. It says there is nothing to draw, and opens nothing.
    QVERIFY(w.btShowChart->isEnabled());
    QTest::mouseClick(w.btShowChart, Qt::LeftButton);
    const QString nothing = QStringLiteral("Nothing to chart: ") + summaryFile +
                            QStringLiteral(" holds no OPUS solution with a start time");
    QCOMPARE(MemoLines(w).last(), nothing);
    QCOMPARE(w.Status->currentMessage(), nothing);
    QVERIFY(!ChartWindowOf(&w));
    QVERIFY(Boxes().isEmpty());
}

void TestTalliskRun::readOnlyFolderOffersOutputFolder_data()
{
    QTest::addColumn<bool>("accept");   // the offer of an output folder
    QTest::addColumn<bool>("choose");   // a folder is chosen (not cancelled)
    QTest::newRow("offer declined") << false << false;
    QTest::newRow("folder chooser cancelled") << true << false;
    QTest::newRow("another folder chosen") << true << true;
}

void TestTalliskRun::readOnlyFolderOffersOutputFolder()
{
    // Reported: a read-only report folder (an archive on a share) gave "Cannot write summary
    // file ...", then a status line "Write results to .../SUMMARY.prn" and a greyed Show Chart,
    // although every report was read.
    QFETCH(bool, accept);
    QFETCH(bool, choose);
    QTemporaryDir tmp, other;
    const QString folder = tmp.path() + QStringLiteral("/archive");
    QVERIFY(QDir().mkpath(folder));
    const int reports = CopyTestReports(folder);
    QVERIFY(reports > 2);
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString summary = folder + QStringLiteral("/SUMMARY.prn");
    TalliskWindow w;
    w.show();
    w.ePath->setText(folder);
    w.cbCache->setChecked(false);
    w.cbSaveChart->setChecked(false);
    QStringList offered;
    w.OfferOutputFolder = [&offered, accept](const QString &failure) {
        offered << failure;
        return accept;
    };
    QStringList chooserStarts;
    w.FolderChooser = [&](const QString &caption, const QString &start) {
        chooserStarts << caption + QLatin1Char('|') + start;
        return choose ? other.path() : QString();
    };
    w.processNow();
    const bool readOnlyStill = !QFileInfo::exists(summary);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(readOnlyStill);

    const QString failure = QStringLiteral("Cannot write summary file ") + summary + QStringLiteral(": the folder is read-only");
    QCOMPARE(offered, QStringList{failure});
    QCOMPARE(chooserStarts, accept ? QStringList{QStringLiteral("Output Folder|") + folder} : QStringList());
    QVERIFY(Boxes().isEmpty());
    QCOMPARE(w.Sum.size(), reports);
    const QStringList lines = MemoLines(w);
    QVERIFY(lines.contains(QStringLiteral("!!!!! ") + failure));
    QVERIFY(lines.contains(QStringLiteral("!!!!! ") + summary + QStringLiteral(" was not written")));
    // The chart needs the reports' rows, not the file.
    QVERIFY(w.btShowChart->isEnabled());
    if (choose) {
        const QString written = other.path() + QStringLiteral("/SUMMARY.prn");
        QCOMPARE(w.eOutputFolder->text(), other.path() + QLatin1Char('/'));
        QCOMPARE(DataRows(ReadLines(written)), w.Sum);
        QVERIFY(w.LastRunCompleted());
        QVERIFY(w.LastRunSucceeded());
        QVERIFY(w.btOpenOutputFile->isEnabled());
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("-----Process Complete-----"));
        QCOMPARE(w.Status->currentMessage(), QString());
        return;
    }
    // The status line tells the truth, and nothing claims a file that is not there.
    QCOMPARE(w.Status->currentMessage(), summary + QStringLiteral(" was not written: the folder is read-only"));
    QVERIFY(!lines.contains(QStringLiteral("-----Process Complete-----")));
    QVERIFY(!w.LastRunCompleted());
    QVERIFY(!w.LastRunSucceeded());
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QCOMPARE(w.eOutputFolder->text(), QString());
    QTest::mouseClick(w.btShowChart, Qt::LeftButton);
    ChartWindow *chart = ChartWindowOf(&w);
    QVERIFY(chart);
    QVERIFY(chart->isVisible());
    QVERIFY(ChartHasSessions(chart->Data()));
    QCOMPARE(chart->Data().Marks.size(), ChartDataFromRows(w.Sum, false).Marks.size());
    QVERIFY(Boxes().isEmpty());
    chart->close();
}

void TestTalliskRun::outputFolderTakesSummaryAndChart()
{
    // SUMMARY.prn and SUMMARY.svg go to the output folder; the cache files stay with the reports.
    QTemporaryDir reports, output;
    const int count = CopyTestReports(reports.path());
    QVERIFY(count > 0);
    TalliskWindow w;
    w.show();
    w.ePath->setText(reports.path());
    w.FolderChooser = [&output](const QString &caption, const QString &) {
        return caption == QStringLiteral("Output Folder") ? output.path() : QString();
    };
    QTest::mouseClick(w.btOutputFolder, Qt::LeftButton);
    QCOMPARE(w.eOutputFolder->text(), output.path() + QLatin1Char('/'));
    QCOMPARE(w.SummaryFolder(), output.path() + QLatin1Char('/'));
    w.cbCache->setChecked(true);
    w.cbSaveChart->setChecked(true);
    w.processNow();
    QVERIFY(w.LastRunCompleted());
    QCOMPARE(QDir(output.path()).entryList(QDir::Files, QDir::Name), (SL({"SUMMARY.prn", "SUMMARY.svg"})));
    QCOMPARE(DataRows(ReadLines(output.path() + QStringLiteral("/SUMMARY.prn"))).size(), count);
    const QStringList inReports = QDir(reports.path()).entryList(QDir::Files, QDir::Name);
    QVERIFY(!inReports.contains(QStringLiteral("SUMMARY.prn")));
    QVERIFY(!inReports.contains(QStringLiteral("SUMMARY.svg")));
    QCOMPARE(QDir(reports.path()).entryList({QStringLiteral("*.tkcf")}, QDir::Files).size(), count);
    // Show Output File shows the summary where it went.
    QString shown;
    w.OutputFileShower = [&shown](const QString &file) { shown = file; };
    QTest::mouseClick(w.btOpenOutputFile, Qt::LeftButton);
    QCOMPARE(shown, output.path() + QStringLiteral("/SUMMARY.prn"));
    // Kept with the settings.
    w.close();
    TalliskSettings s;
    ReadTalliskSettings(m_ini, s);
    QCOMPARE(s.OutputFolder, output.path() + QLatin1Char('/'));
}

void TestTalliskRun::memoCapDuringLongRun()
{
    // During a run the memo is brought up to date in batches; it must end up holding exactly
    // what one line at a time would have left.
    QTemporaryDir tmp;
    for (int i = 0; i < 450; ++i)
        WriteFile(tmp.path() + QStringLiteral("/n%1.txt").arg(i), "Not an OPUS report.\r\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    QStringList expected = MemoLines(w);
    QObject::connect(&w, &TalliskWindow::Logged, &w, [&expected](const QString &line) {
        if (expected.size() > 320)
            expected = expected.mid(expected.size() - 300);
        expected.append(line);
    });
    w.processNow();
    QVERIFY(w.LastRunSucceeded());
    QCOMPARE(w.LogLineCount(), int(expected.size()));
    QCOMPARE(MemoLines(w), expected);
    QVERIFY(expected.size() <= 321);
    QVERIFY(expected.last().endsWith(QStringLiteral(" seconds.")));
}

void TestTalliskRun::missingFolderEndsWithError_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("said");
    // Reported: the box spoke of SUMMARY.prn, the log said nothing and the status line still
    // read "Write results to ...".
    QTest::newRow("no such folder") << false << QStringLiteral(" does not exist");
    QTest::newRow("a file where the folder should be") << true << QStringLiteral(" is a file, not a folder");
}

void TestTalliskRun::missingFolderEndsWithError()
{
    // Nothing to list, and no folder to write the summary into.
    QFETCH(bool, file);
    QFETCH(QString, said);
    QTemporaryDir tmp;
    const QString missing = tmp.path() + QStringLiteral("/not there");
    if (file)
        WriteFile(missing, "not a folder\r\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(missing);
    w.processNow();
    QVERIFY(!w.LastRunSucceeded());
    const QString sentence = QStringLiteral("The folder ") + missing + QLatin1Char('/') + said;
    QCOMPARE(MissingFolderText(missing), sentence);
    QCOMPARE(Boxes(), QStringList{sentence});
    const QStringList lines = MemoLines(w);
    QCOMPARE(lines.last(), QStringLiteral("!!!!! ") + sentence);
    QCOMPARE(lines.at(lines.size() - 2),
             QStringLiteral("-----Process Path ") + missing + QStringLiteral("/-----"));
    QCOMPARE(w.Status->currentMessage(), sentence);
    QCOMPARE(QFileInfo::exists(missing), file);
    QVERIFY(!QFileInfo::exists(missing + QStringLiteral("/SUMMARY.prn")));
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QVERIFY(!w.btQuit->isEnabled());
    QVERIFY(w.btGO->isEnabled());
    QVERIFY(!lines.contains(QStringLiteral("-----Process Complete-----")));
}

void TestTalliskRun::emptyPathUsesWorkingFolder()
{
    QTemporaryDir tmp;
    WriteFile(tmp.path() + QStringLiteral("/readme.txt"), "Not an OPUS report.\r\n");
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    TalliskWindow w;
    w.show();
    w.ePath->clear();
    w.processNow();
    QDir::setCurrent(oldCwd);
    const QStringList rows = DataRows(ReadLines(tmp.path() + QStringLiteral("/SUMMARY.prn")));
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(QStringLiteral("\"readme.txt\"")), qPrintable(rows[0]));
    QVERIFY(MemoLines(w).contains(QStringLiteral("-----Process Path -----")));
}

void TestTalliskRun::twoRunsStartAfresh()
{
    QTemporaryDir one, two;
    QVERIFY(CopyTestReports(one.path()) > 1);
    WriteFile(two.path() + QStringLiteral("/readme.txt"), "Not an OPUS report.\r\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(one.path());
    w.processNow();
    QVERIFY(w.Sum.size() > 1);
    w.ePath->setText(two.path());
    w.processNow();
    // Only the read-me's row is left of the first run; it has no value, so no list has a point.
    QCOMPARE(w.Sum.size(), 1);
    for (const PointList &list : w.State.ColumnPoints)
        QCOMPARE(list.size(), size_t(0));
}

void TestTalliskRun::debugTrace_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("cache");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("traceExists");
    QTest::addColumn<bool>("onlyHeader");
    QTest::newRow("debug on: second run's lines only") << true << false << 2 << true << false;
    QTest::newRow("debug off: old trace deleted, none made") << false << false << 1 << false << false;
    QTest::newRow("cached report: heading only") << true << true << 2 << true << true;
}

void TestTalliskRun::debugTrace()
{
    QFETCH(bool, debug);
    QFETCH(bool, cache);
    QFETCH(int, runs);
    QFETCH(bool, traceExists);
    QFETCH(bool, onlyHeader);
    QTemporaryDir tmp;
    const QString report = tmp.path() + QStringLiteral("/point1.txt");
    QVERIFY(QFile::copy(TestReport(QStringLiteral("alpn-0410.txt")), report));
    QFile::setPermissions(report, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString trace = tmp.path() + QStringLiteral("/point1.debug");
    WriteFile(trace, "stale trace\r\n");
    // A trace of no report in the folder is nobody's to delete.
    const QString notes = tmp.path() + QStringLiteral("/notes.debug");
    WriteFile(notes, "notes\r\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.Debug->setChecked(debug);
    w.cbCache->setChecked(cache);
    for (int i = 0; i < runs; ++i)
        w.processNow();
    QVERIFY(w.LastRunSucceeded());
    QCOMPARE(QFile::exists(trace), traceExists);
    QCOMPARE(ReadBytes(notes), QByteArray("notes\r\n"));
    QCOMPARE(w.DBGFN, trace);
    if (!traceExists)
        return;
    const QByteArray bytes = ReadBytes(trace);
    QVERIFY(bytes.endsWith("\r\n"));
    const QStringList lines = ReadLines(trace);
    QVERIFY2(lines[0].startsWith(QStringLiteral("# Opened ") + report + QStringLiteral(" at ")), qPrintable(lines[0]));
    QCOMPARE(lines.filter(QStringLiteral("# Opened ")).size(), 1);
    QVERIFY(!lines.contains(QStringLiteral("stale trace")));
    if (onlyHeader)
        QCOMPARE(lines.size(), 1);
    else
        QVERIFY(lines.size() > 10);
}

void TestTalliskRun::debugTraceSharedByExtensions()
{
    QTemporaryDir tmp;
    for (const char *name : {"/point1.txt", "/point1.eml"}) {
        const QString target = tmp.path() + QLatin1String(name);
        QVERIFY(QFile::copy(TestReport(QStringLiteral("alpn-0410.txt")), target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.Debug->setChecked(true);
    w.processNow();
    // The report processed later owns the one trace.
    const QStringList lines = ReadLines(tmp.path() + QStringLiteral("/point1.debug"));
    QCOMPARE(lines.filter(QStringLiteral("# Opened ")).size(), 1);
    QVERIFY(lines[0].startsWith(QStringLiteral("# Opened ") + w.DBGFN.left(w.DBGFN.size() - 6)));
    const QStringList processed = MemoLines(w).filter(QStringLiteral("  Process file "));
    QCOMPARE(processed.size(), 2);
    const QString later = processed.last().mid(processed.last().indexOf(QStringLiteral("  Process file ")) + 15);
    QVERIFY2(lines[0].startsWith(QStringLiteral("# Opened ") + later + QStringLiteral(" at ")), qPrintable(lines[0]));
}

void TestTalliskRun::debugTraceKeepsBytes_data()
{
    // A line put into a report, as its bytes; the report's name.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    // Reported: "\u201cNONE\u201d" in UTF-8 came out as "\u00e2NONE\u00e2" and more.
    QTest::newRow("UTF-8 curly quotes")
        << QByteArray("ANT NOTE: \xe2\x80\x9cNONE\xe2\x80\x9d") << QStringLiteral("point1.txt");
    QTest::newRow("Windows-1252 curly quotes")
        << QByteArray("ANT NOTE: \x93NONE\x94") << QStringLiteral("point1.txt");
    QTest::newRow("Latin-1 degree sign")
        << QByteArray("LAT NOTE: 45\xb0 12'") << QStringLiteral("point1.txt");
    // The heading is ours: the report's name as the file system spells it.
    QTest::newRow("report name beyond ASCII")
        << QByteArray("ANT NOTE: \xe2\x80\x9cNONE\xe2\x80\x9d") << QStringLiteral("p\u00fcnkt1.txt");
}

void TestTalliskRun::debugTraceKeepsBytes()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QTemporaryDir tmp;
    const QString report = tmp.path() + QLatin1Char('/') + name;
    QByteArray bytes = ReadBytes(TestReport(QStringLiteral("alpn-0410.txt")));
    QVERIFY(bytes.startsWith("FILE: "));
    bytes.insert(bytes.indexOf("\r\n") + 2, line + "\r\n");
    WriteFile(report, bytes);
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.Debug->setChecked(true);
    w.processNow();
    QVERIFY(w.LastRunSucceeded());
    const QByteArray trace = ReadBytes(DebugTraceName(report));
    QVERIFY2(trace.startsWith(QByteArray("# Opened " + report.toUtf8() + " at ")),
             trace.left(200).constData());
    // The line as the report holds it, byte for byte.
    QVERIFY2(trace.contains(QByteArray("\r\n" + line + "\r\n")), trace.left(400).constData());
    QCOMPARE(DebugTraceBytes(QString::fromLatin1(line)), line);
}

void TestTalliskRun::unwritableTrace_data()
{
    QTest::addColumn<bool>("debug");
    // With "Debug" on the trace that cannot be created ends the run like any file error.
    QTest::newRow("debug on: the run ends, previous summary kept") << true;
    // With "Debug" off no trace file is ever opened.
    QTest::newRow("debug off: the run completes") << false;
}

void TestTalliskRun::unwritableTrace()
{
    QFETCH(bool, debug);
    QTemporaryDir tmp;
    const QString report = tmp.path() + QStringLiteral("/point1.txt");
    QVERIFY(QFile::copy(TestReport(QStringLiteral("alpn-0410.txt")), report));
    QFile::setPermissions(report, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A folder where the trace belongs: no file can be opened there, whoever runs the test.
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/point1.debug")));
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    WriteFile(summary, "previous summary\r\n");
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    w.Debug->setChecked(debug);
    w.processNow();
    QCOMPARE(w.LastRunSucceeded(), !debug);
    QVERIFY(!w.btQuit->isEnabled());
    QVERIFY(w.btGO->isEnabled());
    QCOMPARE(w.btOpenOutputFile->isEnabled(), !debug);
    if (debug) {
        QCOMPARE(Boxes().size(), 1);
        QVERIFY2(Boxes().first().contains(QStringLiteral("point1.debug")), qPrintable(Boxes().first()));
        QCOMPARE(ReadBytes(summary), QByteArray("previous summary\r\n"));
        QVERIFY(!MemoLines(w).contains(QStringLiteral("-----Process Complete-----")));
    } else {
        QVERIFY(Boxes().isEmpty());
        QCOMPARE(DataRows(ReadLines(summary)).size(), 1);
    }
}

void TestTalliskRun::unknownErrorEndsRunCleanly()
{
    // Something that is no std::exception escapes from inside the run: the run must still end
    // with its buttons restored, report the error and let the window run and close again.
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 2);
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    OnLogLine(w, QStringLiteral("00002"), [] { throw 42; }, false);
    w.processNow();
    QVERIFY(!w.Running());
    QVERIFY(!w.LastRunSucceeded());
    QCOMPARE(Boxes().size(), 1);
    QVERIFY(w.btGO->isEnabled());
    QVERIFY(!w.btQuit->isEnabled());
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    Boxes().clear();
    w.processNow();
    QVERIFY(w.LastRunSucceeded());
    QVERIFY(Boxes().isEmpty());
    QVERIFY(w.btOpenOutputFile->isEnabled());
    w.close();
    QVERIFY(!w.isVisible());
}

void TestTalliskRun::automaticRunEndsProgram()
{
    QTemporaryDir tmp;
    const int reports = CopyTestReports(tmp.path());
    QVERIFY(reports > 0);
    {
        auto w = std::make_unique<TalliskWindow>(SL({"+e", "+c"}) << tmp.path());
        w->show();
        QVERIFY(w->StartTimer->isActive());
        QCOMPARE(w->StartTimer->interval(), 50); // the window shows first
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 120000);
        QCOMPARE(w->Sum.size(), reports);
        QVERIFY(Boxes().isEmpty());
    }
    const QStringList summary = ReadLines(tmp.path() + QStringLiteral("/SUMMARY.prn"));
    QCOMPARE(summary.first(), SummaryHeaderLine(true));
    QCOMPARE(DataRows(summary).size(), reports);
    QVERIFY(QFile::exists(CacheFileName(tmp.path() + QStringLiteral("/alpn-0410.txt"))));
    const QString ini = QString::fromUtf8(ReadBytes(m_ini));
    QVERIFY2(ini.contains(QStringLiteral("Path=") + tmp.path() + QStringLiteral("/\r\n")), qPrintable(ini));
    QVERIFY(ini.contains(QStringLiteral("ECEF=1\r\n")));
    QVERIFY(ini.contains(QStringLiteral("[OPTION]\r\nUseCache=1\r\n")));
}

void TestTalliskRun::automaticRunClearsCacheFirst()
{
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 0);
    const QString report = tmp.path() + QStringLiteral("/alpn-0410.txt");
    // Fresh caches from an earlier run: they would be taken if they survived the clearing.
    {
        TalliskWindow w;
        w.show();
        w.ePath->setText(tmp.path());
        w.cbCache->setChecked(true);
        w.processNow();
        w.close();
    }
    const QString cache = CacheFileName(report);
    QVERIFY(QFile::exists(cache));
    TalliskWindow w(SL({"+c", "--c"}) << tmp.path());
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 120000);
    const QStringList lines = MemoLines(w);
    QVERIFY(lines.filter(QStringLiteral("  Use cached results for ")).isEmpty());
    QVERIFY(!lines.filter(QStringLiteral("  Process file ")).isEmpty());
    QVERIFY(QFile::exists(cache));  // written again by this run
}

void TestTalliskRun::automaticRunWithErrorStaysOpen()
{
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/old.txt")));
    TalliskWindow w(QStringList{tmp.path()});
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(Boxes().size() == 1, 120000);
    QVERIFY(!w.Running());
    QTest::qWait(100);
    QVERIFY(w.isVisible());
    QVERIFY(!w.LastRunSucceeded());
    QVERIFY(!w.btQuit->isEnabled());
    QCOMPARE(w.ExitCode(), 1);
    w.close();
}

void TestTalliskRun::automaticRunWithErrorEndsHeadless()
{
    // Nobody is there to read the error: the window closes by itself, exit code 1.
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/old.txt")));
    SetHeadless(true);
    TalliskWindow w(QStringList{tmp.path()});
    SetHeadless(false);
    w.show();
    QCOMPARE(w.StartTimer->interval(), 0); // nothing to show first: the run starts at once
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 120000);
    QCOMPARE(Boxes().size(), 1);
    QVERIFY(!w.LastRunSucceeded());
    QCOMPARE(w.ExitCode(), 1);
}

void TestTalliskRun::headlessStartWithNothingToDo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lastLines");
    const QString nothing = QStringLiteral("!!!!! Nothing to process: no existing folder on the command line.");
    QTest::newRow("no arguments") << QStringList() << QStringList{nothing};
    QTest::newRow("switches only") << SL({"+e", "+c"}) << QStringList{nothing};
    QTest::newRow("missing folder") << SL({"+e", "{T}/nowhere"})
                                    << QStringList{QStringLiteral("!!!!! Folder not found: '{T}/nowhere'"), nothing};
}

void TestTalliskRun::headlessStartWithNothingToDo()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, lastLines);
    QTemporaryDir tmp;
    for (QString &a : args)
        a.replace(QStringLiteral("{T}"), tmp.path());
    for (QString &l : lastLines)
        l.replace(QStringLiteral("{T}"), tmp.path());
    SetHeadless(true);
    TalliskWindow w(args);
    SetHeadless(false);
    w.show();
    QVERIFY(w.ExitRequested());
    QCOMPARE(w.ExitCode(), 2);
    QVERIFY(!w.StartTimer->isActive());
    const QStringList lines = w.LogLines();
    QCOMPARE(lines.mid(lines.size() - lastLines.size()), lastLines);
}

void TestTalliskRun::reportsCachedAndUncached_data()
{
    QTest::addColumn<bool>("ecef");
    QTest::newRow("without ECEF") << false;
    QTest::newRow("with ECEF") << true;
}

void TestTalliskRun::reportsCachedAndUncached()
{
    QFETCH(bool, ecef);
    QTemporaryDir tmp;
    const int reports = CopyTestReports(tmp.path());
    QVERIFY(reports > 0);
    QStringList rows;
    RunCachedAndUncached(tmp.path(), reports, ecef, rows);
    if (QTest::currentTestFailed())
        return;
    // The START: times of grnt-0408, alpn-0410, alpn-0411.eml, ptak-0414 and ptak-0415.
    QStringList starts;
    for (const QString &row : rows)
        starts << row.section(QLatin1Char('\t'), 0, 0);
    QCOMPARE(starts, SL({"2024/04/08  16:00:00", "2024/04/10  14:00:00", "2024/04/11  14:10:00",
                         "2024/04/14  01:00:00", "2024/04/15  01:00:00"}));
}

void TestTalliskRun::wholeProgramHeadless()
{
    // The real program, unattended: every log line on stderr, SUMMARY.prn written, exit code 0.
    QTemporaryDir tmp;
    const int reports = CopyTestReports(tmp.path());
    QVERIFY(reports > 0);
    QProcess p;
    p.setProgram(QStringLiteral(TALLISK_EXE));
    p.setArguments(QStringList{QStringLiteral("+c"), tmp.path()});
    p.start();
    QVERIFY(p.waitForFinished(300000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QStringList err = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
    QVERIFY(err.contains(QStringLiteral("Command Line Argurments: ")));
    QVERIFY(err.contains(QStringLiteral(" Cache enabled from command line +c.")));
    QVERIFY(err.contains(QStringLiteral("-----Process Complete-----")));
    QCOMPARE(err.filter(QStringLiteral("  Process file ")).size(), reports);
    QCOMPARE(DataRows(ReadLines(tmp.path() + QStringLiteral("/SUMMARY.prn"))).size(), reports);
    // The closing lines, the numbers in the user's format (the tests run under de_DE).
    const int complete = int(err.indexOf(QStringLiteral("-----Process Complete-----")));
    // The two sessions no geoid model covers get a note each, and count as no error.
    QCOMPARE(err.filter(QStringLiteral(": no geoid model covers this mark (no orthometric height)")).size(), 2);
    QVERIFY(err.filter(QStringLiteral("!!!!! Errors reading ")).isEmpty());
    QVERIFY(err.filter(QStringLiteral("!!!!! WARNING: ")).isEmpty());
    const QRegularExpression done(QStringLiteral("^ %1 files processed in \\d+,\\d\\d seconds\\.$").arg(reports));
    QVERIFY2(done.match(err.at(complete + 1)).hasMatch(), qPrintable(err.at(complete + 1)));
}

static int RunTalliskHeadless(const QStringList &args, QByteArray &err)
{
    return RunHeadless(QStringLiteral(TALLISK_EXE), args, err);
}

void TestTalliskRun::wholeProgramHeadlessKeepsPlacement()
{
    // Reported: a run from the command line without a display turned the stored Left/Top 400,300
    // into 5,196: the offscreen screen's middle. The options it was given are kept all the same.
    QTemporaryDir tmp, config;
    QVERIFY(CopyTestReports(tmp.path()) > 0);
    const QString ini = config.path() + QStringLiteral("/Tallisk/tallisk.ini");
    QVERIFY(QDir().mkpath(config.path() + QStringLiteral("/Tallisk")));
    WriteFile(ini, "[OPTIONS]\r\nECEF=0\r\n[FORM]\r\nTop=300\r\nLeft=400\r\nHeight=449\r\nWidth=713\r\n"
                   "[CHART]\r\nTop=20\r\nLeft=30\r\nHeight=700\r\nWidth=900\r\n");
    QByteArray err;
    QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), QStringList{QStringLiteral("+e"), tmp.path()}, err,
                         config.path()),
             0);
    QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral(" Settings stored in ") + ini), err.constData());
    const QStringList lines = ReadLines(ini);
    QVERIFY2(lines.contains(QStringLiteral("ECEF=1")), qPrintable(lines.join(QLatin1Char('\n'))));
    const int form = int(lines.indexOf(QStringLiteral("[FORM]")));
    QVERIFY(form >= 0);
    QCOMPARE(lines.mid(form + 1, 4), SL({"Top=300", "Left=400", "Height=449", "Width=713"}));
    const int chart = int(lines.indexOf(QStringLiteral("[CHART]")));
    QVERIFY(chart >= 0);
    QCOMPARE(lines.mid(chart + 1, 4), SL({"Top=20", "Left=30", "Height=700", "Width=900"}));
}

void TestTalliskRun::wholeProgramHeadlessErrorEnds()
{
    // Without a display the error box says its text on stderr, after the program's name as
    // command-line tools do, and is answered at once; the failed automatic run then ends the
    // program with exit code 1.
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/old.txt")));
    QByteArray err;
    QCOMPARE(RunTalliskHeadless(QStringList{tmp.path()}, err), 1);
    QVERIFY2(err.contains("\ntallisk: "), err.constData());
    const QString box = QString::fromUtf8(err.mid(err.indexOf("\ntallisk: ") + 1));
    QVERIFY2(box.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("old.txt")), qPrintable(box));
    QVERIFY(!err.contains("-----Process Complete-----"));
}

void TestTalliskRun::wholeProgramHeadlessReadOnlyFolder_data()
{
    QTest::addColumn<bool>("withOutput");   // +o names a folder that can take the summary
    QTest::newRow("nothing waits: exit code 1") << false;
    QTest::newRow("+o FOLDER: exit code 0") << true;
}

void TestTalliskRun::wholeProgramHeadlessReadOnlyFolder()
{
    // Without a display a summary that cannot be written is a log line and exit code 1; nothing
    // waits for a person. With +o it goes elsewhere.
    QFETCH(bool, withOutput);
    QTemporaryDir tmp, output, config;
    const QString folder = tmp.path() + QStringLiteral("/archive");
    QVERIFY(QDir().mkpath(folder));
    const int reports = CopyTestReports(folder);
    QVERIFY(reports > 0);
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QStringList args{QStringLiteral("-c"), QStringLiteral("+g")};
    if (withOutput)
        args << QStringLiteral("+o") << output.path();
    args << folder;
    QByteArray err;
    // Settings of its own: the output folder is kept with them.
    const int code = RunHeadless(QStringLiteral(TALLISK_EXE), args, err, config.path(), 120000);
    const QStringList inFolder = QDir(folder).entryList(QDir::Files, QDir::Name);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!inFolder.contains(QStringLiteral("SUMMARY.prn")));
    const QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QStringLiteral("  Process file ")).size(), reports);
    if (withOutput) {
        QCOMPARE(code, 0);
        QVERIFY2(lines.contains(QStringLiteral(" Output folder '") + output.path() +
                                QStringLiteral("/' set from command line +o.")), err.constData());
        QCOMPARE(DataRows(ReadLines(output.path() + QStringLiteral("/SUMMARY.prn"))).size(), reports);
        QVERIFY(QFile::exists(output.path() + QStringLiteral("/SUMMARY.svg")));
        QVERIFY(lines.contains(QStringLiteral("-----Process Complete-----")));
        return;
    }
    QCOMPARE(code, 1);
    const QString summary = folder + QStringLiteral("/SUMMARY.prn");
    QVERIFY2(lines.contains(QStringLiteral("!!!!! Cannot write summary file ") + summary +
                            QStringLiteral(": the folder is read-only")), err.constData());
    QVERIFY2(lines.contains(QStringLiteral("!!!!! ") + summary + QStringLiteral(" was not written")), err.constData());
    QVERIFY(!lines.contains(QStringLiteral("-----Process Complete-----")));
    QVERIFY(!inFolder.contains(QStringLiteral("SUMMARY.svg")));
}

void TestTalliskRun::wholeProgramHeadlessNothingToDo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("missing folder") << SL({"{T}/nowhere"});
}

void TestTalliskRun::wholeProgramHeadlessNothingToDo()
{
    QFETCH(QStringList, args);
    QTemporaryDir tmp;
    for (QString &a : args)
        a.replace(QStringLiteral("{T}"), tmp.path());
    QByteArray err;
    QCOMPARE(RunTalliskHeadless(args, err), 2);
    QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The usage text closes the output, after the reason.
    QStringList expected = TalliskUsageLines();
    while (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    QCOMPARE(lines.mid(lines.size() - expected.size()), expected);
    QCOMPARE(lines.at(lines.size() - expected.size() - 1),
             QStringLiteral("!!!!! Nothing to process: no existing folder on the command line."));
    QVERIFY(!QFile::exists(tmp.path() + QStringLiteral("/SUMMARY.prn")));
}

void TestTalliskRun::wholeProgramInfoSwitches_data()
{
    const QByteArray usage = TalliskUsageLines().join(QLatin1Char('\n')).toUtf8() + '\n';
    const QByteArray version = QByteArrayLiteral("tallisk " PROJECT_VERSION_TEXT "\n");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("--help") << SL({"--help"}) << usage;
    QTest::newRow("-h") << SL({"-h"}) << usage;
    QTest::newRow("--version") << SL({"--version"}) << version;
    // With a folder of reports named as well: the answer, and no run.
    QTest::newRow("folder, then -h") << SL({"+c", "{T}", "-h"}) << usage;
    QTest::newRow("folder, then --version") << SL({"{T}", "--version"}) << version;
    QTest::newRow("--version, then --help") << SL({"--version", "--help"}) << version;
    // The value of +m is its mail source, whatever it reads like: no answer, and without a
    // folder nothing to do.
    QTest::newRow("mail source named --help") << SL({"+m", "--help"}) << QByteArray();
}

void TestTalliskRun::wholeProgramInfoSwitches()
{
    // "--help", "-h" and "--version" answer on stdout and end with 0: no window, no log, no run,
    // no settings written.
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    QTemporaryDir tmp, config;
    QVERIFY(CopyTestReports(tmp.path()) > 0);
    for (QString &a : args)
        a.replace(QStringLiteral("{T}"), tmp.path());
    QByteArray err, got;
    const int code = RunHeadless(QStringLiteral(TALLISK_EXE), args, err, config.path(), 300000, &got);
    QCOMPARE(got, out);
    if (out.isEmpty()) {
        QCOMPARE(code, 2);
        return;
    }
    QCOMPARE(code, 0);
    QCOMPARE(err, QByteArray());
    QVERIFY(QDir(config.path()).isEmpty());
    QVERIFY(!QFile::exists(tmp.path() + QStringLiteral("/SUMMARY.prn")));
}

void TestTalliskRun::windowFollowsLongRun()
{
    // A run long enough to be watched: the log and the status line must be seen to move while it
    // goes, and the end of the run must be on the screen afterwards without anyone touching the
    // window. Fault guarded: during a run the window stopped repainting for good, until a resize.
    QTemporaryDir tmp;
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ePath->setText(tmp.path());
    QTRY_VERIFY(Painted(w) == Rendered(w));

    // What is on the screen every 100 ms while the run goes. A machine fast enough to finish
    // before three pictures are taken gets more reports to read.
    QList<QImage> during;
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (w.Running())
            during << Painted(w);
    });
    for (int rounds = 0, more = 20; during.size() < 3 && rounds < 2000; rounds += more, more *= 4) {
        QVERIFY(CopyExampleReports(tmp.path(), rounds, more));
        during.clear();
        watch.start();
        w.processNow();
        watch.stop();
        QVERIFY(w.LastRunCompleted());
    }
    QVERIFY2(during.size() >= 3, "the runs ended before they could be watched");
    for (int i = 1; i < during.size(); ++i)
        QVERIFY2(during.at(i) != during.at(i - 1), qPrintable(QStringLiteral("picture %1 repeats the one before").arg(i)));

    // Afterwards: the final lines, the empty status line and the buttons' end state are painted.
    QTRY_VERIFY(Painted(w) == Rendered(w));
    // The rounds are copies of the same reports: how many were read follows the completion line.
    const QStringList lines = w.LogLines();
    QVERIFY(lines.at(lines.size() - 2).endsWith(QStringLiteral(" seconds.")));
    QVERIFY2(lines.last().contains(QStringLiteral(" reports read, ")), qPrintable(lines.last()));
    // ... and scrolled into view: the log follows the run to its last line.
    QTextCursor end(w.mLog->document());
    end.movePosition(QTextCursor::End);
    const QRect seen = w.mLog->viewport()->rect(), last = w.mLog->cursorRect(end);
    QVERIFY2(seen.contains(last), qPrintable(QStringLiteral("last line at %1,%2 %3x%4, view %5x%6")
                                                 .arg(last.x()).arg(last.y()).arg(last.width()).arg(last.height())
                                                 .arg(seen.width()).arg(seen.height())));
    QVERIFY(w.btGO->isEnabled() && !w.btQuit->isEnabled());
    // Typing shows too.
    w.ePath->setFocus();
    QTest::keyClicks(w.ePath, QStringLiteral("x"));
    QTRY_VERIFY(Painted(w) == Rendered(w));
}

void TestTalliskRun::escapeStopsRun()
{
    // Esc is "Quit Now" while a run goes.
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 3);
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ePath->setText(tmp.path());
    w.ePath->setFocus();
    OnLogLine(w, QStringLiteral("00002"), [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, true);
    w.processNow();
    QVERIFY(!w.LastRunCompleted());
    QCOMPARE(w.Sum.size(), 2);
    const QStringList lines = MemoLines(w);
    QVERIFY(lines.contains(QStringLiteral("User attempts to QUIT by pushing button...")));
    QCOMPARE(lines.last(), QStringLiteral("User aborted compilation!"));
    QVERIFY(w.isVisible());
}

void TestTalliskRun::focusReturnsAfterRun_data()
{
    // Where the focus was when the run started (by its key), and where it is afterwards.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::newRow("Process Now, by Space") << "btGO" << int(Qt::Key_Space);
    QTest::newRow("the path field, by Return") << "ePath" << int(Qt::Key_Return);
    QTest::newRow("Include ECEF, by Return") << "cbECEF" << int(Qt::Key_Return);
}

void TestTalliskRun::focusReturnsAfterRun()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 0);
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ePath->setText(tmp.path());
    QWidget *before = w.findChild<QWidget *>(start);
    before->setFocus();
    QTest::keyClick(before, Qt::Key(key));
    QVERIFY(w.LastRunCompleted());
    QCOMPARE(QApplication::focusWidget(), before);
}

void TestTalliskRun::recentFoldersFromRuns()
{
    // A settings file from before the recent folders: it has none, and gets them at exit.
    QTemporaryDir a, b;
    const QString missing = a.path() + QStringLiteral("/not there");
    WriteFile(m_ini, "[OPTIONS]\r\nPath=/c/\r\nDebug=0\r\n");
    {
        TalliskWindow w;
        w.show();
        QVERIFY(w.RecentPaths().isEmpty());
        // Each run on a folder puts it first; a folder that is not there is not remembered.
        const QStringList runs{a.path(), b.path(), a.path() + QLatin1Char('/'), missing};
        for (const QString &folder : runs) {
            w.ePath->setText(folder);
            w.processNow();
        }
        QCOMPARE(w.RecentPaths(), (QStringList{a.path() + QLatin1Char('/'), b.path() + QLatin1Char('/')}));
        w.close();
    }
    const QString ini = QString::fromUtf8(ReadBytes(m_ini));
    QVERIFY2(ini.contains(QStringLiteral("[RECENT]\r\nPath1=") + a.path() + QStringLiteral("/\r\nPath2=") + b.path() +
                          QStringLiteral("/\r\n")),
             qPrintable(ini));
    QVERIFY(ini.contains(QStringLiteral("[OPTIONS]\r\nPath=") + missing + QStringLiteral("\r\n")));
    TalliskWindow again;
    QCOMPARE(again.RecentPaths(), (QStringList{a.path() + QLatin1Char('/'), b.path() + QLatin1Char('/')}));
}

void TestTalliskRun::recentFoldersKeepTen()
{
    QTemporaryDir tmp;
    QStringList newestFirst;
    TalliskWindow w;
    w.show();
    for (int i = 1; i <= 12; ++i) {
        const QString folder = tmp.path() + QStringLiteral("/f%1").arg(i);
        QVERIFY(QDir().mkpath(folder));
        w.ePath->setText(folder);
        w.processNow();
        newestFirst.prepend(folder + QLatin1Char('/'));
    }
    QCOMPARE(w.RecentPaths(), newestFirst.mid(0, 10));
    w.close();
}

QTEST_MAIN(TestTalliskRun)
namespace {
// The run lock of `folder` held as another Tallisk would hold it, until destroyed.
struct HeldRunLock {
    int handle = -1;
    explicit HeldRunLock(const QString &lockFile)
    {
        QString error;
        QDir().mkpath(QFileInfo(lockFile).absolutePath());
        if (platform::TryLockFile(lockFile, handle, error) != platform::FileLockOutcome::Taken)
            handle = -1;
    }
    void Release()
    {
        platform::ReleaseFileLock(handle);
        handle = -1;
    }
    ~HeldRunLock() { Release(); }
};
} // namespace

void TestTalliskRun::runWaitsForAnotherOnItsFolder_data()
{
    QTest::addColumn<QString>("ending");     // what ends the wait
    QTest::addColumn<bool>("completed");
    QTest::newRow("the other run ends") << QStringLiteral("release") << true;
    QTest::newRow("Quit Now") << QStringLiteral("quit") << false;
    QTest::newRow("waited too long") << QStringLiteral("limit") << false;
}

void TestTalliskRun::runWaitsForAnotherOnItsFolder()
{
    // Another run (a cron run importing mail) holds the folder: this one waits for it instead of
    // listing the folder before its imports are there.
    QFETCH(QString, ending);
    QFETCH(bool, completed);
    QTemporaryDir tmp;
    QVERIFY(CopyTestReports(tmp.path()) > 0);
    const QString summary = tmp.path() + QStringLiteral("/SUMMARY.prn");
    TalliskWindow w;
    w.show();
    w.ePath->setText(tmp.path());
    HeldRunLock other(RunLockFile(m_ini, tmp.path()));
    QVERIFY(other.handle >= 0);
    const QString folder = tmp.path() + QLatin1Char('/');
    const QString waiting = QStringLiteral("Waiting for another run on ") + folder + QStringLiteral(" to end");
    QString statusWhileWaiting;
    bool summaryWhileWaiting = true;
    OnLogLine(w, waiting, [&] {
        QTimer::singleShot(200, &w, [&] {
            statusWhileWaiting = w.Status->currentMessage();
            // Nothing of the folder is read while the other run has it.
            summaryWhileWaiting = QFile::exists(summary);
        });
        if (ending == QLatin1String("release"))
            QTimer::singleShot(300, &w, [&] { other.Release(); });
        else if (ending == QLatin1String("quit"))
            QTimer::singleShot(300, &w, [&] { QTest::mouseClick(w.btQuit, Qt::LeftButton); });
    }, false);
    if (ending == QLatin1String("limit"))
        w.RunLockWaitMs = 700;
    w.processNow();
    const QStringList lines = MemoLines(w);
    QVERIFY2(lines.contains(waiting), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.count(waiting), 1);
    QCOMPARE(statusWhileWaiting, waiting);
    QVERIFY(!summaryWhileWaiting);
    QCOMPARE(w.LastRunCompleted(), completed);
    QCOMPARE(QFile::exists(summary), completed);
    QCOMPARE(lines.contains(QStringLiteral("-----Process Complete-----")), completed);
    if (ending == QLatin1String("quit")) {
        QCOMPARE(lines.last(), QStringLiteral("!!!! No run on ") + folder +
                                   QStringLiteral(": the wait for another run to end was stopped"));
    } else if (ending == QLatin1String("limit")) {
        const QString line = QStringLiteral("Another run on ") + folder +
                             QStringLiteral(" did not end within 1 s: this run did not start");
        QCOMPARE(lines.last(), QStringLiteral("!!!!! ") + line);
        QCOMPARE(w.Status->currentMessage(), line);
    }
    QVERIFY(w.btGO->isEnabled());
    QVERIFY(!w.Running());
    QVERIFY(Boxes().isEmpty());
    // The lock went with the run: the next one starts at once.
    other.Release();
    w.RunLockWaitMs = -1;
    w.processNow();
    QVERIFY(w.LastRunCompleted());
    QCOMPARE(MemoLines(w).count(waiting), 1);
}

void TestTalliskRun::wholeProgramWaitsForAnotherRun()
{
    // Two programs at once on one folder: the second one waits, headless as well, and runs once
    // the first has let the folder go.
    QTemporaryDir tmp, config;
    const int reports = CopyTestReports(tmp.path());
    QVERIFY(reports > 0);
    const QString ini = config.path() + QStringLiteral("/Tallisk/tallisk.ini");
    HeldRunLock other(RunLockFile(ini, tmp.path()));
    QVERIFY(other.handle >= 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TALLISK_EXE), QStringList{tmp.path()});
    QByteArray err;
    const QByteArray waiting = "Waiting for another run on " + QFile::encodeName(tmp.path()) + "/ to end";
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(waiting) && clock.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(200);
        err += p.readAllStandardError();
    }
    QVERIFY2(err.contains(waiting), err.constData());
    QTest::qWait(500);
    QCOMPARE(p.state(), QProcess::Running);
    QVERIFY(!QFile::exists(tmp.path() + QStringLiteral("/SUMMARY.prn")));
    other.Release();
    QVERIFY(p.waitForFinished(120000));
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(err.contains("-----Process Complete-----"));
    QCOMPARE(DataRows(ReadLines(tmp.path() + QStringLiteral("/SUMMARY.prn"))).size(), reports);
}

void TestTalliskRun::settingsMergedKeyByKey()
{
    // A window open all day and a cron run that changed the mail source meanwhile: the window's
    // exit writes what it changed itself, and leaves the cron run's keys as they are.
    QTemporaryDir a, b;
    WriteFile(m_ini, "[OPTIONS]\r\nPath=/c/\r\nDebug=0\r\nMailSource=/mail/old\r\n[RECENT]\r\nPath1=/c/\r\n");
    {
        TalliskWindow w;
        w.show();
        QCOMPARE(w.eMailSource->text(), QStringLiteral("/mail/old"));
        // The other run, now.
        TalliskSettings other;
        ReadTalliskSettings(m_ini, other);
        TalliskSettings changed = other;
        changed.MailSource = QStringLiteral("/mail/new");
        changed.RecentPaths.prepend(b.path() + QLatin1Char('/'));
        WriteTalliskSettings(m_ini, changed, &other);
        w.Debug->setChecked(true);
        w.ePath->setText(a.path());
        w.processNow();
        w.close();
    }
    const QStringList lines = ReadLines(m_ini);
    QVERIFY2(lines.contains(QStringLiteral("MailSource=/mail/new")), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(QStringLiteral("Debug=1")));
    QVERIFY(lines.contains(QStringLiteral("Path=") + a.path()));
    // Both runs' folders, this window's newest.
    const int recent = int(lines.indexOf(QStringLiteral("[RECENT]")));
    QVERIFY(recent >= 0);
    QCOMPARE(lines.mid(recent + 1, 3),
             (QStringList{QStringLiteral("Path1=") + a.path() + QLatin1Char('/'),
                          QStringLiteral("Path2=") + b.path() + QLatin1Char('/'), QStringLiteral("Path3=/c/")}));
    // A session that changed nothing leaves the file untouched.
    const QByteArray before = ReadBytes(m_ini);
    WriteFile(m_ini, before + "; a comment of the user's\r\n");
    {
        TalliskWindow w;
        w.show();
        w.close();
    }
    QCOMPARE(ReadBytes(m_ini), before + "; a comment of the user's\r\n");
}

#include "test_tallisk_run.moc"
