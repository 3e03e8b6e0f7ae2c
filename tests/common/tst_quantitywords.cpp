// Durations and sizes in words, as both programs say them in status lines, log lines and errors.
#include "numberformat.h"
#include "quantitywords.h"

#include <QtTest>

// The tests rely on a point-decimal format that is set once for the whole run, not per test, so a
// slot that changes it must put it back.
class TestQuantityWords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void seconds_data();
    void seconds();
    void duration_data();
    void duration();
    void longDuration_data();
    void longDuration();
    void size_data();
    void size();
    void arrived_data();
    void arrived();
};

void TestQuantityWords::initTestCase()
{
    // Qt Test calls this slot once, before the first test. The expected texts contain commas as
    // group separators, so they would not match under the user's own locale.
    SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
}

void TestQuantityWords::cleanupTestCase()
{
    InitNumberFormatFromLocale();
}

void TestQuantityWords::seconds_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("none") << qint64(0) << QStringLiteral("0 s");
    QTest::newRow("twelve") << qint64(12) << QStringLiteral("12 s");
    // A count that goes up each second stays in seconds, and without digit groups.
    QTest::newRow("whole minutes") << qint64(180) << QStringLiteral("180 s");
    // Contrast with ArrivedWords below, which groups its seconds: 1500 becomes "1,500 s" there,
    // while this stays "1200 s".
    QTest::newRow("thousands") << qint64(1200) << QStringLiteral("1200 s");
}

void TestQuantityWords::seconds()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, words);
    QCOMPARE(SecondsWords(seconds), words);
}

void TestQuantityWords::duration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("one minute") << qint64(60) << QStringLiteral("60 s");
    // Two minutes are still said in seconds; above them whole minutes are minutes.
    QTest::newRow("two minutes") << qint64(120) << QStringLiteral("120 s");
    // Of the whole minutes, 180 s is the first above the limit of two, so it is the first to
    // change unit: 180 / 60 gives "3 min".
    QTest::newRow("three minutes") << qint64(180) << QStringLiteral("3 min");
    QTest::newRow("ten minutes") << qint64(600) << QStringLiteral("10 min");
    // 130 is above two minutes but does not divide by 60. It stays in seconds, so nothing is
    // rounded away.
    QTest::newRow("not whole minutes") << qint64(130) << QStringLiteral("130 s");
}

void TestQuantityWords::duration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, words);
    QCOMPARE(DurationWords(seconds), words);
}

void TestQuantityWords::longDuration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("one second") << qint64(1) << QStringLiteral("1 second");
    QTest::newRow("seconds") << qint64(45) << QStringLiteral("45 seconds");
    // The long form has no two-minute threshold: 60 s is already "1 minute", where DurationWords
    // says "60 s". The unit also drops its plural s for a count of one.
    QTest::newRow("one minute") << qint64(60) << QStringLiteral("1 minute");
    QTest::newRow("minutes") << qint64(600) << QStringLiteral("10 minutes");
    QTest::newRow("not whole minutes") << qint64(90) << QStringLiteral("90 seconds");
}

void TestQuantityWords::longDuration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, words);
    QCOMPARE(LongDurationWords(seconds), words);
}

void TestQuantityWords::size_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("words");
    QTest::newRow("whole mebibytes") << qint64(64) * 1024 * 1024 << QStringLiteral("64 MiB");
    QTest::newRow("one mebibyte") << qint64(1024) * 1024 << QStringLiteral("1 MiB");
    // 1000 is not a whole number of mebibytes, so the exact byte count is given and no fraction of
    // a larger unit.
    QTest::newRow("bytes") << qint64(1000) << QStringLiteral("1,000 bytes");
    QTest::newRow("few bytes") << qint64(12) << QStringLiteral("12 bytes");
}

void TestQuantityWords::size()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, words);
    QCOMPARE(SizeWords(bytes), words);
    // Digits are grouped as the user's number format says.
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.')});
    const QString comma = SizeWords(bytes);
    // The point-decimal format is restored before the comparison. A failing QCOMPARE returns at
    // once, and the rows after it would otherwise run with the swapped separators.
    SetNumberFormat({QLatin1Char('.'), QLatin1Char(',')});
    // The only commas in the expected words are group separators, so exchanging them gives the
    // comma-decimal text. The replacement is made on a copy because replace changes its string in
    // place.
    QCOMPARE(comma, QString(words).replace(QLatin1Char(','), QLatin1Char('.')));
}

void TestQuantityWords::arrived_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("few") << qint64(12) << qint64(5) << QStringLiteral("12 bytes, 5 s");
    QTest::newRow("grouped") << qint64(1234) << qint64(1500) << QStringLiteral("1,234 bytes, 1,500 s");
}

void TestQuantityWords::arrived()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, seconds);
    QFETCH(QString, words);
    QCOMPARE(ArrivedWords(bytes, seconds), words);
}

QTEST_GUILESS_MAIN(TestQuantityWords)
#include "tst_quantitywords.moc"
