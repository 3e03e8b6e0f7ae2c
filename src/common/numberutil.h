#pragma once
// Lenient number parsing and formatting under the process-wide number format (numberformat.h).
// Only ParseGroupedFloat can fail (through *ok); everything else answers with a default.
#include "datetime.h"
#include "numberformat.h"
#include <QChar>
#include <QString>

QChar LocaleThousandSeparator();
QChar LocaleDecimalSeparator();

// The leading run of "+-0123456789" and the decimal separator, after trimming and removing
// group separators ("1,234.5 m" -> "1234.5").
QString LeadingNumber(const QString &text);
// Removes group separators and converts; *ok false (result 0) on anything but a number.
long double ParseGroupedFloat(const QString &text, bool *ok);
// LeadingNumber then ParseGroupedFloat; `def` when nothing can be read.
long double ToFloatDef(const QString &text, long double def);
// Leading run of "$+-", digits and hex letters.
QString LeadingInteger(const QString &text);
// LeadingInteger converted (decimal, or hexadecimal after "$"); 0 on failure.
int ToIntOrZero(const QString &text);
// Inserts group separators into a plain number text (fractions grouped from the left).
QString GroupThousands(const QString &text);
// Fixed-point text with `decimals` decimals, 18 significant digits (places beyond them show 0),
// halves rounded away from zero, no group separators; a value that rounds to zero has no minus sign.
QString FloatToFixed(long double value, int decimals);
QString FloatToGrouped(long double value, int decimals);
QString IntToGrouped(qint64 value);
QString IntToZeroPadded(int width, qint64 value);
bool InRange(int value, int a, int b);
// Clamps `value` into [min(a,b), max(a,b)]; answers whether it was inside already.
bool ClampToRange(int &value, int a, int b);
// Seconds from `t` until now.
double SecondsSince(TDateTime t);
// "hh:mm:ss" of a span in days (hours may exceed 99; the span is rounded to the millisecond and
// fractions of a second dropped); "xx:xx:xx" on failure.
QString DurationToHMS(double span);
QString ElapsedHMS(TDateTime later, TDateTime earlier);

// The same conversions under an explicit format instead of the user's.
long double ParseGroupedFloatIn(const QString &text, bool *ok, const NumberFormatSettings &fmt);
long double ToFloatDefIn(const QString &text, long double def, const NumberFormatSettings &fmt);
QString FloatToFixedIn(long double value, int decimals, const NumberFormatSettings &fmt);
// The format OPUS writes its reports in, whatever the user's locale: "." decimal, "," groups.
NumberFormatSettings ReportNumberFormat();
