/*
 * Turns counts of seconds and bytes into short texts. A larger unit is chosen only when the
 * division leaves no remainder, so nothing is rounded.
 */
#include "quantitywords.h"

#include "numberutil.h"

QString SecondsWords(qint64 seconds)
{
    return QString::number(seconds) + QStringLiteral(" s");
}

QString DurationWords(qint64 seconds)
{
    // 120 itself stays "120 s"; 180 becomes "3 min", while 150 leaves a remainder and stays "150
    // s".
    if (seconds > 120 && seconds % 60 == 0)
        return QString::number(seconds / 60) + QStringLiteral(" min");
    return SecondsWords(seconds);
}

QString LongDurationWords(qint64 seconds)
{
    if (seconds % 60 == 0)
        return QString::number(seconds / 60)
               + (seconds == 60 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    return QString::number(seconds) + (seconds == 1 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

QString SizeWords(qint64 bytes)
{
    constexpr qint64 mib = 1024 * 1024;
    // Zero also divides evenly and reads "0 MiB".
    if (bytes % mib == 0)
        return QString::number(bytes / mib) + QStringLiteral(" MiB");
    return IntToGrouped(bytes) + QStringLiteral(" bytes");
}

QString ArrivedWords(qint64 bytes, qint64 seconds)
{
    return IntToGrouped(bytes) + QStringLiteral(" bytes, ") + IntToGrouped(seconds) + QStringLiteral(" s");
}
