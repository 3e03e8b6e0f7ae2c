// The uploader's file handling on the real public RINEX files in ../shared/samples: headers of
// every kind among them (plain, compressed, Hatanaka), and a zipped observation file taken apart. Our own observation files
// prove the same in upl_rinex and upl_files; this suite runs where the samples exist. The samples
// are only read: the archive is extracted into a temporary scratch folder.
#include "rinexcheck.h"
#include "rinexheader.h"
#include "scratchfolder.h"
#include "testutil.h"

#include <QTemporaryDir>
#include <QtTest>

class TestUplSamples : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readHeaderSamples_data();
    void readHeaderSamples();
    void sampleArchive();
};

void TestUplSamples::initTestCase()
{
    if (!QFileInfo::exists(QStringLiteral(SAMPLES_DIR)))
        QSKIP("../shared/samples not present: real-sample tests skipped");
}

void TestUplSamples::readHeaderSamples_data()
{
    AddHeaderColumns();
    const auto row = [](const char *name, const char *file, bool result, const QString &antenna, const QString &height,
                        const QString &first, const QString &last, const QStringList &log) {
        QTest::newRow(name) << QString::fromLatin1(file) << false << result << antenna << height << first << last
                            << log;
    };
    row("rinex2_both_times", "demo.10o", true, u"AOAD/M_T        NONE"_qs, u"0.9030"_qs, u"2010-03-05 00:00:00.000"_qs,
        u"2010-03-05 23:59:30.000"_qs, {});
    // CR LF file with a second antenna delta line after the time lines.
    row("crlf_header_stops_after_last_obs", "14601736.18o", true, u"UNKNOWN EXT         "_qs, u"2.0000"_qs,
        u"2018-06-22 06:17:30.000"_qs, u"2018-06-22 06:18:00.000"_qs, {});
    row("no_last_obs_scans_epochs", "07590920.05o", true, u"TRM29659.00         "_qs, u"0.0000"_qs,
        u"2005-04-02 00:00:00.000"_qs, u"2005-04-02 00:59:30.005"_qs, {});
    row("no_last_obs_few_epochs", "aopr0010.17o", true, u"-Unknown-           "_qs, u"0.0000"_qs,
        u"2017-01-01 00:00:00.000"_qs, u"2017-01-01 06:09:10.000"_qs, {});
    row("no_last_obs_single_epoch", "barq071q.19o", true, u"LEIAS10             "_qs, u"0.0440"_qs,
        u"2019-03-12 16:36:00.000"_qs, u"2019-03-12 16:36:00.000"_qs, {});
    row("crlf_without_antenna", "minimal2.10o", false, QString(), u"0.000"_qs, u"2010-03-05 00:00:00.000"_qs,
        u"2010-03-05 00:00:30.000"_qs, {kNoAnt});
    row("rinex3_without_last_obs", "VLNS0630.22O", true, u"LEIAR25.R4      NONE"_qs, u"0.0730"_qs,
        u"2022-03-04 00:00:00.000"_qs, u"2022-03-04 00:00:30.000"_qs, {});
    row("zero_padded_header_times", "KOSG0010.95O", true, u"AOAD/M_B        DUTD"_qs, u"0.1050"_qs,
        u"1995-01-01 00:00:00.000"_qs, u"1995-01-01 23:59:30.000"_qs, {});
    row("delta_before_antenna_type", "rovn0010.21o", true, u"SEPCHOKE_B3E6   SPKE"_qs, u"0.0000"_qs,
        u"2021-01-01 00:00:00.000"_qs, u"2021-01-01 23:59:30.000"_qs, {});
    row("rinex3_both_times", "ALAC00ESP_R_20220090000_01D_30S_MO.rnx", true, u"LEIAR25.R3      LEIT"_qs,
        u"3.0350"_qs, u"2022-01-09 00:00:00.000"_qs, u"2022-01-09 23:59:30.000"_qs, {});
    // Packed and Hatanaka files: no time lines at all in the first, times from the rebuilt epochs.
    row("hatanaka_rinex3_epochs_only", "P43300USA_R_20190012056_17M_15S_MO.crx", true, u"TRM59800.80     SCIT"_qs,
        u"0.0083"_qs, u"2019-01-01 20:56:45.000"_qs, u"2019-01-01 21:14:00.000"_qs, {});
    row("hatanaka_gzipped_without_antenna", "sample.crx.gz", false, QString(), u"0.000"_qs,
        u"2010-03-05 00:00:00.000"_qs, u"2010-03-05 00:00:30.000"_qs, {kNoAnt});
    row("compressed_without_antenna", "sample.rnx.Z", false, QString(), u"0.000"_qs, u"2010-03-05 00:00:00.000"_qs,
        u"2010-03-05 00:00:30.000"_qs, {kNoAnt});
}

void TestUplSamples::readHeaderSamples()
{
    QFETCH(QString, file);
    CheckHeader(QStringLiteral(SAMPLES_DIR "/rinex/") + file);
}

void TestUplSamples::sampleArchive()
{
    const QString archive = QStringLiteral(SAMPLES_DIR "/rinex/ab430140.18o.zip");
    QTemporaryDir dir;
    const QString scratch = dir.path() + u"/Quorvel-t/"_qs;
    RecordingReporter rec;
    const QString files = PrepareItemFiles(archive, scratch, rec.reporter());
    QCOMPARE(files, scratch + u"ab430140.18o"_qs);
    const RinexHeaderInfo info = ReadRinexHeader(files, rec.reporter());
    QVERIFY(info.startFound);
    QVERIFY(info.endFound);
    QVERIFY(ObservationSpanMinutes(info.firstObs, info.lastObs) > 0);
}

QTEST_GUILESS_MAIN(TestUplSamples)
#include "tst_upl_samples.moc"
