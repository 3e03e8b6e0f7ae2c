#pragma once
// Degrees, minutes and seconds to decimal degrees and back. Reports print latitudes and
// longitudes as three blank-separated numbers; the summary averages them as decimal degrees and
// writes the means back in that form. Pure computation in 80-bit extended precision; no state.
// Numbers are read and written with the decimal separator of the process-wide number format.
#include <QString>

// 1 when x >= 0, otherwise -1 (so -0.0 counts as positive here; see DmsPartsToDegrees).
long double DmsSign(long double x);

// DmsSign(degrees) * (|degrees| + minutes / 60 + seconds / 3600). Minutes and seconds are used as
// given; callers pass their absolute values.
long double DmsToDegrees(long double degrees, long double minutes, long double seconds);

// Reads each of the three texts as a plain decimal number in the user's number format (optional
// sign, digits, the decimal separator, an optional exponent; blanks around it allowed, no group
// separators). A text that cannot be read counts as 0, each part on its own. The sign comes from
// the degrees alone: a degrees text beginning with "-" is negative even when it reads as zero
// ("-0", 30, 0 is -0.5), signs on minutes and seconds are ignored.
long double DmsPartsToDegrees(const QString &degrees, const QString &minutes, const QString &seconds);

// Accepts "D M S" with any runs of blanks before, between and after the parts; a missing part
// is empty (so 0) and anything after the third part is ignored. "40 12 34.56789" gives
// 40.2096021916..., "105 30" gives 105.5, an empty text 0.
long double DmsTextToDegrees(const QString &text);

// DmsTextToDegrees written by FloatToFixed with 12 decimals ("40 12 34.56789" gives
// "40.209602191667"); never empty.
QString DmsTextToDegreesText(const QString &text);

// Decimal degrees as "D M S": a leading "-" for negative values, degrees and minutes in plain
// decimal, the seconds by FloatToFixed with `decimals` decimals. Seconds that would be written as
// 60 carry into the minutes, 60 minutes into the degrees: (6, 40.5) gives "40 30 0.000000",
// (6, -0.5) gives "-0 30 0.000000".
QString DegreesToDmsText(int decimals, long double x);
