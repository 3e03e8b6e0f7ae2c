// The report reader on the real public reports in ../shared/samples: 16-bit text, line end
// conventions and an Outlook export with safelinks, and the byte-by-byte reference reading of
// that export. Our own fixtures prove the same in acc_reader; this suite runs where the samples
// exist.
#include "acctestutil.h"
#include "bytebybytereader.h"
#include "reportreader.h"

#include <QtTest>

using namespace acctest;

namespace {

QString Sample(const QString &name)
{
    return QStringLiteral(SAMPLES_DIR "/opus-reports/") + name;
}

QStringList Read(const QByteArray &bytes)
{
    return ReadReportLines(bytes, QStringLiteral("r.txt"), Reporter{});
}

} // namespace

class TestReaderSamples : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(QStringLiteral(SAMPLES_DIR)))
            QSKIP("../shared/samples not present: real-sample tests skipped");
    }

    void sixteenBitRealReport()
    {
        // A whole report saved as 16-bit text reads line for line as its 8-bit form. The BOM
        // spoils the report's "FILE:" line; the empty line after it then leads and goes too.
        const QByteArray original = Bytes(Sample(u"zefr-opus.txt"_qs));
        QByteArray utf16("\xff\xfe", 2);
        for (char c : original) {
            utf16.append(c);
            utf16.append('\0');
        }
        const QStringList expected = Read(original);
        QVERIFY(expected.at(0).startsWith(u"FILE: zefr1510.24o"_qs));
        QCOMPARE(expected.at(1), QString());
        QCOMPARE(Read(utf16), expected.mid(2));
    }

    void lineEndConventionsReadAlike()
    {
        // The same report with CR LF, LF and CR line ends gives the same lines.
        const QByteArray crlf = Bytes(Sample(u"zefr-opus.txt"_qs));
        QVERIFY(crlf.contains("\r\n"));
        QByteArray lf = crlf;
        lf.replace("\r\n", "\n");
        QByteArray cr = lf;
        cr.replace('\n', '\r');
        const QStringList expected = Read(crlf);
        QVERIFY(expected.contains(QString()));
        QCOMPARE(Read(lf), expected);
        QCOMPARE(Read(cr), expected);
    }

    void outlookExportKeepsReportLines()
    {
        // Safelinks make lines of several hundred bytes; they go, the report lines stay.
        const QByteArray bytes = Bytes(Sample(u"akrogis-5306-20200823.txt"_qs));
        QList<QByteArray> longLines;
        for (const QByteArray &l : bytes.split('\n'))
            if (l.size() > 131)
                longLines << l;
        QCOMPARE(longLines.size(), 2);
        const QStringList lines = Read(bytes);
        for (const QByteArray &l : longLines)
            QVERIFY(!lines.contains(QString::fromLatin1(l)));
        QVERIFY(lines.contains(u"       LAT:   61 13  1.79004      0.019(m)        61 13  1.78108      0.019(m)"_qs));
        QCOMPARE(lines.filter(u"BASE STATIONS USED"_qs).size(), 1);
    }

    void sameAsByteByByteReading()
    {
        const QByteArray bytes = Bytes(Sample(u"akrogis-5306-20200823.txt"_qs));
        ByteByByteReader expected;
        expected.Read(bytes, u"f.txt"_qs);
        QStringList log, status, debug;
        Reporter r;
        r.log = [&log](const QString &s) { log << s; };
        r.status = [&status](const QString &s) { status << s; };
        r.debug = [&debug](const QString &s) { debug << s; };
        QCOMPARE(ReadReportLines(bytes, u"f.txt"_qs, r), expected.lines);
        QCOMPARE(log, expected.log);
        QCOMPARE(status, expected.status);
        QCOMPARE(debug, expected.debug);
    }
};

QTEST_GUILESS_MAIN(TestReaderSamples)
#include "test_reader_samples.moc"
