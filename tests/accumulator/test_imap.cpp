// Importing OPUS solutions from a real IMAP server: Dovecot, started by the test on a loopback
// port (tests/support/dovecotserver.h). First and incremental imports, a changed UIDVALIDITY,
// a wrong password asked again, a missing folder, the server gone in the middle, the password
// from ~/.netrc (and ~/.netrc refused when others may read it), a password with URL characters,
// an untrusted certificate; and the mailbox left as it was. Before them, without a server: IMAP
// URLs and the text shown for them, netrc texts, and the words for failed connections.
#include "../support/dovecotserver.h"
#include "acctestutil.h"
#include "fileutil.h"
#include "mailmessages.h"
#include "mailsource.h"
#include "numberformat.h"

#include <QDir>
#include <QtTest>

#include <curl/curl.h>
#include <sys/stat.h>

#include <cerrno>

using namespace acctest;
using namespace mailtest;

namespace {

struct LogRecorder {
    QStringList lines, statuses, debug;
    std::function<void(const QString &)> onStatus;
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { lines << s; };
        r.status = [this](const QString &s) {
            statuses << s;
            if (onStatus)
                onStatus(s);
        };
        r.debug = [this](const QString &s) { debug << s; };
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
        for (const QString &name :
             QDir(folder + QLatin1Char('/') + QLatin1String(sub)).entryList(QDir::Files, QDir::Name))
            flags << (name.contains(QLatin1String(":2,")) ? name.section(QLatin1String(":2,"), 1)
                                                          : QString());
    return flags;
}

// An AskPassword that answers in turn and keeps the server words it was asked with.
struct PasswordAsker {
    QStringList answers;
    QStringList askedWith;
    std::function<QString(const QString &, const QString &)> Function()
    {
        return [this](const QString &, const QString &serverWords) {
            askedWith << serverWords;
            return askedWith.size() <= answers.size() ? answers[askedWith.size() - 1] : QString();
        };
    }
};

}  // namespace

class TestImap : public QObject {
    Q_OBJECT

    DovecotServer m_server;
    bool m_started = false;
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
        request.AskPassword = [pw](const QString &, const QString &) { return pw; };
        return ImportMail(request, log.reporter());
    }

    void NoLineHoldsThePassword(const LogRecorder &log, const QString &password)
    {
        for (const QString &line : log.lines + log.statuses + log.debug)
            QVERIFY2(!line.contains(password), qPrintable(line));
    }

private slots:
    void initTestCase()
    {
        SetNumberFormat(NumberFormatSettings{});
        m_base = Bytes(Report(QStringLiteral("current_crlf.txt")));
        if (DovecotServer::Binary().isEmpty())
            return;
        const QString error = m_server.Start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        qputenv("TALLISK_IMAP_CAINFO", QFile::encodeName(m_server.CaFile()));
        m_started = true;
    }

    void init()
    {
        const QByteArray name = QTest::currentTestFunction();
        const bool needsServer = !(name == "urls" || name == "shownWhenUnreadable" || name == "netrcPasswords"
                                   || name == "connectFailureWords");
        if (needsServer && !m_started)
            QSKIP("Dovecot (dovecot-imapd) is not installed; scripts/install-deps installs it");
    }

    void cleanupTestCase() { m_server.Stop(); }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no_password") << "imaps://surveyor@mail.example.org/INBOX"
                                     << "surveyor"
                                     << ""
                                     << "mail.example.org" << 993 << "INBOX"
                                     << "imaps://surveyor@mail.example.org/INBOX";
        QTest::newRow("plain_password") << "imaps://pat:s3cret@mail.example.net/INBOX"
                                        << "pat"
                                        << "s3cret"
                                        << "mail.example.net" << 993 << "INBOX"
                                        << "imaps://pat@mail.example.net/INBOX";
        // Each of these characters once split the URL in the wrong place and printed the password.
        QTest::newRow("password_with_slash") << "imaps://surveyor:my/Secret@host/INBOX"
                                             << "surveyor"
                                             << "my/Secret"
                                             << "host" << 993 << "INBOX"
                                             << "imaps://surveyor@host/INBOX";
        QTest::newRow("password_with_hash") << "imaps://surveyor:a#b@host/INBOX"
                                            << "surveyor"
                                            << "a#b"
                                            << "host" << 993 << "INBOX"
                                            << "imaps://surveyor@host/INBOX";
        QTest::newRow("password_with_question_mark") << "imaps://surveyor:a?b@host:1993/Field"
                                                     << "surveyor"
                                                     << "a?b"
                                                     << "host" << 1993 << "Field"
                                                     << "imaps://surveyor@host:1993/Field";
        QTest::newRow("password_with_at") << "imaps://surveyor:p@ss@host/INBOX"
                                          << "surveyor"
                                          << "p@ss"
                                          << "host" << 993 << "INBOX"
                                          << "imaps://surveyor@host/INBOX";
        QTest::newRow("password_with_percent") << "imaps://surveyor:50%off@host/INBOX"
                                               << "surveyor"
                                               << "50%off"
                                               << "host" << 993 << "INBOX"
                                               << "imaps://surveyor@host/INBOX";
        QTest::newRow("password_with_escape") << "imaps://surveyor:a%2Fb%25@host/INBOX"
                                              << "surveyor"
                                              << "a/b%"
                                              << "host" << 993 << "INBOX"
                                              << "imaps://surveyor@host/INBOX";
        QTest::newRow("password_with_colon") << "imaps://surveyor:a:b:c@host/INBOX"
                                             << "surveyor"
                                             << "a:b:c"
                                             << "host" << 993 << "INBOX"
                                             << "imaps://surveyor@host/INBOX";
        QTest::newRow("password_of_everything") << "imaps://surveyor:/#?@%:x@host/INBOX"
                                                << "surveyor"
                                                << "/#?@%:x"
                                                << "host" << 993 << "INBOX"
                                                << "imaps://surveyor@host/INBOX";
        QTest::newRow("empty_password") << "imaps://surveyor:@host/INBOX"
                                        << "surveyor"
                                        << ""
                                        << "host" << 993 << "INBOX"
                                        << "imaps://surveyor@host/INBOX";
        QTest::newRow("user_with_escaped_at") << "IMAPS://pat%40field:s3cret@[::1]:1993/Sent%20Items"
                                              << "pat@field"
                                              << "s3cret"
                                              << "::1" << 1993 << "Sent Items"
                                              << "IMAPS://pat%40field@[::1]:1993/Sent%20Items";
        QTest::newRow("ipv6_without_port") << "imaps://pat@[2001:db8::7]/INBOX"
                                           << "pat"
                                           << ""
                                           << "2001:db8::7" << 993 << "INBOX"
                                           << "imaps://pat@[2001:db8::7]/INBOX";
        QTest::newRow("imap_port") << "imap://pat:pw@127.0.0.1:1143"
                                   << "pat"
                                   << "pw"
                                   << "127.0.0.1" << 1143 << "INBOX"
                                   << "imap://pat@127.0.0.1:1143";
        QTest::newRow("imap_default_port") << "imap://pat@localhost/"
                                           << "pat"
                                           << ""
                                           << "localhost" << 143 << "INBOX"
                                           << "imap://pat@localhost/";
        QTest::newRow("nested_folder") << "imaps://pat@host/Archive/2024%20Jobs"
                                       << "pat"
                                       << ""
                                       << "host" << 993 << "Archive/2024 Jobs"
                                       << "imaps://pat@host/Archive/2024%20Jobs";
        QTest::newRow("blanks_around") << "  imaps://pat:x@host/INBOX \n"
                                       << "pat"
                                       << "x"
                                       << "host" << 993 << "INBOX"
                                       << "imaps://pat@host/INBOX";
    }

    void urls()
    {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        const ImapUrl u = ParseImapUrl(url);
        QVERIFY2(u.Ok, qPrintable(u.Error));
        QCOMPARE(u.User, user);
        QCOMPARE(u.Password, password);
        QCOMPARE(u.Host, host);
        QCOMPARE(u.Port, port);
        QCOMPARE(u.Folder, folder);
        QCOMPARE(u.Shown, shown);
        QCOMPARE(ShownMailSource(url).trimmed(), shown);
        if (!password.isEmpty()) {
            QVERIFY(!u.Shown.contains(password));
            QVERIFY(!ShownMailSource(url).contains(password));
        }
    }

    // Texts that are no IMAP URL one can use: the reason, and nothing of the user part shown.
    void shownWhenUnreadable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no_server") << "imaps:///INBOX"
                                   << "no server named in it (imaps://user@host[:port]/Folder)"
                                   << "imaps:///INBOX";
        QTest::newRow("no_server_after_password") << "imaps://pat:se/cret@/INBOX"
                                                  << "no server named in it (imaps://user@host[:port]/Folder)"
                                                  << "imaps://***@/INBOX";
        QTest::newRow("no_user") << "imaps://:secret@host/INBOX"
                                 << "no user named in it (imaps://user@host[:port]/Folder)"
                                 << "imaps://***@host/INBOX";
        QTest::newRow("port_no_number")
            << "imaps://pat:secret@host:99x/INBOX"
            << "no port number that can be read in it (imaps://user@host[:port]/Folder)"
            << "imaps://***@host:99x/INBOX";
        QTest::newRow("port_too_large")
            << "imaps://pat@host:70000/INBOX"
            << "no port number that can be read in it (imaps://user@host[:port]/Folder)"
            << "imaps://***@host:70000/INBOX";
        QTest::newRow("host_with_blank")
            << "imaps://pat:secret@my host/INBOX"
            << "no server name that can be read in it (imaps://user@host[:port]/Folder)"
            << "imaps://***@my host/INBOX";
        QTest::newRow("ipv6_unclosed")
            << "imaps://pat:secret@[::1/INBOX"
            << "no server address that can be read in it (imaps://user@host[:port]/Folder)"
            << "imaps://***@[::1/INBOX";
        // A line end in the folder would end the EXAMINE command and begin one of the text's own.
        QTest::newRow("line_end_in_folder") << "imaps://pat@host/INBOX%0D%0AT9%20DELETE%20INBOX"
                                            << "a user or folder name with a control character in it"
                                            << "imaps://***@host/INBOX%0D%0AT9%20DELETE%20INBOX";
        // Mistyped: no source Tallisk reads, but the password in it is not shown either.
        QTest::newRow("other_scheme") << "imapx://pat:secret@host/INBOX"
                                      << "not an IMAP URL of the form imaps://user@host[:port]/Folder"
                                      << "imapx://***@host/INBOX";
        QTest::newRow("one_slash") << "imaps:/pat:se/cret@host/INBOX"
                                   << "not an IMAP URL of the form imaps://user@host[:port]/Folder"
                                   << "imaps:/***@host/INBOX";
    }

    void shownWhenUnreadable()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        const ImapUrl u = ParseImapUrl(url);
        QVERIFY(!u.Ok);
        QCOMPARE(u.Error, error);
        QCOMPARE(ShownMailSource(url), shown);
    }

    void netrcPasswords_data()
    {
        QTest::addColumn<QByteArray>("netrc");
        QTest::addColumn<QString>("password");
        QTest::newRow("machine_login_password")
            << QByteArray("machine mail.example.net login pat password x\n") << "x";
        QTest::newRow("host_in_capitals")
            << QByteArray("machine MAIL.Example.NET login pat password x\n") << "x";
        QTest::newRow("other_login") << QByteArray("machine mail.example.net login dana password x\n") << "";
        QTest::newRow("second_entry_same_host")
            << QByteArray("machine mail.example.net login dana password d\nmachine mail.example.net login "
                          "pat password p\n")
            << "p";
        QTest::newRow("other_machine")
            << QByteArray("machine other.example.net login pat password x\n") << "";
        QTest::newRow("no_password") << QByteArray("machine mail.example.net login pat\n") << "";
        QTest::newRow("no_login") << QByteArray("machine mail.example.net password any\n") << "any";
        QTest::newRow("default_entry")
            << QByteArray("machine a login b password c\ndefault login pat password y\n") << "y";
        QTest::newRow("multi_line_entry")
            << QByteArray("machine mail.example.net\n  login pat\n  password x\n") << "x";
        QTest::newRow("quoted_password")
            << QByteArray("machine mail.example.net login pat password \"a b\\\"c\\\\\"\n") << "a b\"c\\";
        QTest::newRow("comment_line") << QByteArray("# machine mail.example.net login pat password old\n"
                                                    "machine mail.example.net login pat password new\n")
                                      << "new";
        // A macro's lines are no entries, however they read.
        QTest::newRow("macdef_passed_over")
            << QByteArray("macdef init\nmachine mail.example.net login pat password macro\n\n"
                          "machine mail.example.net login pat password real\n")
            << "real";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void netrcPasswords()
    {
        QFETCH(QByteArray, netrc);
        QFETCH(QString, password);
        QCOMPARE(NetrcPasswordIn(netrc, QStringLiteral("mail.example.net"), QStringLiteral("pat")), password);
        QTemporaryDir dir;
        WriteBytes(dir.filePath(QStringLiteral("netrc")), netrc);
        QCOMPARE(NetrcPassword(dir.filePath(QStringLiteral("netrc")), QStringLiteral("mail.example.net"),
                               QStringLiteral("pat")),
                 password);
        QCOMPARE(NetrcHasPassword(dir.filePath(QStringLiteral("netrc")), QStringLiteral("mail.example.net"),
                                  QStringLiteral("pat")),
                 !password.isEmpty());
    }

    void connectFailureWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("osErrno");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("words");
        QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << ECONNREFUSED << "127.0.0.1"
                                 << "cannot connect to 127.0.0.1:18993 (connection refused)";
        QTest::newRow("refused_ipv6") << int(CURLE_COULDNT_CONNECT) << ECONNREFUSED << "::1"
                                      << "cannot connect to [::1]:18993 (connection refused)";
        QTest::newRow("network_unreachable")
            << int(CURLE_COULDNT_CONNECT) << ENETUNREACH << "10.1.2.3"
            << "cannot connect to 10.1.2.3:18993 (the network cannot be reached)";
        QTest::newRow("no_route") << int(CURLE_COULDNT_CONNECT) << EHOSTUNREACH << "10.1.2.3"
                                  << "cannot connect to 10.1.2.3:18993 (no route to the server)";
        QTest::newRow("connect_timed_out") << int(CURLE_COULDNT_CONNECT) << ETIMEDOUT << "mail.example.org"
                                           << "the server did not answer within 60 s";
        QTest::newRow("connect_other") << int(CURLE_COULDNT_CONNECT) << 0 << "mail.example.org"
                                       << "cannot connect to mail.example.org:18993";
        QTest::newRow("timeout") << int(CURLE_OPERATION_TIMEDOUT) << ETIMEDOUT << "mail.example.org"
                                 << "the server did not answer within 60 s";
        QTest::newRow("name_lookup") << int(CURLE_COULDNT_RESOLVE_HOST) << 0 << "mail.example.org"
                                     << "cannot find the server mail.example.org";
        QTest::newRow("certificate") << int(CURLE_PEER_FAILED_VERIFICATION) << 0 << "mail.example.org"
                                     << "the certificate of mail.example.org is not trusted";
        QTest::newRow("ca_file") << int(CURLE_SSL_CACERT_BADFILE) << 0 << "mail.example.org"
                                 << "the trusted certificates (TALLISK_IMAP_CAINFO) cannot be read";
        QTest::newRow("tls_failed") << int(CURLE_SSL_CONNECT_ERROR) << 0 << "mail.example.org"
                                    << "no secure connection to mail.example.org:18993 could be made";
        QTest::newRow("login_denied") << int(CURLE_LOGIN_DENIED) << 0 << "mail.example.org"
                                      << "the server refused the user name or password";
        QTest::newRow("not_imap") << int(CURLE_WEIRD_SERVER_REPLY) << 0 << "mail.example.org"
                                  << "mail.example.org:18993 does not answer as a mail (IMAP) server";
        QTest::newRow("lost") << int(CURLE_RECV_ERROR) << ECONNRESET << "mail.example.org"
                              << "the connection to mail.example.org:18993 was lost";
        QTest::newRow("stopped") << int(CURLE_ABORTED_BY_CALLBACK) << 0 << "mail.example.org"
                                 << "the import was stopped";
        QTest::newRow("anything_else") << int(CURLE_OUT_OF_MEMORY) << 0 << "mail.example.org"
                                       << "cannot connect to mail.example.org:18993: Out of memory";
    }

    void connectFailureWords()
    {
        QFETCH(int, code);
        QFETCH(int, osErrno);
        QFETCH(QString, host);
        QFETCH(QString, words);
        QCOMPARE(ConnectFailureWords(code, osErrno, host, 18993, 60), words);
    }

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
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 2 new OPUS solutions from %1 (1 already there, 1 other message)")
                     .arg(m_server.Url()));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1), SessionFileName(2)}));
        QVERIFY(result.Imap);
        QVERIFY(result.Mark.UidValidity != 0);
        QCOMPARE(result.Mark.LastUid, 4u);
        QVERIFY(result.Failure.isEmpty());
        // The status line: the connection, then the count as messages arrive.
        QCOMPARE(log.statuses.filter(QStringLiteral("Connecting to ")),
                 QStringList{QStringLiteral("Connecting to localhost")});
        const QStringList reading = log.statuses.filter(QStringLiteral("Reading mail from "));
        QCOMPARE(reading.first(), QStringLiteral("Reading mail from %1: 0 messages").arg(m_server.Url()));
        QCOMPARE(reading.last(), QStringLiteral("Reading mail from %1: 4 messages").arg(m_server.Url()));
        QCOMPARE(reading.size(), 5);
        const ImapMark first = result.Mark;

        m_server.Deliver(OpusMessage(SessionReport(m_base, 3), Body::HtmlOnly, 3));
        log.lines.clear();
        result = Import(reports.path(), log, first);
        QVERIFY(result.Ok);
        // Only the new message was fetched.
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 1 new OPUS solution from %1 (0 already there, 0 other messages)")
                     .arg(m_server.Url()));
        QCOMPARE(result.Mark.LastUid, 5u);

        log.lines.clear();
        result = Import(reports.path(), log, result.Mark);
        QVERIFY(result.Ok);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 0 other messages)")
                     .arg(m_server.Url()));

        const QString error = m_server.RenumberMailbox(QStringLiteral("INBOX"), first.UidValidity + 7);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        log.lines.clear();
        result = Import(reports.path(), log, {first.UidValidity, 5});
        QVERIFY(result.Ok);
        QVERIFY2(log.lines.contains(
                     QStringLiteral(
                         "The UIDVALIDITY of %1 changed on the server: all its messages were read again")
                         .arg(m_server.Url())),
                 qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 0 new OPUS solutions from %1 (4 already there, 1 other message)")
                     .arg(m_server.Url()));
        QCOMPARE(result.Mark.UidValidity, first.UidValidity + 7);
        QCOMPARE(EmlFiles(reports.path()).size(), 3);
        // EXAMINE and BODY.PEEK: nothing was marked as seen.
        for (const QString &flags : MaildirFlags(m_server.MailFolder(QStringLiteral("INBOX"))))
            QVERIFY2(!flags.contains(QLatin1Char('S')), qPrintable(flags));
        NoLineHoldsThePassword(log, m_server.Password());
    }

    // A message whose report is cut is not imported, and the mark stays before it: it is read
    // again on the next import, while the messages after it are taken.
    void incompleteMessageHoldsTheMark()
    {
        QTemporaryDir reports;
        LogRecorder log;
        const ImapMark mark = Import(reports.path(), log).Mark;
        const QByteArray whole = OpusMessage(SessionReport(m_base, 60), Body::Plain, 60);
        m_server.Deliver(whole.left(whole.indexOf("                        UTM COORDINATES")));
        m_server.Deliver(OpusMessage(SessionReport(m_base, 61), Body::Plain, 61));
        const QString line = QStringLiteral("!!!! %1: message UID %2 holds an incomplete OPUS report (still being "
                                            "written?); it will be read again next run")
                                 .arg(m_server.Url())
                                 .arg(mark.LastUid + 1);
        log.lines.clear();
        MailImportResult result = Import(reports.path(), log, mark);
        QVERIFY(result.Ok);
        QVERIFY2(log.lines.contains(line), qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(result.Mark, mark);
        QVERIFY(EmlFiles(reports.path()).contains(SessionFileName(61)));
        QVERIFY(!EmlFiles(reports.path()).contains(SessionFileName(60)));
        log.lines.clear();
        result = Import(reports.path(), log, result.Mark);
        QVERIFY2(log.lines.contains(line), qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 0 new OPUS solutions from %1 (1 already there, 0 other messages)")
                     .arg(m_server.Url()));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("answers");  // AskPassword's answers in turn
        QTest::addColumn<QStringList>("asked");    // the server words it was asked with
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("refused");
        const QString pw = QStringLiteral("field-book-7");
        const QString refusedWords = QStringLiteral("[AUTHENTICATIONFAILED] Authentication failed.");
        QTest::newRow("wrong_password_twice")
            << "INBOX" << QStringList{QStringLiteral("not-the-password"), QStringLiteral("nor-this")}
            << QStringList{QString(), refusedWords} << "the server refused the user name or password" << true;
        QTest::newRow("wrong_then_cancelled")
            << "INBOX" << QStringList{QStringLiteral("not-the-password"), QString()}
            << QStringList{QString(), refusedWords} << "no password given" << true;
        // The server's own text may carry its timing: compared up to it.
        QTest::newRow("missing_folder") << "Archive2019" << QStringList{pw} << QStringList{QString()}
                                        << "cannot open the folder Archive2019 on localhost: Mailbox doesn't "
                                           "exist: Archive2019 (0.000 + 0.000 secs)."
                                        << false;
    }

    void failures()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, asked);
        QFETCH(QString, failure);
        QFETCH(bool, refused);
        QTemporaryDir reports;
        LogRecorder log;
        PasswordAsker asker{answers, {}};
        MailImportRequest request;
        request.Source = m_server.Url(folder);
        request.Folder = AddBackslash(reports.path());
        request.TimeoutSeconds = 10;
        request.AskPassword = asker.Function();
        const MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY(!result.Ok);
        QVERIFY2(asker.askedWith == asked, qPrintable(result.Failure));
        QCOMPARE(result.PasswordRefused, refused);
        const QString known = failure.section(QLatin1String(" (0.000"), 0, 0);
        QVERIFY2(result.Failure.startsWith(known), qPrintable(result.Failure));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines[0].startsWith(
                     QStringLiteral("!!!!! Mail from %1 not imported: %2").arg(request.Source, known)),
                 qPrintable(log.lines[0]));
        QVERIFY(EmlFiles(reports.path()).isEmpty());
        for (const QString &secret : answers + QStringList{m_server.Password()})
            if (!secret.isEmpty())
                NoLineHoldsThePassword(log, secret);
    }

    // A wrong password kept from before: the person is asked with the server's words and the
    // right one imports.
    void wrongPasswordThenRight()
    {
        m_server.Deliver(OpusMessage(SessionReport(m_base, 31), Body::Plain, 31), QStringLiteral("Retry"));
        QTemporaryDir reports;
        LogRecorder log;
        PasswordAsker asker{{QStringLiteral("kept-but-old"), m_server.Password()}, {}};
        MailImportRequest request;
        request.Source = m_server.Url(QStringLiteral("Retry"));
        request.Folder = AddBackslash(reports.path());
        request.TimeoutSeconds = 10;
        request.AskPassword = asker.Function();
        const MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QVERIFY(!result.PasswordRefused);
        QCOMPARE(asker.askedWith,
                 QStringList({QString(), QStringLiteral("[AUTHENTICATIONFAILED] Authentication failed.")}));
        QCOMPARE(EmlFiles(reports.path()), QStringList{SessionFileName(31)});
    }

    // The password in the URL may hold "/", "#", "?", "@" and "%" as typed: it logs in, and no
    // line shows it.
    void passwordWithUrlCharacters()
    {
        m_server.Deliver(OpusMessage(SessionReport(m_base, 41), Body::Plain, 41), QStringLiteral("Odd"));
        QTemporaryDir reports;
        LogRecorder log;
        MailImportRequest request;
        request.Source = QStringLiteral("imaps://%1:%2@localhost:%3/Odd")
                             .arg(m_server.OddUser(), m_server.OddPassword())
                             .arg(m_server.Port());
        request.Folder = AddBackslash(reports.path());
        request.TimeoutSeconds = 10;
        const MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        const QString shown =
            QStringLiteral("imaps://%1@localhost:%2/Odd").arg(m_server.OddUser()).arg(m_server.Port());
        QCOMPARE(ShownMailSource(request.Source), shown);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 1 new OPUS solution from %1 (0 already there, 0 other messages)")
                     .arg(shown));
        NoLineHoldsThePassword(log, m_server.OddPassword());
        // Nor a part of it that a wrong split would have shown.
        NoLineHoldsThePassword(log, QStringLiteral("Se#cr"));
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
        request.AskPassword = [pw](const QString &, const QString &) { return pw; };
        log.onStatus = [this, &request](const QString &s) {
            if (s == QStringLiteral("Reading mail from %1: 2 messages").arg(request.Source))
                m_server.Kill();
        };
        MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY(!result.Ok);
        // Killed, the server ends the TLS session without a word or not at all.
        const QStringList lost{QStringLiteral("the server closed the connection"),
                               QStringLiteral("the connection to the server was lost")};
        QVERIFY2(lost.contains(result.Failure), qPrintable(result.Failure));
        QCOMPARE(log.lines.filter(QStringLiteral("!!!!! ")),
                 QStringList{QStringLiteral("!!!!! Mail from %1 not imported in full: %2")
                                 .arg(request.Source, result.Failure)});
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
                 QStringLiteral("Imported 3 new OPUS solutions from %1 (0 already there, 0 other messages)")
                     .arg(request.Source));
        QCOMPARE(EmlFiles(reports.path()).size(), 5);
    }

    // ~/.netrc gives the password only when no other user may read it; refused, the password is
    // asked for as if there were none, or the import fails where no one is there.
    void netrcFile_data()
    {
        QTest::addColumn<int>("mode");  // -1: no ~/.netrc
        QTest::addColumn<bool>("someoneThere");
        QTest::addColumn<bool>("used");
        QTest::newRow("0600_used") << 0600 << false << true;
        QTest::newRow("0400_used") << 0400 << false << true;
        QTest::newRow("0640_refused") << 0640 << true << false;
        QTest::newRow("0644_refused") << 0644 << true << false;
        QTest::newRow("0666_refused") << 0666 << true << false;
        QTest::newRow("0644_refused_headless") << 0644 << false << false;
        QTest::newRow("missing") << -1 << true << false;
        QTest::newRow("missing_headless") << -1 << false << false;
    }

    void netrcFile()
    {
        QFETCH(int, mode);
        QFETCH(bool, someoneThere);
        QFETCH(bool, used);
        const QString box = QStringLiteral("Netrc");
        m_server.Deliver(OpusMessage(SessionReport(m_base, 21), Body::Plain, 21), box);
        QTemporaryDir reports;
        const QString netrc = QDir::homePath() + QStringLiteral("/.netrc");
        QFile::remove(netrc);
        if (mode >= 0) {
            WriteBytes(netrc, QString(QStringLiteral("machine localhost login surveyor password ")
                                      + m_server.Password() + QLatin1Char('\n'))
                                  .toUtf8());
            QCOMPARE(::chmod(QFile::encodeName(netrc).constData(), mode_t(mode)), 0);
        }
        LogRecorder log;
        MailImportRequest request;
        request.Source = m_server.Url(box);
        request.Folder = AddBackslash(reports.path());
        request.TimeoutSeconds = 10;
        int asks = 0;
        const QString pw = m_server.Password();
        if (someoneThere)
            request.AskPassword = [&asks, pw](const QString &, const QString &) {
                ++asks;
                return pw;
            };
        const MailImportResult result = ImportMail(request, log.reporter());
        QFile::remove(netrc);
        QStringList expected;
        if (mode >= 0 && !used)
            expected << QStringLiteral("!!!!! ~/.netrc can be read by other users (mode 0%1), so it is not "
                                       "used: chmod 600 ~/.netrc")
                            .arg(mode, 3, 8);
        if (!used && !someoneThere) {
            expected
                << QStringLiteral(
                       "!!!!! Mail from %1 not imported: no password for surveyor@localhost in ~/.netrc, and "
                       "no one here to type it")
                       .arg(request.Source);
            QCOMPARE(log.lines, expected);
            QVERIFY(!result.Ok);
            QCOMPARE(
                result.Failure,
                QStringLiteral("no password for surveyor@localhost in ~/.netrc, and no one here to type it"));
            // No connection was made for nothing.
            QVERIFY(log.statuses.isEmpty());
            return;
        }
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(asks, used ? 0 : 1);
        QCOMPARE(log.lines.filter(QStringLiteral("!!!!! ")), expected);
        QCOMPARE(EmlFiles(reports.path()), QStringList{SessionFileName(21)});
    }

    // A server whose certificate is not trusted is not spoken to, and no password is asked for.
    void untrustedCertificateRefused()
    {
        const QByteArray saved = qgetenv("TALLISK_IMAP_CAINFO");
        qunsetenv("TALLISK_IMAP_CAINFO");
        QTemporaryDir reports;
        LogRecorder log;
        PasswordAsker asker{{m_server.Password()}, {}};
        MailImportRequest request;
        request.Source = m_server.Url();
        request.Folder = AddBackslash(reports.path());
        request.TimeoutSeconds = 10;
        request.AskPassword = asker.Function();
        const MailImportResult result = ImportMail(request, log.reporter());
        qputenv("TALLISK_IMAP_CAINFO", saved);
        QVERIFY(!result.Ok);
        QCOMPARE(result.Failure, QStringLiteral("the certificate of localhost is not trusted"));
        QCOMPARE(
            log.lines,
            QStringList{
                QStringLiteral("!!!!! Mail from %1 not imported: the certificate of localhost is not trusted")
                    .arg(request.Source)});
        QVERIFY(asker.askedWith.isEmpty());
        QVERIFY(!result.PasswordRefused);
        QVERIFY(EmlFiles(reports.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestImap)
#include "test_imap.moc"
