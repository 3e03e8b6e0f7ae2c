// Importing OPUS solutions from a real IMAP server: Dovecot, started by the test on a loopback
// port (tests/support/dovecotserver.h). First and incremental imports, a changed UIDVALIDITY,
// a wrong password, a missing folder, the server gone in the middle, the password from ~/.netrc,
// an untrusted certificate; and the mailbox left as it was.
#include "acctestutil.h"
#include "fileutil.h"
#include "mailmessages.h"
#include "mailsource.h"
#include "numberformat.h"
#include "../support/dovecotserver.h"

#include <QDir>
#include <QtTest>

using namespace acctest;
using namespace mailtest;

namespace {

struct LogRecorder {
    QStringList lines;
    std::function<void(const QString &)> onStatus;
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { lines << s; };
        r.status = [this](const QString &s) {
            if (onStatus)
                onStatus(s);
        };
        return r;
    }
};

QStringList EmlFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

// The Maildir flags of every message file of a folder ("" for a file in new).
QStringList MaildirFlags(const QString &folder)
{
    QStringList flags;
    for (const char *sub : {"cur", "new"})
        for (const QString &name : QDir(folder + QLatin1Char('/') + QLatin1String(sub)).entryList(QDir::Files, QDir::Name))
            flags << (name.contains(QLatin1String(":2,")) ? name.section(QLatin1String(":2,"), 1) : QString());
    return flags;
}

}  // namespace

class TestImap : public QObject {
    Q_OBJECT

    DovecotServer m_server;
    QByteArray m_base;

    MailImportResult Import(const QString &folder, LogRecorder &log, const ImapMark &since = {},
                            const QString &source = QString(), const QString &password = QString())
    {
        MailImportRequest request;
        request.Source = source.isEmpty() ? m_server.Url() : source;
        request.Folder = AddBackslash(folder);
        request.Since = since;
        request.TimeoutSeconds = 10;
        const QString pw = password.isEmpty() ? m_server.Password() : password;
        request.AskPassword = [pw](const QString &) { return pw; };
        return ImportMail(request, log.reporter());
    }

    void NoLineHoldsThePassword(const LogRecorder &log, const QString &password)
    {
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

private slots:
    void initTestCase()
    {
        SetNumberFormat(NumberFormatSettings{});
        if (DovecotServer::Binary().isEmpty())
            QSKIP("Dovecot (dovecot-imapd) is not installed; scripts/install-deps installs it");
        const QString error = m_server.Start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("TALLISK_IMAP_CAINFO", QFile::encodeName(m_server.CaFile()));
        m_base = Bytes(Report(QStringLiteral("current_crlf.txt")));
    }

    void cleanupTestCase() { m_server.Stop(); }

    // First import, then only what came since, then everything again after the server renumbered
    // the folder; the messages stay unread and in place throughout.
    void firstIncrementalAndRenumbered()
    {
        m_server.Deliver(OpusMessage(SessionReport(m_base, 1), Body::QuotedPrintable, 1));
        m_server.Deliver(OrdinaryMessage(1));
        m_server.Deliver(OpusMessage(SessionReport(m_base, 2), Body::Base64, 2));
        m_server.Deliver(OpusMessage(SessionReport(m_base, 1), Body::Forwarded, 1));
        QTemporaryDir reports;
        LogRecorder log;
        MailImportResult result = Import(reports.path(), log);
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(log.lines.last(), QStringLiteral("Imported 2 new OPUS solutions from %1 (1 already there, 1 other messages)")
                                       .arg(m_server.Url()));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1), SessionFileName(2)}));
        QVERIFY(result.Imap);
        QVERIFY(result.Mark.UidValidity != 0);
        QCOMPARE(result.Mark.LastUid, 4u);
        const ImapMark first = result.Mark;

        m_server.Deliver(OpusMessage(SessionReport(m_base, 3), Body::HtmlOnly, 3));
        log.lines.clear();
        result = Import(reports.path(), log, first);
        QVERIFY(result.Ok);
        // Only the new message was fetched.
        QCOMPARE(log.lines.last(), QStringLiteral("Imported 1 new OPUS solutions from %1 (0 already there, 0 other messages)")
                                       .arg(m_server.Url()));
        QCOMPARE(result.Mark.LastUid, 5u);

        log.lines.clear();
        result = Import(reports.path(), log, result.Mark);
        QVERIFY(result.Ok);
        QCOMPARE(log.lines.last(), QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 0 other messages)")
                                       .arg(m_server.Url()));

        const QString error = m_server.RenumberMailbox(QStringLiteral("INBOX"), first.UidValidity + 7);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        log.lines.clear();
        result = Import(reports.path(), log, {first.UidValidity, 5});
        QVERIFY(result.Ok);
        QVERIFY2(log.lines.contains(QStringLiteral("The UIDVALIDITY of %1 changed on the server: all its messages were read again")
                                        .arg(m_server.Url())),
                 qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(log.lines.last(), QStringLiteral("Imported 0 new OPUS solutions from %1 (4 already there, 1 other messages)")
                                       .arg(m_server.Url()));
        QCOMPARE(result.Mark.UidValidity, first.UidValidity + 7);
        QCOMPARE(EmlFiles(reports.path()).size(), 3);
        // EXAMINE and BODY.PEEK: nothing was marked as seen.
        for (const QString &flags : MaildirFlags(m_server.MailFolder(QStringLiteral("INBOX"))))
            QVERIFY2(!flags.contains(QLatin1Char('S')), qPrintable(flags));
        NoLineHoldsThePassword(log, m_server.Password());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");  // %1 the source, %2 the port
        QTest::newRow("wrong_password")
            << "INBOX" << "not-the-password"
            << "!!!!! Mail from %1 not imported in full: cannot log in to localhost: the server refused the login of surveyor";
        QTest::newRow("missing_folder")
            << "Archive2019" << ""
            << "!!!!! Mail from %1 not imported in full: cannot open the folder Archive2019 on localhost: Mailbox doesn't exist: Archive2019 (0.000 + 0.000 secs).";
    }

    void failures()
    {
        QFETCH(QString, folder);
        QFETCH(QString, password);
        QFETCH(QString, line);
        QTemporaryDir reports;
        LogRecorder log;
        const QString source = m_server.Url(folder);
        const MailImportResult result = Import(reports.path(), log, {}, source, password);
        QVERIFY(!result.Ok);
        const QStringList failures = log.lines.filter(QStringLiteral("!!!!! "));
        QCOMPARE(failures.size(), 1);
        // The server's own text may carry its timing: compare up to it.
        const QString expected = line.arg(source);
        QVERIFY2(failures[0].startsWith(expected.section(QLatin1String(" (0.000"), 0, 0)), qPrintable(failures[0]));
        QVERIFY(EmlFiles(reports.path()).isEmpty());
        NoLineHoldsThePassword(log, password.isEmpty() ? m_server.Password() : password);
    }

    // The server is killed while the third of five messages is fetched: what came before is
    // imported, the mark stays before the message that did not come, and a later import, the
    // server back, takes the rest.
    void serverGoneMidFetch()
    {
        const QString box = QStringLiteral("Field");
        for (int n = 11; n <= 15; ++n)
            m_server.Deliver(OpusMessage(SessionReport(m_base, n), Body::Plain, n), box);
        QTemporaryDir reports;
        LogRecorder log;
        MailImportRequest request;
        request.Source = m_server.Url(box);
        request.Folder = AddBackslash(reports.path());
        request.TimeoutSeconds = 10;
        request.ImapBatchSize = 1;
        const QString pw = m_server.Password();
        request.AskPassword = [pw](const QString &) { return pw; };
        log.onStatus = [this](const QString &s) {
            if (s.startsWith(QLatin1String("Fetching 3 of 5")))
                m_server.Kill();
        };
        MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY(!result.Ok);
        const QStringList failures = log.lines.filter(QStringLiteral("!!!!! "));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].startsWith(QStringLiteral("!!!!! Mail from %1 not imported in full: fetching from Field on localhost failed: ")
                                            .arg(request.Source)),
                 qPrintable(failures[0]));
        QCOMPARE(EmlFiles(reports.path()).size(), 2);
        QCOMPARE(result.Mark.LastUid, 2u);

        const QString error = m_server.Restart();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        log.onStatus = {};
        log.lines.clear();
        request.Since = result.Mark;
        result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 3 new OPUS solutions from %1 (0 already there, 0 other messages)").arg(request.Source));
        QCOMPARE(EmlFiles(reports.path()).size(), 5);
    }

    // Headless, the password comes from ~/.netrc through libcurl.
    void passwordFromNetrc()
    {
        m_server.Deliver(OpusMessage(SessionReport(m_base, 21), Body::Plain, 21), QStringLiteral("Netrc"));
        QTemporaryDir reports;
        const QString netrc = QDir::homePath() + QStringLiteral("/.netrc");
        WriteBytes(netrc, QString(QStringLiteral("machine localhost login surveyor password ") + m_server.Password() + QLatin1Char('\n')).toUtf8());
        QFile::setPermissions(netrc, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        LogRecorder log;
        MailImportRequest request;
        request.Source = m_server.Url(QStringLiteral("Netrc"));
        request.Folder = AddBackslash(reports.path());
        request.TimeoutSeconds = 10;
        const MailImportResult result = ImportMail(request, log.reporter());
        QFile::remove(netrc);
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(EmlFiles(reports.path()), QStringList{SessionFileName(21)});
    }

    // A server whose certificate is not trusted is not spoken to.
    void untrustedCertificateRefused()
    {
        const QByteArray saved = qgetenv("TALLISK_IMAP_CAINFO");
        qunsetenv("TALLISK_IMAP_CAINFO");
        QTemporaryDir reports;
        LogRecorder log;
        const MailImportResult result = Import(reports.path(), log);
        qputenv("TALLISK_IMAP_CAINFO", saved);
        QVERIFY(!result.Ok);
        const QStringList failures = log.lines.filter(QStringLiteral("!!!!! "));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].contains(QLatin1String("certificate")), qPrintable(failures[0]));
        QVERIFY(EmlFiles(reports.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestImap)
#include "test_imap.moc"
