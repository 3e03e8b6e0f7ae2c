// The report parser: real reports field by field, each line rule, the station table, report
// times and the data row.
#include "numberformat.h"
#include "reportparser.h"
#include "reportreader.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

QString Sample(const QString &name)
{
    return QStringLiteral(SAMPLES_DIR "/opus-reports/") + name;
}

QString ParserFixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/accumulator/parser/") + name;
}

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    return f.readAll();
}

tParseResult ParseBytes(const QByteArray &bytes, const Reporter &r = Reporter{})
{
    return ParseReport(ReadReportLines(bytes, u"f"_qs, Reporter{}), u"f"_qs, r);
}

tParseResult ParseFile(const QString &path)
{
    return ParseBytes(Bytes(path));
}

tParseResult ParseLines(const QStringList &lines, const Reporter &r = Reporter{})
{
    return ParseReport(lines, u"f"_qs, r);
}

// Compares every field, naming the first that differs.
void CompareRecords(const tOValues &actual, const tOValues &expected)
{
    for (const tOValuesField &f : OValuesFields())
        QVERIFY2(actual.*f.Member == expected.*f.Member,
                 qPrintable(QString(f.Name) + u": got \""_qs + actual.*f.Member + u"\" expected \""_qs
                            + expected.*f.Member + u'"'));
}

// Record with every field set to its own name (times left for the caller).
tOValues NamedRecord()
{
    tOValues v;
    for (const tOValuesField &f : OValuesFields())
        v.*f.Member = QString(f.Name);
    return v;
}

} // namespace

class TestParser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Reports write "." decimals; the degree conversion reads with the process format.
        SetNumberFormat(NumberFormatSettings{});
    }

    void zefrCrLfReport()
    {
        tOValues e;
        e.Ephemeris = u"ultra-rapid"_qs;
        e.Software = u"page5  2008.25 master240.pl 160321"_qs;
        e.StartTime = u"2024/05/30  00:00:00"_qs;
        e.EndTime = u"2024/05/30  02:00:00"_qs;
        e.InFile = u"zefr151a.24o"_qs;
        e.ObsUsed = u"95%"_qs;
        e.AntName = u"NONE            NONE"_qs;
        e.FixedAMB = u"100%"_qs;
        e.RefFrame1 = u"NAD_83(2011)(EPOCH:2010.0000)"_qs;
        e.RefFrame2 = u"ITRF2014 (EPOCH:2024.4099)"_qs;
        e.ARP = u"0.000"_qs;
        e.ORMS = u"0.010"_qs;
        e.X_n3 = u"766681.326"_qs;
        e.dX_n3 = u"0.014"_qs;
        e.X_ig = u"766680.442"_qs;
        e.dX_ig = u"0.014"_qs;
        e.Y_n3 = u"-5571330.066"_qs;
        e.dY_n3 = u"0.006"_qs;
        e.Y_ig = u"-5571328.511"_qs;
        e.dY_ig = u"0.006"_qs;
        e.Z_n3 = u"2998751.262"_qs;
        e.dZ_n3 = u"0.004"_qs;
        e.Z_ig = u"2998751.104"_qs;
        e.dZ_ig = u"0.004"_qs;
        e.Lat1 = u"28.227589619444"_qs;  // 28 13 39.32263
        e.Lat1RMS = u"0.003"_qs;
        e.Lat2 = u"28.227595450000"_qs;  // 28 13 39.34362
        e.Lat2RMS = u"0.003"_qs;
        e.Lon1 = u"82.164631050000"_qs;  // W 82  9 52.67178
        e.Lon1RMS = u"0.015"_qs;
        e.Lon2 = u"82.164637811111"_qs;  // W 82  9 52.69612
        e.Lon2RMS = u"0.015"_qs;
        e.EHeight1 = u"0.116"_qs;
        e.EHeight1RMS = u"0.006"_qs;
        e.EHeight2 = u"-1.422"_qs;
        e.EHeight2RMS = u"0.006"_qs;
        e.OrthoH = u"26.321"_qs;
        e.OrthoRMS = u"0.061"_qs;
        e.UTMY = u"3122963.413"_qs;
        e.SPCY = u"431440.257"_qs;
        e.UTMX = u"385727.644"_qs;
        e.SPCX = u"183841.671"_qs;
        e.SiteList = u"BRTW,DUNN,FLWE"_qs;
        const tParseResult r = ParseFile(Sample(u"zefr-opus.txt"_qs));
        CompareRecords(r.Values, e);
        QCOMPARE(r.Missing, QString());
    }

    void hikbSouthernNoGeoidIgsStations()
    {
        tOValues e;
        e.Ephemeris = u"precise"_qs;
        e.Software = u"page5  2008.25 master280.pl 160321"_qs;
        e.StartTime = u"2024/03/01  00:00:00"_qs;
        e.EndTime = u"2024/03/01  03:00:00"_qs;
        e.InFile = u"hikb061a.24o"_qs;
        e.ObsUsed = u"98%"_qs;
        e.AntName = u"NONE            NONE"_qs;
        e.FixedAMB = u"86%"_qs;
        e.RefFrame1 = u"NAD_83(2011)(EPOCH:2010.0000)"_qs;
        e.RefFrame2 = u"ITRF2014 (EPOCH:2024.1641)"_qs;
        e.ARP = u"0.000"_qs;
        e.ORMS = u"0.014"_qs;
        e.X_n3 = u"-5060142.450"_qs;
        e.dX_n3 = u"0.032"_qs;
        e.X_ig = u"-5060143.687"_qs;
        e.dX_ig = u"0.032"_qs;
        e.Y_n3 = u"149883.062"_qs;
        e.dY_n3 = u"0.023"_qs;
        e.Y_ig = u"149885.063"_qs;
        e.dY_ig = u"0.023"_qs;
        e.Z_n3 = u"-3867002.703"_qs;
        e.dZ_n3 = u"0.074"_qs;
        e.Z_ig = u"-3867001.851"_qs;
        e.dZ_ig = u"0.074"_qs;
        e.Lat1 = u"-37.561050430556"_qs;  // -37 33 39.78155
        e.Lat1RMS = u"0.079"_qs;
        e.Lat2 = u"-37.561037230556"_qs;  // -37 33 39.73403
        e.Lat2RMS = u"0.079"_qs;
        // West longitudes above 180 in the eastern hemisphere, as the report writes them.
        e.Lon1 = u"181.696623519444"_qs;  // 181 41 47.84467
        e.Lon1RMS = u"0.023"_qs;
        e.Lon2 = u"181.696645738889"_qs;  // 181 41 47.92466
        e.Lon2RMS = u"0.023"_qs;
        e.EHeight1 = u"106.899"_qs;
        e.EHeight1RMS = u"0.020"_qs;
        e.EHeight2 = u"107.406"_qs;
        e.EHeight2RMS = u"0.020"_qs;
        // No geoid: "ORTHO HGT: [No NGS Geoid Model Available.]" has no numbers.
        e.UTMY = u"5842087.278"_qs;
        e.SPCY = u"Please"_qs;  // "Please manually select" stands in the state plane column
        e.UTMX = u"615114.257"_qs;
        e.SPCX = u"SPC"_qs;
        // The three rows have no PID.
        e.SiteList = u"AUCK,TIDB,WGTN"_qs;
        const tParseResult r = ParseFile(Sample(u"hikb-opus.txt"_qs));
        CompareRecords(r.Values, e);
        QCOMPARE(r.Missing, u"Ortho HGT;Ortho RMS"_qs);
    }

    void sampleSpotChecks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // LF only, no final line end: the station table must end at its empty line.
        QTest::newRow("california_sites") << "OPUS-california.txt" << "SiteList" << "P467,P567,P572";
        QTest::newRow("california_start") << "OPUS-california.txt" << "StartTime" << "2024/04/30  15:51:00";
        // The STOP: label ends at column 58 of the trimmed line: the columns alone cut the date.
        QTest::newRow("california_end") << "OPUS-california.txt" << "EndTime" << "2024/04/30  22:51:00";
        // The second frame's ")" stands in column 80.
        QTest::newRow("california_frame2") << "OPUS-california.txt" << "RefFrame2" << "ITRF2014 (EPOCH:2024.3301)";
        QTest::newRow("california_lat1") << "OPUS-california.txt" << "Lat1" << "36.350052488889";
        QTest::newRow("california_lon1") << "OPUS-california.txt" << "Lon1" << "118.763842469444";
        QTest::newRow("ccj2_lon_above_180") << "ccj2-opus.txt" << "Lon1" << "217.804969330556";
        QTest::newRow("ccj2_one_station_without_pid") << "ccj2-opus.txt" << "SiteList" << "CHNN,CKSV,OSN4";
        QTest::newRow("ccj2_fixed_amb") << "ccj2-opus.txt" << "FixedAMB" << "71%";
        QTest::newRow("sthl_negative_lat") << "sthl-opus.txt" << "Lat1" << "-15.942535188889";
        // OPUS-RS: one blank between date and time, no AMB: on the antenna line.
        QTest::newRow("rs_start_one_blank") << "zefr-opus-extended.txt" << "StartTime" << "2024/05/30 00:00:00";
        QTest::newRow("rs_no_fixed_amb") << "zefr-opus-extended.txt" << "FixedAMB" << "";
        QTest::newRow("rs_normalized_rms") << "zefr-opus-extended.txt" << "ORMS" << "0.535";
        QTest::newRow("rs_nine_sites") << "zefr-opus-extended.txt" << "SiteList"
                                       << "DLND,DUNN,FLCK,FLWE,GNVL,LBLL,OKCB,ORMD,WACH";
        QTest::newRow("rs_frame2_five_decimals") << "zefr-opus-extended.txt" << "RefFrame2"
                                                 << "ITRF2014 (EPOCH:2024.40995)";
        // 2004 layout: no "Northing (Y) [meters]" rows, so no UTM or state plane values.
        QTest::newRow("old_layout_no_utm") << "opus_2004_usgs.txt" << "UTMY" << "";
        QTest::newRow("old_layout_frame1") << "opus_2004_usgs.txt" << "RefFrame1" << "NAD83(CORS96)(EPOCH:2002.0000)";
        QTest::newRow("old_layout_lon_single_digit_seconds") << "opus_2004_usgs.txt" << "Lon1" << "114.719342730556";
        // The whole table is indented: the rows still have their PIDs.
        QTest::newRow("old_layout_indented_sites") << "opus_2004_usgs.txt" << "SiteList" << "ECHO,KING,LVWD";
        QTest::newRow("outlook_export_sites") << "akrogis-5306-20200823.txt" << "SiteList" << "AB28,AC51,MCES";
        QTest::newRow("outlook_export_arp") << "akrogis-5306-20200823.txt" << "ARP" << "0.0000";
        QTest::newRow("outlook_export_end") << "akrogis-5306-20200823.txt" << "EndTime" << "2020/08/23  23:59:00";
        QTest::newRow("static_2021_obs") << "opus_2021_static.txt" << "ObsUsed" << "51%";
        QTest::newRow("static_2021_ant") << "opus_2021_static.txt" << "AntName" << "EML_REACH_RS2   NONE";
        QTest::newRow("prmi_negative_height") << "prmi-opus.txt" << "EHeight1" << "-23.535";
    }
    void sampleSpotChecks()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(QString, value);
        const tParseResult r = ParseFile(Sample(file));
        for (const tOValuesField &f : OValuesFields())
            if (QString(f.Name) == field) {
                QCOMPARE(r.Values.*f.Member, value);
                return;
            }
        QFAIL("no such field");
    }

    void lineEndsAndEncodingsGiveOneRecord_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("lf_report") << "OPUS-california.txt";
        QTest::newRow("crlf_report") << "zefr-opus.txt";
        QTest::newRow("outlook_export") << "akrogis-5306-20200901.txt";
    }
    void lineEndsAndEncodingsGiveOneRecord()
    {
        QFETCH(QString, file);
        const QByteArray original = Bytes(Sample(file));
        QByteArray lf = original;
        lf.replace("\r\n", "\n");
        QByteArray crlf = lf;
        crlf.replace("\n", "\r\n");
        QByteArray utf16("\xff\xfe", 2);
        for (char c : crlf) {
            utf16.append(c);
            utf16.append('\0');
        }
        const tParseResult expected = ParseBytes(original);
        QVERIFY(!expected.Values.SiteList.isEmpty());
        CompareRecords(ParseBytes(lf).Values, expected.Values);
        CompareRecords(ParseBytes(crlf).Values, expected.Values);
        CompareRecords(ParseBytes(utf16).Values, expected.Values);
    }

    void tracingDoesNotChangeTheRecord()
    {
        // With a trace every line is cleaned and tokenised; without one most lines are dismissed
        // on their first word. Both must give the same record for every sample report.
        const QStringList names = QDir(QStringLiteral(SAMPLES_DIR "/opus-reports")).entryList({u"*.txt"_qs}, QDir::Files);
        QCOMPARE(names.size(), 25);
        for (const QString &name : names) {
            const QStringList lines = ReadReportLines(Bytes(Sample(name)), name, Reporter{});
            int traced = 0;
            Reporter r;
            r.debug = [&traced](const QString &) { ++traced; };
            const tParseResult withTrace = ParseReport(lines, name, r);
            const tParseResult plain = ParseReport(lines, name, Reporter{});
            QVERIFY2(withTrace.Values == plain.Values, qPrintable(name));
            QCOMPARE(withTrace.Missing, plain.Missing);
            QVERIFY(traced > 0);
            QVERIFY2(!plain.Values.StartTime.isEmpty(), qPrintable(name));
        }
    }

    void lineRules_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("arp_and_overall_rms")
            << QStringList{u"ARP HEIGHT: 2.0                               OVERALL RMS: 0.012(m)"_qs} << "ORMS" << "0.012";
        QTest::newRow("arp_as_written")
            << QStringList{u"ARP HEIGHT: 2.0                               OVERALL RMS: 0.012(m)"_qs} << "ARP" << "2.0";
        QTest::newRow("nav_file_obs_used")
            << QStringList{u"  NAV FILE: brdc1510.24n                         OBS USED:  6295 /  6535   :  96%"_qs}
            << "ObsUsed" << "96%";
        QTest::newRow("el_hgt_m_in_parentheses")
            << QStringList{u"    EL HGT:         1398.712(m)   0.033(m)              1397.999(m)   0.033(m)"_qs}
            << "EHeight2" << "1397.999";
        QTest::newRow("el_hgt_m_between_blanks")
            << QStringList{u"    EL HGT:         1398.712 m   0.033 M              1397.999 m   0.033 m"_qs}
            << "EHeight1RMS" << "0.033";
        QTest::newRow("el_hgt_trailing_m")
            << QStringList{u"    EL HGT:         1398.712 m   0.033 M              1397.999 m   0.033 m"_qs}
            << "EHeight2RMS" << "0.033";
        // Units formed again by a removal go too: "((M)m)" vanishes, " m m " becomes one blank.
        QTest::newRow("units_formed_by_removal")
            << QStringList{u"    EL HGT:   1.5((M)m)   0.2 m m 3.1"_qs} << "EHeight2" << "3.1";
        QTest::newRow("m_inside_words_stays")
            << QStringList{u"RINEX FILE: mm1.24m"_qs} << "InFile" << "mm1.24m";
        QTest::newRow("west_longitude_positive")
            << QStringList{u"     W LON:  111 34 19.91575      0.015(m)       111 34 19.92000      0.015(m)"_qs}
            << "Lon1" << "111.572198819444";
        QTest::newRow("east_longitude_ignored")
            << QStringList{u"     E LON:  248 25 40.08425      0.015(m)       248 25 40.08000      0.015(m)"_qs}
            << "Lon1" << "";
        QTest::newRow("one_frame_lat_right_is_zero_angle")
            << QStringList{u"       LAT:   40 12 34.56789      0.003(m)"_qs} << "Lat2" << "0.000000000000";
        QTest::newRow("ant_name_without_amb")
            << QStringList{u"  ANT NAME: NONE                              QUALITY IND.   3.24/ 44.03"_qs} << "FixedAMB" << "";
        QTest::newRow("ant_name_columns")
            << QStringList{u"  ANT NAME: TRM57971.00     NONE             # FIXED AMB:    33 /    33   : 100%"_qs}
            << "AntName" << "TRM57971.00     NONE";
        // The value five tokens after AMB: may be the last token kept, token 21.
        QTest::newRow("fixed_amb_in_token_21")
            << QStringList{u"  ANT NAME: f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 f13 f14 f15 AMB: 1 / 2 : 50%"_qs}
            << "FixedAMB" << "50%";
        QTest::newRow("ephemeris_without_bracket")
            << QStringList{u" EPHEMERIS: igs23122.eph                             STOP: 2024/04/30  22:51:00"_qs}
            << "Ephemeris" << "";
        QTest::newRow("ephemeris_without_close")
            << QStringList{u" EPHEMERIS: igs23122.eph [precise"_qs} << "Ephemeris" << "precise";
        QTest::newRow("labels_are_case_sensitive")
            << QStringList{u"  software: page5  2008.25 master240.pl 160321      START: 2024/05/30  00:00:00"_qs}
            << "StartTime" << "";
        QTest::newRow("later_line_overwrites")
            << QStringList{u"RINEX FILE: first.24o"_qs, u"RINEX FILE: second.24o"_qs} << "InFile" << "second.24o";
        QTest::newRow("northing_utm_and_spc")
            << QStringList{u"Northing (Y) [meters]     4024219.772           612842.492"_qs} << "SPCY" << "612842.492";
        QTest::newRow("easting_needs_meters_token")
            << QStringList{u"Easting (X)  [metres]      341727.091          2021197.302"_qs} << "UTMX" << "";
        // Column bounds: the last column of each stretch is kept, the one after it is not.
        QTest::newRow("software_columns_11_to_49")
            << QStringList{u"SOFTWARE: "_qs + QString(39, u's') + u"Q"_qs} << "Software" << QString(39, u's');
        QTest::newRow("ant_name_columns_11_to_35")
            << QStringList{u"ANT NAME: "_qs + QString(25, u'a') + u"Q"_qs} << "AntName" << QString(25, u'a');
        QTest::newRow("ref_frame_first_columns_12_to_45")
            << QStringList{u"REF FRAME: "_qs + QString(34, u'r') + u"Q"_qs} << "RefFrame1" << QString(34, u'r');
        QTest::newRow("start_time_columns_57_to_79_without_label")
            << QStringList{u"SOFTWARE:"_qs.leftJustified(56, u' ') + QString(23, u't') + u"Q"_qs} << "StartTime"
            << QString(23, u't');
        QTest::newRow("ref_frame_second_to_end_of_line")
            << QStringList{u" REF FRAME: NAD_83(2011)(EPOCH:2010.0000)              ITRF2014 (EPOCH:2024.3301) x"_qs}
            << "RefFrame2" << "ITRF2014 (EPOCH:2024.3301) x";
    }
    void lineRules()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, field);
        QFETCH(QString, value);
        const tParseResult r = ParseLines(lines);
        const QString expected = value;
        for (const tOValuesField &f : OValuesFields())
            if (QString(f.Name) == field) {
                QCOMPARE(r.Values.*f.Member, expected);
                return;
            }
        QFAIL("no such field");
    }

    void timesFromColumnsWithoutLabels()
    {
        // Without START: and STOP: the times stand in columns 57 to 79 of the trimmed line.
        const tParseResult r = ParseFile(ParserFixture(u"time_columns_no_labels.txt"_qs));
        QCOMPARE(r.Values.StartTime, u"2024/05/30  00:00:00"_qs);
        QCOMPARE(r.Values.EndTime, u"2024/05/30  02:00:00"_qs);
        QCOMPARE(r.Values.Ephemeris, u"ultra-rapid"_qs);
        QCOMPARE(r.Values.Software, u"page5  2008.25 master240.pl 160321"_qs);
    }

    void missingLabels_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("missing");
        QTest::newRow("arp_line_blank")
            << QStringList{u"ARP HEIGHT:"_qs} << "ARP Height;Overall RMS";
        QTest::newRow("lon_left_labels")
            << QStringList{u"     W LON:"_qs} << "LON RMS left";
        QTest::newRow("right_column_tested_with_second_frame")
            << QStringList{u" REF FRAME: NAD_83(2011)(EPOCH:2010.0000)              ITRF2014 (EPOCH:2024.3301)"_qs,
                           u"    EL HGT:         1398.712(m)   0.033(m)"_qs}
            << "EL HGT right;EL HGT RMS right";
        QTest::newRow("right_column_untested_without_second_frame")
            << QStringList{u"    EL HGT:         1398.712(m)"_qs} << "EL HGT RMS left";
        QTest::newRow("ant_name_with_amb_but_no_value")
            << QStringList{u"  ANT NAME: NONE            NONE              # FIXED AMB:"_qs} << "# Fixed Amb";
        // Token 21 is not searched for AMB:, so no fixed-ambiguity value is expected.
        QTest::newRow("amb_as_token_21_not_searched")
            << QStringList{u"  ANT NAME: f3 f4 f5 f6 f7 f8 f9 f10 f11 f12 f13 f14 f15 f16 f17 f18 f19 f20 AMB:"_qs}
            << "";
        QTest::newRow("ortho_without_geoid")
            << QStringList{u" ORTHO HGT: [No NGS Geoid Model Available.]"_qs} << "Ortho HGT;Ortho RMS";
        QTest::newRow("two_frame_ecef_blank_value")
            << QStringList{u"         X:     x(m)   0.019(m)          -2475274.384(m)   0.019(m)"_qs} << "ECEF NAD83 X";
        QTest::newRow("labels_in_order_found")
            << QStringList{u"RINEX FILE:"_qs, u" EPHEMERIS: igs.eph [precise]"_qs, u"  NAV FILE: brdc"_qs}
            << "RINEX Filename;EndTime;Observations Used";
        QTest::newRow("not_a_report") << QStringList{u"Read me"_qs, u"Nothing here."_qs} << "";
    }
    void missingLabels()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, missing);
        QCOMPARE(ParseLines(lines).Missing, missing);
    }

    void lonLeftBlank()
    {
        // Only the degrees are always written: a blank degrees text still reads as 0.
        const tParseResult r = ParseLines({u"     W LON:"_qs});
        QCOMPARE(r.Values.Lon1, u"0.000000000000"_qs);
        QCOMPARE(r.Values.Lon1RMS, QString());
    }

    void oneFrameEcef()
    {
        const tParseResult r = ParseFile(ParserFixture(u"one_frame_igs08.txt"_qs));
        const tOValues &v = r.Values;
        QCOMPARE(v.X_ig, u"-1344972.250"_qs);
        QCOMPARE(v.dX_ig, u"0.006"_qs);
        QCOMPARE(v.Y_ig, u"-4277794.943"_qs);
        QCOMPARE(v.dY_ig, u"0.007"_qs);
        QCOMPARE(v.Z_ig, u"4521882.301"_qs);
        QCOMPARE(v.dZ_ig, u"0.010"_qs);
        QCOMPARE(v.X_n3, QString());
        QCOMPARE(v.dZ_n3, QString());
        QCOMPARE(v.RefFrame1, u"IGS08 (EPOCH:2014.65658)"_qs);
        QCOMPARE(v.RefFrame2, QString());
        QCOMPARE(v.Lat1, u"45.431803255556"_qs);  // 45 25 54.49172
        QCOMPARE(v.Lat2, u"0.000000000000"_qs);
        QCOMPARE(v.EHeight1, u"1023.020"_qs);
        QCOMPARE(v.EHeight2, QString());
        QCOMPARE(v.ORMS, u"0.238"_qs);
        // No right-column label without a second frame, no fixed-ambiguity label without AMB:.
        QCOMPARE(r.Missing, QString());
    }

    void oneFrameEcefBlankRms()
    {
        const tParseResult r = ParseLines({u"         Y:    -4277794.943(m)   x"_qs});
        QCOMPARE(r.Values.Y_ig, u"-4277794.943"_qs);
        QCOMPARE(r.Missing, u"ECEF IGS08 dY"_qs);
    }

    void stations_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("sites");
        // Blank PIDs, duplicates in other letter case, end at the first empty line.
        QTest::newRow("blank_pid_duplicates_case") << "stations_blank_pid.txt" << "AUCK,chnn,CKSV,wgtn";
        QTest::newRow("indented_table") << "stations_indented_table.txt" << "ECHO,IGS1,LVWD";
        QTest::newRow("at_most_21_rows") << "stations_22_rows.txt"
                                         << "S001,S002,S003,S004,S005,S006,S007,S008,S009,S010,S011,S012,S013,"
                                            "S014,S015,S016,S017,S018,S019,S020,S021";
        // Two reports in one text: the later values win, sites of the last table.
        QTest::newRow("two_reports") << "two_reports.txt" << "DUNN";
    }
    void stations()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, sites);
        QCOMPARE(ParseFile(ParserFixture(fixture)).Values.SiteList, sites);
    }

    void stationRowsAreNotClassified()
    {
        // A row after the heading that looks like a report line is still a station row.
        const tParseResult r = ParseLines({u"BASE STATIONS USED"_qs, u"PID"_qs, u"ARP HEIGHT: 9.9"_qs, QString(),
                                           u"ARP HEIGHT: 1.5      OVERALL RMS: 0.1"_qs});
        QCOMPARE(r.Values.SiteList, u"HEIGHT:"_qs);
        QCOMPARE(r.Values.ARP, u"1.5"_qs);
    }

    void twoReportsLaterWins()
    {
        const tParseResult r = ParseFile(ParserFixture(u"two_reports.txt"_qs));
        QCOMPARE(r.Values.ARP, u"2.000"_qs);
        QCOMPARE(r.Values.ORMS, u"0.020"_qs);
    }

    void leadingQuoteDropped()
    {
        const tParseResult r = ParseFile(ParserFixture(u"quoted_start.txt"_qs));
        QCOMPARE(r.Values.ARP, u"1.234"_qs);
        // Only at the very start of the text.
        QCOMPARE(ParseLines({u"x"_qs, u"\"ARP HEIGHT: 1.234"_qs}).Values.ARP, QString());
    }

    void notAReport()
    {
        const tParseResult r = ParseFile(ParserFixture(u"not_a_report.txt"_qs));
        QCOMPARE(r.Values, tOValues());
        QCOMPARE(r.Missing, QString());
    }

    void statusAndDebug()
    {
        QStringList status, debug;
        Reporter rep;
        rep.status = [&](const QString &s) { status << s; };
        rep.debug = [&](const QString &s) { debug << s; };
        QStringList lines;
        for (int i = 0; i < 47; ++i)
            lines << u"  line  "_qs;
        lines[0] = u"  EL HGT:  1.5(m)  0.2 m  "_qs;
        ParseReport(lines, u"/r/a.txt"_qs, rep);
        QCOMPARE(status, (QStringList{u"Compile @ 23 of /r/a.txt"_qs, u"Compile @ 46 of /r/a.txt"_qs}));
        QCOMPARE(debug.size(), 47);
        // Trimmed, "(m)" gone, the trailing "m" cut (its blank stays).
        QCOMPARE(debug.first(), u"EL HGT:  1.5  0.2 "_qs);
        QCOMPARE(debug.last(), u"line"_qs);
    }

    void textAndLinesParseAlike()
    {
        const QString text = ReadReportText(Bytes(Sample(u"ccj2-opus.txt"_qs)), u"f"_qs, Reporter{});
        const tParseResult a = ParseReportText(text, u"f"_qs, Reporter{});
        const tParseResult b = ParseFile(Sample(u"ccj2-opus.txt"_qs));
        CompareRecords(a.Values, b.Values);
        QCOMPARE(a.Missing, b.Missing);
        QCOMPARE(a.Values.SiteList, u"CHNN,CKSV,OSN4"_qs);
    }

    void decodeReportTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("day");
        // 2024/05/30 is day 45442 of the day count that starts on 1899/12/30.
        QTest::newRow("two_blanks") << "2024/05/30  02:00:00" << 45442 + 2.0 / 24;
        QTest::newRow("one_blank") << "2024/05/30 02:00:00" << 45442 + 2.0 / 24;
        QTest::newRow("surrounding_blanks") << "  2024/05/30  02:00:00  " << 45442 + 2.0 / 24;
        QTest::newRow("too_short") << "2024/05/30 2:00:0" << 0.0;
        QTest::newRow("eighteen_characters") << "2024/05/30 2:00:00" << 0.0;
        QTest::newRow("columns_cut_label") << ": 2024/04/30  22:51:00" << 0.0;
        QTest::newRow("bad_year") << "20x4/05/30  02:00:00" << 0.0;
        QTest::newRow("impossible_date") << "2024/02/30  02:00:00" << 0.0;
        QTest::newRow("impossible_time") << "2024/05/30  25:00:00" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void decodeReportTime()
    {
        QFETCH(QString, text);
        QFETCH(double, day);
        QVERIFY2(std::fabs(DecodeReportTime(text) - day) < 1e-9, qPrintable(QString::number(DecodeReportTime(text), 'f', 9)));
    }

    void deltaTime_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("delta");
        QTest::newRow("two_hours") << "2024/05/30  00:00:00" << "2024/05/30  02:00:00" << "02:00:00";
        QTest::newRow("across_midnight") << "2024/04/30  09:00:00" << "2024/05/01  05:00:00" << "20:00:00";
        QTest::newRow("over_a_day") << "2024/04/30  09:00:00" << "2024/05/01  11:03:04" << "26:03:04";
        QTest::newRow("both_missing") << "" << "" << "00:00:00";
        QTest::newRow("start_missing_counts_from_day_0") << "" << "2024/05/30  02:00:00" << "1090610:00:00";
        QTest::newRow("negative_span") << "2024/05/30  02:00:00" << "2024/05/30  00:30:15" << "-01:29:45";
        QTest::newRow("end_missing") << "2024/05/30  00:00:00" << "" << "-1090608:00:00";
    }
    void deltaTime()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, delta);
        tOValues v;
        v.StartTime = start;
        v.EndTime = end;
        QCOMPARE(DeltaTimeText(v), delta);
    }

    void dataRow_data()
    {
        QTest::addColumn<bool>("ecef");
        QTest::addColumn<QStringList>("cells");
        const QStringList head{u"2024/05/30  00:00:00"_qs, u"2024/05/30  02:00:00"_qs, u"02:00:00"_qs, u"InFile"_qs,
                               u"ORMS"_qs, u"ObsUsed"_qs, u"FixedAMB"_qs, u"ARP"_qs, u"AntName"_qs, u"RefFrame1"_qs};
        const QStringList ecef1{u"X_n3"_qs, u"dX_n3"_qs, u"Y_n3"_qs, u"dY_n3"_qs, u"Z_n3"_qs, u"dZ_n3"_qs};
        const QStringList middle{u"Lat1"_qs, u"Lat1RMS"_qs, u"Lon1"_qs, u"Lon1RMS"_qs, u"EHeight1"_qs,
                                 u"EHeight1RMS"_qs, u"OrthoH"_qs, u"OrthoRMS"_qs, u"UTMX"_qs, u"UTMY"_qs,
                                 u"SPCX"_qs, u"SPCY"_qs, u"RefFrame2"_qs};
        const QStringList ecef2{u"X_ig"_qs, u"dX_ig"_qs, u"Y_ig"_qs, u"dY_ig"_qs, u"Z_ig"_qs, u"dZ_ig"_qs};
        const QStringList tail{u"Lat2"_qs, u"Lat2RMS"_qs, u"Lon2"_qs, u"Lon2RMS"_qs, u"EHeight2"_qs,
                               u"EHeight2RMS"_qs, u"Software"_qs, u"\"Filename\""_qs, u"\"Ephemeris\""_qs,
                               u"\"SiteList\""_qs};
        QTest::newRow("ecef_off_33_cells") << false << head + middle + tail;
        QTest::newRow("ecef_on_45_cells") << true << head + ecef1 + middle + ecef2 + tail;
    }
    void dataRow()
    {
        QFETCH(bool, ecef);
        QFETCH(QStringList, cells);
        tOValues v = NamedRecord();
        v.StartTime = u"2024/05/30  00:00:00"_qs;
        v.EndTime = u"2024/05/30  02:00:00"_qs;
        QCOMPARE(cells.size(), ecef ? 45 : 33);
        QCOMPARE(DataRow(v, ecef).split(u'\t'), cells);
    }

    void dataRowOfEmptyRecord()
    {
        tOValues v;
        v.Filename = u"readme.txt"_qs;
        const QString row = DataRow(v, false);
        QCOMPARE(row, u"\t\t00:00:00"_qs + QString(28, u'\t') + u"\"readme.txt\"\t\"\"\t\"\""_qs);
        QCOMPARE(row.count(u'\t'), 32);
    }
};

QTEST_GUILESS_MAIN(TestParser)
#include "test_parser.moc"
