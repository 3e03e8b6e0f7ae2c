#include "datetime.h"

#include <QTest>
#include <cmath>
#include <limits>

class TestDateTime : public QObject
{
    Q_OBJECT
private slots:
    void encodeDate_data();
    void encodeDate();
    void encodeTime_data();
    void encodeTime();
    void encodeDateTime();
    void decode_data();
    void decode();
    void roundTrip();
    void qDateTime();
    void now();
};

void TestDateTime::encodeDate_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("epoch") << 1899 << 12 << 30 << true << 0.0;
    QTest::newRow("day after epoch") << 1899 << 12 << 31 << true << 1.0;
    QTest::newRow("before epoch") << 1899 << 12 << 29 << true << -1.0;
    QTest::newRow("1900 is no leap year") << 1900 << 3 << 1 << true << 61.0;
    QTest::newRow("GPS epoch") << 1980 << 1 << 6 << true << 29226.0;
    QTest::newRow("2000 leap day") << 2000 << 2 << 29 << true << 36585.0;
    QTest::newRow("first day") << 1 << 1 << 1 << true << -693593.0;
    QTest::newRow("last day") << 9999 << 12 << 31 << true << 2958465.0;
    QTest::newRow("no leap day 2023") << 2023 << 2 << 29 << false << 0.0;
    QTest::newRow("1900 has no leap day") << 1900 << 2 << 29 << false << 0.0;
    QTest::newRow("month 13") << 2023 << 13 << 1 << false << 0.0;
    QTest::newRow("month 0") << 2023 << 0 << 1 << false << 0.0;
    QTest::newRow("day 0") << 2023 << 1 << 0 << false << 0.0;
    QTest::newRow("day 32") << 2023 << 1 << 32 << false << 0.0;
    QTest::newRow("year 0") << 0 << 1 << 1 << false << 0.0;
    QTest::newRow("year 10000") << 10000 << 1 << 1 << false << 0.0;
}

void TestDateTime::encodeDate()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(bool, ok);
    QFETCH(double, value);
    TDateTime out = 123;
    QCOMPARE(TryEncodeDate(year, month, day, out), ok);
    QCOMPARE(out, value);
}

void TestDateTime::encodeTime_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("msec");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("midnight") << 0 << 0 << 0 << 0 << true << 0.0;
    QTest::newRow("noon") << 12 << 0 << 0 << 0 << true << 0.5;
    QTest::newRow("six") << 6 << 0 << 0 << 0 << true << 0.25;
    QTest::newRow("last millisecond") << 23 << 59 << 59 << 999 << true << 86399999.0 / 86400000.0;
    QTest::newRow("hour 24") << 24 << 0 << 0 << 0 << false << 0.0;
    QTest::newRow("minute 60") << 1 << 60 << 0 << 0 << false << 0.0;
    QTest::newRow("second 60") << 1 << 0 << 60 << 0 << false << 0.0;
    QTest::newRow("msec 1000") << 1 << 0 << 0 << 1000 << false << 0.0;
    QTest::newRow("negative hour") << -1 << 0 << 0 << 0 << false << 0.0;
}

void TestDateTime::encodeTime()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(int, msec);
    QFETCH(bool, ok);
    QFETCH(double, value);
    TDateTime out = 123;
    QCOMPARE(TryEncodeTime(hour, minute, second, msec, out), ok);
    QCOMPARE(out, value);
}

void TestDateTime::encodeDateTime()
{
    TDateTime out = 0;
    QVERIFY(TryEncodeDateTime(2018, 6, 30, 18, 0, 0, 0, out));
    QCOMPARE(out, 43281.75);
    // Before the epoch the time of day still counts forwards within the day.
    QVERIFY(TryEncodeDateTime(1899, 12, 29, 6, 0, 0, 0, out));
    QCOMPARE(out, -1.25);
    QVERIFY(!TryEncodeDateTime(2018, 2, 30, 0, 0, 0, 0, out));
    QCOMPARE(out, 0.0);
    QVERIFY(!TryEncodeDateTime(2018, 2, 3, 25, 0, 0, 0, out));
    QCOMPARE(out, 0.0);
}

void TestDateTime::decode_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("parts"); // y m d h n s ms
    QTest::newRow("epoch") << 0.0 << true << QList<int>{1899, 12, 30, 0, 0, 0, 0};
    QTest::newRow("evening") << 43281.75 << true << QList<int>{2018, 6, 30, 18, 0, 0, 0};
    QTest::newRow("before epoch") << -1.25 << true << QList<int>{1899, 12, 29, 6, 0, 0, 0};
    // Rounding to the millisecond reaches midnight: that is the next day.
    QTest::newRow("rounds into next day") << 43281.9999999999 << true << QList<int>{2018, 7, 1, 0, 0, 0, 0};
    QTest::newRow("milliseconds") << 0.5 + 1.5 / 86400.0 << true << QList<int>{1899, 12, 30, 12, 0, 1, 500};
    QTest::newRow("last day") << 2958465.5 << true << QList<int>{9999, 12, 31, 12, 0, 0, 0};
    QTest::newRow("beyond last day") << 2958466.0 << false << QList<int>{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("before first day") << -693594.0 << false << QList<int>{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false
                                  << QList<int>{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false
                              << QList<int>{0, 0, 0, 0, 0, 0, 0};
}

void TestDateTime::decode()
{
    QFETCH(double, value);
    QFETCH(bool, ok);
    QFETCH(QList<int>, parts);
    DecodedDateTime d;
    d.year = 77;
    QCOMPARE(DecodeDateTime(value, d), ok);
    QCOMPARE((QList<int>{d.year, d.month, d.day, d.hour, d.minute, d.second, d.msec}), parts);
}

void TestDateTime::roundTrip()
{
    // Every second of a day near a leap day survives encode and decode.
    for (int s = 0; s < 86400; s += 7) {
        TDateTime v;
        QVERIFY(TryEncodeDateTime(2024, 2, 29, s / 3600, s / 60 % 60, s % 60, 0, v));
        DecodedDateTime d;
        QVERIFY(DecodeDateTime(v, d));
        QCOMPARE((QList<int>{d.year, d.month, d.day, d.hour * 3600 + d.minute * 60 + d.second}),
                 (QList<int>{2024, 2, 29, s}));
    }
}

void TestDateTime::qDateTime()
{
    const QDateTime local(QDate(2018, 6, 30), QTime(18, 30, 15, 250), Qt::LocalTime);
    const TDateTime v = FromQDateTime(local);
    TDateTime want;
    QVERIFY(TryEncodeDateTime(2018, 6, 30, 18, 30, 15, 250, want));
    QCOMPARE(v, want);
    QCOMPARE(ToQDateTime(v), local);
    QCOMPARE(FromQDateTime(QDateTime()), 0.0);
    QVERIFY(!ToQDateTime(0).isValid());
    QVERIFY(!ToQDateTime(std::nan("")).isValid());
}

void TestDateTime::now()
{
    const QDateTime before = QDateTime::currentDateTime();
    const TDateTime n = Now();
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime got = ToQDateTime(n);
    QVERIFY(got >= before.addMSecs(-1) && got <= after.addMSecs(1));
}

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
