#pragma once
// Reading what the upload needs from a RINEX observation file: antenna type and height, and the
// times of the first and last observation (whose span decides static processing). RINEX 2, 3
// and 4 are read, plain, Hatanaka-compressed, and packed with gzip, compress, bzip2 or xz.
#include "datetime.h"
#include "observationfile.h"
#include "reporter.h"
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class ObservationStream;

struct RinexHeaderInfo {
    bool result = false;       // start, end and an antenna type were found: the file may be sent
    TDateTime firstObs = 0;    // 0 when not found or unreadable
    TDateTime lastObs = 0;
    QString antennaHeight = QStringLiteral("0.000");
    QString antennaType;       // columns 21-40 as they stand (blanks kept); empty when not found
    bool startFound = false;
    bool endFound = false;
    bool epochSeen = false;    // at least one epoch line was read
    bool readError = false;    // the file was refused (refusal says why): unreadable, not RINEX,
                               // not an observation file, or an epoch held an impossible date

    QString packaging;         // "gzip", "compress", "bzip2", "xz"; empty for plain text
    int compactVersion = 0;    // 1 or 3 for a Hatanaka (CRINEX) file, 0 otherwise
    bool versionLineFound = false; // the header has a "RINEX VERSION / TYPE" line
    QString rinexVersion;      // columns 1-9 of "RINEX VERSION / TYPE", trimmed; empty without one
    char fileType = 0;         // column 21 of that line ('O' for observations); 0 without one
    char satelliteSystem = 0;  // column 41 of that line
    bool observationTypesListed = false; // the header lists its observation types
    bool gpsL1Phase = false;   // among them GPS carrier phase on L1 ...
    bool gpsL2Phase = false;   // ... and on L2
    QString refusal;           // the line logged when the file was turned away for being
                               // unreadable, not RINEX, not an observation file or holding a bad
                               // epoch line
};

// Reads `fileName` line by line (LF or CR LF) until both time lines are known, else to the end,
// taking the last epoch line (RINEX 2, or RINEX 3 and 4 ">" lines) as the end when "TIME OF LAST
// OBS" is missing. Packed and Hatanaka files are read through their packaging (streamed); in a
// Hatanaka file the epoch lines are rebuilt and the observations skipped.
// The first line must be the "RINEX VERSION / TYPE" line (in a Hatanaka file the one after its two
// own lines), so anything else, packed or not, is refused after its first line (or its first
// 1 KiB when no line end comes); a header may take at most 1 MiB, and at most 1 MiB may follow
// it before the first epoch line, so the reading ends early on gigabytes of anything else.
// Logs through reporter.log, and the file is refused (result false), with one line each:
//   "ERROR cannot read " + file + ": " + reason            (a read error, damaged packed data)
//   "ERROR not an observation file: " + file + " (" + what + ")"   (its header says so)
//   "!!! " + file + " is not a RINEX observation file (no RINEX VERSION / TYPE line)"
//   "!!! " + file + " is not a RINEX observation file (its header is longer than 1 MiB)"
//   "!!! " + file + " is not a RINEX observation file (no epoch line in the first 1 MiB after its
//       header)"
//   "ERROR epoch line " + n + " of " + file + " " + why + ": \"" + line + "\""
//                                                  (an impossible date or time, a Hatanaka
//                                                   epoch that cannot be rebuilt)
// else, in this order and only when they apply: " ERROR: no antenna type found in " + file,
// "ERROR no start time found in " + file, "ERROR no end time found in " + file.
// A missing file gives result false with nothing logged (the caller says it is missing). The
// values are filled as far as the reading got.
RinexHeaderInfo ReadRinexHeader(const QString &fileName, const Reporter &reporter);
// The same from an observation file already open (from its start, whatever was read before); one
// that is not open is refused as unreadable.
RinexHeaderInfo ReadRinexHeader(ObservationFile &file, const Reporter &reporter);
// The same from a stream not yet read; `fileName` names it in the log.
RinexHeaderInfo ReadRinexHeader(ObservationStream &stream, const QString &fileName, const Reporter &reporter);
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
// A RINEX 3 or 4 epoch line ("> 2022 01 09 00 00 30.0000000  0 12"): ">" and a blank, a
// four-digit year in columns 3-6, then month, day, hour and minute of two characters each after
// a blank (8-9, 11-12, 14-15, 17-18), whole seconds in 19-21 and "." in 22 followed by seven
// digits (milliseconds rounded). Anything may follow from column 30 on.
EpochLineKind ParseEpochLine3(QByteArrayView line, TDateTime &time);

// The "!! " warnings of a file that is sent all the same but that OPUS may well not process:
//   "!! Antenna type '" + type + "' in " + file + " is not of the IGS form ..."
//   "!! Antenna height " + height + " in " + file + " is negative"
//   "!! Observation span " + minutes + " minutes in " + file + " is under 15 minutes" (or
//      "is over 48 hours")
//   "!! No GPS carrier phase on two frequencies (L1 and L2) among the observation types of " +
//      file + ": OPUS processes dual-frequency GPS only"   (only when the header lists them)
// `info` is what ReadRinexHeader gave for `fileName`.
QStringList HeaderWarnings(const RinexHeaderInfo &info, const QString &fileName);
// True when `antennaType` (columns 21-40 of "ANT # / TYPE") has the IGS form: an upper-case
// model without blanks from column 21, at most 16 characters, and a radome of 4 upper-case
// letters or digits in columns 37-40 ("TRM59800.80     SCIT").
bool IsIgsAntennaType(const QString &antennaType);

// The patterns of observation files and archives a file dialog offers ("*.??o", "*.crx.gz",
// "*.zip", ...), each in lower and upper case.
QStringList ObservationFilePatterns();

// Span in minutes between two observation times ((last - first) * 1440, to the millisecond).
double ObservationSpanMinutes(TDateTime firstObs, TDateTime lastObs);
// Static processing is asked for at 118 minutes or more.
bool IsStaticSpan(double spanMinutes);
