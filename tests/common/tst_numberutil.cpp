/*
 * Pins down how numbers, ranges and durations are read from text and written back, under a
 * point-decimal and a comma-decimal convention. Most tests are table-driven: a _data slot fills
 * named rows, and the slot it is paired with fetches one row, sets the separators through
 * UseFormat, makes one call and compares. The separators are shared state that outlasts a test, so
 * each test whose result depends on them sets them itself before calling. The first slot is the
 * exception, since it reads them as they stand at program start.
 */
#include "numberformat.h"
#include "numberutil.h"

#include <QTest>
#include <clocale>
#include <limits>

using namespace Qt::StringLiterals;

namespace
{
// "en": "." decimal, "," group. "de": "," decimal, "." group.
void UseFormat(const QString &name)
{
    // Both branches fill both separators, because the whole settings object is replaced below. Any
    // name other than "de" selects the point-decimal pair.
    NumberFormatSettings s;
    if (name == u"de"_s) {
        s.decimalSeparator = u',';
        s.groupSeparator = u'.';
    } else {
        s.decimalSeparator = u'.';
        s.groupSeparator = u',';
    }
    SetNumberFormat(s);
}

// Prints a long double for failure messages. 21 significant digits are enough to tell neighbouring
// 80-bit extended values apart, so two values that compare unequal do not print alike. Sign,
// digits, point and exponent need about 30 characters, well inside the buffer.
QString Show(long double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.21Lg", v);
    return QString::fromLatin1(buf);
}
} // namespace

// Qt Test runs the private slots in the order they are declared here, so moving a slot changes the
// run order. A slot named like another plus _data is not a test: it runs before its partner, which
// is then called once for each row.
class TestNumberUtil : public QObject
{
    Q_OBJECT
private slots:
    // Must run first: it checks the format before any test changes it.
    void formatFollowsLocale();
    void leadingNumber_data();
    void leadingNumber();
    void parseGroupedFloat_data();
    void parseGroupedFloat();
    void parseIgnoresCLibraryLocale();
    void toFloatDef_data();
    void toFloatDef();
    void leadingInteger_data();
    void leadingInteger();
    void toIntOrZero_data();
    void toIntOrZero();
    void groupThousands_data();
    void groupThousands();
    void floatToFixed_data();
    void floatToFixed();
    void floatToGrouped_data();
    void floatToGrouped();
    void intToGrouped_data();
    void intToGrouped();
    void intToZeroPadded_data();
    void intToZeroPadded();
    void ranges_data();
    void ranges();
    void durationToHMS_data();
    void durationToHMS();
    void elapsedAndSecondsSince();
};

void TestNumberUtil::formatFollowsLocale()
{
    // LC_ALL and LC_NUMERIC take precedence over LANG for number formats, so the expected comma
    // follows from LANG only while both are empty.
    if (!qEnvironmentVariable("LANG").startsWith(u"de_DE"_s) || !qEnvironmentVariableIsEmpty("LC_ALL") ||
        !qEnvironmentVariableIsEmpty("LC_NUMERIC"))
        QSKIP("needs LANG=de_DE.UTF-8 (set by the test runner)");
    QCOMPARE(NumberFormat().decimalSeparator, QChar(u','));
    QCOMPARE(NumberFormat().groupSeparator, QChar(u'.'));
    // Moves away from the German format first. Without this step the checks after
    // InitNumberFormatFromLocale would also pass if that call did nothing.
    UseFormat(u"en"_s);
    QCOMPARE(LocaleDecimalSeparator(), QChar(u'.'));
    InitNumberFormatFromLocale();
    QCOMPARE(LocaleDecimalSeparator(), QChar(u','));
    QCOMPARE(LocaleThousandSeparator(), QChar(u'.'));
}

void TestNumberUtil::leadingNumber_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // The comma is skipped, the point is kept and the blank ends the run, so "1,234.5 m" becomes
    // "1234.5".
    QTest::newRow("group separator removed, unit dropped") << u"en"_s << u"1,234.5 m"_s << u"1234.5"_s;
    QTest::newRow("negative with unit") << u"en"_s << u"-0.25deg"_s << u"-0.25"_s;
    QTest::newRow("no number") << u"en"_s << u"abc"_s << QString();
    // Extraction does not judge whether the text is a valid number. "1-2" comes through whole
    // here, and it is ToFloatDef that answers with its default for the same text.
    QTest::newRow("signs copied where they stand") << u"en"_s << u"1-2"_s << u"1-2"_s;
    QTest::newRow("leading blanks trimmed") << u"en"_s << u"  12.5"_s << u"12.5"_s;
    QTest::newRow("inner blank stops") << u"en"_s << u"12 5"_s << u"12"_s;
    // Unlike ParseGroupedFloat, which reads "1e5" as 100000, this one takes no exponent.
    QTest::newRow("exponent stops") << u"en"_s << u"1e5"_s << u"1"_s;
    // The result keeps the decimal separator of the current format, so it is not yet text that a C
    // conversion would read.
    QTest::newRow("comma decimal") << u"de"_s << u"1.234,5 m"_s << u"1234,5"_s;
    // Under "de" the point is the group separator, so it is dropped and reading goes on to the x:
    // "12.5x" gives "125". The next row is the mirror image with the comma.
    QTest::newRow("point stops nothing under comma decimal") << u"de"_s << u"12.5x"_s << u"125"_s;
    QTest::newRow("comma is removed under point decimal") << u"en"_s << u"12,5x"_s << u"125"_s;
}

void TestNumberUtil::leadingNumber()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, result);
    UseFormat(format);
    QCOMPARE(LeadingNumber(text), result);
}

void TestNumberUtil::parseGroupedFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // Rows with ok false leave the expected text empty; the test does not read it for them.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected"); // C form, converted with strtold for comparison

    QTest::newRow("plain") << u"en"_s << u"1234.56"_s << true << u"1234.56"_s;
    QTest::newRow("grouped") << u"en"_s << u"1,234,567.5"_s << true << u"1234567.5"_s;
    QTest::newRow("exponent") << u"en"_s << u"1e5"_s << true << u"1e5"_s;
    QTest::newRow("negative exponent") << u"en"_s << u"-2.5E-3"_s << true << u"-2.5e-3"_s;
    QTest::newRow("surrounding blanks") << u"en"_s << u" 12 "_s << true << u"12"_s;
    QTest::newRow("plus sign") << u"en"_s << u"+7"_s << true << u"7"_s;
    QTest::newRow("no integer part") << u"en"_s << u".5"_s << true << u"0.5"_s;
    QTest::newRow("no fraction digits") << u"en"_s << u"5."_s << true << u"5"_s;
    // Needs more than double's digits to come out right.
    QTest::newRow("extended precision")
        << u"en"_s << u"0.1234567890123456789"_s << true << u"0.1234567890123456789"_s;
    QTest::newRow("comma decimal") << u"de"_s << u"1.234,5"_s << true << u"1234.5"_s;
    // Group separators are removed wherever they stand, with no check for groups of three, so
    // "1.5" reads as 15 and not as one and a half.
    QTest::newRow("point is a group separator under comma decimal") << u"de"_s << u"1.5"_s << true << u"15"_s;
    QTest::newRow("empty") << u"en"_s << QString() << false << QString();
    QTest::newRow("lone minus") << u"en"_s << u"-"_s << false << QString();
    QTest::newRow("lone plus") << u"en"_s << u"+"_s << false << QString();
    QTest::newRow("lone decimal separator") << u"en"_s << u"."_s << false << QString();
    QTest::newRow("inner minus") << u"en"_s << u"1-2"_s << false << QString();
    QTest::newRow("two signs") << u"en"_s << u"--1"_s << false << QString();
    QTest::newRow("two decimal separators") << u"en"_s << u"1.2.3"_s << false << QString();
    // With the comma as decimal separator this text holds two of them, which is refused just like
    // "1.2.3" under "en".
    QTest::newRow("point under comma decimal is not a decimal")
        << u"de"_s << u"1,2,3"_s << false << QString();
    QTest::newRow("exponent without digits") << u"en"_s << u"1e"_s << false << QString();
    QTest::newRow("trailing text") << u"en"_s << u"12 m"_s << false << QString();
    QTest::newRow("inner blank") << u"en"_s << u"1 2"_s << false << QString();
    // strtold itself accepts "inf", "nan" and "0x10". These three rows require the parser to be
    // stricter than that function.
    QTest::newRow("infinity word") << u"en"_s << u"inf"_s << false << QString();
    QTest::newRow("nan word") << u"en"_s << u"nan"_s << false << QString();
    QTest::newRow("hexadecimal") << u"en"_s << u"0x10"_s << false << QString();
    // The exponent is far beyond the range of long double, whose largest values are near 1e4932.
    // The text is well formed, yet it counts as a failure and does not give infinity.
    QTest::newRow("overflow") << u"en"_s << u"1e99999"_s << false << QString();
    // Spaces around the number are accepted, as in " 12 ", but a tab is not.
    QTest::newRow("tab is no blank") << u"en"_s << u"\t1"_s << false << QString();
}

void TestNumberUtil::parseGroupedFloat()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    UseFormat(format);
    // Starts as the opposite of the expected flag, so a parser that never writes the flag fails on
    // each row.
    bool gotOk = !ok;
    const long double value = ParseGroupedFloat(text, &gotOk);
    QCOMPARE(gotOk, ok);
    if (ok) {
        // The comparison is exact on purpose. Where long double is wider than double, a parser
        // that went through double would lose the last digits of 0.1234567890123456789 and fail.
        const long double want = std::strtold(expected.toLatin1().constData(), nullptr);
        QVERIFY2(value == want, qPrintable(Show(value) + u" != "_s + Show(want)));
    } else {
        // A refused text must also return zero, not the part read before the error.
        QVERIFY(value == 0);
    }
}

// Reading and writing must follow the separators set by SetNumberFormat even while the C library
// uses a decimal comma. A plain strtold would then stop at the point in "1.5", and printf would
// write "2,25".
void TestNumberUtil::parseIgnoresCLibraryLocale()
{
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    // The text returned by setlocale may be overwritten by a later setlocale call, so it is copied
    // before the locale is changed.
    const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
    // A setlocale call that fails returns null and changes nothing, so the skip has nothing to
    // restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE"))
        QSKIP("no comma-decimal C library locale installed");
    UseFormat(u"en"_s);
    bool ok = false;
    const long double value = ParseGroupedFloat(u"1.5"_s, &ok);
    const QString fixed = FloatToFixed(2.25L, 2);
    // The locale is put back before the first check. A failing QVERIFY returns from the slot at
    // once, and the tests after it would then run with a decimal comma in the C library.
    std::setlocale(LC_NUMERIC, saved.constData());
    QVERIFY(ok);
    QVERIFY(value == 1.5L);
    QCOMPARE(fixed, u"2.25"_s);
}

void TestNumberUtil::toFloatDef_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("result");
    // Must equal the literal passed to ToFloatDef in the test below. It has an exact binary form
    // and is not the parsed value of any row, so a default cannot be mistaken for a number that
    // was read.
    const double def = -999.25;
    QTest::newRow("leading blanks") << u"en"_s << u"  12.5"_s << 12.5;
    QTest::newRow("empty gives default") << u"en"_s << QString() << def;
    QTest::newRow("lone minus gives default") << u"en"_s << u"-"_s << def;
    QTest::newRow("letter first gives default") << u"en"_s << u"x1"_s << def;
    QTest::newRow("inner minus gives default") << u"en"_s << u"1-2"_s << def;
    QTest::newRow("unit after number") << u"en"_s << u"-0.25deg"_s << -0.25;
    QTest::newRow("grouped with unit") << u"en"_s << u"1,234.5 m"_s << 1234.5;
    QTest::newRow("comma decimal grouped") << u"de"_s << u"1.234,5"_s << 1234.5;
    // Only the leading number counts: "1e5" is cut to "1" at the letter and gives 1, not 100000
    // and not the default.
    QTest::newRow("exponent is cut off") << u"en"_s << u"1e5"_s << 1.0;
    // The blank ends the run after ".", and a separator without digits is no number.
    QTest::newRow("lone separator gives default") << u"en"_s << u". 5"_s << def;
}

void TestNumberUtil::toFloatDef()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(double, result);
    UseFormat(format);
    const long double got = ToFloatDef(text, -999.25L);
    // The column holds doubles, but each expected value, such as 12.5 or -0.25, is exact in
    // binary, so widening it to long double loses nothing and == is correct.
    QVERIFY2(got == (long double)result, qPrintable(Show(got)));
}

void TestNumberUtil::leadingInteger_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // The dollar sign marks hexadecimal and stays in the result; the z is no hexadecimal digit and
    // ends the run.
    QTest::newRow("hex run") << u"en"_s << u"  $1Fzz"_s << u"$1F"_s;
    QTest::newRow("decimal separator stops") << u"en"_s << u"1.5"_s << u"1"_s;
    QTest::newRow("group separator removed") << u"de"_s << u"1.500"_s << u"1500"_s;
    // Hexadecimal letters are taken even without a leading dollar sign. Whether the run makes a
    // valid integer is decided later, in ToIntOrZero.
    QTest::newRow("hex letters run on") << u"en"_s << u"12abc"_s << u"12abc"_s;
    QTest::newRow("blank stops") << u"en"_s << u"12 DEC"_s << u"12"_s;
}

void TestNumberUtil::leadingInteger()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, result);
    UseFormat(format);
    QCOMPARE(LeadingInteger(text), result);
}

void TestNumberUtil::toIntOrZero_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::newRow("hex") << u"en"_s << u"$1F"_s << 31;
    // The blank matters: D, E and C are all hexadecimal digits, so without it they would run on
    // from the 12.
    QTest::newRow("word after blank") << u"en"_s << u"12 DEC"_s << 12;
    // The run is "1E5", which is no decimal integer, and it lacks the dollar sign that would make
    // it hexadecimal.
    QTest::newRow("hex letter makes it no integer") << u"en"_s << u"1E5"_s << 0;
    QTest::newRow("letters") << u"en"_s << u"abc"_s << 0;
    QTest::newRow("empty") << u"en"_s << QString() << 0;
    QTest::newRow("negative hex") << u"en"_s << u"-$10"_s << -16;
    QTest::newRow("plus sign") << u"en"_s << u"+7"_s << 7;
    QTest::newRow("grouped") << u"en"_s << u"1,234"_s << 1234;
    // The point is removed and the comma ends the run, so the fraction is cut off, not rounded.
    QTest::newRow("grouped comma decimal") << u"de"_s << u"1.234,5"_s << 1234;
    QTest::newRow("largest") << u"en"_s << u"2147483647"_s << std::numeric_limits<int>::max();
    QTest::newRow("smallest") << u"en"_s << u"-2147483648"_s << std::numeric_limits<int>::min();
    // One above the largest int gives 0. A result of 0 can therefore mean zero, bad text or
    // overflow, and a caller cannot tell which.
    QTest::newRow("overflow") << u"en"_s << u"2147483648"_s << 0;
    // Hexadecimal text is taken as a 32-bit pattern: $FFFFFFFF has all bits set, which is -1 as a
    // signed int. $100000000 needs a 33rd bit and gives 0.
    QTest::newRow("hex uses all 32 bits") << u"en"_s << u"$FFFFFFFF"_s << -1;
    QTest::newRow("hex overflow") << u"en"_s << u"$100000000"_s << 0;
    QTest::newRow("inner minus") << u"en"_s << u"12-3"_s << 0;
    QTest::newRow("lone dollar") << u"en"_s << u"$"_s << 0;
    QTest::newRow("lone minus") << u"en"_s << u"-"_s << 0;
}

void TestNumberUtil::toIntOrZero()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(int, result);
    UseFormat(format);
    QCOMPARE(ToIntOrZero(text), result);
}

void TestNumberUtil::groupThousands_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // The integer part is grouped from the right and the fraction from the left, both starting at
    // the decimal separator, so the odd digit ends up at the outer end: 1,234,567 but 123,456,7.
    QTest::newRow("fraction grouped from the left")
        << u"en"_s << u"1234567.1234567"_s << u"1,234,567.123,456,7"_s;
    QTest::newRow("negative") << u"en"_s << u"-1234"_s << u"-1,234"_s;
    QTest::newRow("three digits") << u"en"_s << u"123"_s << u"123"_s;
    QTest::newRow("six digits") << u"en"_s << u"123456"_s << u"123,456"_s;
    QTest::newRow("not a number unchanged") << u"en"_s << u"12a4"_s << u"12a4"_s;
    // The group separator is not among the accepted characters, so text that is already grouped
    // comes back as it was and a second pass adds nothing.
    QTest::newRow("already grouped unchanged") << u"en"_s << u"1,234"_s << u"1,234"_s;
    QTest::newRow("empty") << u"en"_s << QString() << QString();
    QTest::newRow("empty integer part") << u"en"_s << u".1234"_s << u".123,4"_s;
    QTest::newRow("trimmed") << u"en"_s << u" 1234 "_s << u"1,234"_s;
    // A plus sign is not set aside: it counts as a digit.
    QTest::newRow("plus counts as digit") << u"en"_s << u"+123"_s << u"+,123"_s;
    QTest::newRow("lone minus") << u"en"_s << u"-"_s << u"-"_s;
    // The text is split at the first point. The rest, "5.6789", is cut into threes by character,
    // with the second point counted as one: "5.6" and "789".
    QTest::newRow("only first separator splits") << u"en"_s << u"1234.5.6789"_s << u"1,234.5.6,789"_s;
    QTest::newRow("comma decimal") << u"de"_s << u"1234567,1234567"_s << u"1.234.567,123.456.7"_s;
    QTest::newRow("point not a number char under comma decimal") << u"de"_s << u"1234.5"_s << u"1234.5"_s;
}

void TestNumberUtil::groupThousands()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QString, result);
    UseFormat(format);
    QCOMPARE(GroupThousands(text), result);
}

void TestNumberUtil::floatToFixed_data()
{
    QTest::addColumn<QString>("format");
    // Kept as text because some rows, such as the 21-digit integer, hold more digits than a double
    // can carry.
    QTest::addColumn<QString>("value"); // C form, converted with strtold
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("result");
    QTest::newRow("zero decimals rounds") << u"en"_s << u"1234.56"_s << 0 << u"1235"_s;
    QTest::newRow("decimals padded") << u"en"_s << u"1234.5"_s << 3 << u"1234.500"_s;
    QTest::newRow("comma decimal") << u"de"_s << u"1234.5"_s << 3 << u"1234,500"_s;
    // 2.5 and 0.125 are exact in binary, so they are true ties. printf usually sends ties to the
    // even digit, giving 2 and 0.12; here they must go away from zero.
    QTest::newRow("half away from zero") << u"en"_s << u"2.5"_s << 0 << u"3"_s;
    QTest::newRow("negative half away from zero") << u"en"_s << u"-0.5"_s << 0 << u"-1"_s;
    QTest::newRow("exact binary half") << u"en"_s << u"0.125"_s << 2 << u"0.13"_s;
    // The carry runs through all the nines and adds an integer digit, so the result is longer than
    // the digits it came from.
    QTest::newRow("carry into new digit") << u"en"_s << u"999.9996"_s << 3 << u"1000.000"_s;
    QTest::newRow("half at the first digit") << u"en"_s << u"0.0005"_s << 3 << u"0.001"_s;
    QTest::newRow("below half at the first digit") << u"en"_s << u"0.00049"_s << 3 << u"0.000"_s;
    // A tiny negative value that rounds to zero shows no minus sign.
    QTest::newRow("no negative zero") << u"en"_s << u"-0.00001"_s << 4 << u"0.0000"_s;
    // strtold returns a zero with its sign bit set for "-0"; the sign must not show.
    QTest::newRow("negative zero itself") << u"en"_s << u"-0"_s << 2 << u"0.00"_s;
    QTest::newRow("zero") << u"en"_s << u"0"_s << 0 << u"0"_s;
    QTest::newRow("far below last place") << u"en"_s << u"1e-20"_s << 2 << u"0.00"_s;
    QTest::newRow("negative") << u"en"_s << u"-1234.5"_s << 1 << u"-1234.5"_s;
    // Only 18 significant digits: places beyond them show as zeros.
    QTest::newRow("18 significant digits")
        << u"en"_s << u"0.333333333333333333333333"_s << 20 << u"0.33333333333333333300"_s;
    // Of the 21 digits 18 are kept: 123456789012345678 followed by 901 rounds up to end in 679,
    // and three zeros fill the remaining places.
    QTest::newRow("large value padded with zeros")
        << u"en"_s << u"123456789012345678901"_s << 0 << u"123456789012345679000"_s;
    QTest::newRow("small value") << u"en"_s << u"0.000123456"_s << 6 << u"0.000123"_s;
    QTest::newRow("negative decimals as zero") << u"en"_s << u"7.6"_s << -2 << u"8"_s;
    QTest::newRow("survey coordinate") << u"en"_s << u"-105.123456789"_s << 8 << u"-105.12345679"_s;
}

void TestNumberUtil::floatToFixed()
{
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, result);
    UseFormat(format);
    const long double v = std::strtold(value.toLatin1().constData(), nullptr);
    QCOMPARE(FloatToFixed(v, decimals), result);
}

void TestNumberUtil::floatToGrouped_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("result");
    QTest::newRow("grouped") << u"en"_s << 1234.5 << 3 << u"1,234.500"_s;
    QTest::newRow("grouped comma decimal") << u"de"_s << 1234.5 << 3 << u"1.234,500"_s;
    QTest::newRow("negative") << u"en"_s << -1234567.25 << 2 << u"-1,234,567.25"_s;
    // The padded text "1.5000" is grouped after the point as well. With the group separator also
    // in the fraction, this output is meant for display.
    QTest::newRow("fraction grouped too") << u"en"_s << 1.5 << 4 << u"1.500,0"_s;
}

void TestNumberUtil::floatToGrouped()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, result);
    UseFormat(format);
    QCOMPARE(FloatToGrouped(value, decimals), result);
}

void TestNumberUtil::intToGrouped_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("result");
    QTest::newRow("million") << u"en"_s << qint64(1000000) << u"1,000,000"_s;
    QTest::newRow("million comma decimal") << u"de"_s << qint64(1000000) << u"1.000.000"_s;
    // The minus must not count as a digit, or four characters would be split into "-,999".
    QTest::newRow("negative short") << u"en"_s << qint64(-999) << u"-999"_s;
    QTest::newRow("zero") << u"en"_s << qint64(0) << u"0"_s;
    // The magnitude of this value does not fit a qint64, so negating it before formatting would
    // overflow.
    QTest::newRow("smallest 64-bit") << u"en"_s << std::numeric_limits<qint64>::min()
                                     << u"-9,223,372,036,854,775,808"_s;
}

void TestNumberUtil::intToGrouped()
{
    QFETCH(QString, format);
    QFETCH(qint64, value);
    QFETCH(QString, result);
    UseFormat(format);
    QCOMPARE(IntToGrouped(value), result);
}

void TestNumberUtil::intToZeroPadded_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("result");
    QTest::newRow("padded") << 2 << qint64(7) << u"07"_s;
    QTest::newRow("wider than width") << 2 << qint64(123) << u"123"_s;
    // Zeros are put in front of the finished text, sign included: "-5" is two characters, and
    // width 3 adds one zero before the minus.
    QTest::newRow("zeros before minus") << 3 << qint64(-5) << u"0-5"_s;
}

void TestNumberUtil::intToZeroPadded()
{
    QFETCH(int, width);
    QFETCH(qint64, value);
    QFETCH(QString, result);
    QCOMPARE(IntToZeroPadded(width, value), result);
}

void TestNumberUtil::ranges_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("clamped");
    // The bounds may come in either order: 10 and 1 describe the same range as 1 and 10, both ends
    // included.
    QTest::newRow("bounds reversed") << 5 << 10 << 1 << true << 5;
    QTest::newRow("above") << 12 << 1 << 10 << false << 10;
    QTest::newRow("below, bounds reversed") << 0 << 10 << 1 << false << 1;
    QTest::newRow("on lower bound") << 1 << 1 << 10 << true << 1;
    QTest::newRow("on upper bound") << 10 << 1 << 10 << true << 10;
    QTest::newRow("single point") << 3 << 3 << 3 << true << 3;
}

void TestNumberUtil::ranges()
{
    QFETCH(int, value);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, inside);
    QFETCH(int, clamped);
    QCOMPARE(InRange(value, a, b), inside);
    // ClampToRange changes its argument in place and reports whether the value was inside before
    // the change, so it works on a copy.
    int v = value;
    QCOMPARE(ClampToRange(v, a, b), inside);
    QCOMPARE(v, clamped);
}

void TestNumberUtil::durationToHMS_data()
{
    // Spans are in days, so 1.5 is 36 hours. Hours are not wrapped at 24 and may take more than
    // two digits.
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("result");
    QTest::newRow("day and a half") << 1.5 << u"36:00:00"_s;
    QTest::newRow("ninety seconds") << 90.0 / 86400.0 << u"00:01:30"_s;
    QTest::newRow("zero") << 0.0 << u"00:00:00"_s;
    QTest::newRow("three-digit hours") << 100.0 / 24.0 << u"100:00:00"_s;
    QTest::newRow("mixed") << 3661.0 / 86400.0 << u"01:01:01"_s;
    // Rounding to the millisecond reaches a whole day: the day is not lost.
    QTest::newRow("a hair under a day") << 1.0 - 1e-12 << u"24:00:00"_s;
    // 59.9994 s is 59999 ms after rounding to the millisecond; the seconds are then cut, not
    // rounded, which gives 59 and not a full minute.
    QTest::newRow("milliseconds dropped") << 59.9994 / 86400.0 << u"00:00:59"_s;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"xx:xx:xx"_s;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"xx:xx:xx"_s;
    // 1e12 days are 8.64e19 ms, more than a signed 64-bit count can hold, so the span is shown as
    // unreadable, like a NaN.
    QTest::newRow("absurdly long") << 1e12 << u"xx:xx:xx"_s;
}

void TestNumberUtil::durationToHMS()
{
    QFETCH(double, span);
    QFETCH(QString, result);
    QCOMPARE(DurationToHMS(span), result);
}

void TestNumberUtil::elapsedAndSecondsSince()
{
    // The later time comes first. Both values are in days, and a difference of 0.25 is six hours.
    QCOMPARE(ElapsedHMS(45000.75, 45000.5), u"06:00:00"_s);
    QCOMPARE(ElapsedHMS(45002.0, 45000.5), u"36:00:00"_s);
    // A day ago is at least 86400 s ago; a day ahead is negative.
    const double past = SecondsSince(Now() - 1.0);
    // The lower slack of a millisecond covers rounding in day fractions; the upper slack of an
    // hour covers a slow machine between the two clock readings.
    QVERIFY2(past >= 86400.0 - 1e-3 && past < 86400.0 + 3600.0, qPrintable(QString::number(past)));
    QVERIFY(SecondsSince(Now() + 1.0) < -86000.0);
}

QTEST_GUILESS_MAIN(TestNumberUtil)
#include "tst_numberutil.moc"
