// The report text reader: line ends, 16-bit text, the printable-line filter, link removal and
// the repair of lines that a mailer split.
#include "acctestutil.h"
#include "bytebybytereader.h"
#include "reportreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>
#include <random>

using namespace acctest;

namespace {

QString ReaderFixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/accumulator/reader/") + name;
}

struct Recorder {
    QStringList log, status, debug;
    Reporter reporter(bool withDebug = false)
    {
        Reporter r;
        r.log = [this](const QString &s) { log << s; };
        r.status = [this](const QString &s) { status << s; };
        if (withDebug)
            r.debug = [this](const QString &s) { debug << s; };
        return r;
    }
};

QStringList Read(const QByteArray &bytes)
{
    return ReadReportLines(bytes, QStringLiteral("r.txt"), Reporter{});
}

// Report-like lines with every quirk the reader deals with, in a fixed pseudo-random mix: held
// lines of 70, 71 and 74 bytes, tails of 1, 2, 6 and 7 bytes, lines around 131 bytes, links,
// tabs and high bytes, NULs and every kind of line end.
QByteArray QuirkMix(unsigned seed)
{
    static const QByteArray pieces[] = {
        "  SOFTWARE: page5  2008.25 master240.pl 160321      START: 2024/05/30  00:00:00",
        "       LAT:   28 13 39.32260      0.006(m)        28 13 39.34362      0.0",
        QByteArray(70, 'a'), QByteArray(71, 'b'), QByteArray(74, 'c'),
        "X", "06", "06(m)x", "0.06(m)", QByteArray(131, 'k'), QByteArray(132, 'l'), QByteArray(), " ",
        "<tel:6295 /  6535>", "a>b<tel:1>c", "<abc:d>", "\t", "\xe9", "\x7f", "BASE STATIONS USED"};
    static const char *const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", ""};
    std::mt19937 rng(seed);
    QByteArray bytes;
    for (int line = 0; line < 600; ++line) {
        const int parts = rng() % 6 == 0 ? 2 : 1;
        for (int k = 0; k < parts; ++k)
            bytes += pieces[rng() % std::size(pieces)];
        if (rng() % 13 == 0)
            bytes += '\0';
        bytes += ends[rng() % std::size(ends)];
    }
    return bytes;
}

} // namespace

class TestReader : public QObject {
    Q_OBJECT

private slots:
    void lineEnds_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("expected");
        // Empty lines are kept whatever the convention: the station table ends at one.
        QTest::newRow("lf_keeps_empty_lines")
            << "line_ends_lf.txt" << QStringList{u"first"_qs, QString(), u"third"_qs};
        QTest::newRow("cr_alone_ends_a_line")
            << "line_ends_cr.txt" << QStringList{u"first"_qs, QString(), u"third"_qs};
        QTest::newRow("plain_crlf")
            << "plain_crlf.txt"
            << QStringList{u"Saved from the mail program"_qs,
                           u"  SOFTWARE: page5  2008.25 master240.pl 160321      START: 2024/05/30  00:00:00"_qs,
                           QString(), u" ARP HEIGHT: 1.500"_qs};
        // Leading empty lines vanish; CR LF, LF, CR and LF CR each end lines one by one; the
        // last line needs no line end.
        QTest::newRow("mixed_and_leading_empty")
            << "line_ends_mixed.txt"
            << QStringList{u"first"_qs, QString(), u"third"_qs, u"fourth"_qs, QString(), u"sixth"_qs};
    }
    void lineEnds()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        QCOMPARE(Read(Bytes(ReaderFixture(fixture))), expected);
    }

    void sixteenBitText_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("droppedFirstLines");
        QTest::newRow("utf16le_without_bom") << "utf16le_crlf.txt" << 0;
        // The byte-order mark makes the first line unprintable.
        QTest::newRow("utf16le_with_bom_drops_first_line") << "utf16le_bom_crlf.txt" << 1;
    }
    void sixteenBitText()
    {
        QFETCH(QString, fixture);
        QFETCH(int, droppedFirstLines);
        const QStringList eightBit = Read(Bytes(ReaderFixture(u"plain_crlf.txt"_qs)));
        QCOMPARE(Read(Bytes(ReaderFixture(fixture))), eightBit.mid(droppedFirstLines));
    }

    void sixteenBitWholeReport()
    {
        // A whole report saved as 16-bit text reads line for line as its 8-bit form. The BOM
        // spoils the report's "FILE:" line; the empty line after it then leads and goes too.
        const QStringList expected = Read(Bytes(Report(u"current_crlf.txt"_qs)));
        QVERIFY(expected.at(0).startsWith(u"FILE: tmbr1420.24o"_qs));
        QCOMPARE(expected.at(1), QString());
        QCOMPARE(Read(Bytes(Report(u"current_utf16.txt"_qs))), expected.mid(2));
    }

    void lineEndConventionsReadAlike()
    {
        // The same report with CR LF, LF (no line end after the last line) and CR line ends
        // gives the same lines, its empty lines included.
        const QByteArray crlf = Bytes(Report(u"current_crlf.txt"_qs));
        const QByteArray lf = Bytes(Report(u"current_lf.txt"_qs));
        QVERIFY(crlf.contains("\r\n"));
        QVERIFY(!lf.contains('\r'));
        QByteArray cr = lf;
        cr.replace('\n', '\r');
        const QStringList expected = Read(crlf);
        QVERIFY(expected.contains(QString()));
        QCOMPARE(expected.last(), u"field operating procedures used."_qs);
        QCOMPARE(Read(lf), expected);
        QCOMPARE(Read(cr), expected);
    }

    void lineFilter()
    {
        // 131 printable bytes pass, 132 do not; a tab, DEL or a byte above 126 drops the line.
        const QStringList lines = Read(Bytes(ReaderFixture(u"line_length.txt"_qs)));
        const QString kept = QString(60, u'K') + u' ' + QString(70, u'L');
        QCOMPARE(kept.size(), 131);
        QCOMPARE(lines, (QStringList{kept, u"ok"_qs}));
    }

    void lengthIsTestedBeforeLinksAreRemoved()
    {
        // 140 bytes with a link that would leave 60: the line is still too long.
        const QByteArray line = QByteArray(60, 'a') + "<tel:" + QByteArray(74, '1') + ">";
        QCOMPARE(line.size(), 140);
        QCOMPARE(Read(line + "\r\nok"), QStringList{u"ok"_qs});
    }

    void nulBytesRemoved()
    {
        QCOMPARE(Read(QByteArray("AR\0P HEIGHT: 1.5\0\r\0\nnext", 24)),
                 (QStringList{u"ARP HEIGHT: 1.5"_qs, u"next"_qs}));
    }

    void telLinks()
    {
        const QStringList lines = Read(Bytes(ReaderFixture(u"tel_links.txt"_qs)));
        QCOMPARE(lines,
                 (QStringList{
                     u"  NAV FILE: brdc1510.24n                         OBS USED:  6295 /  6535   :  96%"_qs,
                     u"a>b<tel:12>c"_qs, u"<ab>cd"_qs, u" and  end"_qs}));
    }

    void stripTelTags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tel_link_at_end") << "6295 /  6535<tel:6295 /  6535>" << "6295 /  6535";
        QTest::newRow("two_links") << "a<tel:1>b<tel:2>c" << "abc";
        QTest::newRow("any_fourth_char_colon") << "x<abc:y>z" << "xz";
        QTest::newRow("no_colon_stays") << "x<abcd>z" << "x<abcd>z";
        QTest::newRow("close_before_open_stops_all") << "a>b<tel:1>c" << "a>b<tel:1>c";
        QTest::newRow("unclosed_stays") << "a<tel:1" << "a<tel:1";
        QTest::newRow("later_close_before_next_open") << "a<tel:1>b>c<tel:2>d" << "ab>c<tel:2>d";
        QTest::newRow("empty") << "" << "";
    }
    void stripTelTags()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(StripTelTags(line), expected);
        QCOMPARE(StripTelTags(line.toLatin1()), expected.toLatin1());
    }

    void isPlainAsciiLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("plain");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("blank_to_tilde") << QByteArray(" azAZ09~") << true;
        QTest::newRow("cr_lf_allowed") << QByteArray("a\r\n") << true;
        QTest::newRow("tab") << QByteArray("a\tb") << false;
        QTest::newRow("del") << QByteArray("a\x7f") << false;
        QTest::newRow("high_byte") << QByteArray("caf\xe9") << false;
        QTest::newRow("nul") << QByteArray("a\0b", 3) << false;
    }
    void isPlainAsciiLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, plain);
        QCOMPARE(IsPlainAsciiLine(line), plain);
    }

    void repair_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("summary");
        const QString x74(74, u'X');
        QTest::newRow("held_74_joins_6") << "split_74_6.txt" << QStringList{x74 + u" 123456"_qs, u"next"_qs}
                                         << " PreRead fixed 1 lines; 3 input lines; 2 output lines.";
        QTest::newRow("held_74_keeps_7") << "split_74_7.txt"
                                         << QStringList{x74, u"1234567"_qs, u"next"_qs} << "";
        QTest::newRow("one_byte_fragment_not_joined")
            << "split_71_1.txt" << QStringList{QString(71, u'Y'), u"Z"_qs, u"next"_qs} << "";
        // The second long line is held in turn and takes the fragment after it.
        QTest::newRow("two_long_lines") << "split_two_long.txt"
                                        << QStringList{QString(75, u'A'), QString(72, u'B') + u" tail"_qs}
                                        << " PreRead fixed 1 lines; 3 input lines; 2 output lines.";
    }
    void repair()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        QFETCH(QString, summary);
        Recorder rec;
        QCOMPARE(ReadReportLines(Bytes(ReaderFixture(fixture)), u"f.txt"_qs, rec.reporter()), expected);
        QCOMPARE(rec.log, summary.isEmpty() ? QStringList() : QStringList{summary});
    }

    void heldLineAtEndIsOutput()
    {
        QCOMPARE(Read(QByteArray(75, 'Q')), QStringList{QString(75, u'Q')});
    }

    void statusEvery23Lines()
    {
        QByteArray bytes;
        for (int i = 0; i < 50; ++i)
            bytes += "line\r\n";
        Recorder rec;
        ReadReportLines(bytes, u"/x/y.txt"_qs, rec.reporter());
        QCOMPARE(rec.status, (QStringList{u"PreRead @ 23 of /x/y.txt"_qs, u"PreRead @ 46 of /x/y.txt"_qs}));
        QVERIFY(rec.log.isEmpty());
    }

    void debugGetsEveryInputLine()
    {
        // Dropped lines are traced too, NUL bytes already removed.
        Recorder rec;
        ReadReportLines(QByteArray("a\0b\r\ntab\there\r\n\r\nc", 19), u"f"_qs, rec.reporter(true));
        QCOMPARE(rec.debug, (QStringList{u"ab"_qs, u"tab\there"_qs, QString(), u"c"_qs}));
    }

    void traceFailureIsNotSwallowed()
    {
        // A trace file that cannot be written ends the run; it is no fault of the line read.
        Reporter r;
        r.debug = [](const QString &) { throw std::runtime_error("Cannot write file \"x.debug\""); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ReadReportLines("a\r\nb", u"f"_qs, r));
    }

    void textJoinedWithCrLf()
    {
        QCOMPARE(ReadReportText("\n\na\nb\n\nc\n", u"f"_qs, Reporter{}), u"a\r\nb\r\n\r\nc"_qs);
        QCOMPARE(ReadReportText(QByteArray(), u"f"_qs, Reporter{}), QString());
    }

    void outlookExportKeepsReportLines()
    {
        // Mail headers with tabs, safelinks of over 200 bytes and a cp1252 apostrophe go; the
        // report lines around them stay.
        const QStringList lines = Read(Bytes(Report(u"extended_outlook.txt"_qs)));
        QVERIFY(lines.filter(u"From:"_qs).isEmpty());
        QVERIFY(lines.filter(u"safelinks"_qs).isEmpty());
        QVERIFY(lines.filter(u"We are replacing the nation"_qs).isEmpty());
        QCOMPARE(lines.first(), u" This email has been received from outside of the agency - Use caution before "
                                 "clicking on links."_qs);
        QVERIFY(lines.contains(u"All computed coordinate accuracies are listed as peak-to-peak values."_qs));
        QVERIFY(lines.contains(u"       LAT:   62 35 18.80914      0.015(m)        62 35 18.80027      0.015(m)"_qs));
        QVERIFY(lines.contains(u"APPROX ORTHO HGT:    165.012 (m) [PROTOTYPE (Computed using xGeoid19B,GRS80,ITRF2014)]"_qs));
        QCOMPARE(lines.filter(u"BASE STATIONS USED"_qs).size(), 1);
    }

    void sameAsByteByByteReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("quirk_mix_1") << QuirkMix(1);
        QTest::newRow("quirk_mix_2") << QuirkMix(2);
        QTest::newRow("quirk_mix_3") << QuirkMix(3);
        QTest::newRow("utf16_of_quirk_mix") << [] {
            QByteArray wide;
            for (char c : QuirkMix(4))
                wide.append(c).append('\0');
            return wide;
        }();
        QTest::newRow("outlook_export") << Bytes(Report(u"extended_outlook.txt"_qs));
        QTest::newRow("utf16_report") << Bytes(Report(u"current_utf16.txt"_qs));
    }
    void sameAsByteByByteReading()
    {
        QFETCH(QByteArray, bytes);
        ByteByByteReader expected;
        expected.Read(bytes, u"f.txt"_qs);
        Recorder rec;
        QCOMPARE(ReadReportLines(bytes, u"f.txt"_qs, rec.reporter(true)), expected.lines);
        QCOMPARE(rec.log, expected.log);
        QCOMPARE(rec.status, expected.status);
        QCOMPARE(rec.debug, expected.debug);
    }

    void fileWrapperReadsReadOnlyFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath(u"ro.txt"_qs);
        QVERIFY(QFile::copy(ReaderFixture(u"plain_crlf.txt"_qs), name));
        QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QCOMPARE(ReadReportFileLines(name, Reporter{}), Read(Bytes(ReaderFixture(u"plain_crlf.txt"_qs))));
        QCOMPARE(ReadEntireFile(name, Reporter{}), ReadReportText(Bytes(name), u"x"_qs, Reporter{}));
    }

    void fileWrapperFailsNamingTheFile_data()
    {
        QTest::addColumn<bool>("asFolder");
        QTest::newRow("missing_file") << false;
        QTest::newRow("folder_named_like_a_report") << true;
    }
    void fileWrapperFailsNamingTheFile()
    {
        QFETCH(bool, asFolder);
        QTemporaryDir dir;
        const QString name = dir.filePath(u"old.txt"_qs);
        if (asFolder)
            QVERIFY(QDir().mkdir(name));
        try {
            ReadReportFileLines(name, Reporter{});
            QFAIL("no error raised");
        } catch (const RunError &e) {
            QVERIFY2(e.Message().contains(name), qPrintable(e.Message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestReader)
#include "test_reader.moc"
