// Tallisk's window: controls, layout, caption, initial log, memo cap, settings at start and exit,
// placement, command line, folder chooser, keys, drops, About, "Show Output File", "Show Chart"
// and "Clear Cache".
#include "chartwindow.h"
#include "desktopwindow.h"
#include "fileutil.h"
#include "knownfolders.h"
#include "rundriver.h"
#include "summarytable.h"
#include "talliskconfig.h"
#include "test_tallisk_support.h"
#include "talliskwindow.h"
#include "version.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <memory>

using namespace talliskt;

class TestTalliskWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void controls_data();
    void controls();
    void rows_data();
    void rows();
    void rowsTopToBottom();
    void growing_data();
    void growing();
    void fonts();
    void longLogLinesWrap_data();
    void longLogLinesWrap();
    void outputFolderRow();
    void captionAndStartLines();
    void settingsFileLocation();
    void memoCap_data();
    void memoCap();
    void logAndStatus();
    void settingsRoundTrip();
    void storedPlacementApplied_data();
    void storedPlacementApplied();
    void placementKeptWithoutGrowth_data();
    void placementKeptWithoutGrowth();
    void windowRoundTripWithoutGrowth();
    void placementSavedOnlyFromShownWindow_data();
    void placementSavedOnlyFromShownWindow();
    void mnemonics_data();
    void mnemonics();
    void returnStartsRun_data();
    void returnStartsRun();
    void escapeWhenIdleDoesNothing();
    void ctrlQCloses();
    void tabOrder();
    void drops_data();
    void drops();
    void recentFolderChosen();
    void aboutBox();
    void errorReportTitle_data();
    void errorReportTitle();
    void commandLineOverridesSettings();
    void commandLineFolderArmsTimer_data();
    void commandLineFolderArmsTimer();
    void clearCacheSwitchWithoutFolder();
    void folderChooser_data();
    void folderChooser();
    void showOutputFile_data();
    void showOutputFile();
    void clearCacheButton_data();
    void clearCacheButton();
    void summaryButtonsFollowFolder_data();
    void summaryButtonsFollowFolder();
    void typedFolderCountsOnLeavingField();
    void failedRunKeepsSummaryButtonsOff();
    void showChartOfSummaryFoundAtStart();
    void showOutputFileWithoutFileManager();
    void showOutputFileHandlerFails();

private:
    QString m_ini;
};

namespace {
QStringList MemoLines(TalliskWindow &w)
{
    return w.LogLines();
}
} // namespace

void TestTalliskWindow::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    // The window behaves as on a desktop here.
    SetHeadless(false);
    RecordMessageBoxes();
    const QStringList table = SL({"Company", "Tallisk test", "1.2.3.4", "tallisk", "(C)", "", "tallisk",
                                  "Tallisk", "1.2.3.4", ""});
    ResetVersionInfoForTest(&table);
    m_ini = TalliskSettingsPath(QCoreApplication::applicationFilePath());
}

void TestTalliskWindow::init()
{
    QFile::remove(m_ini);
    Boxes().clear();
}

void TestTalliskWindow::controls_data()
{
    // Captions carry their keyboard letter ("&"); a labelled field has its label as buddy.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Label1") << "Label1" << "Pa&th to Process" << "" << true;
    QTest::newRow("ePath") << "ePath" << "" << "" << true;
    QTest::newRow("btRecentPaths") << "btRecentPaths" << "" << "Recent entries" << true;
    QTest::newRow("btBrowse") << "btBrowse" << "..." << "Browse for input folder" << true;
    QTest::newRow("btGO") << "btGO" << "&Process Now" << "" << true;
    QTest::newRow("mLog") << "mLog" << "" << "" << true;
    QTest::newRow("btQuit disabled at start") << "btQuit" << "&Quit Now" << "" << false;
    QTest::newRow("btOpenOutputFile disabled at start") << "btOpenOutputFile" << "Show &Output File" << "" << false;
    QTest::newRow("btShowChart disabled at start")
        << "btShowChart" << "Sho&w Chart" << "North, east and up of each session against time, with their velocities"
        << false;
    QTest::newRow("cbCache") << "cbCache" << "&Use Cache" << "Builds cache files to speed up repeat processing 10X"
                             << true;
    QTest::newRow("btClearCacheFiles") << "btClearCacheFiles" << "&Clear Cache" << "" << true;
    QTest::newRow("cbECEF") << "cbECEF" << "Include &ECEF" << "" << true;
    QTest::newRow("cbSaveChart") << "cbSaveChart" << "&Save Chart"
                                 << "Writes SUMMARY.svg beside SUMMARY.prn after every completed run" << true;
    QTest::newRow("Debug") << "Debug" << "&Debug" << "" << true;
    QTest::newRow("Status") << "Status" << "" << "" << true;
}

void TestTalliskWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);
    TalliskWindow w;
    QCOMPARE(w.objectName(), QStringLiteral("fOPUSSum"));
    // The design size, unless the controls need more.
    QCOMPARE(w.size(), QSize(713, 449).expandedTo(w.minimumSize()));
    auto *c = w.findChild<QWidget *>(name);
    QVERIFY(c);
    QCOMPARE(c->isEnabled(), enabled);
    QCOMPARE(c->toolTip(), hint);
    if (auto *b = qobject_cast<QAbstractButton *>(c)) {
        QCOMPARE(b->text(), text);
        if (auto *cb = qobject_cast<QCheckBox *>(c))
            QVERIFY(!cb->isChecked());
    } else if (auto *l = qobject_cast<QLabel *>(c)) {
        QCOMPARE(l->text(), text);
        QCOMPARE(l->buddy(), w.ePath);
    } else if (auto *e = qobject_cast<QLineEdit *>(c)) {
        QCOMPARE(e->text(), text);
    }
    QVERIFY(!w.StartTimer->isActive());
    QCOMPARE(w.StartTimer->interval(), 50);
    QVERIFY(w.StartTimer->isSingleShot());
}

namespace {
QRect InWindow(TalliskWindow &w, const QString &name)
{
    auto *c = w.findChild<QWidget *>(name);
    return c ? QRect(c->mapTo(&w, QPoint(0, 0)), c->size()) : QRect();
}
} // namespace

void TestTalliskWindow::rows_data()
{
    // The controls of one row, left to right.
    QTest::addColumn<QStringList>("names");
    QTest::newRow("path row") << SL({"Label1", "ePath", "btRecentPaths", "btBrowse", "btGO"});
    QTest::newRow("output folder row") << SL({"lbOutputFolder", "eOutputFolder", "btOutputFolder"});
    QTest::newRow("command row")
        << SL({"btQuit", "btOpenOutputFile", "cbCache", "btClearCacheFiles", "cbECEF", "Debug"});
}

void TestTalliskWindow::rows()
{
    QFETCH(QStringList, names);
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (const QSize size : {w.size(), w.minimumSize(), QSize(1000, 700)}) {
        w.resize(size);
        for (int i = 1; i < names.size(); ++i) {
            const QRect left = InWindow(w, names.at(i - 1));
            const QRect right = InWindow(w, names.at(i));
            QVERIFY2(left.right() < right.left(), qPrintable(names.at(i - 1) + QStringLiteral(" not left of ") + names.at(i)));
            // One row: each control's middle lies within its neighbour's height.
            QVERIFY2(left.top() <= right.center().y() && right.center().y() <= left.bottom(), qPrintable(names.at(i)));
        }
    }
}

void TestTalliskWindow::rowsTopToBottom()
{
    // Menu, path row, log, command row, status line; the log and the status line span the window.
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList order = SL({"MainMenu", "ePath", "mLog", "btQuit", "Status"});
    for (int i = 1; i < order.size(); ++i)
        QVERIFY2(InWindow(w, order.at(i - 1)).bottom() < InWindow(w, order.at(i)).top(), qPrintable(order.at(i)));
    QCOMPARE(InWindow(w, QStringLiteral("mLog")).width(), w.width());
    QCOMPARE(InWindow(w, QStringLiteral("Status")).width(), w.width());
    QCOMPARE(InWindow(w, QStringLiteral("Status")).bottom(), w.height() - 1);
}

void TestTalliskWindow::growing_data()
{
    // What growing the window by 100 x 50 pixels does to each control: how far it moves (dx, dy)
    // and how much it grows (dw, dh). The field and the log take the room; the options stay at
    // the right edge, the run's buttons and the cache's pair at the left.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("change");
    QTest::newRow("Label1 stays") << "Label1" << QRect(0, 0, 0, 0);
    QTest::newRow("ePath widens") << "ePath" << QRect(0, 0, 100, 0);
    QTest::newRow("btRecentPaths moves right") << "btRecentPaths" << QRect(100, 0, 0, 0);
    QTest::newRow("btBrowse moves right") << "btBrowse" << QRect(100, 0, 0, 0);
    QTest::newRow("btGO moves right") << "btGO" << QRect(100, 0, 0, 0);
    QTest::newRow("eOutputFolder widens") << "eOutputFolder" << QRect(0, 0, 100, 0);
    QTest::newRow("btOutputFolder moves right") << "btOutputFolder" << QRect(100, 0, 0, 0);
    QTest::newRow("mLog grows both ways") << "mLog" << QRect(0, 0, 100, 50);
    QTest::newRow("btQuit moves down") << "btQuit" << QRect(0, 50, 0, 0);
    QTest::newRow("btOpenOutputFile moves down") << "btOpenOutputFile" << QRect(0, 50, 0, 0);
    QTest::newRow("cbCache moves down") << "cbCache" << QRect(0, 50, 0, 0);
    QTest::newRow("btClearCacheFiles moves down") << "btClearCacheFiles" << QRect(0, 50, 0, 0);
    QTest::newRow("cbECEF moves right and down") << "cbECEF" << QRect(100, 50, 0, 0);
    QTest::newRow("Debug moves right and down") << "Debug" << QRect(100, 50, 0, 0);
    QTest::newRow("Status stays at the bottom, full width") << "Status" << QRect(0, 50, 100, 0);
}

void TestTalliskWindow::growing()
{
    QFETCH(QString, name);
    QFETCH(QRect, change);
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect before = InWindow(w, name);
    w.resize(w.size() + QSize(100, 50));
    const QRect after = InWindow(w, name);
    QCOMPARE(QRect(after.x() - before.x(), after.y() - before.y(), after.width() - before.width(),
                   after.height() - before.height()),
             change);
}

void TestTalliskWindow::fonts()
{
    // The window follows the desktop's font; the log is fixed pitch at the same size.
    TalliskWindow w;
    QCOMPARE(w.font(), QApplication::font());
    // The intent, not what the machine's fonts resolve it to: a fixed-pitch typewriter face.
    QVERIFY(w.mLog->font().fixedPitch());
    QCOMPARE(w.mLog->font().styleHint(), QFont::TypeWriter);
    QCOMPARE(w.mLog->font().pointSizeF(), QApplication::font().pointSizeF());
    // Long lines wrap instead of running off to the right.
    QCOMPARE(w.mLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(w.mLog->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(w.mLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.mLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!w.Status->isSizeGripEnabled());
}

void TestTalliskWindow::longLogLinesWrap_data()
{
    QTest::addColumn<QString>("line");
    // Reported: the frame-mix and mark lines were cut at the right edge.
    QTest::newRow("frame mix line")
        << QStringLiteral("!! The folder holds reports of 3 frames (NAD_83(2011)(EPOCH:2010.0000) 12, ITRF2014 "
                          "(EPOCH:2020.5183) 4, IGS08 (EPOCH:2014.65658) 2): the summary's statistics mix them");
    QTest::newRow("marks line")
        << QStringLiteral("!! The folder holds reports of 4 marks (ALPN 12, GRNT 8, PTAK 2, DUTC 40): the "
                          "summary's statistics mix them");
    // A long name without a blank breaks anywhere.
    QTest::newRow("long path without blanks")
        << QStringLiteral("!!!!! Cannot write summary file /") + QString(160, QLatin1Char('x'))
               + QStringLiteral("/SUMMARY.prn: the folder is read-only");
}

void TestTalliskWindow::longLogLinesWrap()
{
    QFETCH(QString, line);
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Log(line);
    QApplication::processEvents();
    const QTextBlock last = w.mLog->document()->lastBlock();
    QCOMPARE(last.text(), line);
    // Shown over several lines, all of it within the memo's width: nothing to scroll to.
    QVERIFY2(last.layout()->lineCount() > 1, qPrintable(QString::number(last.layout()->lineCount())));
    for (int i = 0; i < last.layout()->lineCount(); ++i)
        QVERIFY(last.layout()->lineAt(i).naturalTextWidth() <= w.mLog->viewport()->width());
    QVERIFY(!w.mLog->horizontalScrollBar()->isVisible());
    QCOMPARE(w.mLog->horizontalScrollBar()->maximum(), 0);
    // The log keeps it as one line.
    QCOMPARE(MemoLines(w).last(), line);
}

void TestTalliskWindow::outputFolderRow()
{
    // Label, field and chooser under the mail source; empty means the report folder.
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.lbOutputFolder->text(), QStringLiteral("Output &Folder"));
    QCOMPARE(w.lbOutputFolder->buddy(), w.eOutputFolder);
    QCOMPARE(w.eOutputFolder->text(), QString());
    QCOMPARE(w.eOutputFolder->placeholderText(), QStringLiteral("the report folder"));
    QCOMPARE(w.btOutputFolder->text(), QStringLiteral("..."));
    QCOMPARE(w.btOutputFolder->toolTip(), QStringLiteral("Choose the output folder"));
    QCOMPARE(InWindow(w, QStringLiteral("eOutputFolder")).left(), InWindow(w, QStringLiteral("ePath")).left());
    QVERIFY(InWindow(w, QStringLiteral("eOutputFolder")).top() > InWindow(w, QStringLiteral("eMailSource")).bottom());
    QVERIFY(InWindow(w, QStringLiteral("eOutputFolder")).bottom() < InWindow(w, QStringLiteral("mLog")).top());
    // The chooser starts in the report folder; cancelling it changes nothing.
    QTemporaryDir reports, output;
    w.ePath->setText(reports.path());
    QStringList asked;
    QString answer;
    w.FolderChooser = [&](const QString &caption, const QString &start) {
        asked << caption + QLatin1Char('|') + start;
        return answer;
    };
    QTest::mouseClick(w.btOutputFolder, Qt::LeftButton);
    QCOMPARE(asked, QStringList{QStringLiteral("Output Folder|") + reports.path()});
    QCOMPARE(w.eOutputFolder->text(), QString());
    QCOMPARE(w.SummaryFolder(), reports.path() + QLatin1Char('/'));
    // Show Output File and Show Chart follow the summary in the output folder.
    WriteFile(output.path() + QStringLiteral("/SUMMARY.prn"), SummaryHeaderLine(false).toUtf8() + "\r\n");
    answer = output.path();
    QTest::mouseClick(w.btOutputFolder, Qt::LeftButton);
    QCOMPARE(w.eOutputFolder->text(), output.path() + QLatin1Char('/'));
    QCOMPARE(w.SummaryFolder(), output.path() + QLatin1Char('/'));
    QVERIFY(w.btOpenOutputFile->isEnabled());
    QVERIFY(w.btShowChart->isEnabled());
    // Nothing to draw in it: said, not an empty chart.
    QTest::mouseClick(w.btShowChart, Qt::LeftButton);
    QCOMPARE(w.Status->currentMessage(), QStringLiteral("Nothing to chart: ") + output.path() +
                                             QStringLiteral("/SUMMARY.prn holds no OPUS solution with a start time"));
}

void TestTalliskWindow::captionAndStartLines()
{
    TalliskWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tallisk (Ver: 1.2.3.4)"));
    const QStringList lines = MemoLines(w);
    QCOMPARE(lines.size(), w.LogLineCount());
    QCOMPARE(lines[0], QStringLiteral("Tallisk"));
    QCOMPARE(lines[1], QStringLiteral("  Reads every *.txt, *.eml and *.msg file in 'Path to Process', attempts "
                                      "to extract OPUS results from each file."));
    QCOMPARE(lines[2], QStringLiteral("  Tabulated values are sorted by start-tme then written to Summary.prn in "
                                      "the same folder."));
    const int usage = int(lines.indexOf(QStringLiteral("Command Line Argurments: ")));
    QVERIFY(usage > 2);
    const int after = usage + int(TalliskUsageLines().size());
    QCOMPARE(lines.mid(usage, after - usage), TalliskUsageLines());
    QCOMPARE(lines.size(), after + 3);
    QVERIFY(lines[after].startsWith(QStringLiteral("-----")));
    QCOMPARE(lines[after + 1], QStringLiteral(" Running from ") + QCoreApplication::applicationFilePath());
    QCOMPARE(lines[after + 2], QStringLiteral(" Settings stored in ") + m_ini);
}

void TestTalliskWindow::settingsFileLocation()
{
    TalliskWindow w;
    const QString expected = DefaultAppDataFolder() + QStringLiteral("Tallisk/") +
                             QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".ini");
    QCOMPARE(w.SettingsFile(), expected);
    QCOMPARE(IniFilename(), expected);
    QVERIFY(QFileInfo(QFileInfo(expected).path()).isDir());
    // It lives under the test's own configuration folder, never the developer's.
    QVERIFY(expected.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

void TestTalliskWindow::memoCap_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("320 lines grow to 321") << 320 << 321;
    // The check comes before the append: 321 lines are cut to 300, then the new one follows.
    QTest::newRow("321 lines are cut to 300 plus one") << 321 << 301;
    QTest::newRow("300 lines grow to 301") << 300 << 301;
}

void TestTalliskWindow::memoCap()
{
    QFETCH(int, before);
    QFETCH(int, after);
    TalliskWindow w;
    for (int n = 1; n <= 2 * before && w.LogLineCount() < before; ++n)
        w.Log(QStringLiteral("line %1").arg(n));
    QCOMPARE(w.LogLineCount(), before);
    const QStringList old = MemoLines(w);
    w.Log(QStringLiteral("the new one"));
    QCOMPARE(w.LogLineCount(), after);
    const QStringList lines = MemoLines(w);
    QCOMPARE(lines.size(), after);
    QCOMPARE(lines.last(), QStringLiteral("the new one"));
    // The oldest lines went, the initial text among them.
    QCOMPARE(lines.mid(0, after - 1), old.mid(old.size() - (after - 1)));
}

void TestTalliskWindow::logAndStatus()
{
    TalliskWindow w;
    const int count = w.LogLineCount();
    w.Log(QString());
    w.LogStat(QStringLiteral("both"));
    QCOMPARE(w.LogLineCount(), count + 2);
    QCOMPARE(MemoLines(w).mid(count), (QStringList{QString(), QStringLiteral("both")}));
    QCOMPARE(w.Status->currentMessage(), QStringLiteral("both"));
    w.Stat(QString());
    QCOMPARE(w.Status->currentMessage(), QString());
    // An entry with a line break makes two memo lines.
    w.Log(QStringLiteral("Error processing file /r/a.txt at line:\r\n  'LAT: x'"));
    QCOMPARE(w.LogLineCount(), count + 4);
    QCOMPARE(MemoLines(w).mid(count + 2),
             (QStringList{QStringLiteral("Error processing file /r/a.txt at line:"), QStringLiteral("  'LAT: x'")}));
    // Text from a report, a mailbox or a server: controls and bidi overrides show as escapes.
    w.Log(QStringLiteral("Subject: \x1b[2Jsol\u202Etxt.exe\x7f"));
    QCOMPARE(MemoLines(w).last(), QStringLiteral("Subject: \\x1B[2Jsol\\u202Etxt.exe\\x7F"));
    w.Stat(QStringLiteral("The server refused the password: no\r\n* OK forged\x07"));
    QCOMPARE(w.Status->currentMessage(),
             QStringLiteral("The server refused the password: no\\x0D\\x0A* OK forged\\x07"));
}

void TestTalliskWindow::settingsRoundTrip()
{
    {
        TalliskWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ePath->setText(QStringLiteral("/srv/reports/"));
        w.eOutputFolder->setText(QStringLiteral("/srv/summaries/"));
        w.Debug->setChecked(true);
        w.cbCache->setChecked(true);
        w.cbECEF->setChecked(false);
        w.move(40, 30);
        w.resize(760, 500);
        QTRY_COMPARE(w.pos(), QPoint(40, 30));
    }
    // The frame's corner and the window's inside.
    const QString text = QString::fromUtf8(ReadBytes(m_ini));
    QVERIFY2(text.contains(QStringLiteral("[OPTIONS]\r\nPath=/srv/reports/\r\nOutputFolder=/srv/summaries/\r\nDebug=1\r\n"
                                          "ECEF=0\r\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[OPTION]\r\nUseCache=1\r\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[FORM]\r\nTop=30\r\nLeft=40\r\nHeight=500\r\nWidth=760")), qPrintable(text));

    TalliskWindow again;
    QCOMPARE(again.ePath->text(), QStringLiteral("/srv/reports/"));
    QCOMPARE(again.eOutputFolder->text(), QStringLiteral("/srv/summaries/"));
    QVERIFY(again.Debug->isChecked());
    QVERIFY(again.cbCache->isChecked());
    QVERIFY(!again.cbECEF->isChecked());
    QCOMPARE(again.pos(), QPoint(40, 30));
    QCOMPARE(again.size(), QSize(760, 500));
}

void TestTalliskWindow::storedPlacementApplied_data()
{
    // Stored placement (frame corner, inside size), as the window writes it when it goes (a null
    // rectangle: no FORM keys), and whether it is taken as it is; otherwise the window is centred
    // on the primary screen at the stored size (the design size when none), no larger than that
    // screen.
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<bool>("kept");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A size the controls fit in at any font the suite runs with, on the 800 x 600 offscreen screen.
    const QSize size(760, 420);
    QTest::newRow("somewhere on the screen") << QRect(QPoint(40, 30), size) << true;
    // The top-left corner is a place like any other, not "no place stored".
    QTest::newRow("top-left corner") << QRect(screen.topLeft(), size) << true;
    // The window's default size stored is still applied (a size of 1 x 1 here stands for it).
    QTest::newRow("size equal to the default size") << QRect(25, 35, 1, 1) << true;
    // The title bar is there to drag it by; the rest may hang below the screen.
    QTest::newRow("bottom below the screen") << QRect(QPoint(40, screen.bottom() - 100), size) << true;
    QTest::newRow("nothing stored") << QRect() << false;
    // Reported: saved at one scale, reopened at 1.5 with "Process Now" off the screen.
    QTest::newRow("title bar's right end off the screen")
        << QRect(QPoint(screen.right() - 400, 40), size) << false;
    QTest::newRow("title bar above the screen") << QRect(QPoint(40, screen.top() - 20), size) << false;
    QTest::newRow("on a screen no longer there") << QRect(QPoint(screen.right() + 2000, 100), size) << false;
    QTest::newRow("larger than the screen")
        << QRect(screen.left() - 50, screen.top() - 50, screen.width() + 300, screen.height() + 300) << false;
}

void TestTalliskWindow::storedPlacementApplied()
{
    QFETCH(QRect, stored);
    QFETCH(bool, kept);
    if (stored.size() == QSize(1, 1)) {
        TalliskWindow first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        stored.setSize(first.size());
        first.close();
    }
    if (!stored.isNull())
        WriteFile(m_ini, QStringLiteral("[FORM]\r\nTop=%1\r\nLeft=%2\r\nHeight=%3\r\nWidth=%4\r\n")
                             .arg(stored.top()).arg(stored.left()).arg(stored.height()).arg(stored.width())
                             .toUtf8());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (stored.isNull()) {
        // The design size is the inside of the window; its frame comes on top, about the middle.
        QCOMPARE(w.size(), QSize(713, 449).expandedTo(w.minimumSize()));
        const QPoint off = w.frameGeometry().center() - screen.center();
        QVERIFY2(qAbs(off.x()) <= 10 && qAbs(off.y()) <= 30, qPrintable(QStringLiteral("%1, %2").arg(off.x()).arg(off.y())));
    } else {
        QRect expected = stored;
        if (!kept) {
            expected = QRect(QPoint(0, 0), stored.size().boundedTo(screen.size()));
            expected.moveCenter(screen.center());
        }
        QTRY_COMPARE(PlacementToKeep(&w), expected);
    }
    w.close();
}

void TestTalliskWindow::placementKeptWithoutGrowth_data()
{
    // The frame a window manager puts around the window: left, top (the title bar), right, bottom.
    QTest::addColumn<QMargins>("frame");
    // Reported: 721 x 449, 723 x 474, 725 x 499 ... at every start, the frame's 2 and 25 pixels
    // more: the frame's size was kept and given back as the inside size.
    QTest::newRow("title bar of 24") << QMargins(1, 24, 1, 1);
    QTest::newRow("thick frame") << QMargins(4, 30, 4, 4);
    QTest::newRow("no frame") << QMargins();
}

void TestTalliskWindow::placementKeptWithoutGrowth()
{
    // Five starts, each applying what the last one kept. Applied, the frame's corner goes where
    // it was kept (the window is moved again once its frame is known) and the inside takes the
    // size kept; the frame lies around it.
    QFETCH(QMargins, frame);
    const QList<QRect> screens{QRect(0, 0, 1920, 1040)};
    const QRect first(400, 300, 713, 449);
    QRect kept = first;
    for (int start = 0; start < 5; ++start) {
        const QRect place = PlaceOnScreens(kept, QSize(713, 449), screens, screens.first());
        const QRect inside(place.topLeft() + QPoint(frame.left(), frame.top()), place.size());
        kept = PlacementToKeep(inside.marginsAdded(frame), inside);
        QCOMPARE(kept, first);
    }
}

void TestTalliskWindow::windowRoundTripWithoutGrowth()
{
    // The window itself, started and closed three times: the same place and size each time.
    QRect first;
    for (int start = 0; start < 3; ++start) {
        TalliskWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (start == 0) {
            w.move(60, 50);
            w.resize(740, 470);
            QTRY_COMPARE(w.pos(), QPoint(60, 50));
            first = QRect(w.pos(), w.size());
        }
        QTRY_COMPARE(w.pos(), first.topLeft());
        QCOMPARE(w.size(), first.size());
        w.close();
    }
    const QStringList lines = ReadLines(m_ini);
    QVERIFY(lines.contains(QStringLiteral("Height=470")));
    QVERIFY(lines.contains(QStringLiteral("Width=740")));
}

void TestTalliskWindow::placementSavedOnlyFromShownWindow_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("headless");
    // Reported: a headless run turned Left/Top 400,300 into 5,196 (the offscreen screen's middle).
    QTest::newRow("shown without a display") << true << true;
    QTest::newRow("never shown") << false << false;
}

void TestTalliskWindow::placementSavedOnlyFromShownWindow()
{
    QFETCH(bool, shown);
    QFETCH(bool, headless);
    WriteFile(m_ini, "[OPTIONS]\r\nECEF=0\r\n[FORM]\r\nTop=300\r\nLeft=400\r\nHeight=449\r\nWidth=721\r\n");
    {
        SetHeadless(headless);
        TalliskWindow w;
        SetHeadless(false);
        QCOMPARE(w.Headless, headless);
        w.cbECEF->setChecked(true);
        if (shown)
            w.show();
        w.move(5, 196);
        w.resize(790, 420);
        w.close();
    }
    // The options are saved, the stored place is not touched.
    const QStringList lines = ReadLines(m_ini);
    QVERIFY2(lines.contains(QStringLiteral("ECEF=1")), qPrintable(lines.join(QLatin1Char('\n'))));
    const int form = int(lines.indexOf(QStringLiteral("[FORM]")));
    QVERIFY(form >= 0);
    QCOMPARE(lines.mid(form + 1, 4), SL({"Top=300", "Left=400", "Height=449", "Width=721"}));
}

void TestTalliskWindow::mnemonics_data()
{
    // Alt and the underlined letter: what it reaches and what it does there.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Alt+T: path field") << int(Qt::Key_T) << "ePath" << "focus";
    QTest::newRow("Alt+B: folder chooser") << int(Qt::Key_B) << "btBrowse" << "click";
    QTest::newRow("Alt+P: Process Now") << int(Qt::Key_P) << "btGO" << "click";
    QTest::newRow("Alt+Q: Quit Now") << int(Qt::Key_Q) << "btQuit" << "click";
    QTest::newRow("Alt+O: Show Output File") << int(Qt::Key_O) << "btOpenOutputFile" << "click";
    QTest::newRow("Alt+U: Use Cache") << int(Qt::Key_U) << "cbCache" << "toggle";
    QTest::newRow("Alt+C: Clear Cache") << int(Qt::Key_C) << "btClearCacheFiles" << "click";
    QTest::newRow("Alt+E: Include ECEF") << int(Qt::Key_E) << "cbECEF" << "toggle";
    QTest::newRow("Alt+D: Debug") << int(Qt::Key_D) << "Debug" << "toggle";
    QTest::newRow("Alt+F: output folder field") << int(Qt::Key_F) << "eOutputFolder" << "focus";
    QTest::newRow("Alt+H: Help menu") << int(Qt::Key_H) << "mnHelp" << "menu";
}

void TestTalliskWindow::mnemonics()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QFETCH(QString, effect);
    // An empty folder: a run or a cache clearing there does no harm.
    QTemporaryDir tmp;
    TalliskWindow w;
    w.FolderChooser = [](const QString &, const QString &) { return QString(); };
    w.OutputFileShower = [](const QString &) {};
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ePath->setText(tmp.path());
    w.btQuit->setEnabled(true);
    w.btOpenOutputFile->setEnabled(true);
    w.mLog->setFocus();
    auto *target = w.findChild<QWidget *>(name);
    QVERIFY(target);
    auto *button = qobject_cast<QAbstractButton *>(target);
    std::unique_ptr<QSignalSpy> clicked;
    if (button)
        clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    const bool checkedBefore = button && button->isChecked();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    // A button's letter presses it at once and lets go a moment later, as a click does.
    if (effect == QLatin1String("click")) {
        QTRY_VERIFY(!clicked->isEmpty());
    } else if (effect == QLatin1String("toggle")) {
        QTRY_COMPARE(button->isChecked(), !checkedBefore);
    } else if (effect == QLatin1String("focus")) {
        QCOMPARE(QApplication::focusWidget(), target);
    } else {
        QTRY_VERIFY(w.mnHelp->isVisible());
        w.mnHelp->close();
    }
    w.close();
}

void TestTalliskWindow::returnStartsRun_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("in the path field") << "ePath";
    QTest::newRow("in the log") << "mLog";
    QTest::newRow("on a check box") << "cbECEF";
}

void TestTalliskWindow::returnStartsRun()
{
    QFETCH(QString, focus);
    QTemporaryDir tmp;
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ePath->setText(tmp.path());
    w.findChild<QWidget *>(focus)->setFocus();
    QSignalSpy started(w.btGO, &QAbstractButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!started.isEmpty());
    QVERIFY(w.LastRunCompleted());
    QVERIFY(MemoLines(w).contains(QStringLiteral("-----Process Path ") + tmp.path() + QStringLiteral("/-----")));
    w.close();
}

void TestTalliskWindow::escapeWhenIdleDoesNothing()
{
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ePath->setFocus();
    const QStringList before = MemoLines(w);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(w.isVisible());
    QCOMPARE(MemoLines(w), before);
    QVERIFY(!w.btQuit->isEnabled());
    w.close();
}

void TestTalliskWindow::ctrlQCloses()
{
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ePath->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!w.isVisible());
}

void TestTalliskWindow::tabOrder()
{
    // Tab visits every control that takes the focus, top to bottom and left to right, then
    // starts over.
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.btQuit->setEnabled(true);
    w.btOpenOutputFile->setEnabled(true);
    QList<QWidget *> expected;
    for (QWidget *c : w.findChildren<QWidget *>())
        if ((c->focusPolicy() & Qt::TabFocus) && c->isVisible() && c->isEnabled() && (c == w.mLog || !w.mLog->isAncestorOf(c)))
            expected << c;
    w.ePath->setFocus();
    QList<QWidget *> visited{w.ePath};
    for (int i = 0; i < 2 * expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == w.ePath)
            break;
        visited << QApplication::focusWidget();
    }
    QCOMPARE(QApplication::focusWidget(), w.ePath);
    QCOMPARE(visited.size(), expected.size());
    for (QWidget *c : expected)
        QVERIFY2(visited.contains(c), qPrintable(c->objectName()));
    for (int i = 1; i < visited.size(); ++i) {
        const QRect a = InWindow(w, visited.at(i - 1)->objectName());
        const QRect b = InWindow(w, visited.at(i)->objectName());
        const bool sameRow = a.top() <= b.center().y() && b.center().y() <= a.bottom();
        QVERIFY2(sameRow ? b.left() > a.left() : b.center().y() > a.center().y(),
                 qPrintable(visited.at(i - 1)->objectName() + QStringLiteral(" before ") + visited.at(i)->objectName()));
    }
    w.close();
}

void TestTalliskWindow::drops_data()
{
    // What is dropped ({T}: a scratch folder holding reports/ with a.txt and b.eml, and
    // notes.pdf), where, and what the path field shows afterwards (empty: the drop is refused).
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("field");
    QTest::newRow("a folder") << SL({"{T}/reports"}) << "fOPUSSum" << "{T}/reports/";
    QTest::newRow("a report file: its folder") << SL({"{T}/reports/a.txt"}) << "fOPUSSum" << "{T}/reports/";
    QTest::newRow("a saved mail: its folder") << SL({"{T}/reports/b.eml"}) << "fOPUSSum" << "{T}/reports/";
    QTest::newRow("onto the path field") << SL({"{T}/reports"}) << "ePath" << "{T}/reports/";
    QTest::newRow("onto the log") << SL({"{T}/reports/a.txt"}) << "mLog" << "{T}/reports/";
    QTest::newRow("no report, then a folder") << SL({"{T}/notes.pdf", "{T}/reports"}) << "fOPUSSum"
                                              << "{T}/reports/";
    QTest::newRow("only a file that is no report") << SL({"{T}/notes.pdf"}) << "fOPUSSum" << "";
    QTest::newRow("a web address") << SL({"https://example.com/reports/a.txt"}) << "fOPUSSum" << "";
}

void TestTalliskWindow::drops()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, onto);
    QFETCH(QString, field);
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/reports")));
    WriteFile(tmp.path() + QStringLiteral("/reports/a.txt"), "report\r\n");
    WriteFile(tmp.path() + QStringLiteral("/reports/b.eml"), "mail\r\n");
    WriteFile(tmp.path() + QStringLiteral("/notes.pdf"), "%PDF\r\n");
    field.replace(QStringLiteral("{T}"), tmp.path());
    QList<QUrl> urls;
    for (QString d : dropped)
        urls << (d.startsWith(QStringLiteral("https:")) ? QUrl(d)
                                                         : QUrl::fromLocalFile(d.replace(QStringLiteral("{T}"), tmp.path())));
    TalliskWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ePath->setText(QStringLiteral("/before/"));
    w.btOpenOutputFile->setEnabled(true);
    QWidget *target = onto == w.objectName() ? static_cast<QWidget *>(&w) : w.findChild<QWidget *>(onto);
    QVERIFY(target);
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QCOMPARE(enter.isAccepted(), !field.isEmpty());
    if (field.isEmpty()) {
        QCOMPARE(w.ePath->text(), QStringLiteral("/before/"));
        return;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(w.ePath->text(), field);
    // "Show Output File" belongs to the folder of the last run.
    QVERIFY(!w.btOpenOutputFile->isEnabled());
}

void TestTalliskWindow::recentFolderChosen()
{
    WriteFile(m_ini, "[OPTIONS]\r\nPath=/c/\r\n[RECENT]\r\nPath1=/a/\r\nPath2=/b/\r\n");
    TalliskWindow w;
    w.show();
    QCOMPARE(w.RecentPaths(), SL({"/a/", "/b/"}));
    w.btOpenOutputFile->setEnabled(true);
    QMenu *menu = w.btRecentPaths->menu();
    QVERIFY(menu);
    emit menu->aboutToShow();
    QStringList listed;
    for (QAction *a : menu->actions())
        listed << a->text();
    QCOMPARE(listed, SL({"/a/", "/b/"}));
    menu->actions().at(1)->trigger();
    QCOMPARE(w.ePath->text(), QStringLiteral("/b/"));
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    w.close();
}

void TestTalliskWindow::aboutBox()
{
    QString title, text;
    const MessageBoxHandler recorder = SetMessageBoxHandler([&](QMessageBox::Icon, const QString &t, const QString &x) {
        title = t;
        text = x;
    });
    TalliskWindow w;
    w.show();
    QCOMPARE(w.mnHelp->title(), QStringLiteral("&Help"));
    QVERIFY(w.mnHelp->actions().contains(w.acAbout));
    w.acAbout->trigger();
    SetMessageBoxHandler(recorder);
    QCOMPARE(title, QStringLiteral("About Tallisk"));
    const QStringList parts{QStringLiteral("Tallisk"), VersionString(), QStringLiteral("GPL-3.0-or-later"),
                            QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
                            QStringLiteral("Qt Charts ") + QString::fromLatin1(qVersion())};
    for (const QString &part : parts)
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" missing from: ") + text));
    // The mail libraries with their versions.
    static const QRegularExpression gmime(QStringLiteral("GMime \\d+\\.\\d+\\.\\d+"));
    static const QRegularExpression gsf(QStringLiteral("libgsf \\d+\\.\\d+\\.\\d+"));
    QVERIFY2(gmime.match(text).hasMatch() && gsf.match(text).hasMatch(), qPrintable(text));
    w.close();
}

void TestTalliskWindow::errorReportTitle_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("title");
    QTest::newRow("the program's box title") << "OPUS +++" << "OPUS +++";
    QTest::newRow("none set: the application's name") << "" << QCoreApplication::applicationName();
}

void TestTalliskWindow::errorReportTitle()
{
    QFETCH(QString, set);
    QFETCH(QString, title);
    QString shown;
    const MessageBoxHandler recorder = SetMessageBoxHandler(
        [&shown](QMessageBox::Icon, const QString &t, const QString &) { shown = t; });
    SetMessageBoxTitle(set);
    ReportError(QStringLiteral("Cannot open /r/a.txt"));
    SetMessageBoxTitle(QString());
    SetMessageBoxHandler(recorder);
    QCOMPARE(shown, title);
}

void TestTalliskWindow::commandLineOverridesSettings()
{
    WriteFile(m_ini, "[OPTIONS]\r\nDebug=1\r\nECEF=0\r\n[OPTION]\r\nUseCache=1\r\n");
    {
        TalliskWindow w(SL({"-d", "+e", "-c", "+c", "-c", "+D"}));
        QVERIFY(w.Debug->isChecked());   // not before the window is shown
        w.show();
        QVERIFY(!w.Debug->isChecked());
        QVERIFY(w.cbECEF->isChecked());
        QVERIFY(!w.cbCache->isChecked());
        QVERIFY(!w.AutoRun);
        QVERIFY(!w.StartTimer->isActive());
        const QStringList lines = MemoLines(w);
        QCOMPARE(lines.mid(lines.size() - 5),
                 SL({" Debug disabled from command line -d.", " ECEF summary enabled.",
                     " Cache disabled from command line -c.", " Cache enabled from command line +c.",
                     " Cache disabled from command line -c."}));
        w.close();
    }
    // What the switches set is what the next start finds.
    TalliskWindow next;
    QVERIFY(!next.Debug->isChecked());
    QVERIFY(next.cbECEF->isChecked());
    QVERIFY(!next.cbCache->isChecked());
}

void TestTalliskWindow::commandLineFolderArmsTimer_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute") << "%1" << false;
    QTest::newRow("double-quoted with blank") << "\"%1\"" << false;
    QTest::newRow("relative to the current folder") << "rel dir" << true;
}

void TestTalliskWindow::commandLineFolderArmsTimer()
{
    QFETCH(QString, arg);
    QFETCH(bool, relative);
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/my reports");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/rel dir")));
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    auto w = std::make_unique<TalliskWindow>(QStringList{QString(arg).replace(QStringLiteral("%1"), folder)});
    w->show();
    QDir::setCurrent(oldCwd);
    const QString expected = relative ? QStringLiteral("rel dir/") : folder + QLatin1Char('/');
    QVERIFY(w->AutoRun);
    QVERIFY(!w->ClearCache);
    QCOMPARE(w->ePath->text(), expected);
    QVERIFY(w->StartTimer->isActive());
    QCOMPARE(MemoLines(*w).last(), QStringLiteral(" Path to process '") + expected + QStringLiteral("' found on command line."));
    w->StartTimer->stop();
}

void TestTalliskWindow::clearCacheSwitchWithoutFolder()
{
    QTemporaryDir tmp;
    const QString cache = tmp.path() + QStringLiteral("/a.txt.tkcf");
    WriteFile(cache, "[OPUSRESULT]\r\n");
    WriteFile(m_ini, (QStringLiteral("[OPTIONS]\r\nPath=") + tmp.path() + QStringLiteral("/\r\n")).toUtf8());
    TalliskWindow w(SL({"--c"}));
    w.show();
    QVERIFY(w.ClearCache);
    QVERIFY(!w.AutoRun);
    QVERIFY(!w.StartTimer->isActive());
    QCOMPARE(MemoLines(w).last(), QStringLiteral(" Cache will be cleared prior to running, --c found on command line."));
    QTest::qWait(200);
    QVERIFY(QFile::exists(cache));
    QVERIFY(w.isVisible());
}

void TestTalliskWindow::folderChooser_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty field starts at the default") << "" << "" << "/data/x" << "/data/x/";
    QTest::newRow("starts at the folder part") << "/data/old/sub" << "/data/old/" << "/data/new" << "/data/new/";
    QTest::newRow("field with delimiter") << "/data/old/" << "/data/old/" << "/data/new/" << "/data/new/";
    QTest::newRow("cancel changes nothing") << "/data/old/" << "/data/old/" << "" << "/data/old/";
}

void TestTalliskWindow::folderChooser()
{
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(QString, chosen);
    QFETCH(QString, after);
    for (const bool viaButton : {true, false}) {
        TalliskWindow w;
        w.show();
        w.ePath->setText(field);
        w.btOpenOutputFile->setEnabled(true);
        QStringList asked;
        w.FolderChooser = [&](const QString &caption, const QString &from) {
            asked << caption << from;
            return chosen;
        };
        if (viaButton)
            QTest::mouseClick(w.btBrowse, Qt::LeftButton);
        else
            QTest::mouseDClick(w.ePath, Qt::LeftButton);
        QCOMPARE(asked, (QStringList{QStringLiteral("Path to Process"), start}));
        QCOMPARE(w.ePath->text(), after);
        QCOMPARE(w.btOpenOutputFile->isEnabled(), chosen.isEmpty());
        w.close();
    }
}

void TestTalliskWindow::showOutputFile_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("folder without delimiter") << "/data/reports" << "/data/reports/SUMMARY.prn";
    QTest::newRow("folder with delimiter") << "/data/reports/" << "/data/reports/SUMMARY.prn";
    QTest::newRow("empty field: working folder") << "" << "SUMMARY.prn";
}

void TestTalliskWindow::showOutputFile()
{
    QFETCH(QString, field);
    QFETCH(QString, shown);
    TalliskWindow w;
    w.show();
    QStringList asked;
    w.OutputFileShower = [&asked](const QString &file) { asked.append(file); };
    w.ePath->setText(field);
    w.btOpenOutputFile->setEnabled(true);
    QTest::mouseClick(w.btOpenOutputFile, Qt::LeftButton);
    QCOMPARE(asked, QStringList{shown});
    w.close();
}

void TestTalliskWindow::clearCacheButton_data()
{
    // Files in the folder ("sub/": in a sub-folder), and the line the log gets.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("line");
    QTest::newRow("several, in sub-folders, any case")
        << SL({"a.txt", "a.txt.tkcf", "sub/b.eml.TKCF", "sub/b.eml", "sub/c.msg.tkcf"})
        << "Cleared 3 cache files in {T}/";
    QTest::newRow("one: singular") << SL({"a.txt", "a.txt.tkcf"}) << "Cleared 1 cache file in {T}/";
    QTest::newRow("none") << SL({"a.txt"}) << "Cleared 0 cache files in {T}/";
}

void TestTalliskWindow::clearCacheButton()
{
    QFETCH(QStringList, files);
    QFETCH(QString, line);
    QTemporaryDir tmp;
    const QString d = tmp.path();
    line.replace(QStringLiteral("{T}"), d);
    QVERIFY(QDir().mkpath(d + QStringLiteral("/sub")));
    for (const QString &name : std::as_const(files))
        WriteFile(d + QLatin1Char('/') + name, "x");
    TalliskWindow w;
    w.show();
    w.ePath->setText(d);
    const int lines = w.LogLineCount();
    QTest::mouseClick(w.btClearCacheFiles, Qt::LeftButton);
    for (const QString &name : std::as_const(files))
        QCOMPARE(QFile::exists(d + QLatin1Char('/') + name), !name.endsWith(QStringLiteral(".tkcf"), Qt::CaseInsensitive));
    QCOMPARE(w.LogLineCount(), lines + 1);
    QCOMPARE(MemoLines(w).last(), line);
    w.close();
}

void TestTalliskWindow::summaryButtonsFollowFolder_data()
{
    // How a folder comes into the path field, and whether it holds a SUMMARY.prn: "Show Output
    // File" and "Show Chart" are there for the summary a folder has, before any run.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("summary");
    for (const char *how : {"settings", "command line", "recent folder", "browse", "typed", "dropped"}) {
        QTest::addRow("%s, with a summary", how) << QString::fromLatin1(how) << true;
        QTest::addRow("%s, without", how) << QString::fromLatin1(how) << false;
    }
}

void TestTalliskWindow::summaryButtonsFollowFolder()
{
    QFETCH(QString, how);
    QFETCH(bool, summary);
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/reports/");
    QVERIFY(QDir().mkpath(folder));
    WriteFile(folder + QStringLiteral("a.txt"), "report\r\n");
    if (summary)
        WriteFile(folder + QStringLiteral("SUMMARY.prn"), "summary\r\n");
    // The folder before: one with a summary where the chosen one has none, and the reverse, so
    // that the buttons have to change.
    const QString other = tmp.path() + QStringLiteral("/other/");
    QVERIFY(QDir().mkpath(other));
    if (!summary)
        WriteFile(other + QStringLiteral("SUMMARY.prn"), "summary\r\n");
    const QString start = how == QStringLiteral("settings") ? folder : other;
    WriteFile(m_ini, (QStringLiteral("[OPTIONS]\r\nPath=") + start + QStringLiteral("\r\n[RECENT]\r\nPath1=") + folder +
                      QStringLiteral("\r\n")).toUtf8());
    const QStringList args = how == QStringLiteral("command line") ? QStringList{folder} : QStringList();
    TalliskWindow w(args);
    w.show();
    if (how == QStringLiteral("command line")) {
        // The automatic run is not wanted here.
        QVERIFY(w.StartTimer->isActive());
        w.StartTimer->stop();
    }
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (how != QStringLiteral("settings") && how != QStringLiteral("command line")) {
        QCOMPARE(w.btOpenOutputFile->isEnabled(), !summary);
        QCOMPARE(w.btShowChart->isEnabled(), !summary);
    }
    if (how == QStringLiteral("recent folder")) {
        QMenu *menu = w.btRecentPaths->menu();
        emit menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 1);
        menu->actions().at(0)->trigger();
    } else if (how == QStringLiteral("browse")) {
        w.FolderChooser = [&folder](const QString &, const QString &) { return folder; };
        QTest::mouseClick(w.btBrowse, Qt::LeftButton);
    } else if (how == QStringLiteral("typed")) {
        w.ePath->setFocus();
        w.ePath->selectAll();
        QTest::keyClicks(w.ePath, folder);
        w.cbECEF->setFocus();
    } else if (how == QStringLiteral("dropped")) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(RemoveBackslash(folder))});
        const QPoint at = w.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
    }
    QCOMPARE(w.ePath->text(), folder);
    QCOMPARE(w.btOpenOutputFile->isEnabled(), summary);
    QCOMPARE(w.btShowChart->isEnabled(), summary);
    if (summary) {
        // It shows that folder's summary.
        QStringList asked;
        w.OutputFileShower = [&asked](const QString &file) { asked.append(file); };
        QTest::mouseClick(w.btOpenOutputFile, Qt::LeftButton);
        QCOMPARE(asked, QStringList{folder + QStringLiteral("SUMMARY.prn")});
    }
    w.close();
}

void TestTalliskWindow::typedFolderCountsOnLeavingField()
{
    // While the folder is being typed the buttons stay as they were; the field left, they follow
    // the folder typed.
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QLatin1Char('/');
    WriteFile(folder + QStringLiteral("SUMMARY.prn"), "summary\r\n");
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    w.ePath->setFocus();
    QTest::keyClicks(w.ePath, folder);
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    w.mLog->setFocus();
    QVERIFY(w.btOpenOutputFile->isEnabled());
    QVERIFY(w.btShowChart->isEnabled());
    // Typed on into a folder without one.
    w.ePath->setFocus();
    QTest::keyClicks(w.ePath, QStringLiteral("none"));
    w.mLog->setFocus();
    QCOMPARE(w.ePath->text(), folder + QStringLiteral("none"));
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QVERIFY(!w.btShowChart->isEnabled());
    w.close();
}

void TestTalliskWindow::failedRunKeepsSummaryButtonsOff()
{
    // A folder typed and run at once with Return: the run ends with an error and keeps the
    // summary from before, which is not its result. Leaving the field afterwards changes nothing.
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QLatin1Char('/');
    WriteFile(folder + QStringLiteral("SUMMARY.prn"), "previous summary\r\n");
    // A folder named like a report cannot be read: it ends the run.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("old.txt")));
    TalliskWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.ePath->setFocus();
    QTest::keyClicks(w.ePath, folder);
    QTest::keyClick(w.ePath, Qt::Key_Return);
    QVERIFY(!w.LastRunSucceeded());
    QCOMPARE(Boxes().size(), 1);
    QCOMPARE(ReadBytes(folder + QStringLiteral("SUMMARY.prn")), QByteArray("previous summary\r\n"));
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    w.mLog->setFocus();
    QVERIFY(!w.btOpenOutputFile->isEnabled());
    QVERIFY(!w.btShowChart->isEnabled());
    w.close();
}

void TestTalliskWindow::showChartOfSummaryFoundAtStart()
{
    // A summary written by an earlier run: "Show Chart" at the next start shows its chart.
    QTemporaryDir tmp;
    for (const char *name : {"alpn-0410.txt", "alpn-0411.eml", "grnt-0408.txt"}) {
        const QString target = tmp.path() + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(QFile::copy(TestReport(QLatin1String(name)), target));
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    AccumulatorState state;
    const RunResult done = RunFolder(tmp.path(), state, RunCallbacks{});
    QVERIFY(done.Outcome == RunOutcome::Completed);
    WriteFile(m_ini, (QStringLiteral("[OPTIONS]\r\nPath=") + tmp.path() + QStringLiteral("\r\n")).toUtf8());
    TalliskWindow w;
    w.show();
    QVERIFY(w.btShowChart->isEnabled());
    QTest::mouseClick(w.btShowChart, Qt::LeftButton);
    auto *chart = w.findChild<ChartWindow *>();
    QVERIFY(chart);
    QVERIFY(chart->isVisible());
    QCOMPARE(chart->windowTitle(), QStringLiteral("Tallisk chart - ") + done.SummaryFile);
    QCOMPARE(int(chart->Data().Marks.size()), 2);
    QVERIFY(Boxes().isEmpty());
    w.close();
}

// Clicks "Show Output File" of a window on the folder `reports` (made below `tmp`) with `script`
// standing in for xdg-open and no session bus to ask, then puts PATH and the bus back.
static void ClickShowOutputFileWith(TalliskWindow &w, const QString &tmp, const QString &reports, const QByteArray &script)
{
    const QString bin = tmp + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin));
    WriteFile(bin + QStringLiteral("/xdg-open"), script);
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(tmp) + "/no-bus");
    QVERIFY(QDir().mkpath(reports));
    w.ePath->setText(reports);
    w.btOpenOutputFile->setEnabled(true);
    QTest::mouseClick(w.btOpenOutputFile, Qt::LeftButton);
    qputenv("PATH", oldPath);
    if (oldBus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
}

void TestTalliskWindow::showOutputFileWithoutFileManager()
{
    // No session bus, so no file manager to ask: the summary's folder goes to xdg-open, here a
    // stand-in that writes down its arguments.
    QTemporaryDir tmp;
    const QString record = tmp.path() + QStringLiteral("/xdg-open.args");
    const QString reports = tmp.path() + QStringLiteral("/my reports");
    TalliskWindow w;
    w.show();
    ClickShowOutputFileWith(w, tmp.path(), reports,
                            (QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > \"") + record + QStringLiteral(".part\"\nmv \"")
                             + record + QStringLiteral(".part\" \"") + record + QStringLiteral("\"\n"))
                                .toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    QCOMPARE(QString::fromUtf8(ReadBytes(record)), reports + QLatin1Char('|'));
    w.close();
}

void TestTalliskWindow::showOutputFileHandlerFails()
{
    // The desktop's handler (here a stand-in) cannot open the folder: the log says so, naming the
    // summary, so the user knows where to look by hand.
    QTemporaryDir tmp;
    const QString reports = tmp.path() + QStringLiteral("/my reports");
    TalliskWindow w;
    w.show();
    ClickShowOutputFileWith(w, tmp.path(), reports, "#!/bin/sh\nexit 3\n");
    const QString line = QStringLiteral("!!!!! Could not show ") + reports + QStringLiteral("/SUMMARY.prn: ");
    QTRY_VERIFY_WITH_TIMEOUT(!MemoLines(w).filter(line).isEmpty(), 30000);
    QVERIFY2(MemoLines(w).filter(line).first().contains(QStringLiteral("exit code 3")),
             qPrintable(MemoLines(w).filter(line).first()));
    w.close();
}

QTEST_MAIN(TestTalliskWindow)
#include "test_tallisk_window.moc"
