#pragma once
// Reading what the upload needs from a RINEX observation file: antenna type and height, and the
// times of the first and last observation (whose span decides static processing).
#include "datetime.h"
#include "observationfile.h"
#include "reporter.h"
#include <QByteArrayView>
#include <QString>

struct RinexHeaderInfo {
    bool result = false;       // start, end and an antenna type were found: the file may be sent
    TDateTime firstObs = 0;    // 0 when not found or unreadable
    TDateTime lastObs = 0;
    QString antennaHeight = QStringLiteral("0.000");
    QString antennaType;       // columns 21-40 as they stand (blanks kept); empty when not found
    bool startFound = false;
    bool endFound = false;
    bool epochSeen = false;    // at least one RINEX 2 epoch line was read
    bool readError = false;    // the file could not be read, or an epoch held an impossible date
};

// Reads `fileName` line by line (LF or CR LF) until both time lines are known, else to the end,
// taking the last RINEX 2 epoch line as the end when "TIME OF LAST OBS" is missing. Logs through
// reporter.log, in this order and only when they apply: " ERROR: no antenna type found in " +
// file, "ERROR no start time found in " + file, "ERROR no end time found in " + file. A missing
// file, a read error or an impossible epoch date gives result false with nothing logged. The
// values are filled as far as the reading got.
RinexHeaderInfo ReadRinexHeader(const QString &fileName, const Reporter &reporter);
// The same from an observation file already open (from its start, whatever was read before); one
// that is not open gives result false with readError.
RinexHeaderInfo ReadRinexHeader(ObservationFile &file, const Reporter &reporter);
// Same, returning only the result and filling the four values (the classic signature).
bool ReadRinexHeader(const QString &fileName, TDateTime &firstObs, TDateTime &lastObs,
                     QString &antennaHeight, QString &antennaType, const Reporter &reporter);

// A header time line ("  2018     9    17     0     0   30.0000000 ..."): year, month, day, hour,
// minute as integers, then whole seconds "." fraction (first three digits, cut, are the
// milliseconds). Gives 0 when any field does not read or the date or time does not exist.
TDateTime ParseHeaderTime(const QString &line);

enum class EpochLineKind {
    NotEpoch,   // layout or fields do not match a RINEX 2 epoch line
    Epoch,      // `time` holds the epoch
    BadDateTime // layout matches, but the date or time of day does not exist
};
// A RINEX 2 epoch line: at least 26 characters, blanks in columns 1, 4, 7, 10, 13, 16 and "." in
// 19; two-character integers (leading blank allowed) year-in-century 2-3, month 5-6, day 8-9,
// hour 11-12, minute 14-15, second 17-18, and seven fraction digits in 20-26 (milliseconds
// rounded). Year = centuryBase + two-digit year. A line end (CR and/or LF) may follow.
EpochLineKind ParseEpochLine(int centuryBase, QByteArrayView line, TDateTime &time);
EpochLineKind ParseEpochLine(int centuryBase, const QString &line, TDateTime &time);

// Span in minutes between two observation times ((last - first) * 1440, to the millisecond).
double ObservationSpanMinutes(TDateTime firstObs, TDateTime lastObs);
// Static processing is asked for at 118 minutes or more.
bool IsStaticSpan(double spanMinutes);
