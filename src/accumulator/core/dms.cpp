#include "dms.h"

#include "numberformat.h"
#include "numberutil.h"
#include "textutil.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <string>

namespace
{

// A plain decimal number: blanks, optional sign, digits with at most one decimal point (at least
// one digit), optional exponent, blanks. The decimal point is "." (as OPUS writes it) or the
// user's decimal separator (as the summary's DMS row writes it); group separators are not part
// of a number here.
QStringView TrimControlView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

bool ReadPlainNumber(QStringView text, long double &value)
{
    value = 0;
    const QStringView s = TrimControlView(text);
    const QChar sep = NumberFormat().decimalSeparator;
    const QChar point = QLatin1Char('.');
    QVarLengthArray<char, 48> ascii;
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int digits = 0;
    bool seenSep = false;
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            ascii.append(char(c.unicode()));
            ++digits;
        } else if ((c == sep || c == point) && !seenSep) {
            ascii.append('.');
            seenSep = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ascii.append('e');
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ascii.append(char(s[i++].unicode()));
        int expDigits = 0;
        for (; i < n && s[i].unicode() >= u'0' && s[i].unicode() <= u'9'; ++i, ++expDigits)
            ascii.append(char(s[i].unicode()));
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    long double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        return false;
    value = negative ? -v : v;
    return true;
}

long double PartOrZero(QStringView text)
{
    long double v = 0;
    return ReadPlainNumber(text, v) ? v : 0.0L;
}

// The next blank-delimited part of `rest`, trimmed; `rest` is trimmed afterwards.
QString CutPart(QString &rest)
{
    QString token;
    NextToken(rest, QStringLiteral(" "), token);
    rest = TrimControl(rest);
    return TrimControl(token);
}

// DmsPartsToDegrees on views of the parts.
long double PartsToDegrees(QStringView degrees, QStringView minutes, QStringView seconds);

// The three blank-separated parts of a text without quotes, as CutPart cuts them, without
// copying them out.
bool SplitPlainParts(QStringView text, QStringView (&parts)[3])
{
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\'')))
        return false; // a quoted part is cut by the token rules
    QStringView rest = TrimControlView(text);
    for (QStringView &part : parts) {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        part = TrimControlView(blank < 0 ? rest : rest.left(blank));
        rest = blank < 0 ? QStringView() : TrimControlView(rest.mid(blank + 1));
    }
    return true;
}

} // namespace

long double DmsSign(long double x)
{
    return x >= 0 ? 1.0L : -1.0L;
}

long double DmsToDegrees(long double degrees, long double minutes, long double seconds)
{
    return DmsSign(degrees) * (std::fabs(degrees) + minutes / 60.0L + seconds / 3600.0L);
}

long double DmsPartsToDegrees(const QString &degrees, const QString &minutes, const QString &seconds)
{
    return PartsToDegrees(degrees, minutes, seconds);
}

namespace {
long double PartsToDegrees(QStringView degrees, QStringView minutes, QStringView seconds)
{
    const long double d = PartOrZero(degrees);
    const long double m = std::fabs(PartOrZero(minutes));
    const long double s = std::fabs(PartOrZero(seconds));
    // The summary writes angles between -1 and 0 degrees as "-0 M S"; reading that back as
    // positive would flip the sign of every such value.
    if (TrimControlView(degrees).startsWith(QLatin1Char('-')))
        return -DmsToDegrees(std::fabs(d), m, s);
    return DmsToDegrees(d, m, s);
}
} // namespace

long double DmsTextToDegrees(const QString &text)
{
    QStringView parts[3];
    if (SplitPlainParts(text, parts))
        return PartsToDegrees(parts[0], parts[1], parts[2]);
    QString rest = TrimControl(text);
    const QString d = CutPart(rest);
    const QString m = CutPart(rest);
    const QString s = CutPart(rest);
    return DmsPartsToDegrees(d, m, s);
}

QString DmsTextToDegreesText(const QString &text)
{
    // The text goes into the data row beside the report's other values, which keep their ".".
    return FloatToFixedIn(DmsTextToDegrees(text), 12, ReportNumberFormat());
}

QString DegreesToDmsText(int decimals, long double x)
{
    QString sign;
    if (x < 0) {
        sign = QStringLiteral("-");
        x = -x;
    }
    // Whole parts stay in extended precision: a mean beyond the range of a 64-bit integer (a
    // stray huge value in some report) must not turn into an unrelated number.
    long double degrees = std::trunc(x);
    const long double minutesValue = std::fabs((x - degrees) * 60.0L);
    long double minutes = std::trunc(minutesValue);
    const long double secondsValue = (minutesValue - minutes) * 60.0L;
    QString secondsText = FloatToFixed(secondsValue, decimals);
    // Seconds such as 59.9999999 round to "60.000000": carry them into the minutes instead.
    if (secondsText.startsWith(QLatin1String("60"))) {
        secondsText = FloatToFixed(secondsValue - 60.0L, decimals);
        minutes += 1;
    }
    if (minutes >= 60) {
        minutes -= 60;
        degrees += 1;
    }
    return sign + FloatToFixed(degrees, 0) + QLatin1Char(' ') + FloatToFixed(minutes, 0) + QLatin1Char(' ') +
           secondsText;
}
