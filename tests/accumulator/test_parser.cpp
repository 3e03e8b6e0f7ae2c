// The report parser: whole reports of each layout field by field, each line rule, the station
// table, report times and the data row.
#include "acctestutil.h"
#include "numberformat.h"
#include "reportparser.h"
#include "reportreader.h"

#include <QtTest>

using namespace acctest;

namespace {

QString ParserFixture(const QString &name)
{
    return QStringLiteral(TEST_DATA_DIR "/accumulator/parser/") + name;
}

ParseResult ParseBytes(const QByteArray &bytes, const Reporter &r = Reporter{})
{
    return ParseReport(ReadReportLines(bytes, u"f"_qs, Reporter{}), u"f"_qs, r);
}

ParseResult ParseFile(const QString &path)
{
    return ParseBytes(Bytes(path));
}

ParseResult ParseLines(const QStringList &lines, const Reporter &r = Reporter{})
{
    return ParseReport(lines, u"f"_qs, r);
}

// Record with every field set to its own name (times left for the caller).
SolutionRecord NamedRecord()
{
    SolutionRecord v;
    for (const SolutionField &f : SolutionFields())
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

    void currentReportEveryField_data()
    {
        // One report saved three ways; every copy must give the same record.
        QTest::addColumn<QString>("fixture");
        QTest::newRow("crlf") << "current_crlf.txt";
        // The station table must end at its empty line, not at a line end after the last row.
        QTest::newRow("lf_without_final_line_end") << "current_lf.txt";
        // The byte-order mark spoils only the "FILE:" line, which carries nothing we read.
        QTest::newRow("utf16_with_bom") << "current_utf16.txt";
    }
    void currentReportEveryField()
    {
        QFETCH(QString, fixture);
        SolutionRecord e;
        e.Ephemeris = u"rapid"_qs;
        e.Software = u"page5  2008.25 master244.pl 160321"_qs;
        // Taken after the START: and STOP: labels: columns 57 to 79 alone would cut the STOP date.
        e.StartTime = u"2024/05/21  01:00:00"_qs;
        e.EndTime = u"2024/05/21  04:30:00"_qs;
        e.InFile = u"tmbr142b.24o"_qs;
        e.ObsUsed = u"96%"_qs;
        e.AntName = u"TRM59800.00     SCIS"_qs;
        e.FixedAMB = u"93%"_qs;
        e.RefFrame1 = u"NAD_83(2011)(EPOCH:2010.0000)"_qs;
        e.RefFrame2 = u"ITRF2014 (EPOCH:2024.3852)"_qs;  // ")" in column 80
        e.ARP = u"1.832"_qs;
        e.ORMS = u"0.012"_qs;
        e.X_n3 = u"-2459101.617"_qs;
        e.dX_n3 = u"0.011"_qs;
        e.X_ig = u"-2459102.598"_qs;
        e.dX_ig = u"0.011"_qs;
        e.Y_n3 = u"-3845412.305"_qs;
        e.dY_n3 = u"0.018"_qs;
        e.Y_ig = u"-3845410.882"_qs;
        e.dY_ig = u"0.018"_qs;
        e.Z_n3 = u"4516237.774"_qs;
        e.dZ_n3 = u"0.009"_qs;
        e.Z_ig = u"4516237.752"_qs;
        e.dZ_ig = u"0.009"_qs;
        e.Lat1 = u"45.368167825000"_qs;  // 45 22  5.40417
        e.Lat1RMS = u"0.008"_qs;
        e.Lat2 = u"45.368171950000"_qs;  // 45 22  5.41902
        e.Lat2RMS = u"0.008"_qs;
        e.Lon1 = u"122.603284075000"_qs;  // W 122 36 11.82267
        e.Lon1RMS = u"0.013"_qs;
        e.Lon2 = u"122.603302044444"_qs;  // W 122 36 11.88736
        e.Lon2RMS = u"0.013"_qs;
        e.EHeight1 = u"211.487"_qs;
        e.EHeight1RMS = u"0.019"_qs;
        e.EHeight2 = u"210.652"_qs;
        e.EHeight2RMS = u"0.019"_qs;
        e.OrthoH = u"234.316"_qs;
        e.OrthoRMS = u"0.044"_qs;
        e.UTMY = u"5026305.144"_qs;
        e.SPCY = u"194836.582"_qs;
        e.UTMX = u"530960.219"_qs;
        e.SPCX = u"2347120.905"_qs;
        e.SiteList = u"ORBN,ORMO,ORSE"_qs;
        CompareRecords(ParseFile(Report(fixture)).Values, e);
    }

    void internationalReportEveryField()
    {
        SolutionRecord e;
        e.Ephemeris = u"rapid"_qs;
        e.Software = u"page5  2008.25 master283.pl 160321"_qs;
        e.StartTime = u"2024/04/01  02:00:00"_qs;
        e.EndTime = u"2024/04/01  06:00:00"_qs;
        e.InFile = u"wlbr092c.24o"_qs;
        e.ObsUsed = u"96%"_qs;
        e.AntName = u"NONE            NONE"_qs;
        e.FixedAMB = u"75%"_qs;
        e.RefFrame1 = u"NAD_83(2011)(EPOCH:2010.0000)"_qs;
        e.RefFrame2 = u"ITRF2014 (EPOCH:2024.2500)"_qs;
        e.ARP = u"0.000"_qs;
        e.ORMS = u"0.018"_qs;
        e.X_n3 = u"-2368291.403"_qs;
        e.dX_n3 = u"0.041"_qs;
        e.X_ig = u"-2368292.566"_qs;
        e.dX_ig = u"0.041"_qs;
        e.Y_n3 = u"4886305.129"_qs;
        e.dY_n3 = u"0.057"_qs;
        e.Y_ig = u"4886306.918"_qs;
        e.dY_ig = u"0.057"_qs;
        e.Z_n3 = u"-3349512.880"_qs;
        e.dZ_n3 = u"0.033"_qs;
        e.Z_ig = u"-3349511.972"_qs;
        e.dZ_ig = u"0.033"_qs;
        e.Lat1 = u"-31.907667550000"_qs;  // -31 54 27.60318
        e.Lat1RMS = u"0.036"_qs;
        e.Lat2 = u"-31.907659558333"_qs;  // -31 54 27.57441
        e.Lat2RMS = u"0.036"_qs;
        // West longitudes above 180 in the eastern hemisphere, as the report writes them.
        e.Lon1 = u"244.138527902778"_qs;  // 244  8 18.70045
        e.Lon1RMS = u"0.048"_qs;
        e.Lon2 = u"244.138514977778"_qs;  // 244  8 18.65392
        e.Lon2RMS = u"0.048"_qs;
        e.EHeight1 = u"34.906"_qs;
        e.EHeight1RMS = u"0.062"_qs;
        e.EHeight2 = u"35.317"_qs;
        e.EHeight2RMS = u"0.062"_qs;
        // No geoid: "ORTHO HGT: [No NGS Geoid Model Available.]" has no numbers.
        e.UTMY = u"6468905.774"_qs;
        e.SPCY = u"Please"_qs;  // "Please manually select" stands in the state plane column
        e.UTMX = u"393211.586"_qs;
        e.SPCX = u"SPC"_qs;
        // None of the three rows has a PID.
        e.SiteList = u"KLGR,NRSM,YRRA"_qs;
        CompareRecords(ParseFile(Report(u"international_no_pid.txt"_qs)).Values, e);
    }

    void layoutSpotChecks_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // 2004 layout: everything indented and spread wider, one blank between date and time.
        QTest::newRow("2004_start_one_blank") << "report_2004.txt" << "StartTime" << "2004/07/21 15:02:00";
        QTest::newRow("2004_end") << "report_2004.txt" << "EndTime" << "2004/07/21 19:47:30";
        QTest::newRow("2004_software") << "report_2004.txt" << "Software" << "page5 0310.28 master13.pl";
        QTest::newRow("2004_ant_name_alone") << "report_2004.txt" << "AntName" << "ASH700936D_M";
        QTest::newRow("2004_fixed_amb") << "report_2004.txt" << "FixedAMB" << "93%";
        QTest::newRow("2004_obs_used") << "report_2004.txt" << "ObsUsed" << "94%";
        QTest::newRow("2004_frame1") << "report_2004.txt" << "RefFrame1" << "NAD83(CORS96)(EPOCH:2002.0000)";
        QTest::newRow("2004_frame2_far_right") << "report_2004.txt" << "RefFrame2" << "ITRF00 (EPOCH:2004.5537)";
        QTest::newRow("2004_lat1") << "report_2004.txt" << "Lat1" << "39.486684472222";  // 39 29 12.06410
        // "111 23 6.47092": single-digit seconds without a leading blank.
        QTest::newRow("2004_lon_single_digit_seconds") << "report_2004.txt" << "Lon1" << "111.385130811111";
        QTest::newRow("2004_lon2") << "report_2004.txt" << "Lon2" << "111.385146050000";  // 111 23 6.52578
        QTest::newRow("2004_ecef_wide_columns") << "report_2004.txt" << "X_n3" << "-1804216.947";
        QTest::newRow("2004_el_hgt_right") << "report_2004.txt" << "EHeight2" << "1687.512";
        QTest::newRow("2004_ortho") << "report_2004.txt" << "OrthoH" << "1704.876";
        QTest::newRow("2004_ortho_rms") << "report_2004.txt" << "OrthoRMS" << "0.030";
        // No "Northing (Y) [meters]" rows, only "UTM(Zone 12):" and "SPC(...)": no plane values.
        QTest::newRow("2004_no_utm") << "report_2004.txt" << "UTMY" << "";
        QTest::newRow("2004_no_spc") << "report_2004.txt" << "SPCX" << "";
        // The whole table is indented: the rows still have their PIDs.
        QTest::newRow("2004_indented_sites") << "report_2004.txt" << "SiteList" << "EPHR,PRCE,SPFK";
        // OPUS-RS: one blank between date and time, no AMB: on the antenna line.
        QTest::newRow("rs_start_one_blank") << "opus_rs.txt" << "StartTime" << "2023/09/01 10:15:00";
        QTest::newRow("rs_end_one_blank") << "opus_rs.txt" << "EndTime" << "2023/09/01 11:05:30";
        QTest::newRow("rs_software") << "opus_rs.txt" << "Software" << "rsgps  1.38 RS272.prl 1.99.3";
        QTest::newRow("rs_ant_name_before_quality") << "opus_rs.txt" << "AntName" << "NONE";
        QTest::newRow("rs_no_fixed_amb") << "opus_rs.txt" << "FixedAMB" << "";
        QTest::newRow("rs_normalized_rms") << "opus_rs.txt" << "ORMS" << "0.412";
        QTest::newRow("rs_frame2_five_decimals") << "opus_rs.txt" << "RefFrame2" << "ITRF2014 (EPOCH:2023.66712)";
        QTest::newRow("rs_lat1") << "opus_rs.txt" << "Lat1" << "46.066172075000";  // 46  3 58.21947
        QTest::newRow("rs_nine_sites") << "opus_rs.txt" << "SiteList" << "MNAI,MNBR,MNCB,MNHK,MNMC,MNML,MNPR,MNST,WIGB";
        // No state plane zone: the note's words stand where the numbers would.
        QTest::newRow("no_spc_northing") << "no_spc_zone.txt" << "SPCY" << "Please";
        QTest::newRow("no_spc_easting") << "no_spc_zone.txt" << "SPCX" << "SPC";
        QTest::newRow("no_spc_utm_still_read") << "no_spc_zone.txt" << "UTMY" << "5474107.680";
        QTest::newRow("no_spc_negative_height") << "no_spc_zone.txt" << "EHeight1" << "-14.962";
        QTest::newRow("no_spc_negative_height_right") << "no_spc_zone.txt" << "EHeight2" << "-15.783";
        QTest::newRow("no_spc_ortho") << "no_spc_zone.txt" << "OrthoH" << "3.417";
        QTest::newRow("no_spc_lon1") << "no_spc_zone.txt" << "Lon1" << "123.490660638889";  // 123 29 26.37830
        // One row without a PID among rows with one.
        QTest::newRow("no_spc_mixed_pid_rows") << "no_spc_zone.txt" << "SiteList" << "GBSN,WAFH,WAPT";
        // Outlook's text export of a report with the extended output: mail headers, safelinks
        // and the XYZ, LLH, G-file and covariance blocks must leave the record alone.
        QTest::newRow("extended_sites") << "extended_outlook.txt" << "SiteList" << "SKWN,TLKT";
        QTest::newRow("extended_arp_four_decimals") << "extended_outlook.txt" << "ARP" << "0.0000";
        QTest::newRow("extended_start") << "extended_outlook.txt" << "StartTime" << "2024/07/01  00:00:00";
        QTest::newRow("extended_end") << "extended_outlook.txt" << "EndTime" << "2024/07/01  23:59:00";
        QTest::newRow("extended_ant_name") << "extended_outlook.txt" << "AntName" << "TRM115000.10    NONE";
        QTest::newRow("extended_x_right") << "extended_outlook.txt" << "X_ig" << "-2533409.071";
        QTest::newRow("extended_lat1") << "extended_outlook.txt" << "Lat1" << "62.588558094444";  // 62 35 18.80914
        QTest::newRow("extended_lon2") << "extended_outlook.txt" << "Lon2" << "150.157961694444";  // 150 9 28.66210
        // "APPROX ORTHO HGT:" of the new-frame preview is no ORTHO HGT line.
        QTest::newRow("extended_ortho") << "extended_outlook.txt" << "OrthoH" << "166.019";
        // The right-hand labels stand one column further left than in other reports.
        QTest::newRow("one_left_obs") << "columns_one_left.txt" << "ObsUsed" << "55%";
        QTest::newRow("one_left_ant") << "columns_one_left.txt" << "AntName" << "EML_REACH_RS3   NONE";
        QTest::newRow("one_left_fixed_amb") << "columns_one_left.txt" << "FixedAMB" << "61%";
        QTest::newRow("one_left_software") << "columns_one_left.txt" << "Software" << "page5  2008.25 master88.pl 160321";
        QTest::newRow("one_left_end") << "columns_one_left.txt" << "EndTime" << "2023/09/14  11:40:00";
        QTest::newRow("one_left_orms") << "columns_one_left.txt" << "ORMS" << "0.027";
    }
    void layoutSpotChecks()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, field);
        QFETCH(QString, value);
        const ParseResult r = ParseFile(Report(fixture));
        const QString *actual = Field(r.Values, field);
        QVERIFY2(actual, qPrintable(field));
        QCOMPARE(*actual, value);
    }

    void missingOfWholeReports_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("noGeoidModel");
        QTest::newRow("current") << "current_crlf.txt" << "" << false;
        QTest::newRow("2004_layout") << "report_2004.txt" << "" << false;
        // No AMB: on the antenna line is not a missing value.
        QTest::newRow("opus_rs") << "opus_rs.txt" << "" << false;
        // A mark outside every geoid model: complete without an orthometric height.
        QTest::newRow("no_geoid") << "international_no_pid.txt" << "" << true;
        QTest::newRow("no_geoid_wide_blanks") << "no_geoid_model.txt" << "" << true;
        // The same report with the values gone from its ORTHO HGT line: that is missing.
        QTest::newRow("ortho_values_lost") << "ortho_values_lost.txt" << "Ortho HGT;Ortho RMS" << false;
        QTest::newRow("no_spc_zone") << "no_spc_zone.txt" << "" << false;
        QTest::newRow("extended_outlook") << "extended_outlook.txt" << "" << false;
    }
    void missingOfWholeReports()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, missing);
        QFETCH(bool, noGeoidModel);
        const ParseResult r = ParseFile(Report(fixture));
        QCOMPARE(r.Missing, missing);
        QCOMPARE(r.NoGeoidModel, noGeoidModel);
        if (noGeoidModel) {
            QCOMPARE(r.Values.OrthoH, QString());
            QCOMPARE(r.Values.OrthoRMS, QString());
            // The rest of the report is read as ever.
            QVERIFY(!r.Values.EHeight1.isEmpty());
            QVERIFY(!r.Values.UTMY.isEmpty());
        }
    }

    void noGeoidModel_data()
    {
        // The lines of a report, whether they say no geoid model covers the mark, the heights
        // read, and the labels missing.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("noGeoidModel");
        QTest::addColumn<QString>("orthoH");
        QTest::addColumn<QString>("missing");
        const QString heights = u" ORTHO HGT:          234.316(m)   0.044(m) [NAVD88 (Computed using GEOID18)]"_qs;
        const QString noModel = u" ORTHO HGT: [No NGS Geoid Model Available.]"_qs;
        QTest::newRow("as_written") << QStringList{noModel} << true << "" << "";
        QTest::newRow("wide_blanks")
            << QStringList{u" ORTHO HGT:    [No  NGS Geoid   Model Available.]"_qs} << true << "" << "";
        QTest::newRow("other_letter_case_no_full_stop")
            << QStringList{u"ORTHO HGT: [no ngs geoid model available]"_qs} << true << "" << "";
        QTest::newRow("heights_given") << QStringList{heights} << false << "234.316" << "";
        QTest::newRow("label_alone") << QStringList{u" ORTHO HGT:"_qs} << false << "" << "Ortho HGT;Ortho RMS";
        QTest::newRow("note_cut_short")
            << QStringList{u" ORTHO HGT: [No NGS]"_qs} << false << "" << "Ortho HGT;Ortho RMS";
        // The last ORTHO HGT line decides, as it does for the values.
        QTest::newRow("heights_after_the_note") << QStringList{noModel, heights} << false << "234.316" << "";
        QTest::newRow("note_after_heights") << QStringList{heights, noModel} << true << "" << "";
        // "APPROX ORTHO HGT:" of the new-frame preview is no ORTHO HGT line.
        QTest::newRow("approx_line_is_not_it")
            << QStringList{u"APPROX ORTHO HGT: [No NGS Geoid Model Available.]"_qs} << false << "" << "";
    }
    void noGeoidModel()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, noGeoidModel);
        QFETCH(QString, orthoH);
        QFETCH(QString, missing);
        const ParseResult r = ParseLines(lines);
        QCOMPARE(r.NoGeoidModel, noGeoidModel);
        QCOMPARE(r.Values.OrthoH, orthoH);
        if (noGeoidModel)
            QCOMPARE(r.Values.OrthoRMS, QString());
        QCOMPARE(r.Missing, missing);
    }

    void tracingDoesNotChangeTheRecord_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const char *name : {"current_crlf.txt", "current_lf.txt", "current_utf16.txt", "report_2004.txt",
                                 "opus_rs.txt", "international_no_pid.txt", "no_geoid_model.txt", "no_spc_zone.txt",
                                 "extended_outlook.txt", "columns_one_left.txt"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void tracingDoesNotChangeTheRecord()
    {
        // With a trace every line is cleaned and tokenised; without one most lines are dismissed
        // on their first word. Both must give the same record.
        QFETCH(QString, fixture);
        const QStringList lines = ReadReportLines(Bytes(Report(fixture)), fixture, Reporter{});
        QStringList traced;
        Reporter r;
        r.debug = [&traced](const QString &s) { traced << s; };
        const ParseResult withTrace = ParseReport(lines, fixture, r);
        const ParseResult plain = ParseReport(lines, fixture, Reporter{});
        CompareRecords(withTrace.Values, plain.Values);
        QCOMPARE(withTrace.Missing, plain.Missing);
        QCOMPARE(withTrace.NoGeoidModel, plain.NoGeoidModel);
        QVERIFY(!traced.isEmpty());
        QVERIFY(!plain.Values.StartTime.isEmpty());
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
        const ParseResult r = ParseLines(lines);
        const QString expected = value;
        for (const SolutionField &f : SolutionFields())
            if (QString(f.Name) == field) {
                QCOMPARE(r.Values.*f.Member, expected);
                return;
            }
        QFAIL("no such field");
    }

    void timesFromColumnsWithoutLabels()
    {
        // Without START: and STOP: the times stand in columns 57 to 79 of the trimmed line.
        const ParseResult r = ParseFile(ParserFixture(u"time_columns_no_labels.txt"_qs));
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
        QTest::newRow("ortho_without_geoid_model_is_complete")
            << QStringList{u" ORTHO HGT: [No NGS Geoid Model Available.]"_qs} << "";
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
        const ParseResult r = ParseLines({u"     W LON:"_qs});
        QCOMPARE(r.Values.Lon1, u"0.000000000000"_qs);
        QCOMPARE(r.Values.Lon1RMS, QString());
    }

    void oneFrameEcef()
    {
        const ParseResult r = ParseFile(ParserFixture(u"one_frame_igs08.txt"_qs));
        const SolutionRecord &v = r.Values;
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
        const ParseResult r = ParseLines({u"         Y:    -4277794.943(m)   x"_qs});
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
        const ParseResult r = ParseLines({u"BASE STATIONS USED"_qs, u"PID"_qs, u"ARP HEIGHT: 9.9"_qs, QString(),
                                           u"ARP HEIGHT: 1.5      OVERALL RMS: 0.1"_qs});
        QCOMPARE(r.Values.SiteList, u"HEIGHT:"_qs);
        QCOMPARE(r.Values.ARP, u"1.5"_qs);
    }

    void twoReportsLaterWins()
    {
        const ParseResult r = ParseFile(ParserFixture(u"two_reports.txt"_qs));
        QCOMPARE(r.Values.ARP, u"2.000"_qs);
        QCOMPARE(r.Values.ORMS, u"0.020"_qs);
    }

    void leadingQuoteDropped()
    {
        const ParseResult r = ParseFile(ParserFixture(u"quoted_start.txt"_qs));
        QCOMPARE(r.Values.ARP, u"1.234"_qs);
        // Only at the very start of the text.
        QCOMPARE(ParseLines({u"x"_qs, u"\"ARP HEIGHT: 1.234"_qs}).Values.ARP, QString());
    }

    void notAReport()
    {
        const ParseResult r = ParseFile(ParserFixture(u"not_a_report.txt"_qs));
        QCOMPARE(r.Values, SolutionRecord());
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
        // The joined text's LF opens each following piece: it must not hide a blank PID column.
        const QString fixture = Report(u"international_no_pid.txt"_qs);
        const QString text = ReadReportText(Bytes(fixture), u"f"_qs, Reporter{});
        const ParseResult a = ParseReportText(text, u"f"_qs, Reporter{});
        const ParseResult b = ParseFile(fixture);
        CompareRecords(a.Values, b.Values);
        QCOMPARE(a.Missing, b.Missing);
        QCOMPARE(a.NoGeoidModel, b.NoGeoidModel);
        QCOMPARE(a.Values.SiteList, u"KLGR,NRSM,YRRA"_qs);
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
        QTest::newRow("sixty_seconds") << "2024/05/30  02:00:60" << 0.0;
        QTest::newRow("one_digit_month") << "2024/5/30  02:00:00" << 45442 + 2.0 / 24;
        QTest::newRow("one_digit_hour") << "2024/05/30   2:00:00" << 45442 + 2.0 / 24;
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
        SolutionRecord v;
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
        SolutionRecord v = NamedRecord();
        v.StartTime = u"2024/05/30  00:00:00"_qs;
        v.EndTime = u"2024/05/30  02:00:00"_qs;
        QCOMPARE(cells.size(), ecef ? 45 : 33);
        QCOMPARE(DataRow(v, ecef).split(u'\t'), cells);
        // A run keeps every row: one with twice its room (as Qt 6.4's += of a concatenation
        // makes it) costs a run of ten thousand reports some ten megabytes.
        const QString row = DataRow(v, ecef);
        QVERIFY2(row.capacity() < 2 * row.size(), qPrintable(QString::number(row.capacity())));
    }

    void dataRowOfEmptyRecord()
    {
        SolutionRecord v;
        v.Filename = u"readme.txt"_qs;
        const QString row = DataRow(v, false);
        QCOMPARE(row, u"\t\t00:00:00"_qs + QString(28, u'\t') + u"\"readme.txt\"\t\"\"\t\"\""_qs);
        QCOMPARE(row.count(u'\t'), 32);
    }
};

QTEST_GUILESS_MAIN(TestParser)
#include "test_parser.moc"
