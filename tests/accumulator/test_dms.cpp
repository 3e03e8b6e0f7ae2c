// Degrees-minutes-seconds conversion in both directions, under "." and "," decimal separators.
#include "dms.h"
#include "numberformat.h"

#include <QTest>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

class TestDms : public QObject
{
    Q_OBJECT

private:
    static void UseSeparator(QChar decimal)
    {
        NumberFormatSettings s;
        s.decimalSeparator = decimal;
        s.groupSeparator = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        SetNumberFormat(s);
    }

private slots:
    void init() { UseSeparator(QLatin1Char('.')); }

    void dmsSign_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("sign");
        QTest::newRow("positive") << 12.5 << 1.0;
        QTest::newRow("zero counts as positive") << 0.0 << 1.0;
        QTest::newRow("tiny negative") << -1e-30 << -1.0;
        QTest::newRow("negative") << -40.0 << -1.0;
    }
    void dmsSign()
    {
        QFETCH(double, x);
        QFETCH(double, sign);
        QCOMPARE(double(DmsSign(x)), sign);
    }

    void dmsToDegrees_data()
    {
        QTest::addColumn<double>("d");
        QTest::addColumn<double>("m");
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << 40.0 << 30.0 << 0.0 << 40.5;
        QTest::newRow("negative degrees subtract minutes") << -40.0 << 30.0 << 36.0 << -40.51;
        QTest::newRow("seconds only") << 0.0 << 0.0 << 36.0 << 0.01;
    }
    void dmsToDegrees()
    {
        QFETCH(double, d);
        QFETCH(double, m);
        QFETCH(double, s);
        QFETCH(double, expected);
        QVERIFY2(std::fabs(double(DmsToDegrees(d, m, s)) - expected) < 1e-12,
                 qPrintable(QString::number(double(DmsToDegrees(d, m, s)), 'g', 17)));
    }

    void dmsPartsToDegrees_data()
    {
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("m");
        QTest::addColumn<QString>("s");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << u"40"_s << u"30"_s << u"0"_s << 40.5;
        // The summary writes values between -1 and 0 degrees as "-0 M S".
        QTest::newRow("negative zero degrees") << u"-0"_s << u"30"_s << u"0"_s << -0.5;
        QTest::newRow("negative zero with decimals") << u"-0.0"_s << u"0"_s << u"36"_s << -0.01;
        QTest::newRow("positive zero degrees") << u"0"_s << u"30"_s << u"0"_s << 0.5;
        QTest::newRow("signs on minutes and seconds ignored") << u"10"_s << u"-30"_s << u"-36"_s << 10.51;
        QTest::newRow("unreadable degrees count as zero") << u"abc"_s << u"30"_s << u"0"_s << 0.5;
        QTest::newRow("each part read on its own") << u"10"_s << u"x"_s << u"36"_s << 10.01;
        QTest::newRow("all empty") << QString() << QString() << QString() << 0.0;
        QTest::newRow("exponent") << u"1e1"_s << u"0"_s << u"0"_s << 10.0;
        QTest::newRow("blanks around a part") << u" 40 "_s << u"\t30"_s << u"0 "_s << 40.5;
        // A unit stuck to the number makes it no number at all.
        QTest::newRow("trailing junk") << u"40deg"_s << u"30"_s << u"0"_s << 0.5;
        QTest::newRow("lone sign") << u"-"_s << u"30"_s << u"0"_s << -0.5;
    }
    void dmsPartsToDegrees()
    {
        QFETCH(QString, d);
        QFETCH(QString, m);
        QFETCH(QString, s);
        QFETCH(double, expected);
        const long double got = DmsPartsToDegrees(d, m, s);
        QVERIFY2(std::fabs(double(got) - expected) < 1e-12,
                 qPrintable(QString::number(double(got), 'g', 17)));
    }

    void dmsTextToDegreesText_data()
    {
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("worked example") << u"."_s << u"40 12 34.56789"_s << u"40.209602191667"_s;
        QTest::newRow("negative") << u"."_s << u"-40 12 34.56789"_s << u"-40.209602191667"_s;
        QTest::newRow("only degrees carry the sign")
            << u"."_s << u"-40 -12 -34.56789"_s << u"-40.209602191667"_s;
        QTest::newRow("no seconds") << u"."_s << u"105 30"_s << u"105.500000000000"_s;
        QTest::newRow("empty text") << u"."_s << QString() << u"0.000000000000"_s;
        QTest::newRow("runs of blanks") << u"."_s << u"  40   12  34.5  "_s << u"40.209583333333"_s;
        QTest::newRow("fourth part ignored") << u"."_s << u"40 12 34.56789 0.003"_s << u"40.209602191667"_s;
        // Parts are cut at blanks only: "40<tab>12" is one part, and no number.
        QTest::newRow("tab inside a part") << u"."_s << u"40\t12 34.5 0"_s << u"0.575000000000"_s;
        QTest::newRow("west longitude") << u"."_s << u"111 34 19.91575"_s << u"111.572198819444"_s;
        QTest::newRow("negative zero degrees") << u"."_s << u"-0 30 0"_s << u"-0.500000000000"_s;
        QTest::newRow("southern latitude under a degree")
            << u"."_s << u"-0 0 36.000000"_s << u"-0.010000000000"_s;
        // Reports always write "."; under a comma-decimal locale reading them in the user's
        // format would drop the seconds of every latitude and longitude. The result keeps the
        // report's "." too, since it goes into the data row beside the report's other values.
        QTest::newRow("comma format, report seconds")
            << u","_s << u"40 12 34.56789"_s << u"40.209602191667"_s;
        QTest::newRow("comma format, comma seconds read back")
            << u","_s << u"40 12 34,56789"_s << u"40.209602191667"_s;
        QTest::newRow("comma format, no group separators")
            << u","_s << u"1.234 30 0"_s << u"1.734000000000"_s;
    }
    void dmsTextToDegreesText()
    {
        QFETCH(QString, decimal);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        UseSeparator(decimal.at(0));
        QCOMPARE(DmsTextToDegreesText(text), expected);
    }

    void degreesToDmsText_data()
    {
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half degree") << u"."_s << 6 << 40.5 << u"40 30 0.000000"_s;
        QTest::newRow("negative under one degree") << u"."_s << 6 << -0.5 << u"-0 30 0.000000"_s;
        QTest::newRow("zero") << u"."_s << 6 << 0.0 << u"0 0 0.000000"_s;
        QTest::newRow("worked example") << u"."_s << 6 << 40.209602191667 << u"40 12 34.567890"_s;
        QTest::newRow("negative worked example") << u"."_s << 6 << -40.209602191667 << u"-40 12 34.567890"_s;
        QTest::newRow("three decimals") << u"."_s << 3 << 40.209602191667 << u"40 12 34.568"_s;
        // Seconds that round to 60 carry into the minutes ...
        QTest::newRow("seconds carry into minutes")
            << u"."_s << 6 << (40.0 + 12.0 / 60 + 59.9999999 / 3600) << u"40 13 0.000000"_s;
        // ... and 60 minutes into the degrees.
        QTest::newRow("carry into degrees")
            << u"."_s << 6 << (40.0 + 59.0 / 60 + 59.9999999 / 3600) << u"41 0 0.000000"_s;
        QTest::newRow("negative carry into degrees")
            << u"."_s << 6 << -(40.0 + 59.0 / 60 + 59.9999999 / 3600) << u"-41 0 0.000000"_s;
        QTest::newRow("no decimals carry") << u"."_s << 0 << (40.0 + 59.6 / 3600) << u"40 1 0"_s;
        QTest::newRow("seconds just under the carry")
            << u"."_s << 6 << (40.0 + 12.0 / 60 + 59.9999 / 3600) << u"40 12 59.999900"_s;
        QTest::newRow("comma format") << u","_s << 6 << 40.209602191667 << u"40 12 34,567890"_s;
        QTest::newRow("large longitude") << u"."_s << 6 << 249.5 << u"249 30 0.000000"_s;
        // A mean pulled far out by a stray value keeps its own digits.
        QTest::newRow("beyond 64-bit whole degrees") << u"."_s << 6 << 1e20 << u"100000000000000000000 0 0.000000"_s;
        QTest::newRow("negative beyond 64-bit whole degrees")
            << u"."_s << 6 << -1e20 << u"-100000000000000000000 0 0.000000"_s;
    }
    void degreesToDmsText()
    {
        QFETCH(QString, decimal);
        QFETCH(int, decimals);
        QFETCH(double, x);
        QFETCH(QString, expected);
        UseSeparator(decimal.at(0));
        QCOMPARE(DegreesToDmsText(decimals, x), expected);
    }

    // The summary's DMS row must read back to the mean it shows, sign included.
    void dmsRowRoundTrip_data()
    {
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<double>("x");
        QTest::newRow("negative under one degree") << u"."_s << -0.5;
        QTest::newRow("just below zero") << u"."_s << -0.0001234;
        QTest::newRow("just above zero") << u"."_s << 0.0001234;
        QTest::newRow("latitude") << u"."_s << 40.209602191667;
        QTest::newRow("southern latitude") << u"."_s << -33.856159;
        QTest::newRow("west longitude above 180") << u"."_s << 249.123456789;
        QTest::newRow("near a whole minute") << u"."_s << (40.0 + 59.0 / 60 + 59.9999999 / 3600);
        QTest::newRow("comma format") << u","_s << -0.75;
    }
    void dmsRowRoundTrip()
    {
        QFETCH(QString, decimal);
        QFETCH(double, x);
        UseSeparator(decimal.at(0));
        const QString text = DegreesToDmsText(6, x);
        const long double back = DmsTextToDegrees(text);
        // Six decimals of seconds: half a micro-second of arc is 1.4e-10 degrees.
        QVERIFY2(std::fabs(double(back) - x) < 2e-10, qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestDms)
#include "test_dms.moc"
