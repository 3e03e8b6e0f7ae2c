// Tallisk's mail source: the +m / -m / --insecure-imap switches, the setting kept without a
// password, unattended runs that import and then summarise (with the summary of the same reports
// saved by hand), failures that still leave the folder summarised, and the window asking for an
// IMAP password once per session against a real Dovecot.
#include "../accumulator/mailmessages.h"
#include "../support/dovecotserver.h"
#include "fileutil.h"
#include "inifile.h"
#include "talliskconfig.h"
#include "talliskwindow.h"
#include "test_tallisk_support.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace talliskt;
using namespace mailtest;

namespace {

QByteArray BaseReport()
{
    return ReadWhole(QStringLiteral(TEST_DATA_DIR "/accumulator/reports/current_crlf.txt"));
}

QStringList EmlFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

// The data rows of a folder's SUMMARY.prn without their file name column, sorted as written.
QStringList RowsWithoutNames(const QString &folder)
{
    QStringList rows;
    for (const QString &row : DataRows(ReadLines(folder + QStringLiteral("/SUMMARY.prn")))) {
        QStringList cells = row.split(QLatin1Char('\t'));
        for (QString &cell : cells)
            if (cell.endsWith(QLatin1String(".eml\"")))
                cell.clear();
        rows << cells.join(QLatin1Char('\t'));
    }
    return rows;
}

// A loopback port that takes connections and never says a word.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_fd, 8) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace

class TestTalliskMail : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("source");     // the mail source after them (it was "old")
        QTest::addColumn<bool>("insecure");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("set") << SL({"+m", "/home/pat/Mail/opus"}) << "/home/pat/Mail/opus" << false
                             << SL({" Mail source '/home/pat/Mail/opus' set from command line +m."});
        // The password of a URL works for this run but is never shown.
        QTest::newRow("url_password_not_shown")
            << SL({"+m", "imaps://pat:s3cret@mail.example.net/OPUS"}) << "imaps://pat:s3cret@mail.example.net/OPUS" << false
            << SL({" Mail source 'imaps://pat@mail.example.net/OPUS' set from command line +m."});
        QTest::newRow("clear") << SL({"-m"}) << "" << false << SL({" Mail source cleared from command line -m."});
        QTest::newRow("last_wins") << SL({"-m", "+m", "new"}) << "new" << false
                                   << SL({" Mail source cleared from command line -m.",
                                          " Mail source 'new' set from command line +m."});
        QTest::newRow("missing_value_keeps_source")
            << SL({"+m"}) << "old" << false << SL({"!!!!! +m needs a mail source after it; the mail source is left as it was."});
        QTest::newRow("insecure_imap")
            << SL({"--insecure-imap"}) << "old" << true
            << SL({" imap:// without TLS allowed for this run, --insecure-imap found on command line."});
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, source);
        QFETCH(bool, insecure);
        QFETCH(QStringList, lines);
        TalliskCommandLine cl;
        cl.MailSource = QStringLiteral("old");
        QStringList logged;
        ApplyTalliskCommandLine(args, cl, [&logged](const QString &s) { logged << s; });
        QCOMPARE(cl.MailSource, source);
        QCOMPARE(cl.InsecureImap, insecure);
        QCOMPARE(logged, lines);
        QVERIFY(!cl.AutoRun);
    }

    void settingsKeepNoPassword()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("tallisk.ini"));
        TalliskSettings s;
        s.MailSource = QStringLiteral("imaps://pat:s3cret@mail.example.net/OPUS=2024");
        WriteTalliskSettings(ini, s);
        WriteMailMark(ini, s.MailSource, {1700000000, 42});
        const QByteArray text = ReadBytes(ini);
        QVERIFY2(!text.contains("s3cret"), text.constData());
        TalliskSettings back;
        ReadTalliskSettings(ini, back);
        QCOMPARE(back.MailSource, QStringLiteral("imaps://pat@mail.example.net/OPUS=2024"));
        // The same folder, with or without the password in the URL.
        QCOMPARE(ReadMailMark(ini, back.MailSource), (ImapMark{1700000000, 42}));
        QCOMPARE(ReadMailMark(ini, s.MailSource), (ImapMark{1700000000, 42}));
        QCOMPARE(ReadMailMark(ini, QStringLiteral("imaps://pat@other.example.net/OPUS")), ImapMark{});
    }

    // Unattended: import, then the run; the summary is that of the same messages saved by hand.
    void headlessImportThenSummary()
    {
        const QByteArray base = BaseReport();
        QList<QByteArray> messages;
        const QList<Body> forms{Body::QuotedPrintable, Body::Base64, Body::HtmlOnly, Body::Forwarded};
        for (int n = 0; n < forms.size(); ++n)
            messages << OpusMessage(SessionReport(base, 40 + n), forms[n], 40 + n);
        messages << OrdinaryMessage(4);
        QTemporaryDir mail, imported, byHand, config;
        const QString mbox = mail.filePath(QStringLiteral("OPUS"));
        WriteFile(mbox, Mbox(messages));
        for (int i = 0; i < messages.size(); ++i)
            WriteFile(byHand.filePath(QStringLiteral("saved %1.eml").arg(i)), messages[i]);

        QByteArray err;
        QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), {QStringLiteral("+m"), mbox, imported.path()}, err, config.path()), 0);
        QVERIFY2(err.contains(QStringLiteral("Imported 4 new OPUS solutions from %1 (0 already there, 1 other message)")
                                  .arg(mbox)
                                  .toUtf8()),
                 err.constData());
        QCOMPARE(EmlFiles(imported.path()).size(), 4);
        // The source is kept for the next run; a run by hand without it saves it as it is.
        // ... with how far the mbox was read: nothing is read again.
        QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), {imported.path()}, err, config.path()), 0);
        QVERIFY2(err.contains(QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 0 other messages)")
                                  .arg(mbox)
                                  .toUtf8()),
                 err.constData());
        QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), {QStringLiteral("-m"), byHand.path()}, err, config.path()), 0);
        QVERIFY(!err.contains("Imported"));

        QStringList byHandRows = RowsWithoutNames(byHand.path());
        // The ordinary message saved by hand gives an empty row the import leaves out.
        QCOMPARE(byHandRows.size(), 5);
        byHandRows.removeIf([](const QString &row) { return row.startsWith(QLatin1Char('\t')); });
        QCOMPARE(RowsWithoutNames(imported.path()), byHandRows);
        QCOMPARE(QFileInfo(mbox).size(), Mbox(messages).size());
    }

    // A solution deleted from the report folder stays out of it and of SUMMARY.prn when the mail
    // program compacts the mbox and the run reads it whole; removing the list of imported
    // solutions beside the settings lets it come back.
    void deletedSolutionStaysDeleted()
    {
        const QByteArray base = BaseReport();
        const QList<QByteArray> opus{OpusMessage(SessionReport(base, 50), Body::Plain, 50),
                                     OpusMessage(SessionReport(base, 51), Body::Base64, 51)};
        QTemporaryDir mail, imported, config;
        const QString mbox = mail.filePath(QStringLiteral("OPUS"));
        WriteFile(mbox, Mbox(opus));
        QByteArray err;
        QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), {QStringLiteral("+m"), mbox, imported.path()}, err, config.path()), 0);
        QCOMPARE(EmlFiles(imported.path()).size(), 2);
        QVERIFY(QFile::remove(imported.filePath(SessionFileName(50))));

        // Compacted: another message now stands before them.
        WriteFile(mbox, Mbox({OrdinaryMessage(5), opus[0], opus[1]}));
        QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), {imported.path()}, err, config.path()), 0);
        QVERIFY2(err.contains(QStringLiteral("Imported 0 new OPUS solutions from %1 (1 already there, 1 already imported "
                                             "before (deleted since?), 1 other message)")
                                  .arg(mbox)
                                  .toUtf8()),
                 err.constData());
        QCOMPARE(EmlFiles(imported.path()), QStringList({SessionFileName(51)}));
        QCOMPARE(RowsWithoutNames(imported.path()).size(), 1);

        QDirIterator lists(config.path(), {QStringLiteral("imported-*.list")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(lists.hasNext());
        QVERIFY(QFile::remove(lists.next()));
        // Compacted again, shorter than it was: read whole.
        WriteFile(mbox, Mbox(opus));
        QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), {imported.path()}, err, config.path()), 0);
        QVERIFY2(err.contains(QStringLiteral("Imported 1 new OPUS solution from %1 (1 already there, 0 other messages)")
                                  .arg(mbox)
                                  .toUtf8()),
                 err.constData());
        QCOMPARE(RowsWithoutNames(imported.path()).size(), 2);
    }

    // A mail source that fails: one "!!!!! " line, the folder is still summarised, exit code 1.
    void headlessFailures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("failure");  // said again after the run's end
        QTest::newRow("missing_mbox") << "%1/gone" << "!!!!! Mail source %1/gone does not exist"
                                      << "it does not exist";
        QTest::newRow("imap_no_password_headless")
            << "imaps://pat@127.0.0.1:1/INBOX"
            << "!!!!! Mail from imaps://pat@127.0.0.1:1/INBOX not imported: no password for pat@127.0.0.1 in ~/.netrc, and no one here to type it"
            << "no password for pat@127.0.0.1 in ~/.netrc, and no one here to type it";
        QTest::newRow("imap_connection_refused")
            << "imaps://pat:pw@127.0.0.1:1/INBOX"
            << "!!!!! Mail from imaps://pat@127.0.0.1:1/INBOX not imported: cannot connect to 127.0.0.1:1 (connection refused)"
            << "cannot connect to 127.0.0.1:1 (connection refused)";
    }

    void headlessFailures()
    {
        QFETCH(QString, source);
        QFETCH(QString, line);
        QFETCH(QString, failure);
        QTemporaryDir folder, config;
        QVERIFY(CopyTestReports(folder.path()) > 2);
        QByteArray err;
        const QString src = QString(source).replace(QLatin1String("%1"), folder.path());
        QCOMPARE(RunHeadless(QStringLiteral(TALLISK_EXE), {QStringLiteral("+m"), src, folder.path()}, err, config.path()), 1);
        QVERIFY2(err.contains(QString(line).replace(QLatin1String("%1"), folder.path()).toUtf8()), err.constData());
        QVERIFY2(err.contains("-----Process Complete-----"), err.constData());
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("SUMMARY.prn"))));
        // Said again where the run ends, not only among the import's lines.
        const QString shown = QString(source).replace(QLatin1String("%1"), folder.path()).replace(QLatin1String(":pw@"), QLatin1String("@"));
        const QByteArray end = QStringLiteral("!!!!! Mail from %1 not imported: %2").arg(shown, failure).toUtf8();
        QVERIFY2(err.lastIndexOf(end) > err.indexOf("-----Process Complete-----"), err.constData());
    }

    // A server that takes the connection and never answers: the window goes on answering (its
    // timers fire, Quit Now is clicked) and the import ends at the click, not at the timeout.
    void windowAnswersWhileTheServerIsSilent()
    {
        // The kernel takes the connection into the backlog; nobody ever reads or answers it.
        SilentListener silent;
        QVERIFY(silent.Port() > 0);
        QTemporaryDir folder;
        QVERIFY(CopyTestReports(folder.path()) > 2);
        TalliskWindow w;
        w.Headless = false;
        w.show();
        w.ePath->setText(folder.path());
        w.eMailSource->setText(QStringLiteral("imaps://pat:pw@127.0.0.1:%1/INBOX").arg(silent.Port()));
        int ticks = 0;
        bool runningAtClick = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, &w, [&] {
            // Five turns of the window's own timer while the import waits, then the click.
            if (++ticks == 5) {
                runningAtClick = w.ImportRunning();
                QTest::mouseClick(w.btQuit, Qt::LeftButton);
            }
        });
        tick.start(100);
        QStringList shown;
        const MessageBoxHandler before = SetMessageBoxHandler(
            [&](QMessageBox::Icon, const QString &, const QString &text) { shown << text; });
        w.processNow();
        SetMessageBoxHandler(before);
        tick.stop();
        QVERIFY(runningAtClick);
        const QString log = w.mLog->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("User attempts to QUIT by pushing button...")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("not imported: the import was stopped")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("did not answer")), qPrintable(log));
        // Stopped by the person: no box about it.
        QVERIFY(shown.isEmpty());
        QVERIFY(!w.LastImportSucceeded());
        w.close();
    }

    // The window asks for the IMAP password once a session, keeps it nowhere else, and keeps
    // how far the folder was read in the settings file.
    void windowAsksForThePasswordOnce()
    {
        if (DovecotServer::Binary().isEmpty())
            QSKIP("Dovecot (dovecot-imapd) is not installed; scripts/install-deps installs it");
        DovecotServer server;
        const QString error = server.Start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("TALLISK_IMAP_CAINFO", QFile::encodeName(server.CaFile()));
        server.Deliver(OpusMessage(SessionReport(BaseReport(), 50), Body::Base64, 50));

        QTemporaryDir folder;
        int asked = 0;
        {
            TalliskWindow w;
            // As on a desktop: someone is there to type the password.
            w.Headless = false;
            w.show();
            w.PasswordPrompt = [&](const QString &account, const QString &) {
                ++asked;
                return account == QLatin1String("surveyor@localhost") ? server.Password() : QString();
            };
            w.ePath->setText(folder.path());
            w.eMailSource->setText(server.Url());
            w.processNow();
            QVERIFY(w.LastImportSucceeded());
            server.Deliver(OpusMessage(SessionReport(BaseReport(), 51), Body::Plain, 51));
            w.processNow();
            QVERIFY(w.LastImportSucceeded());
            QCOMPARE(asked, 1);
            const QString log = w.mLog->toPlainText();
            QVERIFY(log.contains(QStringLiteral("Imported 1 new OPUS solution from %1 (0 already there, 0 other messages)")
                                     .arg(server.Url())));
            QVERIFY(!log.contains(server.Password()));
            w.close();
        }
        QCOMPARE(EmlFiles(folder.path()), QStringList({SessionFileName(50), SessionFileName(51)}));
        const QByteArray ini = ReadBytes(IniFilename());
        QVERIFY2(!ini.contains(server.Password().toUtf8()), ini.constData());
        QCOMPARE(ReadMailMark(IniFilename(), server.Url()).LastUid, 2u);
        server.Stop();
    }
};

QTEST_MAIN(TestTalliskMail)
#include "test_tallisk_mail.moc"
