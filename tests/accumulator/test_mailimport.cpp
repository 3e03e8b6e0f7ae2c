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

#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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

// The report cut just before `at` (which must be in it), as a mail program leaves it while
// still writing the message.
QByteArray CutBefore(const QByteArray &report, const QByteArray &at)
{
    const qsizetype cut = report.indexOf(at);
    if (cut < 0)
        qFatal("%s is not in the report", at.constData());
    return report.left(cut);
}

// One mbox import as a run makes it, from `mark` on; the mark moves.
struct MboxImport {
    bool Ok = false;
    ImportTally Tally;
    QStringList Log;
};
MboxImport ImportMbox(const QString &mbox, const QString &folder, MboxMark &mark)
{
    LogRecorder log;
    SolutionImporter importer(AddBackslash(folder), log.reporter());
    MboxImport out;
    out.Ok = ImportFromMbox(mbox, importer, mark, log.reporter());
    out.Tally = importer.Tally();
    out.Log = log.lines;
    return out;
}

QByteArray TallyText(const ImportTally &t)
{
    return QByteArray::number(t.New) + " new, " + QByteArray::number(t.AlreadyThere) + " there, "
           + QByteArray::number(t.Other) + " other, " + QByteArray::number(t.Incomplete) + " incomplete";
}

// Sets a file's modification time, so that a test need not wait for the clock to move.
void SetModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(when, QFileDevice::FileModificationTime))
        qFatal("cannot set the time of %s", qPrintable(path));
}

void AppendBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::Append) || f.write(bytes) != bytes.size())
        qFatal("cannot append to %s", qPrintable(path));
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
        // Lines of that kind below ours came with the message: anybody can write them into a mail.
        QTest::newRow("forged_lines_below_ours")
            << QByteArray("X-Tallisk-Solution: TEXT ab\nX-Tallisk-Message: 12\nX-Tallisk-Solution: FILE: x.24o OP1\n")
            << QStringList({QStringLiteral("TEXT ab"), QStringLiteral("MESSAGE 12")});
        QTest::newRow("forged_solution_line_second")
            << QByteArray("X-Tallisk-Solution: TEXT ab\nX-Tallisk-Solution: FILE: x.24o OP1\n")
            << QStringList({QStringLiteral("TEXT ab")});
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
                 QStringLiteral("Imported 1 new OPUS solution from %1 (1 already there, 0 other messages)").arg(mbox));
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
        QCOMPARE(log.lines.last(), QStringLiteral("Imported 2 new OPUS solutions from %1 (0 already there, 1 other message)")
                                       .arg(maildir.path()));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(6), SessionFileName(7)}));
    }

    // What a report cut while the mail program writes it lacks; a whole one lacks nothing.
    void incompleteReport_data()
    {
        QTest::addColumn<QByteArray>("cutBefore");  // empty: the whole report
        QTest::addColumn<QString>("lacks");
        QTest::newRow("whole") << QByteArray() << QString();
        QTest::newRow("in_the_latitude") << QByteArray("5.40417      0.008(m)        45 22") << "LAT RMS left;LAT RMS right";
        QTest::newRow("after_the_coordinates") << QByteArray("                        UTM COORDINATES")
                                               << "UTM coordinates";
        QTest::newRow("after_the_northing") << QByteArray("Easting (X)") << "UTM coordinates";
        QTest::newRow("in_the_grid_designator") << QByteArray("26305(NAD 83)")
                                                << "the lines after the UTM/SPC coordinates";
    }

    void incompleteReport()
    {
        QFETCH(QByteArray, cutBefore);
        QFETCH(QString, lacks);
        const QByteArray whole = SessionReport(BaseReport(), 1);
        const QByteArray report = cutBefore.isEmpty() ? whole : CutBefore(whole, cutBefore);
        const SolutionIdentity id = IdentifySolution(Lines(report));
        QVERIFY(id.Found);
        QCOMPARE(id.Lacks, lacks);
    }

    // The mbox's last message is still being written: it is not imported, the mark stays before
    // it, and once it is whole the next import takes it from there.
    void messageStillBeingWrittenIsReadAgain_data()
    {
        QTest::addColumn<QByteArray>("cutBefore");
        QTest::newRow("in_the_latitude") << QByteArray("5.40417      0.008(m)        45 22");
        QTest::newRow("after_the_coordinates") << QByteArray("                        UTM COORDINATES");
    }

    void messageStillBeingWrittenIsReadAgain()
    {
        QFETCH(QByteArray, cutBefore);
        const QByteArray base = BaseReport();
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("Inbox"));
        const QByteArray first = Mbox({OpusMessage(SessionReport(base, 1), Body::Plain, 1), OrdinaryMessage(1)});
        const QByteArray last = Mbox({OpusMessage(SessionReport(base, 2), Body::Plain, 2)});
        const qsizetype cut = last.indexOf(cutBefore);
        QVERIFY(cut > 0);
        WriteBytes(mbox, first + last.left(cut));

        MboxMark mark;
        MboxImport run = ImportMbox(mbox, reports.path(), mark);
        QVERIFY(run.Ok);
        QCOMPARE(TallyText(run.Tally), QByteArray("1 new, 0 there, 1 other, 1 incomplete"));
        QVERIFY2(run.Log.contains(QStringLiteral("!!!! %1: message 3 holds an incomplete OPUS report (still being "
                                                 "written?); it will be read again next run")
                                      .arg(mbox)),
                 qPrintable(run.Log.join(QLatin1Char('\n'))));
        QCOMPARE(EmlFiles(reports.path()), QStringList{SessionFileName(1)});
        QCOMPARE(mark.Offset, qint64(first.size()));
        QCOMPARE(mark.Messages, 2);

        // The same again: still cut, still said, still not imported.
        run = ImportMbox(mbox, reports.path(), mark);
        QCOMPARE(TallyText(run.Tally), QByteArray("0 new, 0 there, 0 other, 1 incomplete"));

        // The mail program has finished the message.
        AppendBytes(mbox, last.mid(cut));
        run = ImportMbox(mbox, reports.path(), mark);
        QVERIFY(run.Ok);
        QCOMPARE(TallyText(run.Tally), QByteArray("1 new, 0 there, 0 other, 0 incomplete"));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1), SessionFileName(2)}));
        const ParseResult parsed =
            ParseReport(ReadReportFileLines(reports.filePath(SessionFileName(2)), Reporter{}), QString(), Reporter{});
        QCOMPARE(parsed.Missing, QString());
        QCOMPARE(WithoutName(parsed.Values), WithoutName(RecordOf(SessionReport(base, 2))));
        QCOMPARE(mark.Offset, qint64(first.size() + last.size()));
        QCOMPARE(mark.Messages, 3);
    }

    // A night with nothing new reads nothing; three appended messages are the only ones read; a
    // file rewritten by the mail program (a deleted message compacted away) is read whole again,
    // nothing imported twice and nothing lost.
    void mboxReadsOnlyWhatIsNew()
    {
        const QByteArray base = BaseReport();
        QList<QByteArray> messages;
        for (int n = 1; n <= 6; ++n)
            messages << OpusMessage(SessionReport(base, n), Body::Plain, n) << OrdinaryMessage(n);
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("Inbox"));
        WriteBytes(mbox, Mbox(messages));
        MboxMark mark;
        MboxImport run = ImportMbox(mbox, reports.path(), mark);
        QCOMPARE(TallyText(run.Tally), QByteArray("6 new, 0 there, 6 other, 0 incomplete"));
        QCOMPARE(mark.Messages, 12);
        // The mark survives the settings file's text.
        QCOMPARE(ParseMboxMark(MboxMarkText(mark)), mark);

        run = ImportMbox(mbox, reports.path(), mark);
        QVERIFY(run.Ok);
        QCOMPARE(TallyText(run.Tally), QByteArray("0 new, 0 there, 0 other, 0 incomplete"));

        QList<QByteArray> more;
        for (int n = 7; n <= 8; ++n)
            more << OpusMessage(SessionReport(base, n), Body::Base64, n);
        more << OrdinaryMessage(9);
        AppendBytes(mbox, Mbox(more));
        run = ImportMbox(mbox, reports.path(), mark);
        QCOMPARE(TallyText(run.Tally), QByteArray("2 new, 0 there, 1 other, 0 incomplete"));
        QCOMPARE(mark.Messages, 15);
        QCOMPARE(EmlFiles(reports.path()).size(), 8);

        // Compacted: the first two messages deleted, one new one at the end.
        QList<QByteArray> rewritten = (messages + more).mid(2);
        rewritten << OpusMessage(SessionReport(base, 10), Body::Plain, 10);
        WriteBytes(mbox, Mbox(rewritten));
        run = ImportMbox(mbox, reports.path(), mark);
        QCOMPARE(TallyText(run.Tally), QByteArray("1 new, 7 there, 6 other, 0 incomplete"));
        QCOMPARE(EmlFiles(reports.path()).size(), 9);

        // A mark of another file, or of no form, reads the file whole.
        QCOMPARE(ParseMboxMark(QStringLiteral("12:40")), MboxMark{});
        mark.TailHash = QByteArray(64, '0');
        run = ImportMbox(mbox, reports.path(), mark);
        QCOMPARE(TallyText(run.Tally), QByteArray("0 new, 8 there, 6 other, 0 incomplete"));
    }

    // A cut report with more mail after it will never be finished: it is skipped with one line,
    // the mark moves past it, and the next import neither reads it nor says it again. Only the
    // mailbox's last message can still be being written; it holds the mark as before.
    void cutReportBeforeOtherMailIsSkippedOnce_data()
    {
        QTest::addColumn<QList<int>>("after"); // what follows the cut report 1: n > 0 a whole report n,
                                               // 0 an ordinary message, -n a cut report n
        QTest::addColumn<QByteArray>("tally");
        QTest::addColumn<int>("markMessages"); // messages before the mark after the first import
        QTest::newRow("whole_reports_after")
            << QList<int>{2, 3} << QByteArray("2 new, 0 there, 0 other, 0 incomplete") << 3;
        QTest::newRow("ordinary_mail_after")
            << QList<int>{0} << QByteArray("0 new, 0 there, 1 other, 0 incomplete") << 2;
        QTest::newRow("last_message_cut_too")
            << QList<int>{0, -3} << QByteArray("0 new, 0 there, 1 other, 1 incomplete") << 2;
    }

    void cutReportBeforeOtherMailIsSkippedOnce()
    {
        QFETCH(QList<int>, after);
        QFETCH(QByteArray, tally);
        QFETCH(int, markMessages);
        const QByteArray base = BaseReport();
        const auto cut = [&](int n) {
            return OpusMessage(CutBefore(SessionReport(base, n), "                        UTM COORDINATES"),
                               Body::Plain, n);
        };
        QList<QByteArray> messages{cut(1)};
        for (const int n : after)
            messages << (n > 0   ? OpusMessage(SessionReport(base, n), Body::Plain, n)
                         : n < 0 ? cut(-n)
                                 : OrdinaryMessage(9));
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("Inbox"));
        WriteBytes(mbox, Mbox(messages));
        const QString cutLine =
            QStringLiteral(
                "!!!! %1: message 1 holds an incomplete OPUS report, and more messages follow it: cut for "
                "good; skipped")
                .arg(mbox);
        const QString heldLine = IncompleteMessageLine(mbox, QString::number(messages.size()));
        const bool lastCut = after.last() < 0;

        MboxMark mark;
        MboxImport run = ImportMbox(mbox, reports.path(), mark);
        QVERIFY(run.Ok);
        QCOMPARE(TallyText(run.Tally), tally);
        QCOMPARE(run.Tally.Cut, 1);
        QCOMPARE(run.Log.count(cutLine), 1);
        QCOMPARE(run.Log.filter(QStringLiteral("still being written")),
                 lastCut ? QStringList{heldLine} : QStringList{});
        QCOMPARE(mark.Messages, markMessages);
        QCOMPARE(mark.Offset,
                 lastCut ? qint64(Mbox(messages.first(messages.size() - 1)).size()) : QFileInfo(mbox).size());

        run = ImportMbox(mbox, reports.path(), mark);
        QVERIFY(run.Ok);
        QCOMPARE(run.Tally.Cut, 0);
        QVERIFY2(!run.Log.contains(cutLine), qPrintable(run.Log.join(QLatin1Char('\n'))));
        QCOMPARE(TallyText(run.Tally), lastCut ? QByteArray("0 new, 0 there, 0 other, 1 incomplete")
                                               : QByteArray("0 new, 0 there, 0 other, 0 incomplete"));
    }

    // A message swapped for another as long, before a last message of more than 64 KiB: the
    // same size, the same tail, only the modification time tells. The file is read whole and the
    // new solution imported; the ones known are not imported again.
    void sameSizeRewriteWithSameTailIsReadWhole()
    {
        const QByteArray base = BaseReport();
        QByteArray longMail = "From: Dana <dana@example.net>\r\nSubject: logs\r\n\r\n";
        while (longMail.size() < 70 * 1024)
            longMail +=
                "Receiver log line " + QByteArray::number(longMail.size()) + " of the long field day\r\n";
        const QByteArray sol0 = OpusMessage(SessionReport(base, 1), Body::Plain, 1);
        const QByteArray sol1 = OpusMessage(SessionReport(base, 2), Body::Plain, 2);
        const QByteArray sol2 = OpusMessage(SessionReport(base, 3), Body::Plain, 3);
        QCOMPARE(sol1.size(), sol2.size());
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("Inbox"));
        WriteBytes(mbox, Mbox({sol0, sol1, longMail}));
        SetModified(mbox, QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC));
        MboxMark mark;
        MboxImport run = ImportMbox(mbox, reports.path(), mark);
        QCOMPARE(TallyText(run.Tally), QByteArray("2 new, 0 there, 1 other, 0 incomplete"));

        const qint64 size = QFileInfo(mbox).size();
        WriteBytes(mbox, Mbox({sol0, sol2, longMail}));
        QCOMPARE(QFileInfo(mbox).size(), size);
        QVERIFY(MboxGrewOnly(mbox, mark)); // the tail alone cannot tell
        SetModified(mbox, QDateTime(QDate(2024, 6, 2), QTime(8, 0), Qt::UTC));
        QVERIFY(!MboxReadFromMark(mbox, mark));
        run = ImportMbox(mbox, reports.path(), mark);
        QVERIFY(run.Ok);
        QCOMPARE(TallyText(run.Tally), QByteArray("1 new, 1 there, 1 other, 0 incomplete"));
        QCOMPARE(EmlFiles(reports.path()),
                 QStringList({SessionFileName(1), SessionFileName(2), SessionFileName(3)}));
        QCOMPARE(mark.Messages, 3);

        // Untouched since: nothing is read.
        QVERIFY(MboxReadFromMark(mbox, mark));
        run = ImportMbox(mbox, reports.path(), mark);
        QCOMPARE(TallyText(run.Tally), QByteArray("0 new, 0 there, 0 other, 0 incomplete"));
    }

    // The list of a Maildir's messages read before, where something else stands: a FIFO would
    // never end, a device such as /dev/zero never stop. One line names the list and the source;
    // every message is looked at, known solutions are not imported again, and what stands there
    // is left alone.
    void seenListThatIsNoFileIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("it is no regular file");
        QTest::newRow("link_to_a_device")
            << QStringLiteral("device") << QStringLiteral("it is no regular file");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("it is no regular file");
        QTest::newRow("too_large") << QStringLiteral("large") << QStringLiteral("it is larger than 64 MiB");
    }

    void seenListThatIsNoFileIsNotRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        const QByteArray base = BaseReport();
        QTemporaryDir maildir, reports, settings;
        for (const char *sub : {"cur", "new", "tmp"})
            QVERIFY(QDir().mkpath(maildir.filePath(QLatin1String(sub))));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000001.M1.host")),
                   OpusMessage(SessionReport(base, 1), Body::Plain, 1));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000002.M2.host")),
                   OpusMessage(SessionReport(base, 2), Body::Plain, 2));
        LogRecorder log;
        QVERIFY(Import(maildir.path(), reports.path(), log).Ok);
        QCOMPARE(EmlFiles(reports.path()).size(), 2);

        const QString seen = settings.filePath(QStringLiteral("maildir.seen"));
        if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(seen).constData(), 0600), 0);
#else
            QSKIP("no FIFOs here");
#endif
        } else if (kind == QLatin1String("device")) {
            if (!QFileInfo::exists(QStringLiteral("/dev/zero")))
                QSKIP("no /dev/zero here");
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), seen));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(seen));
        } else {
            QFile f(seen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(kSeenListHeading.toByteArray() + "\n1717000001.M1.host\n") > 0);
            QVERIFY(f.resize(kMaxSeenListBytes + 1)); // sparse: costs no disk
        }
        QCOMPARE(SeenListRefusal(seen), why);
        QVERIFY(ReadSeenList(seen).isEmpty());

        MailImportRequest request;
        request.Source = maildir.path();
        request.Folder = AddBackslash(reports.path());
        request.SeenFile = seen;
        log.lines.clear();
        MailImportResult result = ImportMail(request, log.reporter());
        const QString line =
            QStringLiteral("!!!! Mail source %1: the list of its messages read before, %2, is not read "
                           "(%3); every message is looked at")
                .arg(maildir.path(), seen, why);
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(log.lines,
                 QStringList(
                     {line, QStringLiteral("Imported 0 new OPUS solutions from %1 (2 already there, 0 other "
                                           "messages)")
                                .arg(maildir.path())}));
        QCOMPARE(EmlFiles(reports.path()).size(), 2);
        QCOMPARE(result.SourceMark, QString());
        // Left as it is: the same line next time.
        QCOMPARE(SeenListRefusal(seen), why);
    }

    // A file an earlier import wrote whose report is cut (by hand, or by a version that imported
    // messages still being written) gives way when the same solution arrives whole.
    void cutImportedFileIsReplaced()
    {
        const QByteArray report = SessionReport(BaseReport(), 4);
        const QByteArray message = OpusMessage(report, Body::Plain, 4);
        const QByteArray cutMessage = OpusMessage(CutBefore(report, "                        UTM COORDINATES"), Body::Plain, 4);
        QTemporaryDir mail, reports;
        const QString file = reports.filePath(SessionFileName(4));
        const QByteArray cutHash = QCryptographicHash::hash(cutMessage, QCryptographicHash::Sha1).toHex();
        WriteBytes(file, ImportedHeaders(QStringLiteral("FILE: tmbr1420.24o ") + QString::fromLatin1(SessionJob(4)),
                                         cutHash, cutMessage)
                             + cutMessage);
        const QString mbox = mail.filePath(QStringLiteral("mbox"));
        WriteBytes(mbox, Mbox({message}));
        LogRecorder log;
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        QVERIFY2(log.lines.contains(QStringLiteral("Replaced %1: its OPUS report was incomplete").arg(file)),
                 qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(EmlFiles(reports.path()), QStringList{SessionFileName(4)});
        const ParseResult parsed = ParseReport(ReadReportFileLines(file, Reporter{}), QString(), Reporter{});
        QCOMPARE(WithoutName(parsed.Values), WithoutName(RecordOf(report)));
        // A whole file stays as it is.
        const QByteArray before = Bytes(file);
        log.lines.clear();
        WriteBytes(mbox, Mbox({message, OpusMessage(report, Body::Base64, 4)}));
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        QCOMPARE(Bytes(file), before);
    }

    // A mail whose first header lines copy ours, naming another solution, cannot keep that
    // solution out.
    void forgedHeaderLinesInAMailAreIgnored()
    {
        const QByteArray base = BaseReport();
        const QByteArray forged = "X-Tallisk-Solution: FILE: tmbr1420.24o " + SessionJob(2) + "\r\nX-Tallisk-Message: 00\r\n"
                                  + OpusMessage(SessionReport(base, 1), Body::Plain, 1);
        QTemporaryDir mail, reports;
        const QString mbox = mail.filePath(QStringLiteral("mbox"));
        WriteBytes(mbox, Mbox({forged}));
        LogRecorder log;
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        WriteBytes(mbox, Mbox({forged, OpusMessage(SessionReport(base, 2), Body::Plain, 2)}));
        QVERIFY(Import(mbox, reports.path(), log).Ok);
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 1 new OPUS solution from %1 (1 already there, 0 other messages)").arg(mbox));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1), SessionFileName(2)}));
    }

    // A line without a line end is read once and passed on whole; a long line that begins like
    // a separator is body text.
    void longLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mbox"));
        const QByteArray longLine = "From x 12:00 " + QByteArray(3 * 1024 * 1024, 'q');
        WriteBytes(path, "From a@example.net Mon Jun  3 07:00:00 2024\nSubject: long\n\n" + longLine + "\n"
                             "From b@example.net Tue Jun  4 08:00:00 2024\nSubject: cut\n\n" + longLine);
        const MboxRead read = ReadMbox(path);
        QVERIFY(read.Error.isEmpty());
        QCOMPARE(read.Numbers, QList<int>({1, 2}));
        QCOMPARE(read.Messages, QList<QByteArray>({"Subject: long\n\n" + longLine + "\n", "Subject: cut\n\n" + longLine}));
    }

    // A Maildir's messages done with are not read again, whatever their flags become; a new one
    // is; one whose report is not whole is read again until it is.
    void maildirReadsOnlyWhatIsNew()
    {
        const QByteArray base = BaseReport();
        QTemporaryDir maildir, reports, settings;
        for (const char *sub : {"cur", "new", "tmp"})
            QVERIFY(QDir().mkpath(maildir.filePath(QLatin1String(sub))));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000001.M1.host")), OpusMessage(SessionReport(base, 1), Body::Plain, 1));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000002.M2.host")), OrdinaryMessage(2));
        const QByteArray whole = OpusMessage(SessionReport(base, 3), Body::Plain, 3);
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000003.M3.host")),
                   CutBefore(whole, "                        UTM COORDINATES"));
        MailImportRequest request;
        request.Source = maildir.path();
        request.Folder = AddBackslash(reports.path());
        request.SeenFile = settings.filePath(QStringLiteral("maildir.seen"));
        LogRecorder log;
        MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(result.Tally.New, 1);
        QCOMPARE(result.Tally.Incomplete, 1);
        QCOMPARE(result.SourceMark, QStringLiteral("maildir 2"));
        QCOMPARE(ReadSeenList(request.SeenFile), QSet<QString>({QStringLiteral("1717000001.M1.host"),
                                                                 QStringLiteral("1717000002.M2.host")}));

        // Read by the mail program: moved to cur with flags. The cut one is whole now.
        QVERIFY(QFile::rename(maildir.filePath(QStringLiteral("new/1717000001.M1.host")),
                              maildir.filePath(QStringLiteral("cur/1717000001.M1.host:2,S"))));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000003.M3.host")), whole);
        log.lines.clear();
        result = ImportMail(request, log.reporter());
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 1 new OPUS solution from %1 (0 already there, 0 other messages)").arg(maildir.path()));

        // Nothing new: nothing read. A message deleted from the folder leaves the list.
        QVERIFY(QFile::remove(maildir.filePath(QStringLiteral("new/1717000002.M2.host"))));
        log.lines.clear();
        result = ImportMail(request, log.reporter());
        QCOMPARE(log.lines.last(),
                 QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 0 other messages)").arg(maildir.path()));
        QCOMPARE(ReadSeenList(request.SeenFile).size(), 2);
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1), SessionFileName(3)}));
    }

    // The mail program moves a message while the import reads the folder: from new into cur as
    // it shows it, or to other flags. The message is read where it went, as the same message; one
    // that went altogether gets one line and is looked for again next run.
    void maildirMessageMovedWhileRead_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("movedTo");  // empty: deleted
        QTest::newRow("new_into_cur") << "new/1717000001.M1.host" << "cur/1717000001.M1.host:2,S";
        QTest::newRow("flags_changed_in_cur") << "cur/1717000001.M1.host:2," << "cur/1717000001.M1.host:2,RS";
        QTest::newRow("bang_for_colon") << "new/1717000001.M1.host" << "cur/1717000001.M1.host!2,S";
        QTest::newRow("deleted") << "new/1717000001.M1.host" << "";
    }

    void maildirMessageMovedWhileRead()
    {
        QFETCH(QString, listed);
        QFETCH(QString, movedTo);
        const QByteArray opus = OpusMessage(SessionReport(BaseReport(), 1), Body::Plain, 1);
        QTemporaryDir maildir, reports, settings;
        for (const char *sub : {"cur", "new", "tmp"})
            QVERIFY(QDir().mkpath(maildir.filePath(QLatin1String(sub))));
        WriteBytes(maildir.filePath(listed), opus);
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000002.M2.host")), OrdinaryMessage(2));
        const QString listedName = QFileInfo(listed).fileName();
        QString opened;  // the listed path, as the import opens it
        int moves = 0;
        SetMaildirOpenHookForTesting([&](const QString &file) {
            if (QFileInfo(file).fileName() != listedName)
                return;
            opened = file;
            ++moves;
            if (movedTo.isEmpty())
                QFile::remove(file);
            else
                QFile::rename(file, maildir.filePath(movedTo));
        });
        const auto unhook = qScopeGuard([] { SetMaildirOpenHookForTesting({}); });
        MailImportRequest request;
        request.Source = maildir.path();
        request.Folder = AddBackslash(reports.path());
        request.SeenFile = settings.filePath(QStringLiteral("maildir.seen"));
        LogRecorder log;
        MailImportResult result = ImportMail(request, log.reporter());
        QCOMPARE(moves, 1);
        QCOMPARE(QFileInfo(QFileInfo(opened).path()).fileName(), QFileInfo(listed).path());
        QVERIFY(!QFileInfo::exists(maildir.filePath(listed)));
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QVERIFY2(log.lines.filter(QStringLiteral("skipped")).isEmpty(), qPrintable(log.lines.join(QLatin1Char('\n'))));
        if (!movedTo.isEmpty()) {
            QCOMPARE(log.lines, QStringList({QStringLiteral("Imported 1 new OPUS solution from %1 (0 already there, "
                                                            "1 other message)")
                                                 .arg(maildir.path())}));
            QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1)}));
            QCOMPARE(ReadSeenList(request.SeenFile), QSet<QString>({QStringLiteral("1717000001.M1.host"),
                                                                     QStringLiteral("1717000002.M2.host")}));
            return;
        }
        QCOMPARE(log.lines,
                 QStringList({QStringLiteral("!! Message %1 was moved or removed by the mail program while the mail "
                                             "was read; a later run reads it if it is still in the mailbox")
                                  .arg(opened),
                              QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 1 other "
                                             "message)")
                                  .arg(maildir.path())}));
        QCOMPARE(EmlFiles(reports.path()), QStringList());
        QCOMPARE(ReadSeenList(request.SeenFile), QSet<QString>({QStringLiteral("1717000002.M2.host")}));

        // Back in the mailbox, read and filed in cur: the next run takes it.
        SetMaildirOpenHookForTesting({});
        WriteBytes(maildir.filePath(QStringLiteral("cur/1717000001.M1.host:2,S")), opus);
        log.lines.clear();
        result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(log.lines, QStringList({QStringLiteral("Imported 1 new OPUS solution from %1 (0 already there, "
                                                        "0 other messages)")
                                             .arg(maildir.path())}));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1)}));
        QCOMPARE(ReadSeenList(request.SeenFile).size(), 2);
    }

    // A list of the messages read that cannot be written costs only a look at those messages
    // again: what they hold is imported, and stays imported once. The import is not failed, and
    // the mark is left where it was.
    void unwritableSeenListIsAWarning_data()
    {
        QTest::addColumn<bool>("listThere");  // an earlier import wrote it; else its folder is read-only
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("next");
        QTest::newRow("read_only_list")
            << true << "the file is read-only" << "again at every message not named in it";
        QTest::newRow("no_list_in_a_read_only_folder")
            << false << "the folder is read-only" << "at every message again";
    }

    void unwritableSeenListIsAWarning()
    {
        QFETCH(bool, listThere);
        QFETCH(QString, why);
        QFETCH(QString, next);
#ifndef Q_OS_UNIX
        if (!listThere)
            QSKIP("folders here have no write bits");
#endif
        const QByteArray base = BaseReport();
        QTemporaryDir maildir, reports, settings, lists;
        for (const char *sub : {"cur", "new", "tmp"})
            QVERIFY(QDir().mkpath(maildir.filePath(QLatin1String(sub))));
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000001.M1.host")),
                   OpusMessage(SessionReport(base, 1), Body::Plain, 1));
        MailImportRequest request;
        request.Source = maildir.path();
        request.Folder = AddBackslash(reports.path());
        request.SeenFile = lists.filePath(QStringLiteral("maildir.seen"));
        request.ImportedFile = settings.filePath(QStringLiteral("imported.list"));
        LogRecorder log;
        // No write bit: refused even for root.
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        const QFileDevice::Permissions openFolder = readOnly | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        const auto restore = qScopeGuard([&] { QFile::setPermissions(lists.path(), openFolder); });
        if (listThere) {
            MailImportResult first = ImportMail(request, log.reporter());
            QVERIFY(first.Ok);
            request.SourceMark = first.SourceMark;
            QVERIFY(QFile::setPermissions(request.SeenFile, readOnly));
        } else {
            QVERIFY(QFile::setPermissions(lists.path(), readOnly | QFileDevice::ExeOwner));
        }
        const QByteArray list = listThere ? Bytes(request.SeenFile) : QByteArray();
        WriteBytes(maildir.filePath(QStringLiteral("new/1717000002.M2.host")),
                   OpusMessage(SessionReport(base, 2), Body::Plain, 2));
        const QString warning =
            QStringLiteral("!!!! Mail source %1: the list of its messages read, %2, cannot be written (%3); the next "
                           "run looks %4")
                .arg(maildir.path(), request.SeenFile, why, next);

        log.lines.clear();
        MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY2(result.Ok, qPrintable(log.lines.join(QLatin1Char('\n'))));
        QCOMPARE(result.Failure, QString());
        QCOMPARE(result.SourceMark, QString());
        QCOMPARE(log.lines, QStringList({warning, QStringLiteral("Imported %1 from %2 (0 already there, 0 other "
                                                                 "messages)")
                                                      .arg(listThere ? QStringLiteral("1 new OPUS solution")
                                                                     : QStringLiteral("2 new OPUS solutions"),
                                                           maildir.path())}));
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1), SessionFileName(2)}));
        if (listThere)
            QCOMPARE(Bytes(request.SeenFile), list);
        else
            QVERIFY(!QFileInfo::exists(request.SeenFile));

        // Looked at again, and known.
        log.lines.clear();
        result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(log.lines, QStringList({warning, QStringLiteral("Imported 0 new OPUS solutions from %1 (%2 already "
                                                                 "there, 0 other messages)")
                                                      .arg(maildir.path())
                                                      .arg(listThere ? 1 : 2)}));
        QCOMPARE(EmlFiles(reports.path()).size(), 2);
    }

    // The list of the messages read is written when the messages it names change, and only
    // then: a run with nothing new leaves the list of a big mailbox alone, and an empty mailbox
    // gets none.
    void unchangedSeenListIsNotWritten_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing_new") << 2 << "" << false;
        QTest::newRow("read_by_the_mail_program") << 2 << "flags" << false;
        QTest::newRow("message_deleted") << 2 << "delete" << true;
        QTest::newRow("empty_mailbox") << 0 << "" << false;
    }

    void unchangedSeenListIsNotWritten()
    {
        QFETCH(int, messages);
        QFETCH(QString, change);
        QFETCH(bool, written);
        const QByteArray base = BaseReport();
        QTemporaryDir maildir, reports, settings;
        for (const char *sub : {"cur", "new", "tmp"})
            QVERIFY(QDir().mkpath(maildir.filePath(QLatin1String(sub))));
        for (int n = 1; n <= messages; ++n)
            WriteBytes(maildir.filePath(QStringLiteral("new/171700000%1.M%1.host").arg(n)),
                       OpusMessage(SessionReport(base, n), Body::Plain, n));
        MailImportRequest request;
        request.Source = maildir.path();
        request.Folder = AddBackslash(reports.path());
        request.SeenFile = settings.filePath(QStringLiteral("maildir.seen"));
        LogRecorder log;
        MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(result.Tally.New, messages);
        request.SourceMark = result.SourceMark;
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
        QByteArray list;
        if (messages == 0) {
            QVERIFY(!QFileInfo::exists(request.SeenFile));
        } else {
            QCOMPARE(ReadSeenList(request.SeenFile).size(), messages);
            SetModified(request.SeenFile, old);
            list = Bytes(request.SeenFile);
        }

        if (change == QLatin1String("flags"))
            QVERIFY(QFile::rename(maildir.filePath(QStringLiteral("new/1717000001.M1.host")),
                                  maildir.filePath(QStringLiteral("cur/1717000001.M1.host:2,S"))));
        else if (change == QLatin1String("delete"))
            QVERIFY(QFile::remove(maildir.filePath(QStringLiteral("new/1717000002.M2.host"))));
        log.lines.clear();
        result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(log.lines, QStringList({QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 0 "
                                                        "other messages)")
                                             .arg(maildir.path())}));
        if (messages == 0) {
            QVERIFY(!QFileInfo::exists(request.SeenFile));
        } else if (written) {
            QVERIFY(QFileInfo(request.SeenFile).lastModified() != old);
            QCOMPARE(ReadSeenList(request.SeenFile), QSet<QString>({QStringLiteral("1717000001.M1.host")}));
            QCOMPARE(result.SourceMark, QStringLiteral("maildir 1"));
        } else {
            QCOMPARE(QFileInfo(request.SeenFile).lastModified(), old);
            QCOMPARE(Bytes(request.SeenFile), list);
            QCOMPARE(result.SourceMark, request.SourceMark);
        }
    }

    // A solution the person deleted from the folder stays deleted, whatever makes the source be
    // read again: an mbox compacted by the mail program, a lost mark, a lost Maildir list.
    // Removing the list of imported solutions lets it be imported again.
    void deletedSolutionIsNotImportedAgain_data()
    {
        QTest::addColumn<bool>("maildir");
        QTest::addColumn<QString>("readAgain");  // "rewrite" the mbox, drop the "mark", remove the "seen" list
        QTest::addColumn<QString>("others");     // the count line's other messages on the import after that
        QTest::newRow("mbox_compacted") << false << "rewrite" << "2 other messages";
        QTest::newRow("mbox_mark_dropped") << false << "mark" << "1 other message";
        QTest::newRow("maildir_seen_list_removed") << true << "seen" << "0 other messages";
    }

    void deletedSolutionIsNotImportedAgain()
    {
        QFETCH(bool, maildir);
        QFETCH(QString, readAgain);
        QFETCH(QString, others);
        const QByteArray opus = OpusMessage(SessionReport(BaseReport(), 1), Body::Plain, 1);
        QTemporaryDir mail, reports, settings;
        MailImportRequest request;
        request.Folder = AddBackslash(reports.path());
        request.ImportedFile = settings.filePath(QStringLiteral("imported.list"));
        if (maildir) {
            for (const char *sub : {"cur", "new", "tmp"})
                QVERIFY(QDir().mkpath(mail.filePath(QLatin1String(sub))));
            WriteBytes(mail.filePath(QStringLiteral("new/1717000001.M1.host")), opus);
            request.Source = mail.path();
            request.SeenFile = settings.filePath(QStringLiteral("maildir.seen"));
        } else {
            request.Source = mail.filePath(QStringLiteral("Inbox"));
            WriteBytes(request.Source, Mbox({opus, OrdinaryMessage(1)}));
        }
        LogRecorder log;
        MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(result.Tally.New, 1);
        QCOMPARE(ReadImportedList(request.ImportedFile).size(), 1);
        request.SourceMark = result.SourceMark;
        QVERIFY(QFile::remove(reports.filePath(SessionFileName(1))));

        if (readAgain == QLatin1String("rewrite"))
            WriteBytes(request.Source, Mbox({OrdinaryMessage(2), opus, OrdinaryMessage(1)}));
        else if (readAgain == QLatin1String("mark"))
            request.SourceMark.clear();
        else
            QVERIFY(QFile::remove(request.SeenFile));
        // An unchanged list is not written again.
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
        SetModified(request.ImportedFile, old);
        const QByteArray list = Bytes(request.ImportedFile);
        log.lines.clear();
        result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(log.lines.last(), QStringLiteral("Imported 0 new OPUS solutions from %1 (0 already there, 1 already "
                                                  "imported before (deleted since?), %2)")
                                       .arg(request.Source, others));
        QCOMPARE(EmlFiles(reports.path()), QStringList());
        QCOMPARE(Bytes(request.ImportedFile), list);
        QCOMPARE(QFileInfo(request.ImportedFile).lastModified(), old);

        QVERIFY(QFile::remove(request.ImportedFile));
        request.SourceMark.clear();
        if (maildir)
            QVERIFY(QFile::remove(request.SeenFile));
        log.lines.clear();
        result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(result.Tally.New, 1);
        QCOMPARE(result.Tally.ImportedBefore, 0);
        QCOMPARE(EmlFiles(reports.path()), QStringList({SessionFileName(1)}));
        QCOMPARE(ReadImportedList(request.ImportedFile).size(), 1);
    }

    // Files an import wrote before the list was kept join it when the folder is listed; a list
    // that is no regular file is neither read nor replaced.
    void importedListOfFilesAlreadyThere_data()
    {
        QTest::addColumn<bool>("listIsFolder");
        QTest::newRow("no_list_yet") << false;
        QTest::newRow("list_is_a_folder") << true;
    }

    void importedListOfFilesAlreadyThere()
    {
        QFETCH(bool, listIsFolder);
        const QByteArray opus = OpusMessage(SessionReport(BaseReport(), 2), Body::Plain, 2);
        QTemporaryDir mail, reports, settings;
        MailImportRequest request;
        request.Source = mail.filePath(QStringLiteral("Inbox"));
        request.Folder = AddBackslash(reports.path());
        WriteBytes(request.Source, Mbox({opus}));
        LogRecorder log;
        QVERIFY(ImportMail(request, log.reporter()).Ok);
        QCOMPARE(EmlFiles(reports.path()).size(), 1);

        request.ImportedFile = settings.filePath(QStringLiteral("imported.list"));
        if (listIsFolder)
            QVERIFY(QDir().mkpath(request.ImportedFile));
        log.lines.clear();
        MailImportResult result = ImportMail(request, log.reporter());
        QVERIFY(result.Ok);
        QCOMPARE(result.Tally.AlreadyThere, 1);
        if (listIsFolder) {
            QCOMPARE(log.lines.first(),
                     QStringLiteral("!!!! Mail source %1: the list of the solutions imported before, %2, is not read "
                                    "(it is no regular file); a solution deleted from the folder may be imported again")
                         .arg(request.Source, request.ImportedFile));
            QVERIFY(QFileInfo(request.ImportedFile).isDir());
        } else {
            QCOMPARE(ReadImportedList(request.ImportedFile).size(), 1);
        }
    }

    void importedListFileIsPerFolder()
    {
        QTemporaryDir settings, reports;
        const QString ini = settings.filePath(QStringLiteral("tallisk.ini"));
        const QString a = ImportedListFile(ini, AddBackslash(reports.filePath(QStringLiteral("a"))));
        QCOMPARE(QFileInfo(a).absolutePath(), QFileInfo(ini).absolutePath());
        QVERIFY(QFileInfo(a).fileName().startsWith(QStringLiteral("imported-")));
        QVERIFY(a.endsWith(QStringLiteral(".list")));
        QCOMPARE(QFileInfo(a).fileName().size(), qsizetype(strlen("imported-") + 16 + strlen(".list")));
        QCOMPARE(ImportedListFile(ini, reports.filePath(QStringLiteral("a"))), a);
        QVERIFY(ImportedListFile(ini, reports.filePath(QStringLiteral("b"))) != a);
    }

    void sourceFailures_data()
    {
        QTest::addColumn<QString>("source");  // %1: a temporary folder
        QTest::addColumn<QString>("line");
        QTest::newRow("missing_source") << "%1/no such mbox" << "!!!!! Mail source %1/no such mbox does not exist";
        QTest::newRow("mistyped_url_keeps_its_password")
            << "imaps:/pat:s3cret@host/INBOX" << "!!!!! Mail source imaps:/***@host/INBOX does not exist";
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
        // Paths with an "@" are paths.
        for (const QString &path : {QStringLiteral("/home/pat@work/Mail/opus"), QStringLiteral("C:/Mail/pat@work/opus")})
            QCOMPARE(ShownMailSource(path), path);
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

    // The count line keeps the source's name as it is, escapes and percent signs included.
    void importedLineKeepsSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "/mail/opus.mbox"
                               << "Imported 2 new OPUS solutions from /mail/opus.mbox (3 already there, 1 other message)";
        QTest::newRow("percent and digits") << "/mail/100%3 %1.mbox"
                                            << "Imported 2 new OPUS solutions from /mail/100%3 %1.mbox (3 already "
                                               "there, 1 other message)";
    }
    void importedLineKeepsSource()
    {
        QFETCH(QString, source);
        QFETCH(QString, line);
        ImportTally tally;
        tally.New = 2;
        tally.AlreadyThere = 3;
        tally.Other = 1;
        QCOMPARE(ImportedLine(source, tally), line);
    }
};

QTEST_GUILESS_MAIN(TestMailImport)
#include "test_mailimport.moc"
