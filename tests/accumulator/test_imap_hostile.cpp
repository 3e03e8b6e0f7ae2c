// The IMAP import against a hostile server of our own (imap_standin.py, without TLS): a literal
// of 100 GB, an endless response line (20 MiB), a server that never answers, a SEARCH answer of garbage
// and a BYE in the middle of a fetch. Each ends with one clear line, bounded memory and time,
// and nothing half written.
#include "acctestutil.h"
#include "fileutil.h"
#include "mailsource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <sys/resource.h>

using namespace acctest;

class TestImapHostile : public QObject {
    Q_OBJECT

private slots:
    void hostileServer_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failure");  // the end of the one "!!!!! " line
        QTest::newRow("huge_literal") << "huge_literal" << false << "the server closed the connection";
        QTest::newRow("endless_line") << "endless_line" << false << "the server sent a response line of more than 16 MiB";
        QTest::newRow("silent") << "silent" << false << "the server did not answer for 2 s";
        // Words that are no UIDs are passed over; the real one is read.
        QTest::newRow("garbage_search") << "garbage_search" << true << "";
        QTest::newRow("bye_during_fetch") << "bye" << false << "the server ended the session: going away";
    }

    void hostileServer()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, ok);
        QFETCH(QString, failure);
        QProcess server;
        server.start(QStringLiteral("python3"), {QStringLiteral(SOURCE_DIR "/tests/accumulator/imap_standin.py"), scenario});
        QVERIFY(server.waitForStarted());
        QVERIFY(server.waitForReadyRead(10000));
        const int port = server.readLine().trimmed().toInt();
        QVERIFY(port > 0);

        QTemporaryDir reports;
        QStringList log;
        Reporter r;
        r.log = [&log](const QString &s) { log << s; };
        MailImportRequest request;
        request.Source = QStringLiteral("imap://pat@127.0.0.1:%1/INBOX").arg(port);
        request.Folder = AddBackslash(reports.path());
        request.AllowInsecureImap = true;
        request.TimeoutSeconds = 2;
        request.AskPassword = [](const QString &) { return QStringLiteral("pw"); };
        QElapsedTimer clock;
        clock.start();
        const MailImportResult result = ImportMail(request, r);
        QVERIFY2(clock.elapsed() < 30000, "the import must give up by itself");
        QCOMPARE(result.Ok, ok);
        const QStringList failures = log.filter(QStringLiteral("!!!!! "));
        if (ok) {
            QVERIFY2(failures.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
            QCOMPARE(log.last(), QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 1 other messages)")
                                     .arg(request.Source));
            QCOMPARE(result.Mark, (ImapMark{77, 5}));
        } else {
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures[0].endsWith(failure), qPrintable(failures[0]));
            QCOMPARE(result.Mark.LastUid, 0u);
        }
        QVERIFY(QDir(reports.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // The 100 GB literal was never held: a few MB at most.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        QVERIFY2(usage.ru_maxrss < 512 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
        server.kill();
        server.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestImapHostile)
#include "test_imap_hostile.moc"
