// Tallisk's window: controls, caption, initial log, memo cap, settings at start and exit, command
// line, folder chooser, "Show Output File" and "Clear Cache".
#include "fileutil.h"
#include "knownfolders.h"
#include "talliskconfig.h"
#include "test_tallisk_support.h"
#include "tfopussum.h"
#include "version.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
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
    void anchors_data();
    void anchors();
    void fonts();
    void captionAndStartLines();
    void settingsFileLocation();
    void memoCap_data();
    void memoCap();
    void logAndStatus();
    void settingsRoundTrip();
    void storedPlacementApplied_data();
    void storedPlacementApplied();
    void commandLineOverridesSettings();
    void commandLineFolderArmsTimer_data();
    void commandLineFolderArmsTimer();
    void clearCacheSwitchWithoutFolder();
    void folderChooser_data();
    void folderChooser();
    void showOutputFile_data();
    void showOutputFile();
    void clearCacheButton();
    void showOutputFileWithoutFileManager();

private:
    QString m_ini;
};

namespace {
QStringList MemoLines(TfOPUSSum &w)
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
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label1") << "Label1" << "Path to Process" << "" << true << QRect(7, 4, 75, 13);
    QTest::newRow("ePath") << "ePath" << "" << "" << true << QRect(88, 1, 514, 21);
    QTest::newRow("btBrowse") << "btBrowse" << "..." << "Browse for input folder" << true << QRect(603, -1, 34, 25);
    QTest::newRow("btGO") << "btGO" << "Process Now" << "" << true << QRect(637, -1, 75, 25);
    QTest::newRow("mLog") << "mLog" << "" << "" << true << QRect(0, 24, 713, 378);
    QTest::newRow("btQuit disabled at start") << "btQuit" << "Quit Now" << "" << false << QRect(2, 404, 63, 25);
    QTest::newRow("btOpenOutputFile disabled at start")
        << "btOpenOutputFile" << "Show Output File" << "" << false << QRect(67, 404, 102, 25);
    QTest::newRow("cbCache") << "cbCache" << "Use Cache" << "Builds cache files to speed up repeat processing 10X"
                             << true << QRect(184, 408, 73, 17);
    QTest::newRow("btClearCacheFiles") << "btClearCacheFiles" << "Clear Cache" << "" << true
                                       << QRect(263, 404, 97, 25);
    QTest::newRow("cbECEF") << "cbECEF" << "Include ECEF" << "" << true << QRect(513, 408, 97, 17);
    QTest::newRow("Debug") << "Debug" << "Debug" << "" << true << QRect(616, 407, 97, 19);
    QTest::newRow("Status") << "Status" << "" << "" << true << QRect(0, 430, 713, 19);
}

void TestTalliskWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);
    QFETCH(QRect, geometry);
    TfOPUSSum w;
    QCOMPARE(w.objectName(), QStringLiteral("fOPUSSum"));
    QCOMPARE(w.size(), QSize(713, 449));
    auto *c = w.findChild<QWidget *>(name);
    QVERIFY(c);
    QCOMPARE(c->isEnabled(), enabled);
    QCOMPARE(c->toolTip(), hint);
    QCOMPARE(c->geometry(), geometry);
    if (auto *b = qobject_cast<QAbstractButton *>(c)) {
        QCOMPARE(b->text(), text);
        if (auto *cb = qobject_cast<QCheckBox *>(c))
            QVERIFY(!cb->isChecked());
    } else if (auto *l = qobject_cast<QLabel *>(c)) {
        QCOMPARE(l->text(), text);
    } else if (auto *e = qobject_cast<QLineEdit *>(c)) {
        QCOMPARE(e->text(), text);
    }
    QVERIFY(!w.StartTimer->isActive());
    QCOMPARE(w.StartTimer->interval(), 50);
    QVERIFY(w.StartTimer->isSingleShot());
}

void TestTalliskWindow::anchors_data()
{
    // Geometry after growing the window by 100 x 50 pixels.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label1 stays") << "Label1" << QRect(7, 4, 75, 13);
    QTest::newRow("ePath widens") << "ePath" << QRect(88, 1, 614, 21);
    QTest::newRow("btBrowse moves right") << "btBrowse" << QRect(703, -1, 34, 25);
    QTest::newRow("btGO moves right") << "btGO" << QRect(737, -1, 75, 25);
    QTest::newRow("mLog grows both ways") << "mLog" << QRect(0, 24, 813, 428);
    QTest::newRow("btQuit moves down") << "btQuit" << QRect(2, 454, 63, 25);
    QTest::newRow("btOpenOutputFile moves down") << "btOpenOutputFile" << QRect(67, 454, 102, 25);
    QTest::newRow("cbCache moves down") << "cbCache" << QRect(184, 458, 73, 17);
    QTest::newRow("btClearCacheFiles moves down") << "btClearCacheFiles" << QRect(263, 454, 97, 25);
    QTest::newRow("cbECEF moves right and down") << "cbECEF" << QRect(613, 458, 97, 17);
    QTest::newRow("Debug moves right and down") << "Debug" << QRect(716, 457, 97, 19);
    QTest::newRow("Status stays at the bottom") << "Status" << QRect(0, 480, 813, 19);
}

void TestTalliskWindow::anchors()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    TfOPUSSum w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(813, 499);
    QCOMPARE(w.findChild<QWidget *>(name)->geometry(), geometry);
}

void TestTalliskWindow::fonts()
{
    TfOPUSSum w;
    QCOMPARE(w.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(w.font().pixelSize(), 11);
    QCOMPARE(w.mLog->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(w.mLog->font().pixelSize(), 13);
    QCOMPARE(w.mLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w.mLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(!w.Status->isSizeGripEnabled());
}

void TestTalliskWindow::captionAndStartLines()
{
    TfOPUSSum w;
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
    QCOMPARE(lines.mid(usage, 8), TalliskUsageLines());
    QCOMPARE(lines.size(), usage + 8 + 3);
    QVERIFY(lines[usage + 8].startsWith(QStringLiteral("-----")));
    QCOMPARE(lines[usage + 9], QStringLiteral(" Running from ") + QCoreApplication::applicationFilePath());
    QCOMPARE(lines[usage + 10], QStringLiteral(" Settings stored in ") + m_ini);
}

void TestTalliskWindow::settingsFileLocation()
{
    TfOPUSSum w;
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
    TfOPUSSum w;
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
    TfOPUSSum w;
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
}

void TestTalliskWindow::settingsRoundTrip()
{
    {
        TfOPUSSum w;
        w.ePath->setText(QStringLiteral("/srv/reports/"));
        w.Debug->setChecked(true);
        w.cbCache->setChecked(true);
        w.cbECEF->setChecked(false);
        w.move(40, 30);
        w.resize(800, 500);
    }
    const QString text = QString::fromUtf8(ReadBytes(m_ini));
    QVERIFY2(text.contains(QStringLiteral("[OPTIONS]\r\nPath=/srv/reports/\r\nDebug=1\r\nECEF=0\r\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[OPTION]\r\nUseCache=1\r\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[FORM]\r\nTop=30\r\nLeft=40\r\nHeight=500\r\nWidth=800")), qPrintable(text));

    TfOPUSSum again;
    QCOMPARE(again.ePath->text(), QStringLiteral("/srv/reports/"));
    QVERIFY(again.Debug->isChecked());
    QVERIFY(again.cbCache->isChecked());
    QVERIFY(!again.cbECEF->isChecked());
    QCOMPARE(again.frameGeometry(), QRect(40, 30, 800, 500));
}

void TestTalliskWindow::storedPlacementApplied_data()
{
    // Stored outer placement, as FormDestroy writes it; an empty rectangle: no FORM keys.
    QTest::addColumn<QRect>("stored");
    QTest::newRow("somewhere on the screen") << QRect(40, 30, 600, 420);
    // The top-left corner is a place like any other, not "no place stored": the window must be
    // put there, not left to the window manager's choice.
    QTest::newRow("top-left corner") << QRect(0, 0, 600, 420);
    // The design client size stored as the outer size is still applied.
    QTest::newRow("outer size equal to the design size") << QRect(25, 35, 713, 449);
    // Nothing stored: the window manager places the window, at its design client size.
    QTest::newRow("nothing stored") << QRect();
}

void TestTalliskWindow::storedPlacementApplied()
{
    QFETCH(QRect, stored);
    if (!stored.isEmpty())
        WriteFile(m_ini, QStringLiteral("[FORM]\r\nTop=%1\r\nLeft=%2\r\nHeight=%3\r\nWidth=%4\r\n")
                             .arg(stored.top()).arg(stored.left()).arg(stored.height()).arg(stored.width())
                             .toUtf8());
    TfOPUSSum w;
    QCOMPARE(w.testAttribute(Qt::WA_Moved), !stored.isEmpty());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (stored.isEmpty())
        QCOMPARE(w.size(), QSize(713, 449));
    else
        QTRY_COMPARE(w.frameGeometry(), stored);
    w.close();
}

void TestTalliskWindow::commandLineOverridesSettings()
{
    WriteFile(m_ini, "[OPTIONS]\r\nDebug=1\r\nECEF=0\r\n[OPTION]\r\nUseCache=1\r\n");
    {
        TfOPUSSum w(SL({"-d", "+e", "-c", "+c", "-c", "+D"}));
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
    TfOPUSSum next;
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
    auto w = std::make_unique<TfOPUSSum>(QStringList{QString(arg).replace(QStringLiteral("%1"), folder)});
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
    TfOPUSSum w(SL({"--c"}));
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
        TfOPUSSum w;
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
    TfOPUSSum w;
    w.show();
    QStringList asked;
    w.OutputFileShower = [&asked](const QString &file) { asked.append(file); };
    w.ePath->setText(field);
    w.btOpenOutputFile->setEnabled(true);
    QTest::mouseClick(w.btOpenOutputFile, Qt::LeftButton);
    QCOMPARE(asked, QStringList{shown});
    w.close();
}

void TestTalliskWindow::clearCacheButton()
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    QVERIFY(QDir().mkpath(d + QStringLiteral("/sub")));
    for (const char *name : {"a.txt", "a.txt.tkcf", "sub/b.eml.TKCF", "sub/b.eml"})
        WriteFile(d + QLatin1Char('/') + QLatin1String(name), "x");
    TfOPUSSum w;
    w.show();
    w.ePath->setText(d);
    const int lines = w.LogLineCount();
    QTest::mouseClick(w.btClearCacheFiles, Qt::LeftButton);
    QVERIFY(!QFile::exists(d + QStringLiteral("/a.txt.tkcf")));
    QVERIFY(!QFile::exists(d + QStringLiteral("/sub/b.eml.TKCF")));
    QVERIFY(QFile::exists(d + QStringLiteral("/a.txt")));
    QVERIFY(QFile::exists(d + QStringLiteral("/sub/b.eml")));
    QCOMPARE(w.LogLineCount(), lines);
    w.close();
}

void TestTalliskWindow::showOutputFileWithoutFileManager()
{
    // No session bus, so no file manager to ask: the summary's folder goes to xdg-open, here a
    // stand-in that writes down its arguments.
    QTemporaryDir tmp;
    const QString bin = tmp.path() + QStringLiteral("/bin");
    const QString record = tmp.path() + QStringLiteral("/xdg-open.args");
    QVERIFY(QDir().mkpath(bin));
    WriteFile(bin + QStringLiteral("/xdg-open"),
              (QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > \"") + record + QStringLiteral(".part\"\nmv \"") + record +
               QStringLiteral(".part\" \"") + record + QStringLiteral("\"\n")).toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(tmp.path()) + "/no-bus");
    const QString reports = tmp.path() + QStringLiteral("/my reports");
    QVERIFY(QDir().mkpath(reports));
    TfOPUSSum w;
    w.show();
    w.ePath->setText(reports);
    w.btOpenOutputFile->setEnabled(true);
    QTest::mouseClick(w.btOpenOutputFile, Qt::LeftButton);
    qputenv("PATH", oldPath);
    if (oldBus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
    QCOMPARE(QString::fromUtf8(ReadBytes(record)), reports + QLatin1Char('|'));
    w.close();
}

QTEST_MAIN(TestTalliskWindow)
#include "test_tallisk_window.moc"
