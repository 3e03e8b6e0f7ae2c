// Tallisk's widget-free parts: file-name rules, the command line, the settings file, the debug
// trace and the run driver with recording callbacks.
#include "debugtrace.h"
#include "fileutil.h"
#include "inifile.h"
#include "numberformat.h"
#include "platform/platform.h"
#include "rundriver.h"
#include "summarytable.h"
#include "talliskconfig.h"
#include "test_tallisk_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace talliskt;

// Checks the parts of Tallisk that need no window: file-name rules, command line, settings file,
// debug trace and whole runs over small temporary folders. The early tests call one function and
// compare its result and log lines. The run tests drive RunFolder through callbacks filled by a
// Recorder, then compare three views of the same run: the log and status lines, the
// AccumulatorState and the files on disk. The current folder, the number format and the write
// limit belong to the whole process, so a test that changes one puts it back before its final
// checks, because a failing check leaves the function at once.
class TestTalliskLogic : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they are declared. A slot ending in _data is no
    // test: it fills the table for the slot of the same name, which then runs once per row.
    // Renaming one of a pair without the other breaks the link.
    void changeFileExt_data();
    void changeFileExt();
    void isReportFileName_data();
    void isReportFileName();
    void usageText();
    void commandLine_data();
    void commandLine();
    void commandLineFolders_data();
    void commandLineFolders();
    void commandLineOutputFolder_data();
    void commandLineOutputFolder();
    void settingsRoundTrip();
    void settingsMissingKeepDefaults();
    void settingsCacheKeyLivesInOption();
    void debugTraceRules();
    void debugTraceOffDeletesOldTrace();
    void debugTraceEmptyNameWritesNothing();
    void debugTraceOnAFullDisk();
    void runListsOnlyReportsOfTheFolder();
    void runQuitBeforeNextEntry();
    void runFixesEcefLayoutAtStart();
    void runWarningLine_data();
    void runWarningLine();
    void runCompletionLineInUserNumberFormat();
    void summaryFolderOf_data();
    void summaryFolderOf();
    void runIntoOutputFolder();
    void runIntoReadOnlyFolder();
    void runOverFolderWithoutReports_data();
    void runOverFolderWithoutReports();
    void nothingToChart();
};

void TestTalliskLogic::changeFileExt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension replaced") << "/r/point1.txt" << "/r/point1.debug";
    // Only the part after the last dot goes: a.b.eml becomes a.b.debug, not a.debug.
    QTest::newRow("only the last extension") << "/r/a.b.eml" << "/r/a.b.debug";
    QTest::newRow("no extension appends") << "/r/point1" << "/r/point1.debug";
    // A dot in a folder name is not the file's extension.
    QTest::newRow("dot in folder only") << "/r.v2/point1" << "/r.v2/point1.debug";
}

// Each row goes through the general function and through DebugTraceName, so the trace's name has
// to follow the same rule as any other change of extension.
void TestTalliskLogic::changeFileExt()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ChangeFileExt(name, QStringLiteral(".debug")), expected);
    QCOMPARE(DebugTraceName(name), expected);
}

void TestTalliskLogic::isReportFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("txt") << "point1.txt" << true;
    QTest::newRow("upper case TXT") << "REPORT.TXT" << true;
    QTest::newRow("eml") << "mail.eml" << true;
    QTest::newRow("msg") << "mail.Msg" << true;
    // The last extension decides, so a .txt further inside the name does not count.
    QTest::newRow("backup of a report") << "report.txt.bak" << false;
    // A leading dot rules a name out even when its extension is a valid one.
    QTest::newRow("dot name") << ".notes.txt" << false;
    // The name equals an extension but has no dot, so it has no extension at all.
    QTest::newRow("no extension") << "txt" << false;
    // Without an output folder the summary is written among the reports, so the next run meets it
    // there and must pass over it.
    QTest::newRow("summary itself") << "SUMMARY.prn" << false;
    // Cache files lie beside their reports and carry the report's whole name with .tkcf added;
    // taken as reports they would add rows of their own.
    QTest::newRow("cache file") << "point1.txt.tkcf" << false;
}

void TestTalliskLogic::isReportFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(IsReportFileName(name), expected);
}

// The usage text is compared line by line, with its order, its column spacing and the empty line
// at its end. A new switch needs its line here as well.
void TestTalliskLogic::usageText()
{
    const QStringList expected = {
        QStringLiteral("Command Line Argurments: "),
        QStringLiteral("  -d  +d                disable / enable debug"),
        QStringLiteral("  -c  +c                disable / enable cache"),
        QStringLiteral("  --c                   clear cache prior to running"),
        QStringLiteral("  -e  +e                disable / enable ECEF summary"),
        QStringLiteral("  -g  +g                disable / enable chart SUMMARY.svg"),
        QStringLiteral("  +m SOURCE  -m         import OPUS e-mails before each run from SOURCE: an mbox"),
        QStringLiteral("                        file, a Maildir folder or imaps://user@host[:port]/Folder"),
        QStringLiteral("                        / no mail source"),
        QStringLiteral("  --insecure-imap       allow an imap:// SOURCE without TLS for this run"),
        QStringLiteral("  +o FOLDER  -o         write SUMMARY.prn and SUMMARY.svg into FOLDER"),
        QStringLiteral("                        / into the report folder"),
        QStringLiteral("  \"path to process\"     path to process, enclosed in quotes if needed"),
        QStringLiteral("  --help  -h            show this text and end"),
        QStringLiteral("  --version             show the version and end"),
        QStringLiteral("if a valid path is specified, will automatically run."),
        QString(),
    };
    QCOMPARE(TalliskUsageLines(), expected);
}

void TestTalliskLogic::commandLine_data()
{
    // Start state: debug on, cache off, ECEF off (as if read from the settings file).
    QTest::addColumn<QStringList>("args");
    // The four flags are the state expected after parsing, not the switches given; with debug on
    // at the start, a row without -d expects true here.
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("cache");
    QTest::addColumn<bool>("ecef");
    QTest::addColumn<bool>("clearCache");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("no arguments keep the settings") << QStringList() << true << false << false << false
                                                    << QStringList();
    QTest::newRow("-d") << SL({"-d"}) << false << false << false << false
                        << SL({" Debug disabled from command line -d."});
    // Debug is on already, yet the switch is still logged: the line reports the argument, not a
    // change of state.
    QTest::newRow("+d") << SL({"+d"}) << true << false << false << false
                        << SL({" Debug enabled from command line +d."});
    // Switches apply from left to right and each one logs its line: +c turns the cache on, -c
    // turns it off again, and both lines stay in the log.
    QTest::newRow("later switch wins") << SL({"+c", "-c"}) << true << false << false << false
                                       << SL({" Cache enabled from command line +c.",
                                                      " Cache disabled from command line -c."});
    QTest::newRow("+c") << SL({"+c"}) << true << true << false << false
                        << SL({" Cache enabled from command line +c."});
    QTest::newRow("+e") << SL({"+e"}) << true << false << true << false
                           << SL({" ECEF summary enabled."});
    QTest::newRow("-e") << SL({"-e"}) << true << false << false << false
                        << SL({" ECEF summary disabled."});
    // The request to clear the cache is kept even though no folder follows it.
    QTest::newRow("--c without a folder")
        << SL({"--c"}) << true << false << false << true
        << SL({" Cache will be cleared prior to running, --c found on command line."});
    // Switches are compared exactly: a capital letter makes a folder candidate, which is dropped.
    QTest::newRow("+D is no switch") << SL({"+D"}) << true << false << false << false << QStringList();
    // One argument holds at most one switch: +d+e sets neither flag and, naming no folder,
    // disappears without a log line.
    QTest::newRow("combined switches are no switch") << SL({"+d+e"}) << true << false << false << false
                                                     << QStringList();
    QTest::newRow("missing folder ignored silently")
        << SL({"/no/such/folder/at/all"}) << true << false << false << false << QStringList();
}

void TestTalliskLogic::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, debug);
    QFETCH(bool, cache);
    QFETCH(bool, ecef);
    QFETCH(bool, clearCache);
    QFETCH(QStringList, log);
    // Only Debug differs from the fields' own defaults as a setting; AutoRun and ClearCache start
    // out true to show that parsing resets them.
    TalliskCommandLine cl;
    cl.Debug = true;
    cl.AutoRun = true;     // cleared by every parse
    cl.ClearCache = true;  // cleared by every parse
    QStringList lines;
    // The parser hands its messages to this callback one at a time, so the list keeps their order
    // for the comparison with the row's log.
    ApplyTalliskCommandLine(args, cl, [&lines](const QString &s) { lines.append(s); });
    QCOMPARE(cl.Debug, debug);
    QCOMPARE(cl.UseCache, cache);
    QCOMPARE(cl.ECEF, ecef);
    QCOMPARE(cl.ClearCache, clearCache);
    // Switches alone never start a run: no row names an existing folder, so AutoRun has to be
    // false and Path empty.
    QCOMPARE(cl.AutoRun, false);
    QCOMPARE(cl.Path, QString());
    QCOMPARE(lines, log);
}

void TestTalliskLogic::commandLineFolders_data()
{
    // A bar separates several arguments within one row: "%1|%2" becomes two arguments, the first
    // folder and then the second.
    QTest::addColumn<QString>("arg");        // %1 = the temporary folder, %2 = a second one
    QTest::addColumn<QString>("expected");   // field text, %1/%2 as above
    QTest::addColumn<bool>("autoRun");
    QTest::newRow("plain folder gets its delimiter") << "%1" << "%1/" << true;
    QTest::newRow("folder with delimiter") << "%1/" << "%1/" << true;
    QTest::newRow("double-quoted folder") << "\"%1\"" << "%1/" << true;
    QTest::newRow("single-quoted folder") << "'%1'" << "%1/" << true;
    // The folder is found through the current folder, which the test sets to the temporary one,
    // and the path is kept as typed instead of being made absolute.
    QTest::newRow("relative folder stays relative") << "sub dir" << "sub dir/" << true;
    QTest::newRow("quoted relative folder") << "\"sub dir\"" << "sub dir/" << true;
    QTest::newRow("relative folder that is missing") << "no such dir" << "" << false;
    // Both folders exist; the later one replaces the earlier, so the field ends as the second
    // folder.
    QTest::newRow("last valid folder wins") << "%1|%2" << "%2/" << true;
    // A missing folder does not undo a valid one before it: Path keeps the first folder and the
    // run still starts.
    QTest::newRow("invalid folder after a valid one") << "%1|%1/missing" << "%1/" << true;
}

void TestTalliskLogic::commandLineFolders()
{
    QFETCH(QString, arg);
    QFETCH(QString, expected);
    QFETCH(bool, autoRun);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The folder names hold a space, so a path cut at blanks would not pass for the real one.
    const QString one = tmp.path() + QStringLiteral("/reports one");
    const QString two = tmp.path() + QStringLiteral("/reports two");
    QVERIFY(QDir().mkpath(one));
    QVERIFY(QDir().mkpath(two));
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/sub dir")));
    // The current folder belongs to the process. It is put back right after parsing and before the
    // comparisons, since a failed one returns early and would leave the later tests in a folder
    // that is deleted with tmp.
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));

    QStringList args;
    // The markers are replaced by name. QString::arg fills the lowest-numbered marker present, so
    // a text with only %2 in it would receive the first folder.
    for (const QString &a : arg.split(QLatin1Char('|')))
        args.append(QString(a).replace(QStringLiteral("%1"), one).replace(QStringLiteral("%2"), two));
    TalliskCommandLine cl;
    QStringList lines;
    ApplyTalliskCommandLine(args, cl, [&lines](const QString &s) { lines.append(s); });
    QDir::setCurrent(oldCwd);

    // The expected text goes through the same replacement as the arguments, so "%2/" stands for
    // the second folder with its delimiter.
    const QString field = QString(expected).replace(QStringLiteral("%1"), one).replace(QStringLiteral("%2"), two);
    QCOMPARE(cl.AutoRun, autoRun);
    QCOMPARE(cl.Path, field);
    // A folder that was accepted is announced in the last log line with the text that went into
    // Path; one that was dropped leaves the log empty.
    if (autoRun)
        QCOMPARE(lines.last(), QStringLiteral(" Path to process '") + field + QStringLiteral("' found on command line."));
    else
        QVERIFY(lines.isEmpty());
}

void TestTalliskLogic::commandLineOutputFolder_data()
{
    // The output folder before the arguments is "/kept/" (as read from the settings file); %1 is
    // an existing folder.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("log");
    // The test does not create this folder: +o takes its folder without asking whether it exists,
    // while a missing report folder is dropped.
    QTest::newRow("+o sets the folder")
        << SL({"+o", "/archive/summaries"}) << "/archive/summaries/" << ""
        << SL({" Output folder '/archive/summaries/' set from command line +o."});
    QTest::newRow("+o with a quoted folder")
        << SL({"+o", "\"/archive/opus summaries\""}) << "/archive/opus summaries/" << ""
        << SL({" Output folder '/archive/opus summaries/' set from command line +o."});
    // The folder after +o is the output folder, not the folder to process.
    QTest::newRow("+o FOLDER is no report folder")
        << SL({"+o", "%1"}) << "%1/" << ""
        << SL({" Output folder '%1/' set from command line +o."});
    // +o uses up exactly one argument. /archive goes to the output folder, and the next argument
    // is again a folder to process.
    QTest::newRow("+o before the report folder")
        << SL({"+o", "/archive", "%1"}) << "/archive/" << "%1/"
        << SL({" Output folder '/archive/' set from command line +o.", " Path to process '%1/' found on command line."});
    // Clearing means an empty output folder, the value that sends the summary to the report
    // folder.
    QTest::newRow("-o: back to the report folder")
        << SL({"-o"}) << "" << ""
        << SL({" Output folder cleared from command line -o: the summary goes to the report folder."});
    // With nothing after +o the stored folder stays, and the log says so instead of the switch
    // being dropped silently.
    QTest::newRow("+o without a folder keeps it")
        << SL({"+o"}) << "/kept/" << ""
        << SL({"!!!!! +o needs a folder after it; the output folder is left as it was."});
    QTest::newRow("+O is no switch") << SL({"+O"}) << "/kept/" << "" << QStringList();
}

void TestTalliskLogic::commandLineOutputFolder()
{
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(QString, path);
    QFETCH(QStringList, log);
    QTemporaryDir tmp;
    // The text is taken by value because replace() changes the string it is called on; the row's
    // own strings stay as fetched until they are assigned.
    const auto fill = [&tmp](QString text) { return text.replace(QStringLiteral("%1"), tmp.path()); };
    for (QString &a : args)
        a = fill(a);
    for (QString &l : log)
        l = fill(l);
    TalliskCommandLine cl;
    cl.OutputFolder = QStringLiteral("/kept/");
    QStringList lines;
    ApplyTalliskCommandLine(args, cl, [&lines](const QString &line) { lines.append(line); });
    QCOMPARE(cl.OutputFolder, fill(output));
    QCOMPARE(cl.Path, fill(path));
    // An output folder alone starts no run. AutoRun follows the folder to process, which in this
    // table is set only in the row with +o FOLDER and a second folder.
    QCOMPARE(cl.AutoRun, !path.isEmpty());
    QCOMPARE(lines, log);
}

void TestTalliskLogic::settingsRoundTrip()
{
    QTemporaryDir tmp;
    // Neither deep nor Tallisk exists yet, so writing the settings has to create the missing
    // folders first.
    const QString ini = tmp.path() + QStringLiteral("/deep/Tallisk/tallisk.ini");
    TalliskSettings s;
    s.Path = QStringLiteral("/data/reports/");
    s.OutputFolder = QStringLiteral("/data/summaries/");
    s.Debug = true;
    s.ECEF = false;
    s.SaveChart = true;
    s.UseCache = true;
    s.MailSource = QStringLiteral("/home/pat/Mail/opus");
    s.Top = 12;
    // A negative position must survive the trip through the file, sign included.
    s.Left = -3;
    s.Height = 480;
    s.Width = 800;
    WriteTalliskSettings(ini, s);

    // The cache switch stands in a section of its own, OPTION, apart from OPTIONS. Flags are
    // written as 1 and 0.
    const QStringList expected = {
        QStringLiteral("[OPTIONS]"), QStringLiteral("Path=/data/reports/"),
        QStringLiteral("OutputFolder=/data/summaries/"), QStringLiteral("Debug=1"),
        QStringLiteral("ECEF=0"),    QStringLiteral("SaveChart=1"), QStringLiteral("MailSource=/home/pat/Mail/opus"),
        QString(),                   QStringLiteral("[OPTION]"),
        QStringLiteral("UseCache=1"), QString(),                            QStringLiteral("[FORM]"),
        QStringLiteral("Top=12"),    QStringLiteral("Left=-3"),             QStringLiteral("Height=480"),
        QStringLiteral("Width=800"),
    };
    // Empty lines are taken out of both lists before comparing, so the check covers the sections,
    // the keys and their order but not the spacing between sections.
    QStringList lines = ReadLines(ini);
    lines.removeAll(QString());
    QStringList want = expected;
    want.removeAll(QString());
    QCOMPARE(lines, want);

    // A fresh object takes the values back, so what it holds afterwards comes from the file or
    // from its own defaults, not from s.
    TalliskSettings back;
    ReadTalliskSettings(ini, back);
    QCOMPARE(back.Path, s.Path);
    QCOMPARE(back.OutputFolder, s.OutputFolder);
    QCOMPARE(back.Debug, true);
    QCOMPARE(back.ECEF, false);
    QCOMPARE(back.SaveChart, true);
    QCOMPARE(back.UseCache, true);
    QCOMPARE(back.Top, 12);
    QCOMPARE(back.Left, -3);
    QCOMPARE(back.Height, 480);
    QCOMPARE(back.Width, 800);
}

void TestTalliskLogic::settingsMissingKeepDefaults()
{
    QTemporaryDir tmp;
    const QString ini = tmp.path() + QStringLiteral("/tallisk.ini");
    // The file mixes the cases: Debug and Top hold no number, ECEF holds a number other than 0 and
    // 1, Width is a plain one, and Path, Left, Height and the cache key are absent.
    WriteFile(ini, "[OPTIONS]\r\nDebug=yes\r\nECEF=2\r\n[FORM]\r\nTop=abc\r\nWidth=640\r\n");
    TalliskSettings s;
    s.Path = QStringLiteral("kept/");
    s.Debug = true;
    s.Top = 33;
    s.Left = 44;
    s.Height = 449;
    s.Width = 713;
    // Reading changes only the fields whose key is there and readable; the others keep what the
    // caller put in. Top stays 33 despite "abc", while Width goes from 713 to 640. A caller
    // therefore sets its defaults before reading.
    ReadTalliskSettings(ini, s);
    QCOMPARE(s.Path, QStringLiteral("kept/"));
    QCOMPARE(s.Debug, true);   // unreadable: the default stays
    QCOMPARE(s.ECEF, true);    // any integer but 0 is true
    QCOMPARE(s.UseCache, false);
    QCOMPARE(s.Top, 33);
    QCOMPARE(s.Left, 44);
    QCOMPARE(s.Height, 449);
    QCOMPARE(s.Width, 640);
}

void TestTalliskLogic::settingsCacheKeyLivesInOption()
{
    // A UseCache key under OPTIONS is not the cache switch.
    QTemporaryDir tmp;
    const QString ini = tmp.path() + QStringLiteral("/tallisk.ini");
    WriteFile(ini, "[OPTIONS]\r\nUseCache=1\r\n");
    TalliskSettings s;
    ReadTalliskSettings(ini, s);
    QCOMPARE(s.UseCache, false);
    WriteFile(ini, "[OPTION]\r\nUseCache=1\r\n");
    // The same object is read into again: the first file left UseCache false, so true can only
    // come from the OPTION section.
    ReadTalliskSettings(ini, s);
    QCOMPARE(s.UseCache, true);
}

void TestTalliskLogic::debugTraceRules()
{
    QTemporaryDir tmp;
    const QString report = tmp.path() + QStringLiteral("/point1.txt");
    const QString trace = tmp.path() + QStringLiteral("/point1.debug");
    // One object serves report after report: Begin names the trace, Line collects, Finish writes.
    // Any state kept from an earlier report would show in the next round.
    DebugTrace t;
    // The flag says whether tracing is on; the trace's name comes from the report's name with the
    // extension changed.
    t.Begin(report, true);
    QCOMPARE(t.Name(), trace);
    t.Line(QStringLiteral("first run"), true);
    t.Finish();
    QVERIFY(ReadBytes(trace).endsWith("first run\r\n"));
    t.Begin(report, true);
    t.Line(QStringLiteral("second run"), true);
    // Held until the report is done: the earlier trace is whole meanwhile.
    QVERIFY(ReadBytes(trace).endsWith("first run\r\n"));
    t.Finish();
    const QByteArray bytes = ReadBytes(trace);
    QVERIFY(bytes.endsWith("second run\r\n"));
    const QStringList lines = ReadLines(trace);
    // Two lines, the header and the one traced line: the second trace replaced the first instead
    // of being added to it.
    QCOMPARE(lines.size(), 2);
    // The header ends with the time of opening, so only the part before it can be compared.
    QVERIFY2(lines[0].startsWith(QStringLiteral("# Opened ") + report + QStringLiteral(" at ")), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("second run"));
    // Nothing held any more: a second Finish writes nothing.
    QVERIFY(QFile::remove(trace));
    t.Finish();
    QVERIFY(!QFile::exists(trace));
}

void TestTalliskLogic::debugTraceOffDeletesOldTrace()
{
    QTemporaryDir tmp;
    const QString trace = tmp.path() + QStringLiteral("/point1.debug");
    WriteFile(trace, "old trace\r\n");
    DebugTrace t;
    // With tracing off, a trace from an earlier run would pass for the current one, so it has to
    // go. The report is an .eml this time: the trace's name depends only on the part before the
    // extension.
    t.Begin(tmp.path() + QStringLiteral("/point1.eml"), false);
    t.Line(QStringLiteral("not written"), false);
    t.Finish();
    QVERIFY(!QFile::exists(trace));
}

void TestTalliskLogic::debugTraceEmptyNameWritesNothing()
{
    QTemporaryDir tmp;
    const QString oldCwd = QDir::currentPath();
    // There was no Begin, so the trace has no name. A file written by mistake under a relative
    // path would land in the current folder, which is therefore the temporary one.
    QVERIFY(QDir::setCurrent(tmp.path()));
    DebugTrace t;
    t.Line(QStringLiteral("nowhere"), true);
    t.Finish();
    // The listing is taken before the current folder is put back and compared only afterwards, so
    // a failure cannot leave the process in the temporary folder.
    const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QDir::setCurrent(oldCwd);
    QCOMPARE(left, QStringList());
}

void TestTalliskLogic::debugTraceOnAFullDisk()
{
    // The trace is written whole or not at all: a full disk leaves the earlier trace as it was,
    // and the error names the file and the system's reason.
    QTemporaryDir tmp;
    const QString report = tmp.path() + QStringLiteral("/point1.txt");
    const QString trace = tmp.path() + QStringLiteral("/point1.debug");
    WriteFile(trace, "earlier trace\r\n");
    DebugTrace t;
    t.Begin(report, true);
    // Each line is 27 characters and its line end, so 200 of them make about 5800 bytes, well past
    // the limit of 1000 set below: the write must fail partway.
    for (int i = 0; i < 200; ++i)
        t.Line(QStringLiteral("a traced line of the report"), true);
    // The limit is set only now, after the earlier trace was written in full, because it holds for
    // the whole process.
    platform::SetWriteLimitForTesting(1000);
    QString message;
    try {
        t.Finish();
    } catch (const DebugTraceError &e) {
        // The message is only stored here. A comparison that failed inside the handler would
        // return before the limit is lifted and spoil the writes of later tests.
        message = e.Message();
    }
    platform::SetWriteLimitForTesting(-1);
    QCOMPARE(message, QStringLiteral("Cannot write ") + trace + QStringLiteral(": No space left on device"));
    QCOMPARE(ReadBytes(trace), QByteArray("earlier trace\r\n"));
    // Just the earlier trace is left, with no temporary file beside it. The report is not listed
    // because the test never creates it; the trace needs only its name.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("point1.debug")});
}

namespace {
// Collects what a run says through its callbacks, in order. The callbacks hold a pointer to this
// object, so it has to stay in place for as long as they are used.
struct Recorder {
    QStringList log;
    QStringList status;
    RunCallbacks Callbacks(bool ecef = false)
    {
        RunCallbacks cb;
        cb.reporter.log = [this](const QString &s) { log.append(s); };
        cb.reporter.status = [this](const QString &s) { status.append(s); };
        // The run asks for its options through this callback; the flag is copied into it, so every
        // call gives the same answer.
        cb.options = [ecef] {
            ProcessOptions o;
            o.IncludeECEF = ecef;
            return o;
        };
        return cb;
    }
    // Picks the file names out of the log. The names are sorted because the tests check which
    // reports were read, not in what order.
    QStringList Processed() const
    {
        QStringList names;
        for (const QString &l : log) {
            // The marker is 15 characters long with its blanks, so the path starts at + 15: "00001
            // Process file /r/a.txt" gives a.txt.
            const int at = l.indexOf(QStringLiteral("  Process file "));
            if (at >= 0)
                names.append(QFileInfo(l.mid(at + 15)).fileName());
        }
        names.sort();
        return names;
    }
};
} // namespace

void TestTalliskLogic::runListsOnlyReportsOfTheFolder()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    for (const char *name : {"a.txt", "REPORT.TXT", "mail.eml", "saved.msg", ".notes.txt", "report.txt.bak",
                             "readme.doc", "noext"})
        WriteFile(d + QLatin1Char('/') + QLatin1String(name), "not a report\r\n");
    // A valid report name one level down: the run must not descend into subfolders.
    QVERIFY(QDir().mkpath(d + QStringLiteral("/sub")));
    WriteFile(d + QStringLiteral("/sub/inner.txt"), "not a report\r\n");

    Recorder rec;
    AccumulatorState state;
    // Leftovers of an earlier run: RunFolder has to empty the state first, or Sum would hold five
    // rows instead of four.
    state.Sum.append(QStringLiteral("left over from an earlier run"));
    state.ErrorCount = 5;
    const RunResult result = RunFolder(d, state, rec.Callbacks());
    QCOMPARE(int(result.Outcome), int(RunOutcome::Completed));
    QCOMPARE(result.SummaryFile, d + QStringLiteral("/SUMMARY.prn"));
    // Four of the eight names count as reports. Upper case sorts before lower case, hence
    // REPORT.TXT in front.
    QCOMPARE(rec.Processed(), (SL({"REPORT.TXT", "a.txt", "mail.eml", "saved.msg"})));
    QCOMPARE(state.Sum.size(), 4);
    // None of them holds a solution: each keeps its row, says so, and moves no statistic.
    for (const auto &list : state.ColumnPoints)
        QCOMPARE(list.size(), size_t(0));
    QCOMPARE(rec.log.filter(QStringLiteral("!!!!! No OPUS solution in ")).size(), 4);
    QCOMPARE(rec.log.first(), QStringLiteral("-----Process Path ") + d + QStringLiteral("/-----"));
    // A completed run ends with two fixed lines, this one and the count with the time; a warning
    // would come just before them.
    QCOMPARE(rec.log.at(rec.log.size() - 2), QStringLiteral("-----Process Complete-----"));
    QVERIFY(rec.log.last().startsWith(QStringLiteral(" 4 files processed in ")));
    QVERIFY(rec.log.last().endsWith(QStringLiteral(" seconds.")));
    // The ErrorCount of 5 put in above would bring a warning here if the run did not reset it.
    QVERIFY(!rec.log.join(QLatin1Char('\n')).contains(QStringLiteral("WARNING")));
    // Nothing deletes the previous summary: the new one is renamed over it.
    QCOMPARE(rec.status.mid(rec.status.size() - 4),
             (QStringList{QStringLiteral("Computing stats"), QStringLiteral("Sorting results"),
                          QStringLiteral("Write results to ") + result.SummaryFile, QString()}));
    const QStringList summary = ReadLines(result.SummaryFile);
    // The file's rows match the state in order too, so Sum is left in the order in which the
    // summary was written.
    QCOMPARE(DataRows(summary), state.Sum);
}

void TestTalliskLogic::runQuitBeforeNextEntry()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    for (int i = 0; i < 5; ++i)
        WriteFile(d + QStringLiteral("/r%1.txt").arg(i), "not a report\r\n");
    WriteFile(d + QStringLiteral("/SUMMARY.prn"), "previous\r\n");

    Recorder rec;
    bool quit = false;
    RunCallbacks cb = rec.Callbacks();
    // The press arrives while the second report is being processed.
    cb.reporter.log = [&](const QString &s) {
        // This callback replaces the recorder's own, so it has to store the line itself, or the
        // checks on rec.log would find nothing.
        rec.log.append(s);
        if (s.startsWith(QStringLiteral("00002")))
            quit = true;
    };
    // The run asks between entries, not within one: the second report, already begun, still gets
    // its row, so Sum ends with 2 of the 5.
    cb.quitRequested = [&quit] { return quit; };
    AccumulatorState state;
    const RunResult result = RunFolder(d, state, cb);
    QCOMPARE(int(result.Outcome), int(RunOutcome::Aborted));
    QCOMPARE(state.Sum.size(), 2);
    QCOMPARE(rec.log.last(), QStringLiteral("User aborted compilation!"));
    QCOMPARE(rec.status.last(), QStringLiteral("User aborted compilation!"));
    // Statistics and sorting still ran; the previous summary stays as it was, and the log says so.
    QVERIFY(rec.status.contains(QStringLiteral("Sorting results")));
    QCOMPARE(ReadBytes(d + QStringLiteral("/SUMMARY.prn")), QByteArray("previous\r\n"));
    // The line about the kept summary comes before the closing abort line, hence the last but one.
    QCOMPARE(rec.log.at(rec.log.size() - 2), QStringLiteral("!!!!! ") + d +
                 QStringLiteral("/SUMMARY.prn was not replaced: the previous summary is kept"));
}

void TestTalliskLogic::runFixesEcefLayoutAtStart()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    for (int i = 0; i < 3; ++i)
        WriteFile(d + QStringLiteral("/r%1.txt").arg(i), "not a report\r\n");
    Recorder rec;
    RunCallbacks cb = rec.Callbacks();
    // "Include ECEF" is ticked after the run began: header and rows keep the layout of the start.
    int calls = 0;
    cb.options = [&calls] {
        ProcessOptions o;
        // The first call answers false and each later one true. A run that took its layout from a
        // later call would write the ECEF header or rows.
        o.IncludeECEF = calls++ > 0;
        return o;
    };
    AccumulatorState state;
    const RunResult result = RunFolder(d, state, cb);
    const QStringList summary = ReadLines(result.SummaryFile);
    QCOMPARE(summary.first(), SummaryHeaderLine(false));
    // The tabs in the header give the number of columns; a row made with another layout would
    // differ from it.
    const qsizetype columns = summary.first().count(QLatin1Char('\t'));
    for (const QString &row : DataRows(summary))
        QCOMPARE(row.count(QLatin1Char('\t')), columns);
}

void TestTalliskLogic::runWarningLine_data()
{
    // Reports to copy from our own set; ", heights lost": with the values of its ORTHO HGT line
    // gone. The warning counts the reports whose values were missing, each of which had its own
    // "!!!!! Errors reading" line. The two ptak sessions have no geoid model, so no orthometric
    // height: a note each, and no error.
    QTest::addColumn<QStringList>("reports");
    // Counts reports, not missing values: the whole line lost from one report makes one error.
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("notes");
    QTest::newRow("no missing values: no warning") << SL({"alpn-0410.txt", "grnt-0408.txt"}) << 0 << 0;
    QTest::newRow("no geoid model: notes, no warning")
        << SL({"ptak-0414.txt", "alpn-0410.txt", "ptak-0415.txt"}) << 0 << 2;
    QTest::newRow("one report with missing values: number 1, plural kept")
        << SL({"alpn-0410.txt", "grnt-0408.txt, heights lost"}) << 1 << 0;
    QTest::newRow("several reports with missing values")
        << SL({"alpn-0410.txt, heights lost", "ptak-0414.txt", "alpn-0411.eml", "grnt-0408.txt, heights lost"})
        << 2 << 1;
}

void TestTalliskLogic::runWarningLine()
{
    QFETCH(QStringList, reports);
    QFETCH(int, errors);
    QFETCH(int, notes);
    QTemporaryDir tmp;
    QStringList noModel;
    for (const QString &entry : std::as_const(reports)) {
        // The file name is the part before the comma; what follows only says how to change the
        // copy.
        const QString name = entry.section(QLatin1Char(','), 0, 0);
        const QString target = tmp.path() + QLatin1Char('/') + name;
        QByteArray bytes = ReadBytes(TestReport(name));
        QVERIFY(!bytes.isEmpty());
        if (entry.endsWith(QStringLiteral(", heights lost"))) {
            // The label is 10 characters long, so this is the first position after its colon. When
            // the label is missing, indexOf gives -1 and the sum is 9, which the next check
            // refuses.
            const qsizetype at = bytes.indexOf("ORTHO HGT:") + 10;
            QVERIFY(at >= 10);
            // Runs to the end of the line but leaves the line end itself, so the values go and the
            // lines after them stay where they were.
            qsizetype end = at;
            while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
                ++end;
            bytes.remove(at, end - at);
        }
        WriteFile(target, bytes);
        if (name.startsWith(QStringLiteral("ptak-")))
            noModel.append(NoGeoidModelLine(target));
    }
    // Checks the table against itself: the notes a row announces must equal the number of ptak
    // reports it lists.
    QCOMPARE(int(noModel.size()), notes);
    Recorder rec;
    AccumulatorState state;
    RunFolder(tmp.path(), state, rec.Callbacks());
    QCOMPARE(state.ErrorCount, errors);
    QCOMPARE(int(rec.log.filter(QStringLiteral("!!!!! Errors reading ")).size()), errors);
    // Each note once, naming the report as the other lines of the run do.
    QCOMPARE(int(rec.log.filter(QStringLiteral(": no geoid model covers this mark")).size()), notes);
    for (const QString &line : std::as_const(noModel))
        QVERIFY2(rec.log.contains(line), qPrintable(line));
    const int complete = int(rec.log.indexOf(QStringLiteral("-----Process Complete-----")));
    QVERIFY(complete > 0);
    // Complete is the last line but one with or without errors; only the count with the time
    // follows it.
    QCOMPARE(complete, int(rec.log.size()) - 2);
    if (errors == 0) {
        QVERIFY(rec.log.filter(QStringLiteral("WARNING")).isEmpty());
    } else {
        // The warning stands directly before the completion line, and its wording keeps the plural
        // for 1 as well.
        QCOMPARE(rec.log.at(complete - 1),
                 QStringLiteral("!!!!! WARNING: %1 errors encountered.").arg(errors));
    }
}

void TestTalliskLogic::runCompletionLineInUserNumberFormat()
{
    // The count is digit-grouped and the seconds carry the user's decimal separator; both come
    // from the process-wide number format at the time of the line.
    QTemporaryDir tmp;
    // 1000 is the smallest count whose grouping shows: 999 would look the same with any separator.
    for (int i = 0; i < 1000; ++i)
        WriteFile(tmp.path() + QStringLiteral("/n%1.txt").arg(i), "Not an OPUS report.\r\n");
    // The format is shared by the whole process, so it is saved here and set back straight after
    // the run, before a check can fail and return.
    const NumberFormatSettings saved = NumberFormat();
    NumberFormatSettings fmt;
    fmt.decimalSeparator = QLatin1Char(',');
    fmt.groupSeparator = QLatin1Char('.');
    SetNumberFormat(fmt);
    Recorder rec;
    AccumulatorState state;
    RunFolder(tmp.path(), state, rec.Callbacks());
    SetNumberFormat(saved);
    // The duration differs from run to run, so only its shape is checked: grouped whole seconds, a
    // comma and two decimals, as in " 1.000 files processed in 3,42 seconds."
    const QRegularExpression line(QStringLiteral("^ 1\\.000 files processed in \\d{1,3}(\\.\\d{3})*,\\d\\d seconds\\.$"));
    QVERIFY2(line.match(rec.log.last()).hasMatch(), qPrintable(rec.log.last()));
}

void TestTalliskLogic::summaryFolderOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no output folder: the report folder") << "/data/reports" << "" << "/data/reports/";
    QTest::newRow("the output folder") << "/data/reports/" << "/archive/summaries" << "/archive/summaries/";
    // An empty path stays empty. Adding the delimiter would turn the current folder into the root
    // folder.
    QTest::newRow("the current folder") << "" << "" << "";
    QTest::newRow("a relative output folder stays relative") << "" << "out" << "out/";
}

void TestTalliskLogic::summaryFolderOf()
{
    QFETCH(QString, path);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QCOMPARE(SummaryFolderOf(path, output), expected);
}

namespace {
// Two of our reports in `folder`; false when they could not be copied.
bool TwoReports(const QString &folder)
{
    for (const char *name : {"alpn-0410.txt", "grnt-0408.txt"}) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(name);
        // QFile::copy never overwrites: a second call for the same folder would return false.
        if (!QFile::copy(TestReport(QString::fromLatin1(name)), target))
            return false;
        // The copy takes over the permissions of its source, which may be read-only; these let the
        // owner read and change it.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

// Hidden files are listed too, so a temporary file left behind would show up. The order by name
// lets the tests compare the list directly.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
} // namespace

void TestTalliskLogic::runIntoOutputFolder()
{
    // The summary and what is written beside it go to the output folder; the cache files stay
    // beside their reports.
    QTemporaryDir reports, output;
    QVERIFY(TwoReports(reports.path()));
    Recorder rec;
    RunCallbacks cb = rec.Callbacks();
    cb.options = [] {
        ProcessOptions o;
        // With the cache on, the run writes a .tkcf file for each report, which lets the listings
        // below show in which folder they land.
        o.UseCache = true;
        return o;
    };
    QString besideSummary;
    // Called after the summary is written, with its full name, so that whatever belongs beside it
    // can follow it into the output folder.
    cb.summaryWritten = [&besideSummary](const QString &summary, const QStringList &, bool) { besideSummary = summary; };
    AccumulatorState state;
    const RunResult result = RunFolder(reports.path(), state, cb, output.path());
    const QString summary = output.path() + QStringLiteral("/SUMMARY.prn");
    QCOMPARE(int(result.Outcome), int(RunOutcome::Completed));
    QVERIFY(result.SummaryWritten);
    QCOMPARE(result.SummaryFile, summary);
    QCOMPARE(besideSummary, summary);
    QCOMPARE(DataRows(ReadLines(summary)), state.Sum);
    QCOMPARE(state.Sum.size(), 2);
    // Nothing but the summary arrives here: this callback only notes the name, and no cache file
    // strays into the output folder.
    QCOMPARE(FilesIn(output.path()), QStringList{QStringLiteral("SUMMARY.prn")});
    QCOMPARE(FilesIn(reports.path()), (SL({"alpn-0410.txt", "alpn-0410.txt.tkcf", "grnt-0408.txt", "grnt-0408.txt.tkcf"})));
    QCOMPARE(rec.status.at(rec.status.size() - 2), QStringLiteral("Write results to ") + summary);
    QCOMPARE(rec.log.at(rec.log.size() - 2), QStringLiteral("-----Process Complete-----"));
}

void TestTalliskLogic::runIntoReadOnlyFolder()
{
    // Reported: an archive folder on a share that cannot take the summary ended the run as if
    // nothing had been read, with "Write results to ..." left on the status line.
    QTemporaryDir tmp, other;
    const QString folder = tmp.path() + QStringLiteral("/archive");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(TwoReports(folder));
    // Read and execute rights let the run list the folder and open its reports, but creating a
    // file in it is refused.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString summary = folder + QStringLiteral("/SUMMARY.prn");
    Recorder rec;
    RunCallbacks cb = rec.Callbacks();
    int chartCalls = 0;
    cb.summaryWritten = [&chartCalls](const QString &, const QStringList &, bool) { ++chartCalls; };
    AccumulatorState state;
    const RunResult result = RunFolder(folder, state, cb);
    // The listing is taken while the folder is still locked; the rights come back right after it
    // and before the checks, so that tmp can be removed even when one fails.
    const QStringList listed = FilesIn(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Every report was read; only the summary is missing, and the run says why.
    QCOMPARE(int(result.Outcome), int(RunOutcome::Completed));
    // Outcome and SummaryWritten answer different questions: the reports were all read, but the
    // file is not there. A caller has to look at both.
    QVERIFY(!result.SummaryWritten);
    QCOMPARE(result.SummaryFile, summary);
    QCOMPARE(result.SummaryFailure, QStringLiteral("the folder is read-only"));
    QCOMPARE(state.Sum.size(), 2);
    QCOMPARE(listed, (SL({"alpn-0410.txt", "grnt-0408.txt"})));
    // Without a summary nothing is to be placed beside it, so the callback must not be called.
    QCOMPARE(chartCalls, 0);
    QCOMPARE(rec.log.mid(rec.log.size() - 2),
             (QStringList{QStringLiteral("!!!!! Cannot write summary file ") + summary + QStringLiteral(": the folder is read-only"),
                          QStringLiteral("!!!!! ") + summary + QStringLiteral(" was not written")}));
    QVERIFY(!rec.log.contains(QStringLiteral("-----Process Complete-----")));
    QCOMPARE(rec.status.last(), summary + QStringLiteral(" was not written: the folder is read-only"));
    // The text on the status line comes from the same function, so other code that shows the
    // failure can use identical words.
    QCOMPARE(rec.status.last(), SummaryNotWrittenText(summary, result.SummaryFailure));

    // The same rows into another folder, without reading the reports again.
    rec.log.clear();
    rec.status.clear();
    // Takes the rows from the state and the details of the run from the earlier result, so the
    // closing lines still report 2 files although none is read again.
    const RunResult again = WriteRunSummary(other.path(), state, result, cb);
    QVERIFY(again.SummaryWritten);
    QCOMPARE(again.SummaryFile, other.path() + QStringLiteral("/SUMMARY.prn"));
    QVERIFY(again.SummaryFailure.isEmpty());
    // The counter runs on from the failed attempt, where it stayed 0: exactly one call, for the
    // summary that was written.
    QCOMPARE(chartCalls, 1);
    QCOMPARE(DataRows(ReadLines(again.SummaryFile)), state.Sum);
    QVERIFY(rec.log.filter(QStringLiteral("  Process file ")).isEmpty());
    QCOMPARE(rec.log.at(rec.log.size() - 2), QStringLiteral("-----Process Complete-----"));
    QVERIFY(rec.log.last().startsWith(QStringLiteral(" 2 files processed in ")));
    // Writing alone gives two status texts, the target and the empty one that clears the line;
    // statistics and sorting are not announced again.
    QCOMPARE(rec.status, (QStringList{QStringLiteral("Write results to ") + again.SummaryFile, QString()}));
}

void TestTalliskLogic::runOverFolderWithoutReports_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("ecef");
    // Reported: Min, Max, Avg, StdDev, DMS and Velocity rows of zeros.
    QTest::newRow("empty folder") << QStringList() << false;
    QTest::newRow("empty folder, with ECEF") << QStringList() << true;
    // Files are present but none has a report's extension, so the folder counts as empty.
    QTest::newRow("no report among the files") << SL({"readme.doc", "SUMMARY.svg"}) << false;
}

void TestTalliskLogic::runOverFolderWithoutReports()
{
    QFETCH(QStringList, files);
    QFETCH(bool, ecef);
    QTemporaryDir tmp;
    for (const QString &name : std::as_const(files))
        WriteFile(tmp.path() + QLatin1Char('/') + name, "not a report\r\n");
    Recorder rec;
    AccumulatorState state;
    const RunResult result = RunFolder(tmp.path(), state, rec.Callbacks(ecef));
    // A folder without reports is no failure: the summary is still written, with its header and
    // empty statistics.
    QVERIFY(result.SummaryWritten);
    const QString line = QStringLiteral("!!!! The folder ") + tmp.path() +
                         QStringLiteral("/ holds no OPUS report (no .txt, .eml or .msg file)");
    // The function gets the folder without its delimiter and has to add it, as the expected text
    // shows.
    QCOMPARE(NoReportLine(tmp.path()), line);
    QCOMPARE(rec.log.filter(QStringLiteral("holds no OPUS report")), QStringList{line});
    // The layout as ever: the header, no rows, an empty line and the seven statistics rows,
    // every statistic an empty cell.
    const QStringList summary = ReadLines(result.SummaryFile);
    // One header, one empty line and seven statistics rows make 9; there are no data rows in
    // between.
    QCOMPARE(summary.size(), 9);
    QCOMPARE(summary.first(), SummaryHeaderLine(ecef));
    QCOMPARE(summary.at(1), QString());
    const QStringList labels = SL({"Min", "Max", "Rng", "Avg", "StdDev", "DMS", "Velocity (m/yr)"});
    for (int i = 0; i < 7; ++i) {
        // The first cell is the label. The rest joined together must be empty, so a 0 in any
        // column would show.
        const QStringList cells = summary.at(2 + i).split(QLatin1Char('\t'));
        QCOMPARE(cells.first(), labels.at(i));
        QCOMPARE(cells.mid(1).join(QString()), QString());
    }
    // The same rows come from computing the statistics of no points at all, so the file holds just
    // what the formatter gives for empty input.
    QCOMPARE(summary.mid(2), SummaryStatisticsLines(ComputeAllStats(PointsPerColumn()), ecef));
    QCOMPARE(rec.log.at(rec.log.size() - 2), QStringLiteral("-----Process Complete-----"));
}

void TestTalliskLogic::nothingToChart()
{
    QCOMPARE(NothingToChartText(QStringLiteral("/data/SUMMARY.prn")),
             QStringLiteral("Nothing to chart: /data/SUMMARY.prn holds no OPUS solution with a start time"));
    QVERIFY(!ChartHasSessions(ChartData()));
    QVERIFY(!ChartHasSessions(ChartDataFromRows({}, false)));
    // Rows without a solution make no session either.
    QTemporaryDir tmp;
    WriteFile(tmp.path() + QStringLiteral("/note.txt"), "not a report\r\n");
    AccumulatorState state;
    Recorder rec;
    RunFolder(tmp.path(), state, rec.Callbacks());
    // The file has a report's name, so it gets a row, but a row without a start time gives the
    // chart nothing to place.
    QCOMPARE(state.Sum.size(), 1);
    QVERIFY(!ChartHasSessions(ChartDataFromRows(state.Sum, false)));
    QVERIFY(TwoReports(tmp.path()));
    // The second run reuses the state and reads the note again with the two real reports: rows
    // without a solution must not hide the sessions of the others.
    RunFolder(tmp.path(), state, rec.Callbacks());
    QVERIFY(ChartHasSessions(ChartDataFromRows(state.Sum, false)));
}

// Supplies main() with the application object. The class is declared in this source file, so the
// moc output has to be included after it.
QTEST_MAIN(TestTalliskLogic)
#include "test_tallisk_logic.moc"
