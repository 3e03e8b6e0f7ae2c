#include "datetime.h"

#include "platform/platform.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace
{

constexpr qint64 MSecsPerDay = 86400000;
// 1 January 0001 and the day after 31 December 9999, as day numbers.
constexpr double MinDayNumber = -693593.0;
constexpr double MaxDayNumber = 2958466.0;

qint64 EpochJulianDay() { return QDate(1899, 12, 30).toJulianDay(); }

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime &out)
{
    out = 0;
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    out = double(QDate(year, month, day).toJulianDay() - EpochJulianDay());
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &out)
{
    out = 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    const qint64 ms = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    out = double(ms) / double(MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime &out)
{
    TDateTime date, time;
    out = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time))
        return false;
    // Before the epoch the day part counts backwards while the time of day still runs forwards:
    // -1.25 is 29 December 1899, 06:00.
    out = date >= 0 ? date + time : date - time;
    return true;
}

bool DecodeDateTime(TDateTime value, DecodedDateTime &out)
{
    out = DecodedDateTime();
    if (!std::isfinite(value) || value <= MinDayNumber - 1.0 || value >= MaxDayNumber)
        return false;
    qint64 days = qint64(std::trunc(value));
    qint64 ms = std::llround(std::fabs(value - double(days)) * double(MSecsPerDay));
    if (ms >= MSecsPerDay) {
        // Rounding reached midnight: that is the start of the next calendar day.
        ms -= MSecsPerDay;
        days += 1;
    }
    const QDate date = QDate::fromJulianDay(EpochJulianDay() + days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    out.year = date.year();
    out.month = date.month();
    out.day = date.day();
    out.hour = int(ms / 3600000);
    out.minute = int(ms / 60000 % 60);
    out.second = int(ms / 1000 % 60);
    out.msec = int(ms % 1000);
    return true;
}

TDateTime Now() { return FromQDateTime(QDateTime::currentDateTime()); }

TDateTime FromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0;
    const QDateTime local = dt.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    TDateTime out;
    if (!TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), out))
        return 0;
    return out;
}

QDateTime ToQDateTime(TDateTime value)
{
    DecodedDateTime d;
    if (value == 0 || !DecodeDateTime(value, d))
        return QDateTime();
    return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second, d.msec), Qt::LocalTime);
}

void PinLocalTimeZone()
{
    platform::PinLocalTimeZone();
}
