#pragma once
// Date-times as day numbers: days since 30 December 1899 plus the elapsed fraction of the day,
// local time. 0 stands for a missing time.
#include <QDateTime>

using TDateTime = double;

// Encodes a date and a time of day; false (and `out` 0) for an impossible date or time.
bool TryEncodeDate(int year, int month, int day, TDateTime &out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime &out);

struct DecodedDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
};
// Decodes a day number (time of day rounded to the millisecond); false when out of range.
bool DecodeDateTime(TDateTime value, DecodedDateTime &out);

// The current local date-time.
TDateTime Now();
// Conversions to and from QDateTime (local time); an invalid QDateTime gives 0, and 0 (missing)
// or an undecodable value gives an invalid QDateTime.
TDateTime FromQDateTime(const QDateTime &dt);
QDateTime ToQDateTime(TDateTime value);

// Has the system's time zone read once for the whole run instead of again for every local time
// (see platform::PinLocalTimeZone); a TZ the user set is kept. Call first thing in main().
void PinLocalTimeZone();
