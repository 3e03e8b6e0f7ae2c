/*
 * Holds one separator pair for the whole process; readers get copies, so later changes don't reach
 * them.
 */
#include "numberformat.h"
#include "platform/platform.h"

namespace
{
NumberFormatSettings &Settings()
{
    // Runs once, on first use, so locale separators apply even before
    // InitNumberFormatFromLocale(), which reads them again.
    static NumberFormatSettings settings = [] {
        NumberFormatSettings s;
        platform::LocaleSeparators(s.decimalSeparator, s.groupSeparator);
        return s;
    }();
    return settings;
}
} // namespace

NumberFormatSettings NumberFormat() { return Settings(); }

void SetNumberFormat(const NumberFormatSettings &settings) { Settings() = settings; }

void InitNumberFormatFromLocale()
{
    NumberFormatSettings s;
    platform::LocaleSeparators(s.decimalSeparator, s.groupSeparator);
    Settings() = s;
}
