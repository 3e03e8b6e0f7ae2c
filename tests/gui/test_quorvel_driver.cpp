// The submission driver without the window: batches in test mode and against the loopback
// server, archives, the intra-file delay, Cancel at each of its check points, the closing countdown.
#include "fileutil.h"
#include "numberformat.h"
#include "scratchfolder.h"
#include "submitdriver.h"
#include "test_quorvel_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>

namespace {

// The window's values as the batch reads them.
struct Values {
    QString filename;
    QString email = QStringLiteral("surveyor@example.org");
    bool extended = true;
    QString projectId;
    QString inc;
    QString exc;
    QString ifDelay = QStringLiteral("0.0");
    bool test = true;
    bool saveLogFile = false;
    bool abort = false;
    QStringList savedLogFiles;
};

BatchControls ControlsOf(Values &v)
{
    BatchControls c;
    c.filename = [&v] { return v.filename; };
    c.email = [&v] { return v.email; };
    c.extended = [&v] { return v.extended; };
    c.projectId = [&v] { return v.projectId; };
    c.inc = [&v] { return v.inc; };
    c.exc = [&v] { return v.exc; };
    c.ifDelay = [&v] { return v.ifDelay; };
    c.test = [&v] { return v.test; };
    c.saveLogFile = [&v] { return v.saveLogFile; };
    c.userAbort = [&v] { return v.abort; };
    c.idle = [] {};
    c.logFileSaved = [&v](const QString &path) { v.savedLogFiles << path; };
    return c;
}

QString ToQ(const char *text)
{
    return QString::fromUtf8(text);
}
QString ToQ(const QString &text)
{
    return text;
}
template <typename... A> QStringList Lines(const A &...items)
{
    return QStringList{ToQ(items)...};
}

template <typename T> QString TestLine(const T &file)
{
    return QStringLiteral("*** TEST MODE ***  Filename: '") + ToQ(file) + QStringLiteral("' would be submitted.");
}

} // namespace

class TestQuorvelDriver : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data; // fixture copies, without trailing delimiter
    RunScratchFolder m_run;
    QString m_temp; // the scratch folder, with trailing delimiter
    QuorvelServer m_server;

    // "{D}" is the fixture folder, "{T}" the scratch folder (with its delimiter).
    QString Expand(const QString &text) const
    {
        QString out = text;
        out.replace(QStringLiteral("{D}"), m_data);
        out.replace(QStringLiteral("{T}"), m_temp);
        return out;
    }
    QStringList Expand(const QStringList &lines) const
    {
        QStringList out;
        for (const QString &line : lines)
            out << Expand(line);
        return out;
    }
    // A queue of fixture names: each non-empty item gets the fixture folder in front.
    QString Queue(const QString &names) const
    {
        QStringList items = names.split(QLatin1Char(';'));
        for (QString &item : items)
            if (!item.isEmpty())
                item = m_data + QLatin1Char('/') + item;
        return items.join(QLatin1Char(';'));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.path();
        CopyFixtures(m_data, {QStringLiteral("static3h.18o"), QStringLiteral("short1h.18o"),
                              QStringLiteral("blankant.18o"), QStringLiteral("noant.18o"),
                              QStringLiteral("three.zip"), QStringLiteral("broken.zip")});
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("three.zip")), m_data + QStringLiteral("/UP.ZIP")));
        SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        QVERIFY2(m_run.isValid(), qPrintable(m_run.error()));
        m_temp = m_run.path();
        QVERIFY(m_server.start());
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
    }

    void testModeBatch_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("ignoreAnt");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("tally");  // submitted/refused/failed
        QTest::addColumn<int>("exitCode");   // of an automatic run that ended so
        const QString block = QStringLiteral("-Submit----:-----------");
        QTest::newRow("single file")
            << "static3h.18o" << "" << false
            << Lines(block, "   Process {D}/static3h.18o", TestLine("{D}/static3h.18o")) << "1/0/0" << 0;
        // Wildcards that matched nothing leave empty items behind.
        QTest::newRow("empty items are skipped")
            << ";;static3h.18o;" << "" << false
            << Lines(block, "   Process {D}/static3h.18o", TestLine("{D}/static3h.18o")) << "1/0/0" << 0;
        QTest::newRow("empty queue takes the file name field")
            << "" << "{D}/short1h.18o" << false
            << Lines(block, "   Process {D}/short1h.18o", TestLine("{D}/short1h.18o")) << "1/0/0" << 0;
        QTest::newRow("empty queue and empty field do nothing")
            << "" << "" << false << QStringList() << "0/0/0" << 2;
        QTest::newRow("only empty items: nothing to do") << ";;" << "" << false << QStringList() << "0/0/0" << 2;
        QTest::newRow("missing file")
            << "gone.18o" << "" << false << Lines(" File '{D}/gone.18o' does not exist! File skipped.") << "0/1/0"
            << 1;
        QTest::newRow("blank antenna is skipped")
            << "blankant.18o" << "" << false
            << Lines(block, "   Process {D}/blankant.18o",
                           " AntennaName is blank in {D}/blankant.18o! File skipped.")
            << "0/1/0" << 1;
        QTest::newRow("blank antenna is sent with -a")
            << "blankant.18o" << "" << true
            << Lines(block, "   Process {D}/blankant.18o",
                     "!! Antenna type '                    ' in {D}/blankant.18o is not of the IGS form (an upper-case "
                     "model of at most 16 characters and a 4-character radome, as in 'TRM59800.80     SCIT'): OPUS "
                     "may not know it",
                     TestLine("{D}/blankant.18o"))
            << "1/0/0" << 0;
        QTest::newRow("header without antenna line gives no file block")
            << "noant.18o" << "" << false << Lines(" ERROR: no antenna type found in {D}/noant.18o") << "0/1/0"
            << 1;
        QTest::newRow("bad files do not stop the batch")
            << "gone.18o;noant.18o;short1h.18o" << "" << false
            << Lines(" File '{D}/gone.18o' does not exist! File skipped.",
                           " ERROR: no antenna type found in {D}/noant.18o", block, "   Process {D}/short1h.18o",
                           TestLine("{D}/short1h.18o"))
            << "1/2/0" << 1;
    }
    void testModeBatch()
    {
        QFETCH(QString, queue);
        QFETCH(QString, field);
        QFETCH(bool, ignoreAnt);
        QFETCH(QStringList, expected);
        QFETCH(QString, tally);
        QFETCH(int, exitCode);
        Values v;
        v.filename = Expand(field);
        QString fileList = Queue(queue);
        QuorvelRecorder rec;
        BatchTally t;
        const BatchEnd end = RunBatch(fileList, m_temp, ignoreAnt, ControlsOf(v), rec.reporter(), &t);
        QCOMPARE(end, BatchEnd::Finished);
        QCOMPARE(rec.logLines(), Expand(expected));
        QCOMPARE(fileList, QString());
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(t.submitted).arg(t.refused).arg(t.failed), tally);
        QCOMPARE(BatchExitCode(end, t, 0), exitCode);
        // Nothing was sent, and the closing line says so.
        QVERIFY(t.testMode);
        QCOMPARE(t.wouldSubmit, t.submitted);
        QVERIFY2(BatchSummaryText(t).startsWith(QString::number(t.submitted)
                                                + QStringLiteral(" would be submitted (test mode; nothing was sent), ")),
                 qPrintable(BatchSummaryText(t)));
    }

    void batchSummaryText_data()
    {
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<int>("submitted");
        QTest::addColumn<int>("wouldSubmit");
        QTest::addColumn<int>("repliesNotSaved");
        QTest::addColumn<QString>("text");
        QTest::newRow("sent") << false << 3 << 0 << 0 << "3 submitted, 1 refused, 2 failed";
        QTest::newRow("test mode") << true << 3 << 3 << 0
                                   << "3 would be submitted (test mode; nothing was sent), 1 refused, 2 failed";
        QTest::newRow("test mode, nothing passed the checks")
            << true << 0 << 0 << 0 << "0 would be submitted (test mode; nothing was sent), 1 refused, 2 failed";
        // Test mode switched on in the middle of a batch: the files sent before are not hidden.
        QTest::newRow("test mode from the second file")
            << true << 3 << 2 << 0 << "1 submitted, 2 would be submitted (test mode), 1 refused, 2 failed";
        QTest::newRow("a reply file not written")
            << false << 3 << 0 << 1 << "3 submitted, 1 refused, 2 failed, 1 reply not saved";
        QTest::newRow("two reply files not written")
            << false << 3 << 0 << 2 << "3 submitted, 1 refused, 2 failed, 2 replies not saved";
    }
    void batchSummaryText()
    {
        QFETCH(bool, testMode);
        QFETCH(int, submitted);
        QFETCH(int, wouldSubmit);
        QFETCH(int, repliesNotSaved);
        QFETCH(QString, text);
        BatchTally t;
        t.testMode = testMode;
        t.submitted = submitted;
        t.wouldSubmit = wouldSubmit;
        t.repliesNotSaved = repliesNotSaved;
        t.refused = 1;
        t.failed = 2;
        QCOMPARE(BatchSummaryText(t), text);
    }

    void replyNotSavedEndsWithOne()
    {
        // Sent and answered, but the reply's file could not be written: the batch says so and an
        // automatic run ends with 1.
        m_server.forget();
        const QString folder = m_data + QStringLiteral("/sealed");
        QVERIFY(QDir().mkpath(folder));
        const QString obs = folder + QStringLiteral("/static3h.18o");
        QFile::remove(obs);
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("static3h.18o")), obs));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        Values v;
        v.test = false;
        v.saveLogFile = true;
        QString fileList = obs;
        QuorvelRecorder rec;
        BatchTally t;
        const BatchEnd end = RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter(), &t);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(QStringLiteral("%1/%2/%3/%4").arg(t.submitted).arg(t.refused).arg(t.failed).arg(t.repliesNotSaved),
                 QStringLiteral("1/0/0/1"));
        QCOMPARE(BatchExitCode(end, t, 0), 1);
        const QStringList lines = rec.logLines();
        QVERIFY2(lines.contains(QStringLiteral("Cannot write ") + folder
                                + QStringLiteral("/static3h.html: the folder is read-only")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("See HTML log file")));
        QCOMPARE(m_server.requests().size(), 1);
    }

    void batchExitCode_data()
    {
        QTest::addColumn<bool>("aborted");
        QTest::addColumn<int>("submitted");
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("anyItem");
        QTest::addColumn<int>("missingArguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("all answered") << false << 3 << 0 << 0 << true << 0 << 0;
        QTest::newRow("one failed transfer") << false << 2 << 0 << 1 << true << 0 << 1;
        QTest::newRow("one refused") << false << 2 << 1 << 0 << true << 0 << 1;
        QTest::newRow("a named file was missing") << false << 2 << 0 << 0 << true << 1 << 1;
        QTest::newRow("every named file missing") << false << 0 << 0 << 0 << false << 2 << 2;
        QTest::newRow("cancelled") << true << 1 << 0 << 0 << true << 0 << 1;
        QTest::newRow("cancelled before any file") << true << 0 << 0 << 0 << false << 0 << 1;
        // An archive with no entries: asked for, nothing sent.
        QTest::newRow("an item without files") << false << 0 << 0 << 0 << true << 0 << 1;
    }
    void batchExitCodeReplyNotSaved()
    {
        // Every file answered, one reply file lost: not a clean run.
        BatchTally t;
        t.submitted = 2;
        t.anyItem = true;
        QCOMPARE(BatchExitCode(BatchEnd::Finished, t, 0), 0);
        t.repliesNotSaved = 1;
        QCOMPARE(BatchExitCode(BatchEnd::Finished, t, 0), 1);
    }
    void batchExitCode()
    {
        QFETCH(bool, aborted);
        QFETCH(int, submitted);
        QFETCH(int, refused);
        QFETCH(int, failed);
        QFETCH(bool, anyItem);
        QFETCH(int, missingArguments);
        QFETCH(int, exitCode);
        BatchTally t;
        t.submitted = submitted;
        t.refused = refused;
        t.failed = failed;
        t.anyItem = anyItem;
        QCOMPARE(BatchExitCode(aborted ? BatchEnd::Aborted : BatchEnd::Finished, t, missingArguments), exitCode);
    }

    void fileBlockDebugLines_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three hours: static")
            << "static3h.18o" << true << "P1"
            << Lines("-Submit----:-----------", "   Process {D}/static3h.18o",
                           "     EMail 'surveyor@example.org'", "  Extended Y", "   Project 'P1'",
                           "   Antenna 'TRM57971.00     NONE'", "    Height '1.5000'", "    Static Y 180.00 minutes",
                           TestLine("{D}/static3h.18o"));
        QTest::newRow("one hour: not static")
            << "short1h.18o" << false << ""
            << Lines("-Submit----:-----------", "   Process {D}/short1h.18o",
                           "     EMail 'surveyor@example.org'", "  Extended N", "   Project ''",
                           "   Antenna 'TRM57971.00     NONE'", "    Height '2.0000'", "    Static N 60.00 minutes",
                           TestLine("{D}/short1h.18o"));
    }
    void fileBlockDebugLines()
    {
        QFETCH(QString, file);
        QFETCH(bool, extended);
        QFETCH(QString, project);
        QFETCH(QStringList, expected);
        Values v;
        v.extended = extended;
        v.projectId = project;
        QString fileList = Queue(file);
        QuorvelRecorder rec;
        rec.debugOn = true;
        RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter());
        QCOMPARE(rec.logLines(), Expand(expected));
    }

    // Packed, Hatanaka and zipped files go through as plain ones do; a file that does not is named
    // with its reason; a file that is sent all the same gets its warnings first.
    void packedWarnedAndRefusedFiles()
    {
        const QString fixtures = QStringLiteral(TEST_DATA_DIR "/uploader/");
        for (const QString &name : {u"packed_r3_crx_gz.zip"_qs, u"packed_r2.18d.gz"_qs, u"packed_r4.rnx.xz"_qs,
                                   u"bad_epoch_date.18o"_qs}) {
            QFile::remove(m_data + u'/' + name);
            QVERIFY(QFile::copy(fixtures + name, m_data + u'/' + name));
        }
        const auto label = [](const char *body, const char *text) -> QByteArray {
            return QByteArray(body).leftJustified(60, ' ') + text + '\n';
        };
        QVERIFY(WriteFileWhole(m_data + u"/site.18n"_qs,
                               label("     2.11           N: GPS NAV DATA", "RINEX VERSION / TYPE")
                                   + label("", "END OF HEADER")).isEmpty());
        // An archive of nothing: its end record only.
        QVERIFY(WriteFileWhole(m_data + u"/nothing.zip"_qs, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')).isEmpty());
        QVERIFY(WriteFileWhole(m_data + u"/warned.18o"_qs,
                               label("     2.11           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
                                   + label("1234                Unknown", "ANT # / TYPE")
                                   + label("       -0.0650        0.0000        0.0000", "ANTENNA: DELTA H/E/N")
                                   + label("     2    C1    L1", "# / TYPES OF OBSERV")
                                   + label("  2018     9    17     0     0    0.0000000     GPS", "TIME OF FIRST OBS")
                                   + label("  2018     9    17     0    10    0.0000000     GPS", "TIME OF LAST OBS")
                                   + label("", "END OF HEADER"))
                        .isEmpty());

        Values v;
        QString fileList = Queue(QStringLiteral("packed_r3_crx_gz.zip;packed_r2.18d.gz;packed_r4.rnx.xz;gone.zip;"
                                                "nothing.zip;site.18n;bad_epoch_date.18o;warned.18o"));
        QuorvelRecorder rec;
        rec.debugOn = true;
        BatchTally t;
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter(), &t), BatchEnd::Finished);
        const auto block = [](const QString &file, const char *antenna, const char *height, const char *span) {
            return Lines("-Submit----:-----------", u"   Process "_qs + file, "     EMail 'surveyor@example.org'", "  Extended Y",
                         "   Project ''", u"   Antenna '"_qs + ToQ(antenna) + u'\'', u"    Height '"_qs + ToQ(height) + u'\'',
                         u"    Static "_qs + ToQ(span) + u" minutes"_qs);
        };
        QStringList expected;
        expected << block(Expand(u"{T}packed_r3.crx.gz (from {D}/packed_r3_crx_gz.zip)"_qs), "LEIAR25.R3      LEIT",
                          "2.1775", "Y 180.00")
                 << TestLine(Expand(u"{T}packed_r3.crx.gz"_qs));
        expected << block(Expand(u"{D}/packed_r2.18d.gz"_qs), "TRM59800.80     SCIT", "1.5000", "Y 130.50")
                 << TestLine(Expand(u"{D}/packed_r2.18d.gz"_qs));
        expected << block(Expand(u"{D}/packed_r4.rnx.xz"_qs), "JAVRINGANT_DM   JVDM", "0.0650", "N 40.00")
                 << TestLine(Expand(u"{D}/packed_r4.rnx.xz"_qs));
        expected << Expand(u" File '{D}/gone.zip' does not exist! File skipped."_qs)
                 << Expand(u"ERROR no observation file in archive {D}/nothing.zip"_qs)
                 << Expand(u"ERROR not an observation file: {D}/site.18n (a navigation file)"_qs)
                 << Expand(u"ERROR epoch line 9 of {D}/bad_epoch_date.18o has an impossible date or time: "
                           u"\" 18  2 30  1  0  0.0000000  0  2G05G12\""_qs);
        const QString warned = Expand(u"{D}/warned.18o"_qs);
        expected << block(warned, "Unknown             ", "-0.0650", "N 10.00")
                 << u"!! Antenna type 'Unknown             ' in "_qs + warned
                        + u" is not of the IGS form (an upper-case model of at most 16 characters and a 4-character "
                          u"radome, as in 'TRM59800.80     SCIT'): OPUS may not know it"_qs
                 << u"!! Antenna height -0.0650 in "_qs + warned + u" is negative"_qs
                 << u"!! Observation span 10.00 minutes in "_qs + warned + u" is under 15 minutes"_qs
                 << u"!! No GPS carrier phase on two frequencies (L1 and L2) among the observation types of "_qs
                        + warned + u": OPUS processes dual-frequency GPS only"_qs
                 << TestLine(warned);
        QCOMPARE(rec.logLines(), expected);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(t.submitted).arg(t.refused).arg(t.failed), u"4/4/0"_qs);
    }

    void zipItems_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("lower-case extension") << "three.zip";
        QTest::newRow("upper-case extension is an archive too") << "UP.ZIP";
    }
    void zipItems()
    {
        QFETCH(QString, archive);
        Values v;
        v.ifDelay = QStringLiteral("0.2");
        QString fileList = Queue(archive + QStringLiteral(";static3h.18o"));
        QuorvelRecorder rec;
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter()), BatchEnd::Finished);

        // Three members, each with its block and upload, all before the one delay; then the next item.
        const QStringList events = rec.events;
        const qsizetype delay = events.indexOf(QStringLiteral("S:<delay>"));
        QVERIFY(delay > 0);
        QCOMPARE(events.count(QStringLiteral("S:<delay>")), 1);
        QStringList before, after;
        // A member is named with its archive beside it, the archive itself is never a file.
        const QString from = QStringLiteral(" (from ") + m_data + QLatin1Char('/') + archive + QLatin1Char(')');
        for (qsizetype i = 0; i < events.size(); ++i)
            if (events.at(i).startsWith(QLatin1String("   Process ")))
                (i < delay ? before : after) << events.at(i).mid(11);
        before.sort();
        QCOMPARE(before, Expand(Lines("{T}zipa.18o", "{T}zipb.18o", "{T}zipc.18o")).replaceInStrings(
                             QRegularExpression(QStringLiteral("$")), from));
        QCOMPARE(after, Expand(Lines("{D}/static3h.18o")));
        for (QString file : before)
            QVERIFY(events.contains(TestLine(file.chopped(from.size()))));
        QVERIFY(!events.contains(TestLine(m_data + QLatin1Char('/') + archive)));
        // Taking the next item emptied the scratch folder.
        QVERIFY(!QFile::exists(m_temp + QStringLiteral("zipa.18o")));
    }

    void brokenArchiveDoesNotStopBatch()
    {
        Values v;
        QString fileList = Queue(QStringLiteral("broken.zip;static3h.18o"));
        QuorvelRecorder rec;
        BatchTally t;
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter(), &t), BatchEnd::Finished);
        const QStringList lines = rec.logLines();
        QCOMPARE(lines.size(), 4);
        // One line names the archive and libzip's reason; the next item is still submitted.
        QVERIFY2(lines.at(0).startsWith(Expand(QStringLiteral("!!! Archive {D}/broken.zip cannot be opened: "))),
                 qPrintable(lines.at(0)));
        QVERIFY(lines.at(0).endsWith(QStringLiteral(". Archive skipped.")));
        QCOMPARE(lines.mid(1), Expand(Lines("-Submit----:-----------", "   Process {D}/static3h.18o",
                                            TestLine("{D}/static3h.18o"))));
        QCOMPARE(fileList, QString());
        QCOMPARE(t.submitted, 1);
        QCOMPARE(t.failed, 1);
        QCOMPARE(BatchExitCode(BatchEnd::Finished, t, 0), 1);
    }

    void unsafeScratchFolderYieldsNoFiles()
    {
        // Someone else's link where the scratch folder should be: nothing is deleted or submitted.
        const QString link = m_data + QStringLiteral("/scratch-link");
        QVERIFY(QFile::link(m_data, link));
        Values v;
        QString fileList = Queue(QStringLiteral("three.zip;static3h.18o"));
        QuorvelRecorder rec;
        QCOMPARE(RunBatch(fileList, link + QLatin1Char('/'), false, ControlsOf(v), rec.reporter()),
                 BatchEnd::Finished);
        const QStringList lines = rec.logLines();
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines) {
            QVERIFY2(line.startsWith(QLatin1String("!!! ")), qPrintable(line));
            QVERIFY(line.endsWith(QLatin1String(" skipped.")));
        }
        QVERIFY(QFile::exists(m_data + QStringLiteral("/static3h.18o")));
        QVERIFY(QFile::exists(m_data + QStringLiteral("/three.zip")));
        QFile::remove(link);
    }

    void delayBetweenItems_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QStringList>("expected");
        const QStringList s3 = Lines("-Submit----:-----------", "   Process {D}/static3h.18o", TestLine("{D}/static3h.18o"));
        const QStringList s1 = Lines("-Submit----:-----------", "   Process {D}/short1h.18o", TestLine("{D}/short1h.18o"));
        const QStringList wait = Lines("S:<delay>", "S:");
        QTest::newRow("two items: one delay between them") << "static3h.18o;short1h.18o" << "0.2" << s3 + wait + s1;
        QTest::newRow("one item: no delay after the last") << "static3h.18o" << "0.2" << s3;
        QTest::newRow("delay zero") << "static3h.18o;short1h.18o" << "0.0" << s3 + s1;
        QTest::newRow("delay not a number") << "static3h.18o;short1h.18o" << "soon" << s3 + s1;
        QTest::newRow("an empty item still delays") << ";static3h.18o" << "0.2" << wait + s3;
    }
    void delayBetweenItems()
    {
        QFETCH(QString, queue);
        QFETCH(QString, delay);
        QFETCH(QStringList, expected);
        Values v;
        v.ifDelay = delay;
        QString fileList = Queue(queue);
        QuorvelRecorder rec;
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter()), BatchEnd::Finished);
        QCOMPARE(rec.events, Expand(expected));
        if (expected.contains(QStringLiteral("S:<delay>")))
            QCOMPARE(rec.statuses.first(), QStringLiteral(" Intra File Delay 0.0/0.2"));
    }

    void cancelPoints_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("trigger"); // "L:" log line or "S:" status text, by its start
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<int>("sent");      // TEST MODE lines, one per file that reached the upload
        QTest::addColumn<int>("cancelled"); // files and items named as not submitted
        // Wherever Cancel is noticed, the batch ends there and names what it did not send.
        QTest::newRow("during an upload, more files in the item: ends at once")
            << "three.zip;static3h.18o" << "5" << "L:*** TEST MODE ***" << "{D}/static3h.18o" << 1 << 3;
        QTest::newRow("while the file block is logged: the file is still sent")
            << "three.zip;static3h.18o" << "5" << "L:   Process " << "{D}/static3h.18o" << 1 << 3;
        QTest::newRow("during the upload of an item's last file: no delay")
            << "static3h.18o;short1h.18o;blankant.18o" << "5" << "L:*** TEST MODE ***"
            << "{D}/short1h.18o;{D}/blankant.18o" << 1 << 2;
        // The second file was named nowhere and the run read as done.
        QTest::newRow("during the delay")
            << "static3h.18o;short1h.18o;blankant.18o" << "30" << "S: Intra File Delay "
            << "{D}/short1h.18o;{D}/blankant.18o" << 1 << 2;
        QTest::newRow("between items") << "gone.18o;static3h.18o" << "0" << "L: File '" << "{D}/static3h.18o" << 0 << 1;
    }
    void cancelPoints()
    {
        QFETCH(QString, queue);
        QFETCH(QString, delay);
        QFETCH(QString, trigger);
        QFETCH(QString, remaining);
        QFETCH(int, sent);
        QFETCH(int, cancelled);
        Values v;
        v.ifDelay = delay;
        QString fileList = Queue(queue);
        QuorvelRecorder rec;
        const QString text = trigger.mid(2);
        if (trigger.startsWith(QLatin1String("L:")))
            rec.onLog = [&](const QString &s) { v.abort = v.abort || s.startsWith(text); };
        else
            rec.onStatus = [&](const QString &s) { v.abort = v.abort || s.startsWith(text); };
        BatchTally tally;
        const BatchEnd end = RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter(), &tally);
        QCOMPARE(end, BatchEnd::Aborted);
        // The items not reached stay queued for the next Submit.
        QCOMPARE(fileList, Expand(remaining));
        int tests = 0;
        QStringList named;
        for (const QString &line : rec.logLines()) {
            tests += line.startsWith(QLatin1String("*** TEST MODE ***")) ? 1 : 0;
            if (line.startsWith(QLatin1String("!!! NOT submitted (cancelled): ")))
                named << line.mid(31);
        }
        QCOMPARE(tests, sent);
        QCOMPARE(tally.cancelled, cancelled);
        QCOMPARE(named.size(), cancelled);
        // Every queued item left is among the names.
        for (const QString &item : Expand(remaining).split(QLatin1Char(';')))
            QVERIFY2(named.contains(item), qPrintable(named.join(QLatin1Char('|'))));
        QVERIFY2(BatchSummaryText(tally).endsWith(QStringLiteral(", ") + QString::number(cancelled)
                                                  + QStringLiteral(" cancelled")),
                 qPrintable(BatchSummaryText(tally)));
        QCOMPARE(BatchExitCode(end, tally, 0), 1);
        if (trigger.startsWith(QLatin1String("L:")))
            QVERIFY(!rec.events.contains(QStringLiteral("S:<delay>")));
    }

    void stationList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty gives a blank") << "" << " ";
        QTest::newRow("blanks only give a blank") << "   " << " ";
        QTest::newRow("trimmed and upper-cased") << " abcd, efgh " << "ABCD, EFGH";
    }
    void stationList()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(StationListOf(text), expected);
    }

    void delayText_data()
    {
        QTest::addColumn<QChar>("decimal"); // the user's decimal separator (groups: the other one)
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning"); // empty: the text is plain
        const QChar dot = QLatin1Char('.'), comma = QLatin1Char(',');
        QTest::newRow("designed value") << dot << "0.0" << "";
        QTest::newRow("whole seconds") << dot << "30" << "";
        QTest::newRow("fraction") << dot << "2.5" << "";
        QTest::newRow("leading separator") << dot << ".5" << "";
        QTest::newRow("trailing separator") << dot << "5." << "";
        QTest::newRow("empty") << dot << "" << "";
        QTest::newRow("letters") << dot << "abc"
                                 << "!!! Intra File Delay 'abc' is not a number of seconds: the batch waits 0.0 s "
                                    "between files.";
        QTest::newRow("unit after the number") << dot << "5s"
                                               << "!!! Intra File Delay '5s' is not a number of seconds: the batch "
                                                  "waits 5.0 s between files.";
        QTest::newRow("negative") << dot << "-3"
                                  << "!!! Intra File Delay '-3' is not a number of seconds: the batch waits 0.0 s "
                                     "between files.";
        // Group separators vanish when the batch reads the text: "1,5" would wait 15 s.
        QTest::newRow("group separator") << dot << "1,5"
                                         << "!!! Intra File Delay '1,5' is not a number of seconds: the batch waits "
                                            "15.0 s between files.";
        QTest::newRow("blanks around") << dot << " 2 " << "";
        QTest::newRow("comma format, comma") << comma << "2,5" << "";
        // The designed "0.0" is zero in every format.
        QTest::newRow("comma format, designed value") << comma << "0.0" << "";
        QTest::newRow("comma format, point") << comma << "2.5"
                                             << "!!! Intra File Delay '2.5' is not a number of seconds: the batch "
                                                "waits 25,0 s between files.";
    }
    void delayText()
    {
        QFETCH(QChar, decimal);
        QFETCH(QString, text);
        QFETCH(QString, warning);
        const QChar group = decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        SetNumberFormat({decimal, group});
        const bool plain = PlainDelayText(text);
        const QString said = DelayTextWarning(text);
        SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
        QCOMPARE(plain, warning.isEmpty());
        QCOMPARE(said, warning);
    }

    void closingCountdown()
    {
        QuorvelRecorder rec;
        QVERIFY(ClosingCountdown(0.2, [] { return false; }, rec.reporter()));
        QCOMPARE(rec.statuses.first(), QStringLiteral(" Waiting before closing 0.0"));

        QuorvelRecorder cancelled;
        bool abort = false;
        cancelled.onStatus = [&](const QString &) { abort = true; };
        QVERIFY(!ClosingCountdown(30, [&] { return abort; }, cancelled.reporter()));
    }

    // Waiting runs the event loop and sleeps between looks: the status line moves each tenth of
    // a second (a busy wait updated it thousands of times and burnt a core), and a timer that
    // stands for a Cancel click is handled during the wait.
    void waitsSleepOnTheEventLoop_data()
    {
        QTest::addColumn<bool>("countdown");
        QTest::newRow("intra file delay") << false;
        QTest::newRow("closing countdown") << true;
    }
    void waitsSleepOnTheEventLoop()
    {
        QFETCH(bool, countdown);
        const auto wait = [countdown](double seconds, const std::function<bool()> &abort, const Reporter &r) {
            return countdown ? ClosingCountdown(seconds, abort, r) : IntraFileDelay(seconds, abort, r);
        };
        QuorvelRecorder rec;
        int updates = 0;
        rec.onStatus = [&](const QString &s) { updates += s.isEmpty() ? 0 : 1; };
        QVERIFY(wait(0.5, [] { return false; }, rec.reporter()));
        QVERIFY2(updates >= 2 && updates <= 8, qPrintable(QString::number(updates)));

        bool abort = false;
        QTimer::singleShot(150, [&abort] { abort = true; });
        QuorvelRecorder cancelled;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!wait(30, [&abort] { return abort; }, cancelled.reporter()));
        QVERIFY(abort);
    }

    // A pattern typed into the file name box is searched as on the command line.
    void wildcardItems_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QStringList>("processed");
        QTest::addColumn<int>("refused");
        QTest::newRow("pattern with two matches") << "s*.18O" << Lines("{D}/short1h.18o", "{D}/static3h.18o") << 0;
        QTest::newRow("pattern with one match, then a file")
            << "sta?ic3h.18o;short1h.18o" << Lines("{D}/static3h.18o", "{D}/short1h.18o") << 0;
        QTest::newRow("pattern without a match") << "nothing*.18o" << QStringList() << 1;
    }
    void wildcardItems()
    {
        QFETCH(QString, queue);
        QFETCH(QStringList, processed);
        QFETCH(int, refused);
        Values v;
        v.filename = Queue(queue);
        QString fileList;
        QuorvelRecorder rec;
        BatchTally tally;
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter(), &tally), BatchEnd::Finished);
        QStringList seen;
        for (const QString &line : rec.logLines())
            if (line.startsWith(QLatin1String("   Process ")))
                seen << line.mid(11);
        seen.sort();
        QStringList want = Expand(processed);
        want.sort();
        QCOMPARE(seen, want);
        QCOMPARE(tally.refused, refused);
        QCOMPARE(tally.submitted, processed.size());
        if (refused)
            QVERIFY(rec.logLines().contains(QStringLiteral("!!! No file matches ") + Queue(queue)));
    }

    // Files the user declines to send again: no delay after them, and counted apart from refusals.
    void declinedFilesAreNotDelayed()
    {
        const QString again = m_data + QStringLiteral("/declined.18o");
        QFile::remove(again);
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("static3h.18o")), again));
        QList<SentFile> sent;
        SentFile before = SentFileIdentity(again);
        before.sentAt = QDateTime::currentDateTime();
        sent << before;
        Values v;
        v.test = false;
        v.ifDelay = QStringLiteral("30");
        BatchControls c = ControlsOf(v);
        c.sentFiles = &sent;
        int questions = 0;
        c.askSendAgain = [&](const QString &) {
            ++questions;
            return false;
        };
        QString fileList = again + QLatin1Char(';') + again + QLatin1Char(';') + again;
        QuorvelRecorder rec;
        BatchTally tally;
        QCOMPARE(RunBatch(fileList, m_temp, false, c, rec.reporter(), &tally), BatchEnd::Finished);
        QCOMPARE(questions, 3);
        QVERIFY2(!rec.events.contains(QStringLiteral("S:<delay>")), qPrintable(rec.events.join(QLatin1Char('|'))));
        QCOMPARE(tally.notSentAgain, 3);
        QCOMPARE(tally.refused, 0);
        QCOMPARE(BatchSummaryText(tally), QStringLiteral("0 submitted, 0 refused, 0 failed, 3 not sent again"));
        QCOMPARE(BatchExitCode(BatchEnd::Finished, tally, 0), 0);
        QFile::remove(again);
    }

    // The reply of a file out of an archive is saved beside the archive: the scratch folder it
    // was unpacked into goes when the run ends.
    void archiveReplySavedBesideArchive()
    {
        m_server.forget();
        const QString folder = m_data + QStringLiteral("/zipreplies");
        QVERIFY(QDir().mkpath(folder));
        const QString zip = folder + QStringLiteral("/three.zip");
        QFile::remove(zip);
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("three.zip")), zip));
        Values v;
        v.test = false;
        v.saveLogFile = true;
        QString fileList = zip;
        QuorvelRecorder rec;
        BatchTally tally;
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter(), &tally), BatchEnd::Finished);
        QCOMPARE(tally.submitted, 3);
        QStringList want;
        for (const char *member : {"zipa", "zipb", "zipc"}) {
            const QString html = folder + QLatin1Char('/') + QLatin1String(member) + QStringLiteral(".html");
            want << html;
            QFile f(html);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(html));
            QVERIFY(f.readAll().contains(QByteArray(QByteArray(member) + ".18o received.")));
            QVERIFY(rec.logLines().contains(QStringLiteral(" See HTML log file ") + html
                                            + QStringLiteral(" for full returned message from server.")));
        }
        QStringList saved = v.savedLogFiles;
        saved.sort();
        QCOMPARE(saved, want);
        QVERIFY(!QFile::exists(m_temp + QStringLiteral("zipa.html")));
    }

    void uploadToLoopback_data()
    {
        QTest::addColumn<bool>("saveLogFile");
        QTest::newRow("reply logged") << false;
        QTest::newRow("reply saved beside the file") << true;
    }
    void uploadToLoopback()
    {
        QFETCH(bool, saveLogFile);
        m_server.forget();
        QFile::remove(m_data + QStringLiteral("/static3h.html"));
        Values v;
        v.test = false;
        v.saveLogFile = saveLogFile;
        v.inc = QStringLiteral("abcd");
        QString fileList = Queue(QStringLiteral("static3h.18o"));
        QuorvelRecorder rec;
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter()), BatchEnd::Finished);
        const QStringList lines = rec.logLines();
        QCOMPARE(lines.last(), Expand(QStringLiteral(">> Submission is complete: {D}/static3h.18o")));
        QCOMPARE(rec.statuses.last(), Expand(QStringLiteral("Submission is complete: {D}/static3h.18o")));

        const QList<QByteArray> requests = m_server.requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().contains("filename=\"static3h.18o\""));
        QVERIFY(requests.first().contains("name=\"email_address\"\r\n\r\nsurveyor@example.org\r\n"));
        QVERIFY(requests.first().contains("name=\"selectList\"\r\n\r\nABCD\r\n"));
        QVERIFY(requests.first().contains("name=\"opusOption\"\r\n\r\n2\r\n"));

        const QString html = Expand(QStringLiteral("{D}/static3h.html"));
        if (saveLogFile) {
            QCOMPARE(v.savedLogFiles, Lines(html));
            QFile f(html);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains("File static3h.18o received."));
            QVERIFY(lines.contains(QStringLiteral(" See HTML log file ") + html +
                                   QStringLiteral(" for full returned message from server.")));
        } else {
            QVERIFY(v.savedLogFiles.isEmpty());
            QVERIFY(!QFile::exists(html));
            bool reported = false;
            for (const QString &line : lines)
                reported = reported || (line.startsWith(QLatin1String("-- Returned from server: \r\n")) &&
                                        line.contains(QLatin1String("File static3h.18o received.")));
            QVERIFY(reported);
        }
    }

    void unreadableAtUploadIsLoggedAndSkipped()
    {
        // The file goes away between its header read and its upload: nothing is sent for it, the
        // log says why in words, and the batch goes on.
        m_server.forget();
        const QString vanish = m_data + QStringLiteral("/vanish.18o");
        QFile::remove(vanish);
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("static3h.18o")), vanish));
        Values v;
        v.test = false;
        QString fileList = Queue(QStringLiteral("vanish.18o;short1h.18o"));
        QuorvelRecorder rec;
        rec.onLog = [&](const QString &s) {
            if (s == QStringLiteral("   Process ") + vanish)
                QFile::remove(vanish);
        };
        QCOMPARE(RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter()), BatchEnd::Finished);
        const QStringList lines = rec.logLines();
        QCOMPARE(lines.mid(0, 3), Expand(Lines("-Submit----:-----------", "   Process {D}/vanish.18o",
                                               "!!! NOT submitted: {D}/vanish.18o (the file was deleted "
                                               "before it could be sent)")));
        QCOMPARE(lines.last(), Expand(QStringLiteral(">> Submission is complete: {D}/short1h.18o")));
        QCOMPARE(m_server.requests().size(), 1);
        QVERIFY(m_server.requests().first().contains("filename=\"short1h.18o\""));
    }

    void sendAgainAsked_data()
    {
        QTest::addColumn<bool>("ask");     // a person is at the window (headless runs are not asked)
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("touched"); // the file changed since it was sent
        QTest::addColumn<int>("posts");    // of the two batches together
        QTest::newRow("asked, No: not sent again") << true << false << false << 1;
        QTest::newRow("asked, Yes: sent again") << true << true << false << 2;
        QTest::newRow("changed since: not asked, sent") << true << false << true << 2;
        QTest::newRow("nobody to ask: sent") << false << false << false << 2;
    }
    void sendAgainAsked()
    {
        QFETCH(bool, ask);
        QFETCH(bool, answer);
        QFETCH(bool, touched);
        QFETCH(int, posts);
        m_server.forget();
        const QString again = m_data + QStringLiteral("/again.18o");
        QFile::remove(again);
        QVERIFY(QFile::copy(QuorvelFixture(QStringLiteral("static3h.18o")), again));
        Values v;
        v.test = false;
        QList<SentFile> sent;
        QStringList questions;
        BatchControls c = ControlsOf(v);
        c.sentFiles = &sent;
        if (ask)
            c.askSendAgain = [&](const QString &question) {
                questions << question;
                return answer;
            };
        QString fileList = again;
        QuorvelRecorder first;
        QCOMPARE(RunBatch(fileList, m_temp, false, c, first.reporter()), BatchEnd::Finished);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, again);
        QVERIFY(questions.isEmpty());
        if (touched) {
            QFile f(again);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(sent.first().modified.addSecs(-60), QFileDevice::FileModificationTime));
        }
        fileList = again;
        QuorvelRecorder second;
        BatchTally tally;
        QCOMPARE(RunBatch(fileList, m_temp, false, c, second.reporter(), &tally), BatchEnd::Finished);
        QCOMPARE(m_server.requests().size(), posts);
        const bool asked = ask && !touched;
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(questions.first(), QStringLiteral("again.18o was sent to OPUS at ")
                                            + sent.first().sentAt.toString(QStringLiteral("HH:mm"))
                                            + QStringLiteral(". Send it again?"));
        const QString refusal = QStringLiteral("!!! Not sent again: ") + again + QStringLiteral(" (sent to OPUS at ");
        bool refused = false;
        for (const QString &line : second.logLines())
            refused = refused || line.startsWith(refusal);
        QCOMPARE(refused, asked && !answer);
        // Declined is the user's choice, told apart from files that were refused.
        QCOMPARE(tally.notSentAgain, asked && !answer ? 1 : 0);
        QCOMPARE(tally.refused, 0);
        QFile::remove(again);
    }

    void sendAgainQuestion_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("question");
        QTest::newRow("queue position known") << QStringLiteral("3")
                                              << QStringLiteral("stat2480.18o was sent to OPUS at 14:02 (queue "
                                                                "position 3). Send it again?");
        QTest::newRow("not known") << QString() << QStringLiteral("stat2480.18o was sent to OPUS at 14:02. Send it again?");
    }
    void sendAgainQuestion()
    {
        QFETCH(QString, queue);
        QFETCH(QString, question);
        SentFile f;
        f.path = QStringLiteral("/data/obs/stat2480.18o");
        f.sentAt = QDateTime(QDate(2026, 12, 16), QTime(14, 2, 41));
        f.queuePosition = queue;
        QCOMPARE(SendAgainQuestion(f), question);
    }

    void cancelDuringReply()
    {
        m_server.forget();
        qputenv("QUORVEL_UPLOAD_URL", m_server.url(QStringLiteral("/slow")).toUtf8());
        Values v;
        v.test = false;
        QString fileList = Queue(QStringLiteral("three.zip;static3h.18o"));
        QuorvelRecorder rec;
        rec.onStatus = [&](const QString &s) { v.abort = v.abort || s.startsWith(QLatin1String(" downloaded ")); };
        BatchTally tally;
        const BatchEnd end = RunBatch(fileList, m_temp, false, ControlsOf(v), rec.reporter(), &tally);
        qputenv("QUORVEL_UPLOAD_URL", m_server.url().toUtf8());
        QCOMPARE(end, BatchEnd::Aborted);
        // The file went out whole: cancelled, neither submitted nor failed; the next member of
        // the archive is not taken, and the two left and the queued file are named.
        bool told = false;
        for (const QString &line : rec.logLines())
            told = told || line.startsWith(QLatin1String("!!! Cancelled while OPUS was answering: "));
        QVERIFY2(told, qPrintable(rec.logLines().join(QLatin1Char('\n'))));
        QCOMPARE(tally.submitted, 0);
        QCOMPARE(tally.failed, 0);
        QCOMPARE(tally.cancelled, 4);
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(fileList, Expand(QStringLiteral("{D}/static3h.18o")));
    }
};

QTEST_GUILESS_MAIN(TestQuorvelDriver)
#include "test_quorvel_driver.moc"
