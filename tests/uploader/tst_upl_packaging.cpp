// Observation files as OPUS takes them: packed (gzip, compress, bzip2, xz), Hatanaka-compressed
// (CRINEX 1.0 and 3.0), RINEX 3 and 4; the Hatanaka epoch decoder on its own; every refusal with
// its line; the warnings of a file that is sent all the same.
#include "compactrinex.h"
#include "numberformat.h"
#include "observationstream.h"
#include "rinexcheck.h"
#include "rinexheader.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

class TestUplPackaging : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void packedLikePlain_data();
    void packedLikePlain();
    void packagingTold_data();
    void packagingTold();
    void decoder_data();
    void decoder();
    void refusals_data();
    void refusals();
    void damagedPackedData_data();
    void damagedPackedData();
    void overlongLineKeepsTheCount();
    void bombsRefusedEarly_data();
    void bombsRefusedEarly();
    void observationTypes_data();
    void observationTypes();
    void warnings_data();
    void warnings();

private:
    QTemporaryDir m_tmp;
};

namespace {

const QString kFixtures = QStringLiteral(TEST_DATA_DIR "/uploader/");

// A header line: `body` in columns 1-60, the label from 61.
QByteArray L(const char *body, const char *label)
{
    return QByteArray(body).leftJustified(60, ' ', true) + label + '\n';
}

RinexHeaderInfo ReadText(const QByteArray &text, RecordingReporter &rec)
{
    ObservationStream stream{QByteArrayView(text)};
    return ReadRinexHeader(stream, QStringLiteral("mem.obs"), rec.reporter());
}

// What the decoder answers for a line, as a test row writes it: "E:<epoch line>", "S", "R" or
// "D:<why>".
QString Answer(CompactRinexDecoder &d, const QByteArray &line)
{
    switch (d.take(line)) {
    case CompactRinexDecoder::Line::Skip:
        return QStringLiteral("S");
    case CompactRinexDecoder::Line::Record:
        return QStringLiteral("R");
    case CompactRinexDecoder::Line::Epoch:
        return QStringLiteral("E:") + QString::fromLatin1(d.epochLine());
    case CompactRinexDecoder::Line::Damaged:
        return QStringLiteral("D:") + d.damage();
    }
    return QString();
}

// Writes `head`, then `fill` over and over (zeros when empty) up to `size` bytes in all, packed
// by libarchive's `filters` in turn ("gzip", "bzip2", "xz", "compress"; the same one twice packs
// twice). Without filters the zeros are a hole: the file takes next to nothing on disk.
bool WriteBomb(const QString &path, const QByteArray &head, const QByteArray &fill, qint64 size,
               const QStringList &filters)
{
    if (filters.isEmpty()) {
        QFile f(path);
        return fill.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && f.write(head) == head.size() && f.resize(std::max<qint64>(size, head.size()));
    }
    archive *a = archive_write_new();
    for (const QString &filter : filters) {
        if (filter == u"gzip"_qs)
            archive_write_add_filter_gzip(a);
        else if (filter == u"bzip2"_qs)
            archive_write_add_filter_bzip2(a);
        else if (filter == u"xz"_qs)
            archive_write_add_filter_xz(a);
        else
            archive_write_add_filter_compress(a);
    }
    // The fastest levels: the bombs are made at every run.
    archive_write_set_filter_option(a, "gzip", "compression-level", "1");
    archive_write_set_filter_option(a, "bzip2", "compression-level", "1");
    archive_write_set_filter_option(a, "xz", "compression-level", "0");
    archive_write_set_format_raw(a);
    archive_write_set_bytes_in_last_block(a, 1);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, "bomb");
    archive_entry_set_filetype(entry, AE_IFREG);
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    ok = ok && archive_write_data(a, head.constData(), size_t(head.size())) == la_ssize_t(head.size());
    QByteArray block;
    if (fill.isEmpty())
        block = QByteArray(1 << 20, '\0');
    else
        while (block.size() < (1 << 20))
            block += fill;
    for (qint64 left = size - head.size(); ok && left > 0;) {
        const qint64 n = std::min<qint64>(left, block.size());
        ok = archive_write_data(a, block.constData(), size_t(n)) == la_ssize_t(n);
        left -= n;
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Bytes a file takes on disk (a hole takes none).
qint64 DiskBytes(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

} // namespace

void TestUplPackaging::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
}

// Each packaging of our three observation files reads exactly as the plain file: antenna,
// height, first and last epoch, hence span and static decision.
void TestUplPackaging::packedLikePlain_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("packed");
    QTest::addColumn<QString>("antenna");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("isStatic");
    struct Source {
        const char *plain;
        QString antenna, height, first, last;
        bool isStatic;
        QStringList packed;
    };
    const Source sources[] = {
        {"packed_r2.18o", u"TRM59800.80     SCIT"_qs, u"1.5000"_qs, u"2018-09-17 00:00:00.000"_qs,
         u"2018-09-17 02:10:30.000"_qs, true,
         {u".gz"_qs, u".Z"_qs, u".bz2"_qs, u".xz"_qs, u"@packed_r2.18d"_qs, u"@packed_r2.18d.gz"_qs}},
        {"packed_r3.rnx", u"LEIAR25.R3      LEIT"_qs, u"2.1775"_qs, u"2022-03-09 00:00:00.000"_qs,
         u"2022-03-09 03:00:00.000"_qs, true,
         {u".gz"_qs, u".Z"_qs, u".bz2"_qs, u".xz"_qs, u"@packed_r3.crx"_qs, u"@packed_r3.crx.gz"_qs,
          u"@packed_r3.crx.bz2"_qs}},
        {"packed_r4.rnx", u"JAVRINGANT_DM   JVDM"_qs, u"0.0650"_qs, u"2024-01-15 12:00:00.000"_qs,
         u"2024-01-15 12:40:00.000"_qs, false,
         {u".gz"_qs, u".Z"_qs, u".bz2"_qs, u".xz"_qs, u"@packed_r4.crx"_qs}},
    };
    for (const Source &s : sources) {
        const QString plain = QString::fromLatin1(s.plain);
        QStringList files{plain};
        for (const QString &p : s.packed)
            files << (p.startsWith(u'@') ? p.mid(1) : plain + p);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << plain << f << s.antenna << s.height << s.first << s.last << s.isStatic;
    }
}

void TestUplPackaging::packedLikePlain()
{
    QFETCH(QString, plain);
    QFETCH(QString, packed);
    QFETCH(QString, antenna);
    QFETCH(QString, height);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(bool, isStatic);
    RecordingReporter rec;
    const RinexHeaderInfo info = ReadRinexHeader(kFixtures + packed, rec.reporter());
    QCOMPARE(rec.logs, QStringList());
    QVERIFY(info.result);
    QCOMPARE(info.antennaType, antenna);
    QCOMPARE(info.antennaHeight, height);
    QVERIFY2(qAbs(info.firstObs - Dt(first)) < 1e-9, qPrintable(QString::number(info.firstObs, 'f', 9)));
    QVERIFY2(qAbs(info.lastObs - Dt(last)) < 1e-9, qPrintable(QString::number(info.lastObs, 'f', 9)));
    QCOMPARE(IsStaticSpan(ObservationSpanMinutes(info.firstObs, info.lastObs)), isStatic);
    // And the plain file agrees, warnings included.
    const RinexHeaderInfo p = ReadRinexHeader(kFixtures + plain, rec.reporter());
    QCOMPARE(p.antennaType, info.antennaType);
    QCOMPARE(p.firstObs, info.firstObs);
    QCOMPARE(p.lastObs, info.lastObs);
    QCOMPARE(p.gpsL1Phase, info.gpsL1Phase);
    QCOMPARE(p.gpsL2Phase, info.gpsL2Phase);
    QStringList plainWarnings = HeaderWarnings(p, QStringLiteral("f"));
    QCOMPARE(HeaderWarnings(info, QStringLiteral("f")), plainWarnings);
}

void TestUplPackaging::packagingTold_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("packaging");
    QTest::addColumn<int>("compact");
    QTest::newRow("plain") << u"packed_r2.18o"_qs << QString() << 0;
    QTest::newRow("gzip") << u"packed_r2.18o.gz"_qs << u"gzip"_qs << 0;
    QTest::newRow("compress") << u"packed_r3.rnx.Z"_qs << u"compress"_qs << 0;
    QTest::newRow("bzip2") << u"packed_r4.rnx.bz2"_qs << u"bzip2"_qs << 0;
    QTest::newRow("xz") << u"packed_r3.rnx.xz"_qs << u"xz"_qs << 0;
    QTest::newRow("crinex_1") << u"packed_r2.18d"_qs << QString() << 1;
    QTest::newRow("crinex_3_gzipped") << u"packed_r3.crx.gz"_qs << u"gzip"_qs << 3;
    QTest::newRow("crinex_3_for_rinex_4") << u"packed_r4.crx"_qs << QString() << 3;
}

void TestUplPackaging::packagingTold()
{
    QFETCH(QString, file);
    QFETCH(QString, packaging);
    QFETCH(int, compact);
    RecordingReporter rec;
    const RinexHeaderInfo info = ReadRinexHeader(kFixtures + file, rec.reporter());
    QCOMPARE(info.packaging, packaging);
    QCOMPARE(info.compactVersion, compact);
}

void TestUplPackaging::decoder_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QStringList>("answers");
    const QByteArray first1 = "&18  9 17  0  0  0.0000000  0  3G05G12G13";
    const QString epoch1 = u"E: 18  9 17  0  0  0.0000000  0  3G05G12G13"_qs;
    QTest::newRow("v1_fresh_then_differences")
        << 1
        << QByteArrayList{first1, "", "3&1 3&2  1", "3&3", "3&4", "                3", "", "1 2", "3", "4",
                          // minute, second and count change; the list's tail stays as it was
                          QByteArray(14, ' ') + "1  1" + QByteArray(13, ' ') + "2", "12345", "1", "2"}
        << QStringList{epoch1,
                       u"S"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"E: 18  9 17  0  0 30.0000000  0  3G05G12G13"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"E: 18  9 17  0  1 31.0000000  0  2G05G12G13"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"S"_qs};
    QTest::newRow("v1_event_records_then_fresh_epoch")
        << 1
        << QByteArrayList{first1, "", "a", "b", "c", "&18  9 17  1  0  0.0000000  4  2",
                          "MOVED                                                       COMMENT",
                          "SITE2                                                       MARKER NAME",
                          "&18  9 17  1  0 30.0000000  0  0", ""}
        << QStringList{epoch1, u"S"_qs, u"S"_qs, u"S"_qs, u"S"_qs, u"E: 18  9 17  1  0  0.0000000  4  2"_qs, u"R"_qs,
                       u"R"_qs, u"E: 18  9 17  1  0 30.0000000  0  0"_qs, u"S"_qs};
    QTest::newRow("v1_difference_after_event_is_damage")
        << 1 << QByteArrayList{"&18  9 17  1  0  0.0000000  3  0", QByteArray(16, ' ') + "3", "x"}
        << QStringList{u"E: 18  9 17  1  0  0.0000000  3  0"_qs,
                       u"D:a difference where an epoch must start afresh"_qs,
                       u"D:a difference where an epoch must start afresh"_qs};
    QTest::newRow("v1_first_epoch_as_difference_is_damage")
        << 1 << QByteArrayList{" 18  9 17  0  0  0.0000000  0  1G05"}
        << QStringList{u"D:a difference where an epoch must start afresh"_qs};
    QTest::newRow("v1_no_satellites_only_a_clock_line")
        << 1 << QByteArrayList{"&18  9 17  0  0  0.0000000  0  0", "123456789", QByteArray(16, ' ') + "3"}
        << QStringList{u"E: 18  9 17  0  0  0.0000000  0  0"_qs, u"S"_qs, u"E: 18  9 17  0  0 30.0000000  0  0"_qs};
    QTest::newRow("v1_blank_line_where_an_epoch_is_due")
        << 1 << QByteArrayList{"&18  9 17  0  0  0.0000000  0  0", "", ""}
        << QStringList{u"E: 18  9 17  0  0  0.0000000  0  0"_qs, u"S"_qs, u"S"_qs};
    // A difference that breaks the layout: the epochs cannot be followed any more.
    QTest::newRow("v1_difference_breaking_the_layout")
        << 1 << QByteArrayList{"&18  9 17  0  0  0.0000000  0  0", "", "x"}
        << QStringList{u"E: 18  9 17  0  0  0.0000000  0  0"_qs, u"S"_qs, u"D:no epoch line"_qs};
    QTest::newRow("v3_escape_lines_and_a_longer_list")
        << 3
        << QByteArrayList{"& a comment of the compressing tool", "> 2022 03 09 00 00  0.0000000  0  1      G05",
                          "", "3&1", "&escape", QByteArray(19, ' ') + "3" + QByteArray(14, ' ') + "2" + QByteArray(9, ' ') + "G12",
                          "", "1", "2"}
        << QStringList{u"S"_qs,
                       u"E:> 2022 03 09 00 00  0.0000000  0  1      G05"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"E:> 2022 03 09 00 00 30.0000000  0  2      G05G12"_qs,
                       u"S"_qs,
                       u"S"_qs,
                       u"S"_qs};
    // Some writers leave the count one column to the left; the tools read it all the same.
    QTest::newRow("v3_count_read_like_the_tools")
        << 3 << QByteArrayList{"> 2010 03 05 00 00 30.0000000  0 2       G13R19", "", "1", "2", QByteArray(19, ' ') + "&"}
        << QStringList{u"E:> 2010 03 05 00 00 30.0000000  0 2       G13R19"_qs, u"S"_qs, u"S"_qs, u"S"_qs,
                       u"E:> 2010 03 05 00 00  0.0000000  0 2       G13R19"_qs};
    QTest::newRow("v3_event_without_time")
        << 3 << QByteArrayList{">" + QByteArray(30, ' ') + "4  1", "END OF HEADER", "> 2022 03 09 01 00  0.0000000  0  0", ""}
        << QStringList{u"E:>"_qs + QString(30, u' ') + u"4  1"_qs, u"R"_qs,
                       u"E:> 2022 03 09 01 00  0.0000000  0  0"_qs, u"S"_qs};
    QTest::newRow("v3_count_beyond_three_columns_is_damage")
        << 3 << QByteArrayList{"> 2022 03 09 01 00  0.0000000  0 1000"}
        << QStringList{u"D:an epoch line without a readable satellite count"_qs};
}

void TestUplPackaging::decoder()
{
    QFETCH(int, version);
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, answers);
    CompactRinexDecoder d(version);
    QStringList got;
    for (const QByteArray &line : lines)
        got << Answer(d, line);
    QCOMPARE(got, answers);
}

// Every way a file is turned away, each with the one line that names it and says why.
void TestUplPackaging::refusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("log"); // %1 is the file
    const QByteArray antenna = L("1234                TRM59800.80     SCIT", "ANT # / TYPE");
    const QByteArray first = L("  2022     1     9     0     0    0.0000000     GPS", "TIME OF FIRST OBS");
    const QByteArray end = L("", "END OF HEADER");
    QTest::newRow("navigation_file")
        << (L("     2.11           N: GPS NAV DATA", "RINEX VERSION / TYPE") + antenna + first + end)
        << QStringList{u"ERROR not an observation file: %1 (a navigation file)"_qs};
    QTest::newRow("rinex3_navigation_file")
        << (L("     3.04           N: GNSS NAV DATA    M: MIXED", "RINEX VERSION / TYPE") + end)
        << QStringList{u"ERROR not an observation file: %1 (a navigation file)"_qs};
    QTest::newRow("meteorological_file")
        << (L("     2.11           METEOROLOGICAL DATA", "RINEX VERSION / TYPE") + end)
        << QStringList{u"ERROR not an observation file: %1 (a meteorological file)"_qs};
    QTest::newRow("rinex3_second_60")
        << (L("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") + antenna + first + end
            + "> 2022 01 09 00 00  0.0000000  0  1\nG05  23619095.450\n> 2022 01 09 00 00 60.0000000  0  1\n")
        << QStringList{
               u"ERROR epoch line 7 of %1 has an impossible date or time: \"> 2022 01 09 00 00 60.0000000  0  1\""_qs};
    QTest::newRow("hatanaka_epoch_not_fresh")
        << (L("3.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE")
            + L("RNX2CRX", "CRINEX PROG / DATE") + L("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE")
            + antenna + first + end + "                 30\n")
        << QStringList{u"ERROR epoch line 7 of %1 cannot be rebuilt (a difference where an epoch must start afresh): "
                       u"\"                 30\""_qs};
    QTest::newRow("hatanaka_unknown_version")
        << (L("2.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE") + antenna + first + end)
        << QStringList{u"ERROR cannot read %1: a compact RINEX version other than 1.0 and 3.0 (2.0)"_qs};
    QTest::newRow("rinex3_no_epochs_no_end")
        << (L("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE") + antenna + first + end)
        << QStringList{u"ERROR no end time found in %1"_qs};
    // One line for a file that is simply not RINEX, not three about fields it never had.
    QTest::newRow("not_rinex_at_all")
        << QByteArray("%PDF-1.4\n")
        << QStringList{u"!!! %1 is not a RINEX observation file (no RINEX VERSION / TYPE line)"_qs};
    QTest::newRow("text_file_with_header_words")
        << (QByteArray("Field notes, site 2480\n") + antenna + first + end)
        << QStringList{u"!!! %1 is not a RINEX observation file (no RINEX VERSION / TYPE line)"_qs};
    // A RINEX file that lacks the fields keeps its three lines.
    QTest::newRow("rinex_without_fields")
        << (L("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE") + end)
        << QStringList{u" ERROR: no antenna type found in %1"_qs, u"ERROR no start time found in %1"_qs,
                       u"ERROR no end time found in %1"_qs};
}

void TestUplPackaging::refusals()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, log);
    const QString path = m_tmp.filePath(QStringLiteral("refused.obs"));
    QVERIFY(WriteAll(path, text));
    RecordingReporter rec;
    const RinexHeaderInfo info = ReadRinexHeader(path, rec.reporter());
    QVERIFY(!info.result);
    QStringList expected;
    for (const QString &line : log)
        expected << line.arg(path);
    QCOMPARE(rec.logs, expected);
}

// Packed data cut short or spoilt: refused as unreadable, with libarchive's reason.
void TestUplPackaging::damagedPackedData_data()
{
    QTest::addColumn<QString>("file");
    // Bytes kept from the start; -1 keeps all and spoils the middle; -2 puts the signature with an
    // unknown method in front of a plain file.
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("packaging");
    QTest::newRow("gzip_cut_short") << u"packed_r2.18o.gz"_qs << 400 << u"gzip"_qs;
    QTest::newRow("gzip_spoilt") << u"packed_r2.18o.gz"_qs << -1 << u"gzip"_qs;
    QTest::newRow("bzip2_cut_short") << u"packed_r3.rnx.bz2"_qs << 300 << u"bzip2"_qs;
    QTest::newRow("xz_cut_short") << u"packed_r3.rnx.xz"_qs << 300 << u"xz"_qs;
    QTest::newRow("compress_cut_short") << u"packed_r3.rnx.Z"_qs << 3 << u"compress"_qs;
    // Cut inside the header, or with a method no one knows: libarchive would hand the bytes on
    // as they stand, and a valid file behind a false signature would be sent.
    QTest::newRow("gzip_cut_in_its_header") << u"packed_r2.18o.gz"_qs << 20 << u"gzip"_qs;
    QTest::newRow("bzip2_signature_only") << u"packed_r3.rnx.bz2"_qs << 4 << u"bzip2"_qs;
    QTest::newRow("gzip_signature_unknown_method") << u"packed_r2.18o.gz"_qs << -2 << u"gzip"_qs;
}

void TestUplPackaging::damagedPackedData()
{
    QFETCH(QString, file);
    QFETCH(int, keep);
    QFETCH(QString, packaging);
    QByteArray bytes = ReadAll(kFixtures + file);
    QVERIFY(bytes.size() > 600);
    if (keep >= 0) {
        bytes.truncate(keep);
    } else if (keep == -2) {
        bytes = QByteArray("\x1f\x8b\x07", 3) + ReadAll(kFixtures + u"packed_r2.18o"_qs);
    } else {
        for (qsizetype i = 100; i < 300; ++i)
            bytes[i] = char(bytes[i] ^ 0x5a);
    }
    const QString path = m_tmp.filePath(u"damaged-"_qs + file);
    QVERIFY(WriteAll(path, bytes));
    RecordingReporter rec;
    const RinexHeaderInfo info = ReadRinexHeader(path, rec.reporter());
    QVERIFY(!info.result);
    QCOMPARE(rec.logs.size(), 1);
    const QString prefix = u"ERROR cannot read "_qs + path + u": "_qs + packaging + u" data is damaged ("_qs;
    QVERIFY2(rec.logs.first().startsWith(prefix), qPrintable(rec.logs.first()));
    QVERIFY(rec.logs.first().endsWith(u')'));
}

// A line of megabytes (no RINEX has one) is taken as one line and dropped: the reading goes on
// with the lines after it, and in a Hatanaka file the line count stays right.
void TestUplPackaging::overlongLineKeepsTheCount()
{
    QByteArray text = L("1.0                 COMPACT RINEX FORMAT", "CRINEX VERS   / TYPE")
                      + L("RNX2CRX", "CRINEX PROG / DATE")
                      + L("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
                      + L("1234                TRM59800.80     SCIT", "ANT # / TYPE") + L("", "END OF HEADER")
                      + "&18  9 17  0  0  0.0000000  0  2G05G12\n\n";
    text += QByteArray(3 << 20, '7') + '\n'; // the first satellite's observations
    text += "1\n" + QByteArray(16, ' ') + "3\n\n1\n2\n";
    RecordingReporter rec;
    const RinexHeaderInfo info = ReadText(text, rec);
    QCOMPARE(rec.logs, QStringList());
    QVERIFY(info.result);
    QVERIFY(qAbs(info.lastObs - Dt(u"2018-09-17 00:00:30.000"_qs)) < 1e-9);
}

// Gigabytes of anything but RINEX, packed (once or twice) or not, are turned away after their
// first line, an endless header after 1 MiB of it, and a good header with no epochs behind it
// after 1 MiB more: what was read, not what the file holds, shows the refusal came early.
void TestUplPackaging::bombsRefusedEarly_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("fill"); // repeated after head; empty: zeros
    QTest::addColumn<int>("mebibytes");   // all of the text
    QTest::addColumn<QString>("why");     // in the parentheses of the refusal line
    QTest::addColumn<int>("readKiB");     // of the text read at most (the first read is 64 KiB)
    const QString noVersion = u"no RINEX VERSION / TYPE line"_qs;
    const QString longHeader = u"its header is longer than 1 MiB"_qs;
    const QString noEpoch = u"no epoch line in the first 1 MiB after its header"_qs;
    const QByteArray version = L("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
    // No TIME OF LAST OBS: the reading must go on to the epochs.
    const QByteArray header = version + L("1234                TRM59800.80     SCIT", "ANT # / TYPE")
                              + L("  2018     9    17     0     0    0.0000000     GPS", "TIME OF FIRST OBS")
                              + L("", "END OF HEADER");
    QTest::newRow("xz_of_zeros") << QStringList{u"xz"_qs} << QByteArray() << QByteArray() << 64 << noVersion
                                 << 65;
    QTest::newRow("gzip_of_gzip_of_zeros")
        << QStringList{u"gzip"_qs, u"gzip"_qs} << QByteArray() << QByteArray() << 256 << noVersion << 65;
    QTest::newRow("bzip2_of_zeros") << QStringList{u"bzip2"_qs} << QByteArray() << QByteArray() << 64
                                    << noVersion << 65;
    QTest::newRow("compress_of_zeros")
        << QStringList{u"compress"_qs} << QByteArray() << QByteArray() << 64 << noVersion << 65;
    QTest::newRow("plain_zeros") << QStringList() << QByteArray() << QByteArray() << 1024 << noVersion << 65;
    QTest::newRow("first_line_without_an_end")
        << QStringList() << QByteArray(5000, 'x') << QByteArray() << 0 << noVersion << 65;
    // The label in its columns does not make a line of 1,5 KiB a RINEX line.
    QTest::newRow("version_label_on_an_overlong_first_line")
        << QStringList{u"gzip"_qs}
        << (version.chopped(1) + QByteArray(1500, ' ') + '\n' + header.mid(version.size())) << QByteArray()
        << 1 << noVersion << 65;
    QTest::newRow("comment_before_the_version_line")
        << QStringList() << (L("written by hand", "COMMENT") + header) << QByteArray() << 0 << noVersion
        << 65;
    QTest::newRow("gzip_header_of_endless_comments")
        << QStringList{u"gzip"_qs} << version << L("again", "COMMENT") << 64 << longHeader << 2048;
    QTest::newRow("xz_header_then_zeros")
        << QStringList{u"xz"_qs} << header << QByteArray() << 64 << noEpoch << 2048;
    QTest::newRow("plain_header_then_zeros")
        << QStringList() << header << QByteArray() << 1024 << noEpoch << 2048;
    QTest::newRow("gzip_header_then_lines_of_junk")
        << QStringList{u"gzip"_qs} << header << QByteArray("junk, not an epoch\n") << 64 << noEpoch << 2048;
}

void TestUplPackaging::bombsRefusedEarly()
{
    QFETCH(QStringList, filters);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, fill);
    QFETCH(int, mebibytes);
    QFETCH(QString, why);
    QFETCH(int, readKiB);
    const QString path =
        m_tmp.filePath(u"bomb-"_qs + QString::fromLatin1(QTest::currentDataTag()) + u".18o"_qs);
    const qint64 size = std::max<qint64>(qint64(mebibytes) << 20, head.size());
    QVERIFY(WriteBomb(path, head, fill, size, filters));
    QVERIFY2(DiskBytes(path) < (4 << 20), qPrintable(QString::number(DiskBytes(path))));
    ObservationFile file(path);
    ObservationStream stream(file);
    RecordingReporter rec;
    const RinexHeaderInfo info = ReadRinexHeader(stream, path, rec.reporter());
    QVERIFY(!info.result);
    QCOMPARE(rec.logs,
             QStringList{u"!!! "_qs + path + u" is not a RINEX observation file ("_qs + why + u')'});
    QCOMPARE(info.refusal, rec.logs.value(0));
    QCOMPARE(info.packaging, filters.value(0));
    QVERIFY2(stream.bytesRead() <= qint64(readKiB) * 1024,
             qPrintable(QString::number(stream.bytesRead()) + u" bytes read"_qs));
}

// The observation types that tell whether GPS phase on L1 and L2 is there.
void TestUplPackaging::observationTypes_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("l1");
    QTest::addColumn<bool>("l2");
    const QByteArray v2 = L("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE");
    const QByteArray v3 = L("     3.04           OBSERVATION DATA    M", "RINEX VERSION / TYPE");
    QTest::newRow("rinex2_l1_l2") << (v2 + L("     4    C1    L1    L2    P2", "# / TYPES OF OBSERV")) << true << true
                                  << true;
    QTest::newRow("rinex2_continued")
        << (v2 + L("    10    C1    C2    C5    P1    P2    D1    D2    S1    S2", "# / TYPES OF OBSERV")
            + L("          L2", "# / TYPES OF OBSERV"))
        << true << false << true;
    QTest::newRow("rinex3_gps_continued")
        << (v3 + L("G   14 C1C L1C D1C S1C C2W S2W C2L D2L S2L C5Q D5Q S5Q L5Q", "SYS / # / OBS TYPES")
            + L("       L2W", "SYS / # / OBS TYPES"))
        << true << true << true;
    // Phase on L1 and L2 of another system is not GPS phase.
    QTest::newRow("rinex3_glonass_phase_only")
        << (v3 + L("G    2 C1C L1C", "SYS / # / OBS TYPES") + L("R    2 L1C L2C", "SYS / # / OBS TYPES")) << true
        << true << false;
    QTest::newRow("no_types_listed") << v3 << false << false << false;
}

void TestUplPackaging::observationTypes()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, listed);
    QFETCH(bool, l1);
    QFETCH(bool, l2);
    RecordingReporter rec;
    const RinexHeaderInfo info = ReadText(header + L("", "END OF HEADER"), rec);
    QCOMPARE(info.observationTypesListed, listed);
    QCOMPARE(info.gpsL1Phase, l1);
    QCOMPARE(info.gpsL2Phase, l2);
}

void TestUplPackaging::warnings_data()
{
    QTest::addColumn<QString>("antenna");
    QTest::addColumn<QString>("height");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<QString>("version");
    QTest::addColumn<char>("system");
    QTest::addColumn<int>("types"); // -1 none listed, else bit 1 = L1, bit 2 = L2
    QTest::addColumn<QStringList>("warnings");
    const QString igs = u"TRM59800.80     SCIT"_qs;
    const QString notIgs = u"!! Antenna type '%1' in f is not of the IGS form (an upper-case model of at most 16 "
                           u"characters and a 4-character radome, as in 'TRM59800.80     SCIT'): OPUS may not know it"_qs;
    const QString noDual = u"!! No GPS carrier phase on two frequencies (L1 and L2) among the observation types of "
                           u"f: OPUS processes dual-frequency GPS only"_qs;
    QTest::newRow("all_well") << igs << u"1.5000"_qs << 180.0 << u"2.11"_qs << 'G' << 3 << QStringList();
    QTest::newRow("digits_in_radome") << u"ASH700936D_M    SCIS"_qs << u"0.0000"_qs << 180.0 << u"2.11"_qs << 'G' << 3
                                      << QStringList();
    for (const char *type : {"Unknown", "Antenna type", "-Unknown-", "TRM59800.80", "UNKNOWN EXT", "trm59800.80     SCIT",
                             " TRM59800.80    SCIT", "TRM59800.80 SCIT", "LEIAR25.R3      leit", ""}) {
        const QString t = QString::fromLatin1(type).leftJustified(20);
        QTest::addRow("antenna '%s'", type) << t << u"1.5000"_qs << 180.0 << u"2.11"_qs << 'G' << 3
                                           << QStringList{notIgs.arg(t)};
    }
    QTest::newRow("negative_height") << igs << u"-0.0650"_qs << 180.0 << u"2.11"_qs << 'G' << 3
                                     << QStringList{u"!! Antenna height -0.0650 in f is negative"_qs};
    QTest::newRow("zero_height") << igs << u"0.0000"_qs << 180.0 << u"2.11"_qs << 'G' << 3 << QStringList();
    QTest::newRow("minus_zero_height") << igs << u"-0.0000"_qs << 180.0 << u"2.11"_qs << 'G' << 3 << QStringList();
    QTest::newRow("span_under_15_minutes")
        << igs << u"1.5000"_qs << 14.5 << u"2.11"_qs << 'G' << 3
        << QStringList{u"!! Observation span 14.50 minutes in f is under 15 minutes"_qs};
    QTest::newRow("span_15_minutes") << igs << u"1.5000"_qs << 15.0 << u"2.11"_qs << 'G' << 3 << QStringList();
    QTest::newRow("span_48_hours") << igs << u"1.5000"_qs << 2880.0 << u"2.11"_qs << 'G' << 3 << QStringList();
    QTest::newRow("span_over_48_hours")
        << igs << u"1.5000"_qs << 2880.5 << u"2.11"_qs << 'G' << 3
        << QStringList{u"!! Observation span 2,880.50 minutes in f is over 48 hours"_qs};
    QTest::newRow("l1_only") << igs << u"1.5000"_qs << 180.0 << u"2.11"_qs << 'G' << 1 << QStringList{noDual};
    QTest::newRow("l2_only") << igs << u"1.5000"_qs << 180.0 << u"3.04"_qs << 'M' << 2 << QStringList{noDual};
    QTest::newRow("rinex2_glonass_file") << igs << u"1.5000"_qs << 180.0 << u"2.11"_qs << 'R' << 3
                                         << QStringList{noDual};
    QTest::newRow("rinex2_mixed_file") << igs << u"1.5000"_qs << 180.0 << u"2.11"_qs << 'M' << 3 << QStringList();
    QTest::newRow("types_not_listed") << igs << u"1.5000"_qs << 180.0 << u"2.11"_qs << 'G' << -1 << QStringList();
    QTest::newRow("everything_at_once")
        << u"Unknown             "_qs << u"-1.0"_qs << 5.0 << u"2.11"_qs << 'G' << 0
        << QStringList{notIgs.arg(u"Unknown             "_qs), u"!! Antenna height -1.0 in f is negative"_qs,
                       u"!! Observation span 5.00 minutes in f is under 15 minutes"_qs, noDual};
}

void TestUplPackaging::warnings()
{
    QFETCH(QString, antenna);
    QFETCH(QString, height);
    QFETCH(double, minutes);
    QFETCH(QString, version);
    QFETCH(char, system);
    QFETCH(int, types);
    QFETCH(QStringList, warnings);
    RinexHeaderInfo info;
    info.result = info.startFound = info.endFound = true;
    info.antennaType = antenna;
    info.antennaHeight = height;
    info.firstObs = Dt(u"2022-03-09 00:00:00.000"_qs);
    info.lastObs = info.firstObs + minutes / 1440.0;
    info.rinexVersion = version;
    info.fileType = 'O';
    info.satelliteSystem = system;
    info.observationTypesListed = types >= 0;
    info.gpsL1Phase = types > 0 && (types & 1);
    info.gpsL2Phase = types > 0 && (types & 2);
    QCOMPARE(HeaderWarnings(info, u"f"_qs), warnings);
}

QTEST_GUILESS_MAIN(TestUplPackaging)
#include "tst_upl_packaging.moc"
