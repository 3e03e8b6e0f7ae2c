// The IMAP import against a hostile server of our own (imap_standin.py, without TLS): a literal
// of 100 GB, an endless response line (20 MiB), a server that never answers, a SEARCH answer of
// garbage, a BYE in the middle of a fetch, an answer that trickles, 40 literals of 60 MiB in one
// answer; the login (a wrong password asked again, AUTHENTICATE PLAIN, a literal, a server that
// hangs up while the password is typed); and a stop asked for while connecting, in the TLS
// handshake, at the login and between messages. Each ends with one clear line, bounded memory,
// and nothing half written.
#include "../support/loopback.h"
#include "acctestutil.h"
#include "fileutil.h"
#include "mailmessages.h"
#include "mailsource.h"
#include "numberformat.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>

using namespace acctest;
using namespace mailtest;

namespace {

// The stand-in for one scenario, ended (and waited for) when this goes.
class StandIn {
public:
    explicit StandIn(const QString &scenario, const QStringList &arguments = {})
    {
        m_server.start(QStringLiteral("python3"),
                       QStringList{QStringLiteral(SOURCE_DIR "/tests/accumulator/imap_standin.py"), scenario}
                           + arguments);
        if (m_server.waitForStarted() && m_server.waitForReadyRead(10000))
            m_port = m_server.readLine().trimmed().toInt();
    }
    ~StandIn()
    {
        m_server.kill();
        m_server.waitForFinished();
    }
    int Port() const { return m_port; }
    QString Url(const QString &user = QStringLiteral("pat"),
                const QString &scheme = QStringLiteral("imap")) const
    {
        return QStringLiteral("%1://%2@127.0.0.1:%3/INBOX").arg(scheme, user).arg(m_port);
    }

private:
    QProcess m_server;
    int m_port = 0;
};

struct Recorder {
    QStringList log, status, debug;
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { log << s; };
        r.status = [this](const QString &s) { status << s; };
        r.debug = [this](const QString &s) { debug << s; };
        return r;
    }
    QStringList All() const { return log + status + debug; }
};

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray Base()
{
    return Bytes(Report(QStringLiteral("current_crlf.txt")));
}

// An import from the stand-in (imap://, no TLS) into `folder`: `seconds` for each wait, and the
// password "pw" whenever it is asked.
MailImportRequest StandInRequest(const QString &url, const QString &folder, int seconds)
{
    MailImportRequest request;
    request.Source = url;
    request.Folder = AddBackslash(folder);
    request.AllowInsecureImap = true;
    request.TimeoutSeconds = seconds;
    request.AskPassword = [](const QString &, const QString &) { return QStringLiteral("pw"); };
    return request;
}

}  // namespace

class TestImapHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetNumberFormat(NumberFormatSettings{}); }

    void hostileServer_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failure");  // the words of the one "!!!!! " line
        QTest::newRow("huge_literal")
            << "huge_literal" << false
            << "the server announced a message of 100000000000 bytes (more than 128 MiB is not read)";
        QTest::newRow("endless_line")
            << "endless_line" << false << "the server sent a response line of more than 16 MiB";
        QTest::newRow("silent") << "silent" << false << "the server did not answer within 2 s";
        // Words that are no UIDs are passed over; the real one is read.
        QTest::newRow("garbage_search") << "garbage_search" << true << "";
        QTest::newRow("bye_during_fetch") << "bye" << false << "the server ended the session: going away";
    }

    void hostileServer()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, ok);
        QFETCH(QString, failure);
        StandIn server(scenario);
        QVERIFY(server.Port() > 0);

        QTemporaryDir reports;
        Recorder rec;
        const MailImportResult result =
            ImportMail(StandInRequest(server.Url(), reports.path(), 2), rec.reporter());
        QCOMPARE(result.Ok, ok);
        const QStringList failures = rec.log.filter(QStringLiteral("!!!!! "));
        if (ok) {
            QVERIFY2(failures.isEmpty(), qPrintable(rec.log.join(QLatin1Char('\n'))));
            QCOMPARE(
                rec.log.last(),
                QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 1 other message)")
                    .arg(server.Url()));
            QCOMPARE(result.Mark, (ImapMark{77, 5}));
        } else {
            QCOMPARE(failures,
                     QStringList{
                         QStringLiteral("!!!!! Mail from %1 not imported: %2").arg(server.Url(), failure)});
            QCOMPARE(result.Failure, failure);
            QVERIFY(!result.PasswordRefused);
            QCOMPARE(result.Mark.LastUid, 0u);
        }
        QVERIFY(QDir(reports.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // The 100 GB literal was never held: a few MB at most.
        QVERIFY2(PeakRssKiB() < 512 * 1024, qPrintable(QString::number(PeakRssKiB())));
    }

    // Limits set short for the test: each read of the server ends at its limit, however the
    // server sends, and memory stays that of the largest message kept.
    void limits_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("answerSeconds");
        QTest::addColumn<QString>("error");         // empty: the fetch succeeds
        QTest::addColumn<QList<quint32>>("taken");  // the UIDs handed on, in order
        QTest::addColumn<int>("skipLines");         // "!!!!! Message UID ... skipped" lines
        // One byte every 200 ms: never silent for the 2 s of TimeoutSeconds, so only the limit
        // on one answer ends it.
        QTest::newRow("trickle") << "trickle" << 3 << "the server is too slow: one answer took more than 3 s"
                                 << QList<quint32>{} << 0;
        // Given up at the announcement: not one of its bytes is read.
        QTest::newRow("huge_literal_streamed")
            << "huge_stream" << 600
            << "the server announced a message of 999999999999 bytes (more than 128 MiB is not read)"
            << QList<quint32>{} << 0;
        // Said to be small, sent as 100 MiB: read and dropped, and the next message taken.
        QTest::newRow("large_message_dropped") << "big_lied" << 600 << "" << QList<quint32>{6} << 1;
        // Said to be 100 MiB: never fetched (the stand-in would announce 999999999999 bytes).
        QTest::newRow("large_message_not_fetched") << "big_honest" << 600 << "" << QList<quint32>{6} << 1;
        // 40 literals of 60 MiB in one answer: only the BODY[] one is kept.
        QTest::newRow("many_big_literals") << "many_literals" << 600 << "" << QList<quint32>{5} << 0;
    }

    void limits()
    {
        QFETCH(QString, scenario);
        QFETCH(int, answerSeconds);
        QFETCH(QString, error);
        QFETCH(QList<quint32>, taken);
        QFETCH(int, skipLines);
        StandIn server(scenario);
        QVERIFY(server.Port() > 0);
        const ImapUrl url = ParseImapUrl(server.Url());
        QVERIFY(url.Ok);
        Recorder rec;
        QList<quint32> uids;
        QList<QByteArray> messages;
        ImapFetchOptions options;
        options.Password = QStringLiteral("pw");
        options.TimeoutSeconds = 2;
        options.AnswerSeconds = answerSeconds;
        options.take = [&](const QByteArray &message, quint32 uid) {
            uids << uid;
            messages << message;
            return ImapTake::Taken;
        };
        const long before = PeakRssKiB();
        const ImapFetchResult result = FetchNewImapMessages(url, options, rec.reporter());
        const long after = PeakRssKiB();
        qInfo("%s: peak RSS %.1f MiB (%.1f MiB before)", qPrintable(scenario), after / 1024.0,
              before / 1024.0);
        QCOMPARE(result.Error, error);
        QCOMPARE(result.Ok, error.isEmpty());
        QCOMPARE(uids, taken);
        for (const QByteArray &m : messages)
            QVERIFY(m.startsWith("From: opus@example.gov\r\n"));
        QCOMPARE(
            rec.log
                .filter(
                    QStringLiteral("!!!!! Message UID 5 of %1 skipped: more than 64 MiB").arg(server.Url()))
                .size(),
            skipLines);
        QCOMPARE(rec.log.size(), skipLines);
        if (error.isEmpty())
            QCOMPARE(result.Mark, (ImapMark{77, taken.isEmpty() ? 0u : taken.last()}));
        // No answer was held whole: 40 x 60 MiB would be 2.4 GB.
        QVERIFY2(after < 512 * 1024, qPrintable(QString::number(after)));
    }

    // The password is asked for once the server wants it, and once more with the server's words
    // when it refuses it; the window forgets a kept password only when PasswordRefused.
    void login_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("answers");  // AskPassword's answers in turn
        QTest::addColumn<QStringList>("asked");    // the server words it was asked with
        QTest::addColumn<QString>("failure");      // empty: imported
        QTest::addColumn<bool>("refused");
        const QString refusedWords = QStringLiteral("[AUTHENTICATIONFAILED] Authentication failed.");
        QTest::newRow("right_at_once") << "plain"
                                       << "pat" << QStringList{} << QStringList{QStringLiteral("pw")}
                                       << QStringList{QString()} << "" << false;
        QTest::newRow("wrong_then_right")
            << "plain"
            << "pat" << QStringList{} << QStringList{QStringLiteral("nope"), QStringLiteral("pw")}
            << QStringList{QString(), refusedWords} << "" << false;
        QTest::newRow("wrong_twice") << "plain"
                                     << "pat" << QStringList{}
                                     << QStringList{QStringLiteral("nope"), QStringLiteral("still not")}
                                     << QStringList{QString(), refusedWords}
                                     << "the server refused the user name or password" << true;
        QTest::newRow("wrong_then_cancelled")
            << "plain"
            << "pat" << QStringList{} << QStringList{QStringLiteral("nope"), QString()}
            << QStringList{QString(), refusedWords} << "no password given" << true;
        QTest::newRow("cancelled_at_once") << "plain"
                                           << "pat" << QStringList{} << QStringList{QString()}
                                           << QStringList{QString()} << "no password given" << false;
        // The password in the URL is not asked for, nor asked again when refused.
        QTest::newRow("url_password_refused") << "plain"
                                              << "pat:nope" << QStringList{} << QStringList{} << QStringList{}
                                              << "the server refused the user name or password" << true;
        QTest::newRow("url_password_with_blanks_and_quotes")
            << "plain"
            << "pat:a%20%22b%5C" << QStringList{QStringLiteral("--password"), QStringLiteral("a \"b\\")}
            << QStringList{} << QStringList{} << "" << false;
        // A password a quoted string cannot hold goes as a literal.
        QTest::newRow("literal_password")
            << "plain"
            << "pat" << QStringList{QStringLiteral("--password"), QString::fromUtf8("pässwörd")}
            << QStringList{QString::fromUtf8("pässwörd")} << QStringList{QString()} << "" << false;
        QTest::newRow("authenticate_plain") << "logindisabled"
                                            << "pat" << QStringList{} << QStringList{QStringLiteral("pw")}
                                            << QStringList{QString()} << "" << false;
        QTest::newRow("authenticate_plain_refused")
            << "logindisabled"
            << "pat" << QStringList{} << QStringList{QStringLiteral("x"), QStringLiteral("y")}
            << QStringList{QString(), refusedWords} << "the server refused the user name or password" << true;
        // The server hung up while the password was typed: it is called again, not asked again.
        QTest::newRow("server_hung_up_while_asking")
            << "drop_first"
            << "pat" << QStringList{} << QStringList{QStringLiteral("pw")} << QStringList{QString()} << ""
            << false;
    }

    void login()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, user);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, asked);
        QFETCH(QString, failure);
        QFETCH(bool, refused);
        QTemporaryDir mail, reports;
        const QString messageFile = mail.filePath(QStringLiteral("message.eml"));
        WriteBytes(messageFile, OpusMessage(SessionReport(Base(), 1), Body::Plain, 1));
        StandIn server(scenario, arguments + QStringList{QStringLiteral("--message"), messageFile});
        QVERIFY(server.Port() > 0);
        Recorder rec;
        MailImportRequest request;
        request.Source = server.Url(user);
        request.Folder = AddBackslash(reports.path());
        request.AllowInsecureImap = true;
        request.TimeoutSeconds = 10;
        QStringList askedWith;
        request.AskPassword = [&](const QString &account, const QString &serverWords) {
            [&] { QCOMPARE(account, QStringLiteral("pat@127.0.0.1")); }();
            askedWith << serverWords;
            return askedWith.size() <= answers.size() ? answers[askedWith.size() - 1] : QStringLiteral("pw");
        };
        const MailImportResult result = ImportMail(request, rec.reporter());
        QCOMPARE(askedWith, asked);
        QCOMPARE(result.Failure, failure);
        QCOMPARE(result.Ok, failure.isEmpty());
        QCOMPARE(result.PasswordRefused, refused);
        const QString shown = ShownMailSource(request.Source);
        if (failure.isEmpty()) {
            QVERIFY2(rec.log.filter(QStringLiteral("!!!!! ")).isEmpty(),
                     qPrintable(rec.log.join(QLatin1Char('\n'))));
            QCOMPARE(QDir(reports.path()).entryList(QDir::Files), QStringList{SessionFileName(1)});
        } else {
            QCOMPARE(rec.log,
                     QStringList{QStringLiteral("!!!!! Mail from %1 not imported: %2").arg(shown, failure)});
        }
        // No password, given or typed, in any line.
        for (const QString &line : rec.All()) {
            for (const QString &secret :
                 answers + QStringList{QStringLiteral("nope"), QStringLiteral("a \"b\\")})
                QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(line));
        }
    }

    // A stop is heard within a moment wherever the import waits: the limit is set long, so an
    // import that did not hear it would end with the timeout's words instead.
    void cancel_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("asksPassword");
        QTest::addColumn<int>("imported");  // messages taken before the stop
        QTest::newRow("connecting") << "backlog"
                                    << "imap" << false << 0;
        QTest::newRow("tls_handshake") << "silent_accept"
                                       << "imaps" << false << 0;
        QTest::newRow("greeting") << "silent_accept"
                                  << "imap" << false << 0;
        QTest::newRow("login") << "stall_login"
                               << "imap" << true << 0;
        // What came before the stop stays: its file and the mark up to it.
        QTest::newRow("waiting_for_a_message") << "second_stalls"
                                               << "imap" << true << 1;
    }

    void cancel()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, scheme);
        QFETCH(bool, asksPassword);
        QFETCH(int, imported);
        QTemporaryDir mail, reports;
        const QString messageFile = mail.filePath(QStringLiteral("message.eml"));
        WriteBytes(messageFile, OpusMessage(SessionReport(Base(), 1), Body::Plain, 1));
        StandIn server(scenario, {QStringLiteral("--message"), messageFile});
        QVERIFY(server.Port() > 0);
        Recorder rec;
        MailImportRequest request;
        request.Source = server.Url(QStringLiteral("pat"), scheme);
        request.Folder = AddBackslash(reports.path());
        request.AllowInsecureImap = true;
        request.TimeoutSeconds = 120;
        request.ImapBatchSize = 1;
        int asks = 0;
        request.AskPassword = [&](const QString &, const QString &) {
            ++asks;
            return QStringLiteral("pw");
        };
        // Stops once the import has waited a few turns after its last message (or from the start).
        int sinceProgress = 0;
        request.Cancel = [&] { return ++sinceProgress > 3; };
        Reporter r = rec.reporter();
        r.status = [&](const QString &s) {
            rec.status << s;
            sinceProgress = 0;
        };
        const MailImportResult result = ImportMail(request, r);
        QCOMPARE(result.Failure, QStringLiteral("the import was stopped"));
        QVERIFY(!result.Ok);
        QCOMPARE(asks, asksPassword ? 1 : 0);
        // The stop is said by whoever asked for it.
        QVERIFY2(rec.log.filter(QStringLiteral("!!!!! ")).isEmpty(),
                 qPrintable(rec.log.join(QLatin1Char('\n'))));
        QCOMPARE(QDir(reports.path()).entryList(QDir::Files).size(), imported);
        QCOMPARE(result.Mark.LastUid, imported ? 5u : 0u);
        if (imported)
            QCOMPARE(
                rec.log.last(),
                QStringLiteral("Imported 1 new OPUS solution from %1 (0 already there, 0 other messages)")
                    .arg(request.Source));
    }

    // Nothing listens: no password is asked for, and the failure says what a person can check.
    void refusedConnection()
    {
        const int port = ClosedPort();
        QVERIFY(port > 0);
        QTemporaryDir reports;
        Recorder rec;
        MailImportRequest request;
        request.Source = QStringLiteral("imaps://pat@127.0.0.1:%1/INBOX").arg(port);
        request.Folder = AddBackslash(reports.path());
        int asks = 0;
        request.AskPassword = [&](const QString &, const QString &) {
            ++asks;
            return QStringLiteral("pw");
        };
        const MailImportResult result = ImportMail(request, rec.reporter());
        const QString words = QStringLiteral("cannot connect to 127.0.0.1:%1 (connection refused)").arg(port);
        QCOMPARE(result.Failure, words);
        QCOMPARE(
            rec.log,
            QStringList{QStringLiteral("!!!!! Mail from %1 not imported: %2").arg(request.Source, words)});
        QCOMPARE(asks, 0);
        QVERIFY(!result.PasswordRefused);
        QCOMPARE(rec.status.value(0), QStringLiteral("Connecting to 127.0.0.1"));
    }

    void waitingWords_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("waited");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("words");
        QTest::newRow("before the first second")
            << "Connecting to 127.0.0.1" << 0 << 60 << "Connecting to 127.0.0.1";
        QTest::newRow("twelve seconds")
            << "Connecting to 127.0.0.1" << 12 << 60 << "Connecting to 127.0.0.1: 12 s of 60 s";
        QTest::newRow("a limit in minutes") << "Opening INBOX on mail.example.org" << 130 << 600
                                            << "Opening INBOX on mail.example.org: 130 s of 10 min";
        QTest::newRow("reading")
            << "Reading mail from imaps://pat@mail.example.org/INBOX: 3 messages" << 5 << 60
            << "Reading mail from imaps://pat@mail.example.org/INBOX: 3 messages: 5 s of 60 s";
        // Escapes of the URL stay as they are, whatever their digits.
        QTest::newRow("a user name with %3A") << "Connecting to imaps://pat%3Ajr%2F@mail.example.org/INBOX" << 12
                                             << 60
                                             << "Connecting to imaps://pat%3Ajr%2F@mail.example.org/INBOX: 12 s of 60 s";
    }
    void waitingWords()
    {
        QFETCH(QString, status);
        QFETCH(int, waited);
        QFETCH(int, limit);
        QFETCH(QString, words);
        QCOMPARE(WaitingWords(status, waited, limit), words);
    }

    // Reported: the status line said "Connecting to 127.0.0.1" unchanged for the whole minute a
    // server did not answer. Each second waited is said, with the limit, wherever the server
    // keeps the import waiting; a limit of 4 s keeps the test short.
    void silentServerSaysSecondsWaited_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("status"); // the status line the seconds are added to
        QTest::newRow("connection never taken") << "backlog"
                                                << "Connecting to 127.0.0.1";
        QTest::newRow("no greeting") << "silent_accept"
                                     << "Connecting to 127.0.0.1";
        QTest::newRow("no answer after the login") << "silent"
                                                   << "Opening INBOX on 127.0.0.1";
    }
    void silentServerSaysSecondsWaited()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, status);
        StandIn server(scenario);
        QVERIFY(server.Port() > 0);
        QTemporaryDir reports;
        Recorder rec;
        const MailImportResult result =
            ImportMail(StandInRequest(server.Url(), reports.path(), 4), rec.reporter());
        QCOMPARE(result.Failure, QStringLiteral("the server did not answer within 4 s"));
        // The status as it was, then the seconds growing, each of them under the limit.
        const qsizetype first = rec.status.indexOf(status);
        QVERIFY2(first >= 0, qPrintable(rec.status.join(QLatin1Char('\n'))));
        const QStringList waiting = rec.status.mid(first + 1);
        QVERIFY2(waiting.size() >= 2, qPrintable(rec.status.join(QLatin1Char('\n'))));
        int last = 0;
        for (const QString &line : waiting) {
            const QRegularExpressionMatch m =
                QRegularExpression(QRegularExpression::escape(status) + QStringLiteral(": (\\d+) s of 4 s"))
                    .match(line);
            QVERIFY2(m.hasMatch() && m.capturedLength() == line.size(), qPrintable(line));
            const int seconds = m.captured(1).toInt();
            QVERIFY2(seconds > last && seconds < 4, qPrintable(line));
            last = seconds;
        }
    }

    // The server takes the connection and says nothing: the connection's limit ends it.
    void silentServerTimesOut()
    {
        StandIn server(QStringLiteral("silent_accept"));
        QVERIFY(server.Port() > 0);
        QTemporaryDir reports;
        Recorder rec;
        const MailImportResult result =
            ImportMail(StandInRequest(server.Url(), reports.path(), 2), rec.reporter());
        QCOMPARE(result.Failure, QStringLiteral("the server did not answer within 2 s"));
    }
};

QTEST_GUILESS_MAIN(TestImapHostile)
#include "test_imap_hostile.moc"
