#include "numberutil.h"
#include "numberformat.h"
#include "textutil.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <QStringView>
#include <QVarLengthArray>

namespace
{

// The C locale as an object of its own: conversions use it explicitly, so whatever the
// program's global C locale says (Qt sets it from the environment) never changes a result.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString RemoveGroupSeparators(const QString &text, QChar group)
{
    return ReplaceAll(text, QString(group), QString());
}

QString LeadingNumberIn(const QString &text, const NumberFormatSettings &fmt)
{
    const QChar dec = fmt.decimalSeparator;
    const QString s = RemoveGroupSeparators(TrimControl(text), fmt.groupSeparator);
    qsizetype n = 0;
    while (n < s.size()) {
        const QChar c = s.at(n);
        if (!(IsDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-') || c == dec))
            break;
        ++n;
    }
    return s.left(n);
}

// Rounds the decimal digit string `digits` (most significant first) up by one unit in its last
// place; answers true when a carry ran out of the front ("999" -> "000", carry).
bool IncrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

// The grammar of ParseGroupedFloatIn for a text without group separators.
long double ParseFloatText(QStringView s, bool *ok, QChar dec)
{
    if (ok)
        *ok = false;
    QVarLengthArray<char, 64> c; // the number in the C form the conversion takes
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        c.append(char(s.at(i++).unicode()));
    int mantissaDigits = 0;
    bool seenDecimal = false;
    for (; i < n; ++i) {
        const QChar ch = s.at(i);
        if (IsDigit(ch)) {
            c.append(char(ch.unicode()));
            ++mantissaDigits;
        } else if (ch == dec && !seenDecimal) {
            c.append('.');
            seenDecimal = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return 0;
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        c.append('e');
        ++i;
        if (i < n && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            c.append(char(s.at(i++).unicode()));
        int expDigits = 0;
        for (; i < n && IsDigit(s.at(i)); ++i) {
            c.append(char(s.at(i).unicode()));
            ++expDigits;
        }
        if (expDigits == 0)
            return 0;
    }
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    if (i != n)
        return 0;
    c.append('\0');

    char *end = nullptr;
    errno = 0;
    const long double value = strtold_l(c.constData(), &end, CLocale());
    if (end != c.constData() + c.size() - 1 || !std::isfinite(value))
        return 0;
    if (ok)
        *ok = true;
    return value;
}

} // namespace

QChar LocaleThousandSeparator() { return NumberFormat().groupSeparator; }

QChar LocaleDecimalSeparator() { return NumberFormat().decimalSeparator; }

QString LeadingNumber(const QString &text)
{
    return LeadingNumberIn(text, NumberFormat());
}

NumberFormatSettings ReportNumberFormat()
{
    return NumberFormatSettings{QLatin1Char('.'), QLatin1Char(',')};
}

// Accepts, after removing group separators: optional blanks, an optional sign, digits with at
// most one decimal separator (at least one digit, before or after it), an optional exponent
// ("e" or "E", optional sign, digits), optional blanks. Anything else fails: "", "-", "1-2",
// "1,5" under a "." separator, "inf", "nan", hexadecimal. A value beyond the range of long
// double fails too; one too small to represent reads as 0.
long double ParseGroupedFloat(const QString &text, bool *ok)
{
    return ParseGroupedFloatIn(text, ok, NumberFormat());
}

long double ParseGroupedFloatIn(const QString &text, bool *ok, const NumberFormatSettings &fmt)
{
    if (!text.contains(fmt.groupSeparator))
        return ParseFloatText(text, ok, fmt.decimalSeparator);
    QVarLengthArray<char16_t, 64> s;
    for (const QChar ch : text)
        if (ch != fmt.groupSeparator)
            s.append(ch.unicode());
    return ParseFloatText(QStringView(s.constData(), s.size()), ok, fmt.decimalSeparator);
}

long double ToFloatDef(const QString &text, long double def)
{
    return ToFloatDefIn(text, def, NumberFormat());
}

long double ToFloatDefIn(const QString &text, long double def, const NumberFormatSettings &fmt)
{
    // LeadingNumberIn, then ParseGroupedFloatIn, in one pass without building the texts between:
    // a run reads some thirty values per report.
    const QChar dec = fmt.decimalSeparator;
    const QChar group = fmt.groupSeparator;
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    QVarLengthArray<char16_t, 64> lead;
    for (qsizetype i = b; i < e; ++i) {
        const QChar c = text.at(i);
        if (c == group)
            continue;
        if (!(IsDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-') || c == dec))
            break;
        lead.append(c.unicode());
    }
    if (lead.isEmpty())
        return def;
    bool ok = false;
    const long double value = ParseFloatText(QStringView(lead.constData(), lead.size()), &ok, dec);
    return ok ? value : def;
}

QString LeadingInteger(const QString &text)
{
    const QString s = RemoveGroupSeparators(TrimControl(text), LocaleThousandSeparator());
    qsizetype n = 0;
    while (n < s.size()) {
        const char16_t c = s.at(n).unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        if (!(hex || c == u'$' || c == u'+' || c == u'-'))
            break;
        ++n;
    }
    return s.left(n);
}

// Takes an optional sign, then decimal digits, or "$" and hexadecimal digits. Decimal values
// must fit 32 bits; hexadecimal ones may use all 32 bits ("$FFFFFFFF" is -1).
int ToIntOrZero(const QString &text)
{
    const QString s = RemoveGroupSeparators(LeadingInteger(text), LocaleThousandSeparator());
    if (s.isEmpty())
        return 0;
    qsizetype i = 0;
    bool negative = false;
    if (s.at(0) == QLatin1Char('+') || s.at(0) == QLatin1Char('-')) {
        negative = s.at(0) == QLatin1Char('-');
        ++i;
    }
    const bool hex = i < s.size() && s.at(i) == QLatin1Char('$');
    if (hex)
        ++i;
    if (i >= s.size())
        return 0;
    bool ok = false;
    const QString digits = s.mid(i);
    if (hex) {
        const qulonglong v = digits.toULongLong(&ok, 16);
        if (!ok || v > 0xFFFFFFFFull || digits.contains(QLatin1Char('+')) ||
            digits.contains(QLatin1Char('-')))
            return 0;
        const qint32 w = qint32(quint32(v));
        return negative ? qint32(0u - quint32(w)) : w;
    }
    for (QChar c : digits) {
        if (!IsDigit(c))
            return 0;
    }
    const qlonglong v = digits.toLongLong(&ok, 10);
    if (!ok)
        return 0;
    const qlonglong signedValue = negative ? -v : v;
    if (signedValue < INT_MIN || signedValue > INT_MAX)
        return 0;
    return int(signedValue);
}

QString GroupThousands(const QString &text)
{
    const QChar dec = LocaleDecimalSeparator();
    const QChar grp = LocaleThousandSeparator();
    QString s = TrimControl(text);
    if (s.isEmpty())
        return s;
    for (QChar c : s) {
        if (!(IsDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-') || c == dec))
            return s;
    }
    const bool negative = s.front() == QLatin1Char('-');
    if (negative)
        s.remove(0, 1);

    const qsizetype at = s.indexOf(dec);
    const QString intPart = at >= 0 ? s.left(at) : s;
    QString result;
    for (qsizetype k = 0; k < intPart.size(); ++k) {
        if (k > 0 && (intPart.size() - k) % 3 == 0)
            result += grp;
        result += intPart.at(k);
    }
    if (at >= 0) {
        const QString frac = s.mid(at + 1);
        result += dec;
        for (qsizetype k = 0; k < frac.size(); ++k) {
            if (k > 0 && k % 3 == 0)
                result += grp;
            result += frac.at(k);
        }
    }
    return negative ? QLatin1Char('-') + result : result;
}

// The value is first rounded to 18 significant digits (the precision of long double), then to
// `decimals` places, half away from zero; places beyond the 18th significant digit show as 0.
// A value that rounds to zero shows without a minus sign. Not-a-number and infinities give
// "NAN", "INF" and "-INF".
QString FloatToFixed(long double value, int decimals)
{
    return FloatToFixedIn(value, decimals, NumberFormat());
}

QString FloatToFixedIn(long double value, int decimals, const NumberFormatSettings &fmt)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (decimals < 0)
        decimals = 0;

    const bool negative = std::signbit(value);
    std::string digits = "0";
    long long exponent = 0; // value = d.ddd... * 10^exponent
    if (value != 0) {
        char buf[64];
        // Run under the C locale object: the decimal point of "%Le" follows the thread's locale.
        const locale_t old = uselocale(CLocale());
        std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
        uselocale(old);
        const std::string text(buf);
        const size_t e = text.find('e');
        digits.clear();
        for (size_t k = 0; k < e; ++k) {
            if (text[k] >= '0' && text[k] <= '9')
                digits += text[k];
        }
        exponent = std::strtoll(text.c_str() + e + 1, nullptr, 10);
    }

    // m = the value times 10^decimals, as whole units of the last decimal place.
    const long long keep = exponent + 1 + decimals; // digits of `digits` that stay
    std::string m;
    if (value == 0 || keep < 0) {
        m = "0";
    } else if (keep == 0) {
        m = digits[0] >= '5' ? "1" : "0";
    } else if (keep >= (long long)digits.size()) {
        m = digits + std::string(size_t(keep) - digits.size(), '0');
    } else {
        m = digits.substr(0, size_t(keep));
        if (digits[size_t(keep)] >= '5' && IncrementDigits(m))
            m.insert(m.begin(), '1');
    }
    const size_t firstNonZero = m.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        m = "0";
    else
        m.erase(0, firstNonZero);
    const bool zero = m == "0";
    if (m.size() < size_t(decimals) + 1)
        m.insert(0, size_t(decimals) + 1 - m.size(), '0');

    QString result = QString::fromLatin1(m.data(), qsizetype(m.size()));
    if (decimals > 0)
        result.insert(result.size() - decimals, fmt.decimalSeparator);
    if (negative && !zero)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString FloatToGrouped(long double value, int decimals)
{
    return GroupThousands(FloatToFixed(value, decimals));
}

QString IntToGrouped(qint64 value) { return GroupThousands(QString::number(value)); }

QString IntToZeroPadded(int width, qint64 value) { return PadLeftZeros(QString::number(value), width); }

bool InRange(int value, int a, int b) { return value >= qMin(a, b) && value <= qMax(a, b); }

bool ClampToRange(int &value, int a, int b)
{
    const bool inside = InRange(value, a, b);
    if (value > qMax(a, b))
        value = qMax(a, b);
    else if (value < qMin(a, b))
        value = qMin(a, b);
    return inside;
}

double SecondsSince(TDateTime t) { return (Now() - t) * 86400.0; }

QString DurationToHMS(double span)
{
    const QString failed = QStringLiteral("xx:xx:xx");
    // Beyond the calendar's range a span is no duration anyone measured.
    if (!std::isfinite(span) || std::fabs(span) > 2958466.0)
        return failed;
    // Days and time of day both come from the span rounded to the millisecond, so a span a hair
    // under a whole day shows 24:00:00 rather than losing the day.
    const qint64 ms = std::llround(span * 86400000.0);
    const qint64 days = ms / 86400000; // truncated toward zero
    const qint64 timeOfDay = (ms < 0 ? -ms : ms) % 86400000;
    const qint64 hours = days * 24 + timeOfDay / 3600000;
    const qint64 minutes = timeOfDay / 60000 % 60;
    const qint64 seconds = timeOfDay / 1000 % 60;
    return IntToZeroPadded(2, hours) + QLatin1Char(':') + IntToZeroPadded(2, minutes) + QLatin1Char(':') +
           IntToZeroPadded(2, seconds);
}

QString ElapsedHMS(TDateTime later, TDateTime earlier) { return DurationToHMS(later - earlier); }
