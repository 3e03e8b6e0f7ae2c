// The uploader's window, offscreen: controls, log and status, start-up from the command line,
// the chained start, browsing, batches with Cancel, the closing countdown, View Result and the
// settings kept between runs.
#include "fileutil.h"
#include "guisupport.h"
#include "inifile.h"
#include "knownfolders.h"
#include "launcher.h"
#include "numberformat.h"
#include "quorvelform.h"
#include "scratchfolder.h"
#include "test_quorvel_support.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

struct Box {
    QString title;
    QString text;
};

QString ToQ(const char *text)
{
    return QString::fromUtf8(text);
}
QString ToQ(const QString &text)
{
    return text;
}
template <typename... A> QStringList Args(const A &...items)
{
    return QStringList{QCoreApplication::applicationFilePath(), ToQ(items)...};
}

QString TestLine(const QString &file)
{
    return QStringLiteral("*** TEST MODE ***  Filename: '") + file + QStringLiteral("' would be submitted.");
}

bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList MemoLines(const TForm1 &form)
{
    return form.Memo->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

class TestQuorvelWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;
    QuorvelServer m_server;
    QList<Box> m_boxes;

    QString F(const QString &name) const { return m_data + QLatin1Char('/') + name; }
    QString IniName() const
    {
        return AppDataFolder(false) + QStringLiteral("Quorvel/") +
               QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".ini");
    }
    // A window started with `args`, shown (which runs the start-up sequence).
    // The window as on a desktop (`headless` false) or without a display.
    std::unique_ptr<TForm1> Start(const QStringList &args, bool headless = false)
    {
        auto form = std::make_unique<TForm1>(args);
        form->Headless = headless;
        form->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.path();
        QApplication::setQuitOnLastWindowClosed(false);
        // The window behaves as on a desktop unless a case asks for no display.
        SetHeadless(false);
        SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        SetMessageBoxHandler([this](QMessageBox::Icon, const QString &title, const QString &text) {
            m_boxes << Box{title, text};
        });
        InstallErrorBoxHandler();
        QVERIFY(m_server.start());
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
    }

    void init()
    {
        // Every case starts from a fresh settings file and fresh fixture copies.
        QFile::remove(IniName());
        CopyFixtures(m_data, {QStringLiteral("static3h.18o"), QStringLiteral("short1h.18o"),
                              QStringLiteral("blankant.18o"), QStringLiteral("noant.18o"), QStringLiteral("three.zip"),
                              QStringLiteral("broken.zip")});
        for (const char *html : {"/static3h.html", "/short1h.html"})
            QFile::remove(m_data + QLatin1String(html));
        m_boxes.clear();
        m_server.forget();
    }

    void offscreenWithoutDisplay_data()
    {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<bool>("offscreen");
        QTest::newRow("cron: nothing set") << QByteArray() << QByteArray() << QByteArray() << true;
        QTest::newRow("X11 desktop") << QByteArray() << QByteArray(":0") << QByteArray() << false;
        QTest::newRow("Wayland desktop") << QByteArray() << QByteArray() << QByteArray("wayland-0") << false;
        // Whoever names a platform gets it, display or not.
        QTest::newRow("platform named") << QByteArray("xcb") << QByteArray() << QByteArray() << false;
        QTest::newRow("offscreen named") << QByteArray("offscreen") << QByteArray(":0") << QByteArray() << false;
    }
    void offscreenWithoutDisplay()
    {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(bool, offscreen);
        QCOMPARE(NeedsOffscreenPlatform(qpa, display, wayland), offscreen);
    }

    void logBeforeWindowDoesNothing()
    {
        QVERIFY(Form1 == nullptr);
        LogToMainForm(QStringLiteral("before the window"));
        DbgToMainForm(QStringLiteral("before the window"));
        auto form = std::make_unique<TForm1>(Args());
        QCOMPARE(Form1, form.get());
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral("before the window")));
        form.reset();
        QVERIFY(Form1 == nullptr);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        const QString cfg = QStringLiteral("gbConfiguration");
        QTest::newRow("gbConfiguration") << cfg << "Form1" << QRect(1, 0, 787, 179) << "Configuration" << "" << true << true;
        QTest::newRow("eFilename") << "eFilename" << cfg << QRect(92, 18, 661, 21) << "" << "" << true << true;
        QTest::newRow("btBrowseFile") << "btBrowseFile" << cfg << QRect(756, 18, 24, 21) << "..." << "" << true << true;
        QTest::newRow("eEmail") << "eEmail" << cfg << QRect(92, 44, 273, 21) << "" << "" << true << true;
        QTest::newRow("cbExtended")
            << "cbExtended" << cfg << QRect(92, 71, 177, 17) << "Extended Output Format"
            << "Equivalent to selecting Extended Output on the OPUS submision page." << true << true;
        QTest::newRow("cbDebug") << "cbDebug" << cfg << QRect(282, 71, 153, 17) << "Extended Debug Logging"
                                 << "Writes additional debug information to the log." << true << true;
        QTest::newRow("eProjectID")
            << "eProjectID" << cfg << QRect(92, 94, 129, 21) << ""
            << "Used to submit files to an OPUS Project. Do Not Use For Your Personal Projects!" << true << true;
        QTest::newRow("cbTest") << "cbTest" << cfg << QRect(282, 98, 83, 17) << "Test Mode"
                                << "Evaluates command line and options, does not actually submit." << true << true;
        QTest::newRow("cbSaveLogFile")
            << "cbSaveLogFile" << cfg << QRect(401, 98, 97, 17) << "Save Log Files"
            << "Saves return values in .HTML log files with source observation files." << true << true;
        QTest::newRow("gbIFD") << "gbIFD" << cfg << QRect(441, 57, 131, 41) << "Intra File Delay" << "" << true << true;
        QTest::newRow("eIFDelay") << "eIFDelay" << "gbIFD" << QRect(8, 15, 67, 21) << "0.0" << "" << true << true;
        QTest::newRow("eInc") << "eInc" << cfg << QRect(92, 121, 165, 21) << ""
                              << "Comma delimited list of stations to include" << true << true;
        QTest::newRow("eExc") << "eExc" << cfg << QRect(322, 121, 165, 21) << ""
                              << "Comma delimited list of stations to exclude" << true << true;
        QTest::newRow("btSubmit") << "btSubmit" << cfg << QRect(92, 148, 75, 25) << "Submit" << "" << true << true;
        QTest::newRow("btCancel is hidden") << "btCancel" << cfg << QRect(173, 148, 75, 25) << "Cancel" << "" << false
                                            << true;
        QTest::newRow("btClose") << "btClose" << cfg << QRect(254, 148, 75, 25) << "Close" << "" << true << true;
        QTest::newRow("bViewResult is disabled")
            << "bViewResult" << cfg << QRect(441, 148, 75, 25) << "View Result" << "" << true << false;
        QTest::newRow("Memo") << "Memo" << "Form1" << QRect(1, 182, 787, 198) << "" << "" << true << true;
        QTest::newRow("StatusBar") << "StatusBar" << "Form1" << QRect(0, 382, 790, 25) << "" << "" << true << true;
        QTest::newRow("Label1") << "Label1" << cfg << QRect() << "Upload Data File" << "" << true << true;
        QTest::newRow("Label2") << "Label2" << cfg << QRect() << "Project Identifier" << "" << true << true;
        QTest::newRow("Label3") << "Label3" << cfg << QRect() << "EMail Address" << "" << true << true;
        QTest::newRow("Label4") << "Label4" << cfg << QRect() << "Include" << "" << true << true;
        QTest::newRow("Label5") << "Label5" << "gbIFD" << QRect() << "seconds" << "" << true << true;
        QTest::newRow("Label6") << "Label6" << cfg << QRect() << "Exclude" << "" << true << true;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        TForm1 form(Args());
        auto *w = form.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        if (!geometry.isNull())
            QCOMPARE(w->geometry(), geometry);
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            text = g->title();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        QCOMPARE(text, caption);
        QCOMPARE(w->toolTip(), hint);
        QCOMPARE(!w->isHidden(), shown);
        QCOMPARE(w->isEnabled(), enabled);
        if (auto *l = qobject_cast<QLabel *>(w); l && name != QLatin1String("Label5"))
            QVERIFY(l->alignment() & Qt::AlignRight);
    }

    void windowDesign()
    {
        TForm1 form(Args());
        QCOMPARE(form.objectName(), QStringLiteral("Form1"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel"));
        QCOMPARE(form.size(), QSize(790, 407));
        QCOMPARE(form.minimumSize(), QSize(625, 375));
        QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(form.cbExtended->isChecked());
        QVERIFY(!form.cbDebug->isChecked());
        QVERIFY(!form.cbTest->isChecked());
        QVERIFY(!form.cbSaveLogFile->isChecked());
        QCOMPARE(form.Memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(form.Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // The memo asks for a fixed-pitch face; which face fontconfig then picks (and whether it
        // reports it as fixed) belongs to the machine, not to us.
        QVERIFY(form.Memo->font().fixedPitch());
        QCOMPARE(form.Memo->font().styleHint(), QFont::TypeWriter);
        QCOMPARE(form.Memo->font().pointSize(), 10);
        QVERIFY(!form.SubmitTimer->isActive());
        QCOMPARE(form.SubmitTimer->interval(), 200);
        form.show();
        QVERIFY(form.isVisible());
        form.btClose->click();
        QVERIFY(!form.isVisible());
    }

    void anchors_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(1000, 600) << QSize(1000, 600);
        QTest::newRow("smaller than the minimum stops at 625 x 375") << QSize(500, 300) << QSize(625, 375);
    }
    void anchors()
    {
        QFETCH(QSize, requested);
        QFETCH(QSize, size);
        TForm1 form(Args());
        form.show();
        form.resize(requested);
        QCOMPARE(form.size(), size);
        const int dw = size.width() - 790, dh = size.height() - 407;
        QCOMPARE(form.gbConfiguration->geometry(), QRect(1, 0, 787 + dw, 179));
        QCOMPARE(form.eFilename->geometry(), QRect(92, 18, 661 + dw, 21));
        QCOMPARE(form.btBrowseFile->geometry(), QRect(756 + dw, 18, 24, 21));
        QCOMPARE(form.Memo->geometry(), QRect(1, 182, 787 + dw, 198 + dh));
        QCOMPARE(form.StatusBar->geometry(), QRect(0, size.height() - 25, size.width(), 25));
        // Not anchored: stays where it was designed.
        QCOMPARE(form.eEmail->geometry(), QRect(92, 44, 273, 21));
    }

    void logAndStatus()
    {
        TForm1 form(Args());
        form.Log(QStringLiteral("-- Returned from server: \r\nsome text...\r\n--"));
        QCOMPARE(MemoLines(form), QStringList({QStringLiteral("-- Returned from server: "),
                                                QStringLiteral("some text..."), QStringLiteral("--")}));
        form.Dbg(QStringLiteral("hidden debug"));
        QVERIFY(!form.Memo->toPlainText().contains(QStringLiteral("hidden debug")));
        form.cbDebug->setChecked(true);
        DbgToMainForm(QStringLiteral("shown debug"));
        form.Err(QStringLiteral("an error"));
        LogToMainForm(QStringLiteral("from the core"));
        QCOMPARE(MemoLines(form).mid(3), QStringList({QStringLiteral("shown debug"), QStringLiteral("an error"),
                                                       QStringLiteral("from the core")}));
        form.Stat(QStringLiteral(" Intra File Delay 1.0/2.0"));
        QCOMPARE(form.StatusBar->currentMessage(), QStringLiteral(" Intra File Delay 1.0/2.0"));
        form.Stat(QString());
        QCOMPARE(form.StatusBar->currentMessage(), QString());
    }

    void startWithoutArguments()
    {
        auto form = Start(Args());
        const QStringList lines = MemoLines(*form);
        QVERIFY(lines.first().startsWith(QStringLiteral("Quorvel Ver: ")));
        QCOMPARE(lines.mid(1, 21), UsageLines());
        QCOMPARE(lines.at(22), QStringLiteral("    Running from: ") + QCoreApplication::applicationFilePath());
        QCOMPARE(lines.at(23), QStringLiteral("        Settings: ") + AppDataFolder(false) + QStringLiteral("Quorvel/"));
        QCOMPARE(lines.at(24), QStringLiteral("     INIFilename: ") + IniName());
        QCOMPARE(lines.at(25), QStringLiteral("     Temp Folder: ") + TempFolderPath());
        // No saved address: the check of the empty box still speaks.
        QCOMPARE(lines.at(26), QStringLiteral("Email address '' is probably bad!"));
        QCOMPARE(IniFilename(), IniName());
        QVERIFY(TempFolderPath().endsWith(QStringLiteral("/Quorvel-") + LoginName() + QLatin1Char('/')));
        QCOMPARE(form->TempFolder, TempFolderPath());
        QCOMPARE(QFileInfo(form->TempFolder).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(QFileInfo(form->TempFolder).isDir());
        QVERIFY(!form->AutoRun);
        QVERIFY(!form->SubmitTimer->isActive());
        QCOMPARE(form->eFilename->text(), QString());
        QCOMPARE(form->FileList, QString());
    }

    void commandLineIntoWindow()
    {
        auto form = Start(Args("-e", "me@example.org", "+t", "+inc", "'abcd'", F(QStringLiteral("static3h.18o")),
                               F(QStringLiteral("short1h.18o"))));
        QCOMPARE(form->FileList, F(QStringLiteral("static3h.18o")) + QLatin1Char(';') + F(QStringLiteral("short1h.18o")));
        // The box shows what will be sent: the first file and how many follow, all in its tooltip.
        QCOMPARE(form->eFilename->text(), F(QStringLiteral("static3h.18o")) + QStringLiteral(" (+1 more)"));
        QCOMPARE(form->eFilename->toolTip(),
                 F(QStringLiteral("static3h.18o")) + QLatin1Char('\n') + F(QStringLiteral("short1h.18o")));
        QCOMPARE(form->eEmail->text(), QStringLiteral("me@example.org"));
        QCOMPARE(form->eInc->text(), QStringLiteral("ABCD"));
        QVERIFY(form->cbTest->isChecked());
        QVERIFY(form->AutoRun);
        QVERIFY(form->SubmitTimer->isActive());

        // The timer starts the batch by itself; test mode keeps the window open afterwards.
        const QString last = QStringLiteral("*** TEST MODE ***  Filename: '") + F(QStringLiteral("short1h.18o")) +
                             QStringLiteral("' would be submitted.");
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(last), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        QVERIFY(!form->SubmitTimer->isActive());
        QVERIFY(form->btCancel->isHidden());
        QVERIFY(form->isVisible());
        QCOMPARE(form->FileList, QString());
        QVERIFY(m_server.requests().isEmpty());
    }

    void chainedStartFails_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("box");
        QTest::newRow("no file") << Args("-7dl", "-e", "me@example.org")
                                 << "Quorvel: Chaining error from Ondra download tools. AutoRun is not triggered?";
        QTest::newRow("no e-mail address") << Args("-7dl", "{D}/static3h.18o")
                                           << "Quorvel: Chaining error from Ondra download tools. AutoRun is not triggered?";
        QTest::newRow("wildcard") << Args("-7dl", "-e", "me@example.org", "{D}/*.zip")
                                  << "";
        // The search has expanded these before the chained start is checked; the argument as
        // given still refuses it, instead of submitting the first match.
        QTest::newRow("wildcard that matches files")
            << Args("-7dl", "-e", "me@example.org", "{D}/*.18o")
            << "Quorvel: Wildcards are not allowed when chained from Ondra download tools!";
        QTest::newRow("wildcard that matches nothing")
            << Args("-7dl", "-e", "me@example.org", "{D}/*.none")
            << "Quorvel: Wildcards are not allowed when chained from Ondra download tools!";
        QTest::newRow("wildcard after a plain file")
            << Args("-7dl", "-e", "me@example.org", "{D}/static3h.18o", "{D}/short?h.18o")
            << "Quorvel: Wildcards are not allowed when chained from Ondra download tools!";
    }
    void chainedStartFails()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, box);
        for (QString &a : args)
            a.replace(QStringLiteral("{D}"), m_data);
        // A name with a wildcard character of its own survives the search and must be refused.
        QFile star(m_data + QStringLiteral("/st*r.zip"));
        QVERIFY(star.open(QIODevice::WriteOnly));
        star.close();
        if (box.isEmpty()) {
            args.last() = m_data + QStringLiteral("/st*r.zip");
            box = QStringLiteral("Quorvel: Wildcards are not allowed when chained from Ondra download tools!");
        }
        auto form = Start(args);
        QVERIFY(form->ExitRequested());
        // The download tool that starts us expects 0.
        QCOMPARE(form->ExitCode(), 0);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, box);
        QVERIFY(!form->SubmitTimer->isActive());
        QTest::qWait(300);
        QVERIFY(m_server.requests().isEmpty());
        QFile::remove(m_data + QStringLiteral("/st*r.zip"));
    }

    void chainedStartLocksWindow()
    {
        // Saved options that the chained start must override.
        {
            auto first = Start(Args("-e", "me@example.org", "+t", "+d", "7"));
            first->cbDebug->setChecked(true);
        }
        auto form = Start(Args("-7dl", F(QStringLiteral("static3h.18o")), F(QStringLiteral("short1h.18o"))));
        QVERIFY(!form->ExitRequested());
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(form->FileList, F(QStringLiteral("static3h.18o")));
        QCOMPARE(form->eFilename->text(), F(QStringLiteral("static3h.18o")));
        for (QWidget *w : {static_cast<QWidget *>(form->btBrowseFile), static_cast<QWidget *>(form->btSubmit),
                           static_cast<QWidget *>(form->gbIFD), static_cast<QWidget *>(form->cbTest),
                           static_cast<QWidget *>(form->cbDebug), static_cast<QWidget *>(form->cbSaveLogFile)})
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
        QVERIFY(!form->cbTest->isChecked());
        QVERIFY(!form->cbDebug->isChecked());
        QVERIFY(form->cbSaveLogFile->isChecked());
        QCOMPARE(form->eIFDelay->text(), QStringLiteral("0.0"));
        QVERIFY(form->SubmitTimer->isActive());

        // Only the first file is sent, its reply saved; no closing countdown afterwards.
        const QString done = QStringLiteral(">> Submission is complete: ") + F(QStringLiteral("static3h.18o"));
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(done), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btCancel->isHidden(), 60000);
        QCOMPARE(m_server.requests().size(), 1);
        QVERIFY(form->isVisible());
        QVERIFY(!form->StatusBar->currentMessage().startsWith(QStringLiteral(" Waiting before closing")));
        QVERIFY(form->bViewResult->isEnabled());
        QCOMPARE(form->bViewResult->toolTip(), F(QStringLiteral("static3h.html")));
    }

    void browse_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("fileList");
        // Several files become the queue; the box shows the first and how many follow.
        QTest::newRow("three files") << QStringList({QStringLiteral("/obs/a.18o"), QStringLiteral("/obs/b.18o"),
                                                     QStringLiteral("/obs/c.18o")})
                                     << "/obs/a.18o (+2 more)" << "/obs/a.18o;/obs/b.18o;/obs/c.18o";
        QTest::newRow("one file") << QStringList({QStringLiteral("/obs/a.18o")}) << "/obs/a.18o" << "";
        QTest::newRow("cancelled") << QStringList() << "/data/site2480.18o" << "queued.18o";
    }
    void browse()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, filename);
        QFETCH(QString, fileList);
        TForm1 form(Args());
        form.eFilename->setText(QStringLiteral("/data/site2480.18o"));
        form.FileList = QStringLiteral("queued.18o");
        QString askedFolder, askedName;
        form.BrowseDialog = [&](const QString &folder, const QString &name) {
            askedFolder = folder;
            askedName = name;
            return chosen;
        };
        form.btBrowseFile->click();
        QCOMPARE(askedFolder, QStringLiteral("/data/"));
        QCOMPARE(askedName, QStringLiteral("site2480.18o"));
        QCOMPARE(form.eFilename->text(), filename);
        QCOMPARE(form.FileList, fileList);
    }

    void cancelDuringDelayKeepsQueue()
    {
        auto form = Start(Args("-e", "me@example.org", "+t", "+d", "30", F(QStringLiteral("static3h.18o")),
                               F(QStringLiteral("short1h.18o")), F(QStringLiteral("blankant.18o"))));
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&form](const QString &s) {
            if (s.startsWith(QLatin1String(" Intra File Delay ")) && !form->UserAbort)
                form->btCancel->click();
        });
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(QStringLiteral("User attempts to abort by pressing Cancel button.")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        QVERIFY(form->btCancel->isHidden());
        QCOMPARE(form->FileList, F(QStringLiteral("short1h.18o")) + QLatin1Char(';') + F(QStringLiteral("blankant.18o")));
        QVERIFY(form->isVisible());

        // The next Submit goes on with the queue, whatever the file name field says now.
        disconnect(form->StatusBar, nullptr, form.get(), nullptr);
        form->eIFDelay->setText(QStringLiteral("0.0"));
        form->eFilename->setText(F(QStringLiteral("three.zip")));
        form->btSubmit->click();
        const QStringList lines = MemoLines(*form);
        QVERIFY(lines.contains(QStringLiteral("*** TEST MODE ***  Filename: '") + F(QStringLiteral("short1h.18o")) +
                               QStringLiteral("' would be submitted.")));
        QVERIFY(lines.contains(QStringLiteral(" AntennaName is blank in ") + F(QStringLiteral("blankant.18o")) +
                               QStringLiteral("! File skipped.")));
        QVERIFY(!form->Memo->toPlainText().contains(TempFolderPath() + QStringLiteral("zipa.18o")));
        QCOMPARE(form->FileList, QString());
    }

    void startTimerDuringHandStartedBatch()
    {
        // Submit pressed by hand before the start timer ticks: the tick comes while the batch
        // waits between items, and must not run the queue a second time inside it.
        auto form = Start(Args("-e", "me@example.org", "+t", "+d", "30", F(QStringLiteral("static3h.18o")),
                               F(QStringLiteral("short1h.18o")), F(QStringLiteral("blankant.18o"))));
        QVERIFY(form->SubmitTimer->isActive());
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&form](const QString &s) {
            if (s.startsWith(QLatin1String(" Intra File Delay ")) && !form->SubmitTimer->isActive() &&
                !form->UserAbort)
                form->btCancel->click();
        });
        form->btSubmit->click();
        QVERIFY(!form->SubmitTimer->isActive());
        QCOMPARE(form->Memo->toPlainText().count(QStringLiteral("*** TEST MODE ***")), 1);
        QCOMPARE(form->FileList, F(QStringLiteral("short1h.18o")) + QLatin1Char(';') + F(QStringLiteral("blankant.18o")));
        QVERIFY(form->btSubmit->isEnabled());
        QVERIFY(form->btCancel->isHidden());
    }

    void closingCountdown_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("closes after the countdown") << false;
        QTest::newRow("Cancel during the countdown keeps it open") << true;
    }
    void closingCountdown()
    {
        QFETCH(bool, cancel);
        auto form = Start(Args("-e", "me@example.org", F(QStringLiteral("static3h.18o"))));
        bool counted = false;
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) {
            if (!s.startsWith(QLatin1String(" Waiting before closing ")))
                return;
            counted = true;
            if (cancel && !form->UserAbort)
                form->btCancel->click();
        });
        const QString done = QStringLiteral(">> Submission is complete: ") + F(QStringLiteral("static3h.18o"));
        QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(done), 60000);
        if (cancel) {
            QTRY_VERIFY_WITH_TIMEOUT(form->btCancel->isHidden(), 60000);
            QVERIFY(form->isVisible());
            QVERIFY(form->btSubmit->isEnabled());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 60000);
        }
        QVERIFY(counted);
        QCOMPARE(m_server.requests().size(), 1);
    }

    void brokenArchiveDoesNotStopBatch()
    {
        auto form = Start(Args("-e", "me@example.org", "+t", F(QStringLiteral("broken.zip")),
                               F(QStringLiteral("static3h.18o"))));
        QTRY_VERIFY_WITH_TIMEOUT(form->Memo->toPlainText().contains(TestLine(F(QStringLiteral("static3h.18o")))),
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(form->btSubmit->isEnabled(), 60000);
        QVERIFY(form->Memo->toPlainText().contains(QStringLiteral("!!! Archive ") + F(QStringLiteral("broken.zip")) +
                                                   QStringLiteral(" cannot be opened: ")));
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(form->btCancel->isHidden());
        QCOMPARE(form->FileList, QString());
        // Test mode leaves the window open on a desktop; the run failed in part.
        QVERIFY(form->isVisible());
        QCOMPARE(form->ExitCode(), 1);
    }

    // Without a display every automatic run ends by itself, with the exit code of what happened.
    void headlessRunsEnd_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("test mode") << Args("-e", "me@example.org", "+t", F(QStringLiteral("static3h.18o"))) << 0;
        QTest::newRow("test mode, a file refused")
            << Args("-e", "me@example.org", "+t", F(QStringLiteral("noant.18o")), F(QStringLiteral("static3h.18o")))
            << 1;
        QTest::newRow("test mode, a named file missing")
            << Args("-e", "me@example.org", "+t", F(QStringLiteral("gone.18o")), F(QStringLiteral("static3h.18o")))
            << 1;
        QTest::newRow("every named file missing") << Args("-e", "me@example.org", F(QStringLiteral("gone.18o"))) << 2;
        QTest::newRow("chained batch")
            << Args("-7dl", "-e", "me@example.org", F(QStringLiteral("static3h.18o"))) << 0;
        QTest::newRow("uploaded, no countdown") << Args("-e", "me@example.org", F(QStringLiteral("static3h.18o")))
                                                << 0;
    }
    void headlessRunsEnd()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        m_server.forget();
        auto form = Start(args, true);
        QVERIFY(!form->ExitRequested());
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 60000);
        QCOMPARE(form->ExitCode(), exitCode);
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral(" Waiting before closing ")));
        QVERIFY(m_server.requests().size() <= 1);
    }

    void headlessStartWithNothingToDo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("why");
        QTest::newRow("no arguments") << Args() << "!!! Nothing to submit: no file or wildcard on the command line.";
        QTest::newRow("switches only") << Args("-e", "me@example.org", "+t")
                                       << "!!! Nothing to submit: no file or wildcard on the command line.";
        QTest::newRow("no e-mail address")
            << Args("+t", F(QStringLiteral("static3h.18o")))
            << "!!! Nothing submitted: no plausible e-mail address on the command line (-e name@host).";
        QTest::newRow("no @ in the address")
            << Args("-e", "jdoe", F(QStringLiteral("static3h.18o")))
            << "!!! Nothing submitted: no plausible e-mail address on the command line (-e name@host).";
    }
    void headlessStartWithNothingToDo()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, why);
        auto form = Start(args, true);
        QVERIFY(form->ExitRequested());
        QCOMPARE(form->ExitCode(), 2);
        QVERIFY(!form->SubmitTimer->isActive());
        QVERIFY(form->Memo->toPlainText().endsWith(why));
    }

    // An observation file of about `megabytes` MB: a fixture's header and observation lines.
    QString BigObservationFile(const QString &name, int megabytes)
    {
        const QString path = F(name);
        QFile in(QuorvelFixture(QStringLiteral("static3h.18o")));
        QFile out(path);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return QString();
        out.write(in.readAll());
        const QByteArray line("  23619095.450 7 124119201.12345  96716255.77046  23619094.500 7        45.000  \n");
        QByteArray chunk;
        while (chunk.size() < (1 << 20))
            chunk += line;
        for (int i = 0; i < megabytes; ++i)
            out.write(chunk);
        return path;
    }

    void cancelAndCloseDuringSend_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close the window") << true;
    }
    void cancelAndCloseDuringSend()
    {
        QFETCH(bool, close);
        const QString big = BigObservationFile(QStringLiteral("big.18o"), 48);
        QVERIFY(!big.isEmpty());
        QFile::remove(F(QStringLiteral("big.html")));
        m_server.forget();
        qputenv("QUORVEL_UPLOAD_URL", m_server.url(QStringLiteral("/slowread")).toUtf8());
        auto form = std::make_unique<TForm1>(Args());
        form->show();
        form->eEmail->setText(QStringLiteral("me@example.org"));
        form->cbSaveLogFile->setChecked(true);
        form->eFilename->setText(big);
        QStringList uploading;
        bool barShown = false;
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) {
            if (!s.startsWith(QLatin1String("Uploading big.18o: ")))
                return;
            uploading << s;
            barShown = barShown || form->UploadBar->isVisible();
            // A few progress texts in, the user gives up on it.
            if (uploading.size() == 4)
                QTimer::singleShot(0, form.get(), [&form, close] {
                    if (close)
                        form->close();
                    else
                        form->btCancel->click();
                });
        });
        QTimer::singleShot(0, form.get(), [&form] { form->btSubmit->click(); });
        if (close) {
            QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(MemoLines(*form).contains(QStringLiteral(">> 0 submitted, 0 refused, 1 failed")),
                                     60000);
            QVERIFY(form->isVisible());
            QVERIFY(form->btSubmit->isEnabled());
        }
        const QStringList lines = MemoLines(*form);
        QVERIFY2(lines.contains(QStringLiteral("!!! NOT submitted: ") + big + QStringLiteral(" (cancelled)")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!form->Memo->toPlainText().contains(QStringLiteral("Submission is complete")));
        QVERIFY(!QFile::exists(F(QStringLiteral("big.html"))));
        QVERIFY(!form->bViewResult->isEnabled());
        QVERIFY(!form->UploadBar->isVisible());
        // While it went out, the status line and the bar followed it.
        QVERIFY(barShown);
        QVERIFY2(uploading.last().contains(QStringLiteral(" bytes (")), qPrintable(uploading.last()));
        // The server saw the body stop far short of its end.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.received().size(), 1, 30000);
        const QStringList words = m_server.received().first().split(QLatin1Char(' '));
        QVERIFY2(words.value(1).toLongLong() < words.value(3).toLongLong() / 2, qPrintable(words.join(QLatin1Char(' '))));
        if (close) {
            // Closing saves the settings on the way out.
            form.reset();
            const IniFile ini(IniName());
            QCOMPARE(ini.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("EMail"), QString()),
                     QStringLiteral("me@example.org"));
        }
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
        QFile::remove(big);
    }

    void failedAutomaticRunStaysOpen()
    {
        // With a display, a run that failed in any part does not count down and close: the user
        // sees its summary. An earlier reply file survives the failure.
        QVERIFY(WriteFileBytes(F(QStringLiteral("static3h.html")), "the earlier good reply"));
        qputenv("QUORVEL_UPLOAD_URL", m_server.url(QStringLiteral("/fail")).toUtf8());
        auto form = Start(Args("-e", "me@example.org", "+log", F(QStringLiteral("static3h.18o"))));
        QStringList statuses;
        connect(form->StatusBar, &QStatusBar::messageChanged, form.get(), [&](const QString &s) { statuses << s; });
        QTRY_VERIFY_WITH_TIMEOUT(
            MemoLines(*form).contains(QStringLiteral(">> 0 submitted, 0 refused, 1 failed (exit code 1)")), 60000);
        QTest::qWait(300);
        QVERIFY(form->isVisible());
        QCOMPARE(form->StatusBar->currentMessage(), QStringLiteral("0 submitted, 0 refused, 1 failed"));
        for (const QString &s : std::as_const(statuses))
            QVERIFY2(!s.startsWith(QLatin1String(" Waiting before closing ")), qPrintable(s));
        QCOMPARE(form->ExitCode(), 1);
        QVERIFY(MemoLines(*form).contains(QStringLiteral("!!! NOT submitted: ") + F(QStringLiteral("static3h.18o")) +
                                          QStringLiteral(" (the server answered HTTP 500)")));
        QFile earlier(F(QStringLiteral("static3h.html")));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("the earlier good reply"));
        QVERIFY(!form->bViewResult->isEnabled());
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
    }

    void submitNeedsEmailAddress()
    {
        TForm1 form(Args());
        form.show();
        m_server.forget();
        form.eEmail->setText(QStringLiteral("jdoe at firm"));
        form.eFilename->setText(F(QStringLiteral("static3h.18o")));
        form.btSubmit->click();
        const QString line = QStringLiteral("Email address 'jdoe at firm' is probably bad!");
        QCOMPARE(MemoLines(form).last(), line);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().text, line);
        QVERIFY(form.btSubmit->isEnabled());
        QVERIFY(!form.Memo->toPlainText().contains(QStringLiteral("-Submit----:-----------")));
        QTest::qWait(200);
        QVERIFY(m_server.requests().isEmpty());
    }

    void viewResult()
    {
        QTemporaryDir bin;
        const QString opener = bin.path() + QStringLiteral("/fake-open.sh");
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("fake-open.sh")), opener));
        QFile(opener).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        const QString record = bin.path() + QStringLiteral("/opened.txt");
        qputenv("QUORVEL_FAKE_OPEN_LOG", record.toUtf8());
        SetShellOpenProgram(opener);

        TForm1 form(Args());
        form.show();
        QVERIFY(!form.bViewResult->isEnabled());
        form.eEmail->setText(QStringLiteral("me@example.org"));
        form.cbSaveLogFile->setChecked(true);
        form.eFilename->setText(F(QStringLiteral("static3h.18o")) + QLatin1Char(';') + F(QStringLiteral("short1h.18o")));
        form.btSubmit->click();
        // Two uploads: the button names the second reply file.
        QVERIFY(form.bViewResult->isEnabled());
        QCOMPARE(form.bViewResult->toolTip(), F(QStringLiteral("short1h.html")));
        const QString memoBefore = form.Memo->toPlainText();
        form.bViewResult->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        const auto opened = [&record] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(opened(), F(QStringLiteral("short1h.html")).toUtf8(), 30000);
        // The launcher's outcome text is not logged: opening the file adds nothing to the memo.
        QCOMPARE(form.Memo->toPlainText(), memoBefore);
        QVERIFY(m_boxes.isEmpty());

        // A launcher that cannot start: its error box shows once, and the log stays as it was.
        SetShellOpenProgram(bin.path() + QStringLiteral("/no-such-opener"));
        form.bViewResult->click();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(m_boxes.first().text.contains(F(QStringLiteral("short1h.html"))));
        QCOMPARE(form.Memo->toPlainText(), memoBefore);

        QVERIFY(QFile::remove(F(QStringLiteral("short1h.html"))));
        form.bViewResult->click();
        QCOMPARE(MemoLines(form).last(),
                 QStringLiteral("Result file ") + F(QStringLiteral("short1h.html")) + QStringLiteral(" does not exist."));
        SetShellOpenProgram(QStringLiteral("xdg-open"));
    }

    void settingsKeptBetweenRuns()
    {
        QPoint pos;
        {
            auto form = Start(Args("-e", "me@example.org", "+t", "-x", "+p", "PROJ1", "+inc", "abcd", "+exc", "efgh",
                                   "+log", "+d", "12"));
            form->cbDebug->setChecked(true);
            form->eFilename->setText(QStringLiteral("typed.18o"));
            form->resize(900, 500);
            form->move(40, 50);
            pos = form->pos();
        }
        const IniFile ini(IniName());
        QCOMPARE(ini.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("Filename"), QString()),
                 QStringLiteral("typed.18o"));
        auto form = Start(Args());
        QCOMPARE(form->eEmail->text(), QStringLiteral("me@example.org"));
        QVERIFY(form->cbTest->isChecked());
        QVERIFY(!form->cbExtended->isChecked());
        QVERIFY(form->cbDebug->isChecked());
        QVERIFY(form->cbSaveLogFile->isChecked());
        QCOMPARE(form->eProjectID->text(), QStringLiteral("PROJ1"));
        QCOMPARE(form->eInc->text(), QStringLiteral("ABCD"));
        QCOMPARE(form->eExc->text(), QStringLiteral("EFGH"));
        QCOMPARE(form->eFilename->text(), QString());
        QCOMPARE(form->eIFDelay->text(), QStringLiteral("0.0"));
        QCOMPARE(form->size(), QSize(900, 500));
        QCOMPARE(form->pos(), pos);
    }
};

QTEST_MAIN(TestQuorvelWindow)
#include "test_quorvel_window.moc"
