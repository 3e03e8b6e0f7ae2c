// Reports kept as mail: MIME messages (quoted-printable, base64, multipart, forwarded, other
// character sets, HTML only, broken) and Outlook .msg compound files (UTF-16 and 8-bit bodies,
// interleaved sectors, HTML body, attached report, damaged). Every mail fixture holds the report
// of reports/current_crlf.txt and must give its record; the .msg fixtures are written by
// acc_makemsg (makemsg.cpp).
#include "acctestutil.h"
#include "maildecode.h"
#include "numberformat.h"
#include "reportparser.h"
#include "reportreader.h"

#include <QtTest>

using namespace acctest;

namespace {

// The macro TEST_DATA_DIR has to be a string literal, since QStringLiteral joins it to the rest of
// the path when compiling.
QString Mail(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/accumulator/mail/") + name;
}

// Keeps the log lines for a test to compare. The reporter's lambda holds a pointer to this object,
// so the Recorder has to outlive each Reporter it hands out and stay where it is. The other
// callbacks of the Reporter are left as they are by default.
struct Recorder {
    QStringList log;
    Reporter reporter()
    {
        Reporter r;
        r.log = [this](const QString &s) { log << s; };
        return r;
    }
};

// Reads the file with mail decoding, then parses the lines. Both steps report to the same `rec`,
// so a test that expects an empty log also rules out complaints from the parser.
SolutionRecord ParseFileRecord(const QString &path, Recorder &rec)
{
    return ParseReport(ReadReportFileLines(path, rec.reporter()), path, rec.reporter()).Values;
}

// The reference record, parsed from the plain report. It logs to a Recorder of its own, so nothing
// said about the plain file counts among the lines a test checks for its mail fixture.
SolutionRecord RecordOfText()
{
    Recorder rec;
    return ParseFileRecord(Report(u"current_crlf.txt"_qs), rec);
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. Column names and types there must match the QFETCH lines of the test, which are
// matched up only at run time.
class TestMail : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. The number format is set by a free function and not passed to
    // the parser, so it is fixed here for all that follow.
    void initTestCase()
    {
        SetNumberFormat(NumberFormatSettings{});
    }

    void mailGivesTheRecordOfItsText_data()
    {
        QTest::addColumn<QString>("fixture");
        // Whether reading the file's bytes as they are misses the record: the fixture really
        // needs its decoding.
        QTest::addColumn<bool>("needsDecoding");
        // The start of the one log line of a mail that cannot be decoded, %1 the file.
        QTest::addColumn<QString>("logStart");
        // An empty logStart means that the log must stay empty; the test picks its branch by that.
        const QString noLog;
        QTest::newRow("quoted_printable_soft_breaks") << "quoted_printable.eml" << true << noLog;
        QTest::newRow("base64_body") << "base64.eml" << true << noLog;
        QTest::newRow("alternative_takes_the_plain_part") << "alternative.eml" << true << noLog;
        QTest::newRow("forwarded_as_message_rfc822") << "forwarded.eml" << true << noLog;
        // Quoted-printable ISO-8859-1 with umlauts, the report's indents as no-break spaces.
        QTest::newRow("iso_8859_1_no_break_indents") << "latin1.eml" << true << noLog;
        QTest::newRow("html_only_read_as_text") << "html_only.eml" << true << noLog;
        // The boundary of the multipart never comes: no part; the text is read as it stands.
        QTest::newRow("broken_multipart_read_as_text")
            << "broken_multipart.eml" << false
            << "!!!!! Cannot decode %1 as a MIME message (no text part); read as plain text";
        // The UTF-16 body is one unbroken run in this file, as interleavedFixtureIsInterleaved
        // checks, and the raw reading finds the record too; hence false.
        QTest::newRow("msg_utf16_body") << "unicode_body.msg" << false << noLog;
        // The body's sectors alternate with an RTF stream's: its bytes are no longer one run.
        QTest::newRow("msg_body_interleaved_with_another_stream") << "interleaved_body.msg" << true << noLog;
        QTest::newRow("msg_8bit_body_in_its_code_page") << "codepage_body.msg" << true << noLog;
        QTest::newRow("msg_8bit_body_windows_1252") << "cp1252_body.msg" << true << noLog;
        QTest::newRow("msg_html_body_only") << "html_body.msg" << true << noLog;
        QTest::newRow("msg_report_as_text_attachment") << "attached_report.msg" << false << noLog;
        // The expected start stops before the closing bracket, so the detail that follows "damaged
        // compound file" is left open.
        QTest::newRow("msg_damaged_read_as_bytes")
            << "damaged.msg" << false << "!!!!! Cannot decode %1 as an Outlook message (damaged compound file";
    }
    // Parses each fixture twice: once with decoding, which must give the plain report's record and
    // the expected log, and once from the raw bytes, which shows whether the fixture needs the
    // decoding at all.
    void mailGivesTheRecordOfItsText()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, needsDecoding);
        QFETCH(QString, logStart);
        const QString path = Mail(fixture);
        Recorder rec;
        const SolutionRecord record = ParseFileRecord(path, rec);
        // Both records come out of the same parser, so two equally empty ones would agree as well.
        // The literal values below rule that out.
        CompareRecords(record, RecordOfText());
        // Values as the report writes them, the ones a mailer's encoding used to spoil.
        QCOMPARE(record.StartTime, u"2024/05/21  01:00:00"_qs);
        QCOMPARE(record.EndTime, u"2024/05/21  04:30:00"_qs);
        QCOMPARE(record.ObsUsed, u"96%"_qs);
        QCOMPARE(record.FixedAMB, u"93%"_qs);
        QCOMPARE(record.ORMS, u"0.012"_qs);
        QCOMPARE(record.Software, u"page5  2008.25 master244.pl 160321"_qs);
        QCOMPARE(record.RefFrame2, u"ITRF2014 (EPOCH:2024.3852)"_qs);
        if (logStart.isEmpty()) {
            QCOMPARE(rec.log, QStringList());
        } else {
            QCOMPARE(rec.log.size(), 1);
            // The file's path takes the place of %1. For broken_multipart.eml the start already
            // holds the closing words; for damaged.msg the next check is what makes sure of them.
            QVERIFY2(rec.log.first().startsWith(logStart.arg(path)), qPrintable(rec.log.first()));
            QVERIFY2(rec.log.first().endsWith(u"); read as plain text"_qs), qPrintable(rec.log.first()));
        }
        // Goes past the mail decoding: the file's bytes are split into lines as they stand. The
        // empty Reporter keeps whatever this pass has to say out of `rec`.
        const SolutionRecord raw = ParseReport(ReadRawReportLines(Bytes(path), path, Reporter{}), path, Reporter{}).Values;
        // Checked both ways: a row marked true fails when the raw bytes already give the record,
        // as the fixture would then prove nothing about decoding, and a row marked false fails
        // when they do not.
        QCOMPARE(raw != record, needsDecoding);
    }

    void mailIsCachedLikeAnyReport_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("mime") << "base64.eml";
        QTest::newRow("compound_file") << "interleaved_body.msg";
    }
    // The second Run is a new object that shares nothing with the first but the report's path and
    // the UseCache option. Its one log line shows that the result came from the cache and that the
    // mail was not processed again.
    void mailIsCachedLikeAnyReport()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString report = CopyDated(dir, Mail(fixture), fixture);
        Run first;
        first.opt.UseCache = true;
        first.Process(report);
        QCOMPARE(first.log, QStringList{u"00001  Process file "_qs + report});
        Run second;
        second.opt.UseCache = true;
        second.Process(report);
        QCOMPARE(second.log, QStringList{u"00001  Use cached results for "_qs + report});
        QCOMPARE(second.state.Sum, first.state.Sum);
        // Guards against two summaries that are equal but hold no solution. The third field is the
        // length of the session: 01:00:00 to 04:30:00 gives 03:30:00.
        QVERIFY(first.state.Sum.first().startsWith(u"2024/05/21  01:00:00\t2024/05/21  04:30:00\t03:30:00\t"_qs));
    }

    void undecodableMailNeverEndsTheRun()
    {
        // A compound file without any body: read as its bytes, which hold no solution either.
        QTemporaryDir dir;
        const QString report = CopyDated(dir, Mail(u"no_body.msg"_qs), u"no_body.msg"_qs);
        Run run;
        run.Process(report);
        // The order matters: the failed decoding is reported first, then the bytes are read as
        // text, and the parser finds no solution in them.
        QCOMPARE(run.log, (QStringList{u"00001  Process file "_qs + report,
                                       u"!!!!! Cannot decode "_qs + report
                                           + u" as an Outlook message (no message body); read as plain text"_qs,
                                       u"!!!!! No OPUS solution in "_qs + report}));
        // A file without a solution still gets its one line in the summary, with its name.
        QCOMPARE(run.state.Sum.size(), 1);
        QVERIFY(run.state.Sum.first().contains(u"\"no_body.msg\""_qs));
    }

    // The signature bytes are enough to have the file tried as an Outlook message, but no valid
    // header follows them. The fallback must then still find the text after them.
    void signatureAloneIsNoCompoundFile()
    {
        Recorder rec;
        const QByteArray bytes = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "\r\nARP HEIGHT: 1.5\r\n";
        // The line made up of the signature bytes is not among the lines expected; the readable
        // one after it is.
        QCOMPARE(ReadReportLines(bytes, u"x.msg"_qs, rec.reporter()), QStringList{u"ARP HEIGHT: 1.5"_qs});
        QCOMPARE(rec.log.size(), 1);
        QVERIFY2(rec.log.first().startsWith(u"!!!!! Cannot decode x.msg as an Outlook message (damaged compound file"_qs),
                 qPrintable(rec.log.first()));
    }

    void filesWithoutMailStructureReadAsToday_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain_report") << Report(u"current_crlf.txt"_qs);
        QTest::newRow("utf16_report") << Report(u"current_utf16.txt"_qs);
        // Header lines, but no MIME-Version or Content-Type among them.
        QTest::newRow("outlook_text_export") << Report(u"extended_outlook.txt"_qs);
    }
    void filesWithoutMailStructureReadAsToday()
    {
        QFETCH(QString, path);
        const QByteArray bytes = Bytes(path);
        Recorder rec;
        // Both readings start from the same bytes, so any difference would come from the mail
        // detection. The raw one gets an empty Reporter and leaves `rec` to the reading under
        // test.
        QCOMPARE(ReadReportLines(bytes, path, rec.reporter()), ReadRawReportLines(bytes, path, Reporter{}));
        QCOMPARE(rec.log.filter(u"Cannot decode"_qs), QStringList());
    }

    void looksLikeMimeMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mime");
        QTest::newRow("mime_version") << QByteArray("From: a@example.com\r\nMIME-Version: 1.0\r\n\r\nbody") << true;
        // Content-Type is enough without MIME-Version, and bare LF line ends count as well.
        QTest::newRow("content_type_only_lf") << QByteArray("Subject: x\nContent-Type: text/plain\n\nbody") << true;
        QTest::newRow("names_ignore_case") << QByteArray("content-TYPE: text/plain\r\n\r\n") << true;
        // Lines that begin with a blank or a tab continue the field before them, so they need no
        // colon of their own.
        QTest::newRow("folded_header") << QByteArray("Subject: a\r\n long\r\n\tsubject\r\nMime-Version: 1.0\r\n\r\n")
                                       << true;
        // The first line has no colon and would fail as line_without_colon does; the mbox "From "
        // line is let through.
        QTest::newRow("mbox_from_line") << QByteArray("From opus@example.com Thu May 23 2024\nMIME-Version: 1.0\n\n")
                                        << true;
        // No empty line closes the headers here: the end of the data does.
        QTest::newRow("headers_to_the_end") << QByteArray("MIME-Version: 1.0\r\nSubject: x") << true;
        QTest::newRow("headers_without_mime") << QByteArray("From:\tOPUS\r\nSent:\tFriday\r\n\r\nbody") << false;
        // "FILE: ..." has the form of a header field, so a plain report is told apart by the lack
        // of a MIME field before the empty line.
        QTest::newRow("report_text") << QByteArray("FILE: tmbr1420.24o OP1716399669218\r\n\r\n  SOFTWARE: x") << false;
        // The empty line ends the headers before the first field, so the MIME-Version after it
        // belongs to the body.
        QTest::newRow("leading_empty_line") << QByteArray("\r\nMIME-Version: 1.0\r\n\r\n") << false;
        // One line that is no header turns the whole block down, even after a valid MIME-Version.
        QTest::newRow("line_without_colon") << QByteArray("MIME-Version: 1.0\r\nnot a header\r\n\r\n") << false;
        QTest::newRow("blank_in_field_name") << QByteArray("Content Type: text/plain\r\n\r\n") << false;
        // A continuation line with no field before it to continue.
        QTest::newRow("continuation_first") << QByteArray(" MIME-Version: 1.0\r\n\r\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void looksLikeMimeMessage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mime);
        QCOMPARE(LooksLikeMimeMessage(bytes), mime);
    }

    void mimeParts_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("text");
        // Ends with the empty line that closes the headers, so a row can add its parts directly,
        // each opened by "--b".
        const QByteArray head = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
        // Every text/plain part, at any depth and in order; other types left out.
        QTest::newRow("plain_parts_in_order")
            << head + "--b\r\nContent-Type: text/plain\r\n\r\none\r\n--b\r\nContent-Type: application/pdf\r\n\r\n"
                      "%PDF\r\n--b\r\nContent-Type: multipart/alternative; boundary=\"c\"\r\n\r\n--c\r\n"
                      "Content-Type: text/plain\r\n\r\ntwo\r\n--c\r\nContent-Type: text/html\r\n\r\n<p>no</p>\r\n"
                      "--c--\r\n--b--\r\n"
            << "one\r\ntwo";
        // The HTML part is used because there is no plain one. Tags go, entities are decoded, the
        // no-break space becomes an ordinary one and each paragraph ends in a line feed.
        QTest::newRow("html_when_no_plain_part")
            << head + "--b\r\nContent-Type: text/html\r\n\r\n<p>a&nbsp;&amp; b</p><p>c</p>\r\n--b--\r\n" << "a & b\nc\n";
        // Byte 0x80 becomes the euro sign, and the no-break space 0xA0 an ordinary blank.
        // DecodeCharset by itself keeps U+00A0, as its own rows show, so the blank is made in a
        // later step.
        QTest::newRow("windows_1252_charset")
            << QByteArray("Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                          "\x80 5\xA0m")
            << u"\u20ac 5 m"_qs;
        // The length 8 is given because the literal holds zero bytes, at which it would otherwise
        // end: four characters of two bytes each. Base64 has to be undone before the character
        // set.
        QTest::newRow("utf16_charset_base64")
            << QByteArray("Content-Type: text/plain; charset=utf-16le\r\nContent-Transfer-Encoding: base64\r\n\r\n")
                   + QByteArray("X\0:\0\r\0\n\0", 8).toBase64() + "\r\n"
            << "X:\r\n";
        // "=" at the end of a line joins it to the next, so "01:0" and "0:00" become "01:00:00";
        // "=20" keeps a blank at the end of the line.
        QTest::newRow("quoted_printable_soft_break")
            << QByteArray("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                          "START: 2024/05/21  01:0=\r\n0:00=20\r\n")
            << "START: 2024/05/21  01:00:00 \r\n";
    }
    void mimeParts()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, text);
        const MailText mail = MimeMessageText(message);
        QVERIFY2(mail.Ok, qPrintable(mail.Error));
        QCOMPARE(mail.Text, text);
    }

    void decodeCharset_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::newRow("latin1") << QByteArray("B\xfc" "ro\xa0") << QByteArray("ISO-8859-1") << u"B\u00fcro\u00a0"_qs
                                << true;
        QTest::newRow("windows_1252_euro") << QByteArray("\x80") << QByteArray("windows-1252") << u"\u20ac"_qs
                                           << true;
        // The form of name that CodePageCharset gives for 1252, so the two functions work
        // together.
        QTest::newRow("code_page_name") << QByteArray("\x80") << QByteArray("CP1252") << u"\u20ac"_qs << true;
        QTest::newRow("utf16le") << QByteArray("A\0\xa0\0", 4) << QByteArray("UTF-16LE") << u"A\u00a0"_qs
                                 << true;
        // A byte that is not valid in the set becomes one U+FFFD and decoding goes on with the
        // "z". The set itself still counts as known.
        QTest::newRow("malformed_sequence_marked") << QByteArray("a\xffz") << QByteArray("shift_jis")
                                                   << u"a\ufffdz"_qs << true;
        // Without a label, bytes that are valid UTF-8 are read as such: C2 A0 gives one character,
        // not two.
        QTest::newRow("unlabelled_utf8") << QByteArray("\xc2\xa0") << QByteArray() << u"\u00a0"_qs << true;
        // A lone A0 is neither ASCII nor valid UTF-8, so it is read as a single 8-bit character,
        // and the label still counts as known.
        QTest::newRow("unlabelled_8bit") << QByteArray("\xa0") << QByteArray("us-ascii") << u"\u00a0"_qs
                                         << true;
        // With a name nobody knows, each byte becomes the character of the same number, and the
        // flag tells the caller that this was a fallback.
        QTest::newRow("unknown_set_byte_per_character") << QByteArray("a\xa0") << QByteArray("x-no-such-set")
                                                        << u"a\u00a0"_qs << false;
    }
    void decodeCharset()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, charset);
        QFETCH(QString, text);
        QFETCH(bool, known);
        // Starts as the opposite of what is expected, so the test fails if DecodeCharset never
        // sets it.
        bool wasKnown = !known;
        QCOMPARE(DecodeCharset(bytes, charset, &wasKnown), text);
        QCOMPARE(wasKnown, known);
    }

    void codePageCharset_data()
    {
        QTest::addColumn<quint32>("codePage");
        QTest::addColumn<QByteArray>("charset");
        QTest::newRow("windows_1252") << 1252u << QByteArray("CP1252");
        QTest::newRow("utf8") << 65001u << QByteArray("UTF-8");
        QTest::newRow("unicode") << 1200u << QByteArray("UTF-16LE");
        // The ISO 8859 code pages are 28590 plus the part number: 28592 is part 2, and 28605 below
        // is part 15.
        QTest::newRow("iso_8859_2") << 28592u << QByteArray("ISO-8859-2");
        QTest::newRow("iso_8859_15") << 28605u << QByteArray("ISO-8859-15");
        QTest::newRow("ascii") << 20127u << QByteArray("US-ASCII");
    }
    void codePageCharset()
    {
        QFETCH(quint32, codePage);
        QFETCH(QByteArray, charset);
        QCOMPARE(CodePageCharset(codePage), charset);
    }

    void interleavedFixtureIsInterleaved()
    {
        // The fixture is what its row claims: the UTF-16 body is whole in the contiguous file and
        // nowhere whole in the interleaved one.
        QByteArray body;
        // A zero after each byte makes UTF-16LE out of the report, which is right as long as each
        // of its characters is a single byte with the same number in Unicode, as in ASCII.
        for (char c : Bytes(Report(u"current_crlf.txt"_qs)))
            body.append(c).append('\0');
        QVERIFY(Bytes(Mail(u"unicode_body.msg"_qs)).contains(body));
        QVERIFY(!Bytes(Mail(u"interleaved_body.msg"_qs)).contains(body));
        // The file is still recognised as a compound file, so the missing run above is not
        // explained by a lost signature.
        QVERIFY(IsCompoundFile(Bytes(Mail(u"interleaved_body.msg"_qs))));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestMail)
#include "test_mail.moc"
