#pragma once
// The process-wide number format: decimal and digit-group separators. Filled from the user's
// locale at start (LC_ALL / LC_NUMERIC / LANG through QLocale::system()); tests set it directly.
// Every number operation reads it afresh on each call.
#include <QChar>

struct NumberFormatSettings {
    QChar decimalSeparator = QLatin1Char('.');
    QChar groupSeparator = QLatin1Char(',');
};

// The current settings (a copy).
NumberFormatSettings NumberFormat();
void SetNumberFormat(const NumberFormatSettings &settings);
// Refills the settings from the user's locale; called once at program start.
void InitNumberFormatFromLocale();
