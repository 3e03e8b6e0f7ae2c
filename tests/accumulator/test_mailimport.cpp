// Importing OPUS solutions from mbox files and Maildir folders into the report folder: what a
// solution is known by, how an mbox splits, each solution written once whatever way it arrives,
// the imported files reading as the same reports saved by hand, and the failures.
#include "acctestutil.h"
#include "fileutil.h"
#include "mailmessages.h"
#include "mailsource.h"
#include "numberformat.h"
#include "reportparser.h"
#include "reportreader.h"
#include "../support/smalldisk.h"

#include <QDir>
#include <QtTest>

using namespace acctest;
using namespace mailtest;

namespace {

QByteArray BaseReport()
{
    return Bytes(Report(QStringLiteral("current_crlf.txt")));
}

QStringList Lines(const QByteArray &bytes)
{
    return ReadReportLines(bytes, QStringLiteral("test"), Reporter{});
}

struct LogRecorder {
    QStringList lines;
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { lines << s; };
        return r;
    }
};

QStringList EmlFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

MailImportResult Import(const QString &source, const QString &folder, LogRecorder &log)
{
    MailImportRequest request;
    request.Source = source;
    request.Folder = AddBackslash(folder);
    return ImportMail(request, log.reporter());
}

// Every record field but the file name.
SolutionRecord WithoutName(SolutionRecord v)
{
    v.Filename.clear();
    return v;
}

// Everything an MboxReader gives for one mbox file: the messages with their numbers, and the
// lines of what it passed over.
struct MboxRead {
    QList<QByteArray> Messages;
    QList<int> Numbers;
    QStringList Skipped;
    QString Error;
};

MboxRead ReadMbox(const QString &path)
{
    MboxRead read;
    MboxReader reader(path);
    if (!reader.Open()) {
        read.Error = reader.Error();
        return read;
    }
    QByteArray message;
    int number = 0;
    while (reader.Next(message, number)) {
        read.Messages << message;
        read.Numbers << number;
    }
    read.Skipped = reader.TakeSkipped();
    read.Error = reader.Error();
    return read;
}

SolutionRecord RecordOf(const QByteArray &bytes)
{
    return ParseReport(Lines(bytes), QStringLiteral("test"), Reporter{}).Values;
}

}  // namespace

class TestMailImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetNumberFormat(NumberFormatSettings{}); }

    void identifySolution_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("key");   // "TEXT" alone: a text hash
        QTest::addColumn<QString>("name");  // "*" before it: the name ends so
        const QByteArray report = BaseReport();
        QTest::newRow("file_line_gives_key_and_job")
            << report << true << "FILE: tmbr1420.24o OP1716399669218" << "2024-05-21_0100_TMBR_OP1716399669218.eml";
        QByteArray spaced = report;
        spaced.replace("FILE: tmbr1420.24o OP1716399669218", "   FILE:  tmbr1420.24o     OP1716399669218  ");
        // A mailer that reflows blanks changes no solution.
        QTest::newRow("blanks_in_file_line_collapsed")
            << spaced << true << "FILE: tmbr1420.24o OP1716399669218" << "2024-05-21_0100_TMBR_OP1716399669218.eml";
        QByteArray noFile = report;
        noFile.replace("FILE: tmbr1420.24o OP1716399669218", "");
        QTest::newRow("no_file_line_hash") << noFile << true << "TEXT" << "*.eml";
        QByteArray hostile = report;
        hostile.replace("FILE: tmbr1420.24o OP1716399669218", "FILE: ../../x.24o ../../../etc/passwd");
        // The job comes from the mail: it must not name a path.
        QTest::newRow("path_in_job_cannot_leave_the_folder")
            << hostile << true << "FILE: ../../x.24o ../../../etc/passwd" << "2024-05-21_0100_TMBR_---------etc-passwd.eml";
        QTest::newRow("report_2004_file_line_with_description")
            << Bytes(Report(QStringLiteral("report_2004.txt"))) << true
            << "FILE: 48122031.04o 000207815 CRM-4 CEDAR RIM WELL" << "2004-07-21_1502_4812_000207815.eml";
        QTest::newRow("ordinary_mail_is_no_solution") << OrdinaryMessage(1) << false << "" << "";
        QByteArray startOnly = report.left(report.indexOf("REF FRAME:"));
        // A report cut before its coordinates holds no solution to import.
        QTest::newRow("no_coordinates_no_solution") << startOnly << false << "" << "";
    }

    void identifySolution()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, found);
        QFETCH(QString, key);
        QFETCH(QString, name);
        const SolutionIdentity id = IdentifySolution(Lines(text));
        QCOMPARE(id.Found, found);
        if (!found)
            return;
        if (key == QLatin1String("TEXT"))
            QVERIFY2(id.Key.startsWith(QLatin1String("TEXT ")) && id.Key.size() == 5 + 64, qPrintable(id.Key));
        else
            QCOMPARE(id.Key, key);
        if (name.startsWith(QLatin1Char('*'))) {
            QVERIFY2(id.FileName.startsWith(QLatin1String("2024-05-21_0100_TMBR_T")), qPrintable(id.FileName));
            QVERIFY(id.FileName.endsWith(name.mid(1)));
        } else {
            QCOMPARE(id.FileName, name);
        }
        QVERIFY(!id.FileName.contains(QLatin1Char('/')));
    }

    void mboxSplitsAtFromLinesOnly()
    {
        const QByteArray first = "Subject: one\n\n>From the field: all well.\n>>From x\nFrom here on, no time.\n";
        const QByteArray mbox = "stray text before any message\n\n"
                                "From a@example.net Mon Jun  3 07:00:00 2024\n" + first +
                                "\nFrom b@example.net Tue Jun  4 08:00:00 2024\nSubject: two\n\nbody\n";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mbox"));
        WriteBytes(path, mbox);
        const MboxRead read = ReadMbox(path);
        QVERIFY(read.Error.isEmpty());
        QCOMPARE(read.Numbers, QList<int>({1, 2}));
        // One ">" less before "From ", and a body line without a time is no separator.
        QCOMPARE(read.Messages,
                 QList<QByteArray>({"Subject: one\n\nFrom the field: all well.\n>From x\nFrom here on, no time.\n\n",
                                    "Subject: two\n\nbody\n"}));
        QCOMPARE(read.Skipped.size(), 1);
        QVERIFY2(read.Skipped[0].startsWith(QLatin1String("!!!!! 31 bytes before the first \"From \" line")),
                 qPrintable(read.Skipped[0]));
    }

    // Messages larger than the reader's piece: separators cut by a piece's end are still found.
    void mboxMessagesAcrossPieces()
    {
        QList<QByteArray> messages;
        for (int i = 0; i < 3; ++i)
            messages << "Subject: big " + QByteArray::number(i) + "\n\n"
                            + QByteArray(int(MboxReader::kChunkBytes) + 12345 * (i + 1), char('a' + i)) + "\n";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mbox"));
        WriteBytes(path, Mbox(messages));
        const MboxRead read = ReadMbox(path);
        QVERIFY(read.Error.isEmpty() && read.Skipped.isEmpty());
        QCOMPARE(read.Messages.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(read.Messages[i], messages[i] + "\n\n");
    }

    // A message of more than 64 MiB (no mail of a report is) is passed over with a line, in
    // bounded memory, and the next one is read.
    void oversizedMessageSkipped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mbox"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("From a@example.net Mon Jun  3 07:00:00 2024\nSubject: huge\n\n");
            const QByteArray line(1023, 'z');
            for (qint64 written = 0; written <= MboxReader::kMaxMessageBytes; written += 1024)
                f.write(line + '\n');
            f.write("From b@example.net Tue Jun  4 08:00:00 2024\nSubject: small\n\nbody\n");
        }
        const MboxRead read = ReadMbox(path);
        QCOMPARE(read.Numbers, QList<int>{2});
        QCOMPARE(read.Messages, QList<QByteArray>{"Subject: small\n\nbody\n"});
        QCOMPARE(read.Skipped, QStringList{QStringLiteral("!!!!! Message 1 of %1 skipped: more than 64 MiB").arg(path)});
    }

    // Five sessions, each in another form, a re-sent copy, a forwarded copy and two ordinary
    // messages: each solution once, across repeated imports.
    void mboxImportsEachSolutionOnce()
    {
        const QByteArray base = BaseReport();
        const QList<Body> forms{Body::Plain, Body::QuotedPrintable, Body::Base64, Body::HtmlOnly, Body::Forwarded};
        QList<QByteArray> messages;
        for (int n = 0; n < forms.size(); ++n)
            messages << OpusMessage(SessionReport(base, n + 1), forms[n], n + 1);
        messages << OrdinaryMessage(1) << OpusMessage(SessionReport(base, 1), Body::Base64, 1)
                 << OpusMessage(SessionReport(base, 2), Body::Forwarded, 2) << OrdinaryMessage(2);
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("Inbox"));
        WriteBytes(mbox, Mbox(messages));

        LogRecorder log;
        MailImportResult result = Import(mbox, reports.path(), log);
        QVERIFY(result.Ok);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 5 new OPUS solutions from %1 (2 already there, 2 other messages)").arg(mbox));
        QStringList expected;
        for (int n = 1; n <= 5; ++n)
            expected << SessionFileName(n);
        QCOMPARE(EmlFiles(reports.path()), expected);
        // Each file reads as the report it carries.
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(WithoutName(RecordOf(Bytes(reports.filePath(SessionFileName(n))))),
                     WithoutName(RecordOf(SessionReport(base, n))));

        log.lines.clear();
        result = Import(mbox, reports.path(), log);
        QVERIFY(result.Ok);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 0 new OPUS solutions from %1 (7 already there, 2 other messages)").arg(mbox));
        QCOMPARE(EmlFiles(reports.path()), expected);
        QVERIFY(QFileInfo(mbox).size() == Mbox(messages).size());
    }

    // An imported file names its solution in its first line, and a later import takes it from
    // there: a file whose text no longer decodes still counts by its header.
    void importedFileNamesItsSolution()
    {
        const QByteArray report = SessionReport(BaseReport(), 8);
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("mbox"));
        WriteBytes(mbox, Mbox({OpusMessage(report, Body::Base64, 8)}));
        LogRecorder log;
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        const QString file = reports.filePath(SessionFileName(8));
        const QByteArray written = Bytes(file);
        QVERIFY2(written.startsWith(QByteArray("X-Tallisk-Solution: FILE: tmbr1420.24o " + SessionJob(8) + "\nX-Tallisk-Message: ")),
                 written.left(120).constData());
        const QStringList keys = ImportedKeys(written);
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0], QStringLiteral("FILE: tmbr1420.24o ") + QString::fromLatin1(SessionJob(8)));

        WriteBytes(file, written.left(written.indexOf("From: ")) + "damaged\n");
        log.lines.clear();
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 0 new OPUS solutions from %1 (1 already there, 0 other messages)").arg(mbox));
    }

    void importedKeys_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("both_lines_crlf") << QByteArray("X-Tallisk-Solution: TEXT ab\r\nX-Tallisk-Message: 12\r\nFrom: x\r\n")
                                         << QStringList({QStringLiteral("TEXT ab"), QStringLiteral("MESSAGE 12")});
        QTest::newRow("hand_saved_mail") << QByteArray("From: x\nX-Tallisk-Solution: TEXT ab\n") << QStringList();
        // A message hash alone names no solution.
        QTest::newRow("message_line_only") << QByteArray("X-Tallisk-Message: 12\n") << QStringList();
        QTest::newRow("cut_before_line_end") << QByteArray("X-Tallisk-Solution: TEXT ab") << QStringList();
    }

    void importedKeys()
    {
        QFETCH(QByteArray, head);
        QFETCH(QStringList, keys);
        QCOMPARE(ImportedKeys(head), keys);
    }

    // A report saved by hand (any name, any form) is the same solution.
    void handSavedReportIsNotImportedAgain_data()
    {
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("text_file") << "tmbr 21 May.txt";
        QTest::newRow("saved_mail") << "OPUS solution.EML";
    }

    void handSavedReportIsNotImportedAgain()
    {
        QFETCH(QString, savedAs);
        const QByteArray report = SessionReport(BaseReport(), 3);
        QTemporaryDir mail, reports;
        WriteBytes(reports.filePath(savedAs),
                   savedAs.endsWith(QLatin1String(".txt")) ? report : OpusMessage(report, Body::QuotedPrintable, 3));
        const QString mbox = mail.filePath(QStringLiteral("mbox"));
        WriteBytes(mbox, Mbox({OpusMessage(report, Body::Plain, 3), OpusMessage(SessionReport(BaseReport(), 4), Body::Plain, 4)}));
        LogRecorder log;
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 1 new OPUS solutions from %1 (1 already there, 0 other messages)").arg(mbox));
        QCOMPARE(EmlFiles(reports.path()).size(), savedAs.endsWith(QLatin1String(".txt")) ? 1 : 2);
    }

    // One upload of a ZIP gives its reports one job; two receivers on the mark at the same time
    // give the same start too: the second solution gets a name of its own.
    void sameNameOtherSolutionGetsANumber()
    {
        const QByteArray one = SessionReport(BaseReport(), 5);
        QByteArray other = one;
        other.replace("FILE: tmbr1420.24o", "FILE: tmbr1421.24o");
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("mbox"));
        WriteBytes(mbox, Mbox({OpusMessage(one, Body::Plain, 5), OpusMessage(other, Body::Plain, 5)}));
        LogRecorder log;
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        const QString name = SessionFileName(5);
        QCOMPARE(EmlFiles(reports.path()), QStringList({name, name.chopped(4) + QStringLiteral("_2.eml")}));
    }

    void maildirReadsCurAndNew()
    {
        const QByteArray base = BaseReport();
        QTemporaryDir maildir, reports;
        for (const char *sub : {"cur", "new", "tmp"})
            QVERIFY(QDir().mkpath(maildir.filePath(QLatin1String(sub))));
        WriteBytes(maildir.filePath(QStringLiteral("cur/1717000000.M1.host:2,S")), OpusMessage(SessionReport(base, 6), Body::Base64, 6));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000001.M2.host")), OpusMessage(SessionReport(base, 7), Body::Plain, 7));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000002.M3.host")), OrdinaryMessage(3));
        // Being delivered, or not a message: not read.
        WriteBytes(maildir.filePath(QStringLiteral("tmp/1717000003.M4.host")), OpusMessage(SessionReport(base, 8), Body::Plain, 8));
        WriteBytes(maildir.filePath(QStringLiteral("new/.hidden")), OpusMessage(SessionReport(base, 9), Body::Plain, 9));
        LogRecorder log;
        QVERIFY(Import(maildir.path(), reports.path(), log).Ok);
        QCOMPARE(log.lines.last(), QStringLiteral("Imported 2 new OPUS solutions from %1 (0 already there, 1 other messages)")
                                       .arg(maildir.path()));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(6), SessionFileName(7)}));
    }

    void sourceFailures_data()
    {
        QTest::addColumn<QString>("source");  // %1: a temporary folder
        QTest::addColumn<QString>("line");
        QTest::newRow("missing_source") << "%1/no such mbox" << "!!!!! Mail source %1/no such mbox does not exist";
        QTest::newRow("folder_not_maildir")
            << "%1" << "!!!!! Mail source %1 is a folder but no Maildir (it has no cur or new folder)";
        QTest::newRow("bad_imap_url")
            << "imaps:///INBOX" << "!!!!! Mail source imaps:///INBOX is no server named in it (imaps://user@host[:port]/Folder)";
        QTest::newRow("imap_without_tls_not_allowed")
            << "imap://pat@localhost/INBOX"
            << "!!!!! Mail source imap://pat@localhost/INBOX is not encrypted: use imaps://, or allow imap:// for this run with --insecure-imap";
        // Nobody there to type the password, and none in ~/.netrc; the URL's password is never shown.
        QTest::newRow("no_password_headless")
            << "imaps://pat@localhost:1/INBOX"
            << "!!!!! Mail from imaps://pat@localhost:1/INBOX not imported: no password for pat@localhost in ~/.netrc, and no one here to type it";
    }

    void sourceFailures()
    {
        QFETCH(QString, source);
        QFETCH(QString, line);
        QTemporaryDir dir, reports;
        LogRecorder log;
        const QString temp = dir.path();
        const MailImportResult result = Import(source.replace(QLatin1String("%1"), temp), reports.path(), log);
        QVERIFY(!result.Ok);
        QCOMPARE(log.lines, QStringList{line.replace(QLatin1String("%1"), temp)});
        QVERIFY(EmlFiles(reports.path()).isEmpty());
    }

    void passwordInUrlIsNeverShown()
    {
        QCOMPARE(ShownMailSource(QStringLiteral("imaps://pat:s3cret@mail.example.net/INBOX")),
                 QStringLiteral("imaps://pat@mail.example.net/INBOX"));
        const ImapUrl url = ParseImapUrl(QStringLiteral("IMAPS://pat%40field:s3cret@[::1]:1993/Sent%20Items"));
        QVERIFY(url.Ok);
        QCOMPARE(url.User, QStringLiteral("pat@field"));
        QCOMPARE(url.Password, QStringLiteral("s3cret"));
        QCOMPARE(url.Host, QStringLiteral("::1"));
        QCOMPARE(url.Port, 1993);
        QCOMPARE(url.Folder, QStringLiteral("Sent Items"));
        QVERIFY(!url.Shown.contains(QLatin1String("s3cret")));
    }

    void netrcPassword_data()
    {
        QTest::addColumn<QByteArray>("netrc");
        QTest::addColumn<bool>("has");
        QTest::newRow("machine_login_password") << QByteArray("machine mail.example.net login pat password x\n") << true;
        QTest::newRow("other_login") << QByteArray("machine mail.example.net login dana password x\n") << false;
        QTest::newRow("other_machine") << QByteArray("machine other.example.net login pat password x\n") << false;
        QTest::newRow("no_password") << QByteArray("machine mail.example.net login pat\n") << false;
        QTest::newRow("default_entry") << QByteArray("machine a login b password c\ndefault login pat password y\n") << true;
        QTest::newRow("multi_line_entry") << QByteArray("machine mail.example.net\n  login pat\n  password x\n") << true;
    }

    void netrcPassword()
    {
        QFETCH(QByteArray, netrc);
        QFETCH(bool, has);
        QTemporaryDir dir;
        WriteBytes(dir.filePath(QStringLiteral("netrc")), netrc);
        QCOMPARE(NetrcHasPassword(dir.filePath(QStringLiteral("netrc")), QStringLiteral("mail.example.net"), QStringLiteral("pat")), has);
    }

    // A full disk ends the import with the file system's reason; what was written is whole.
    void fullDiskEndsTheImport()
    {
        SmallDisk disk(24 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QByteArray base = BaseReport();
        QList<QByteArray> messages;
        for (int n = 1; n <= 12; ++n)
            messages << OpusMessage(SessionReport(base, n), Body::Plain, n);
        QTemporaryDir mail;
        const QString mbox = mail.filePath(QStringLiteral("mbox"));
        WriteBytes(mbox, Mbox(messages));
        LogRecorder log;
        const MailImportResult result = Import(mbox, disk.path(), log);
        QVERIFY(!result.Ok);
        const QStringList failures = log.lines.filter(QStringLiteral("!!!!! Cannot write "));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].endsWith(QLatin1String("No space left on device")), qPrintable(failures[0]));
        const QStringList written = EmlFiles(disk.path());
        QVERIFY(!written.isEmpty() && written.size() < 12);
        QCOMPARE(result.Tally.New, written.size());
        for (const QString &name : written)
            QVERIFY(IdentifySolution(Lines(Bytes(QDir(disk.path()).filePath(name)))).Found);
        // No temporary file left behind.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), written.size());
    }
};

QTEST_GUILESS_MAIN(TestMailImport)
#include "test_mailimport.moc"
