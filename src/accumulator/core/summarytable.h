#pragma once
// SUMMARY.prn, the accumulator's product: a tab-separated table with a header line, one data row
// per report (built by the report parser), an empty line and seven statistics rows (Min, Max,
// Rng, Avg, StdDev, DMS, Velocity (m/yr)). 33 columns, or 45 with the two ECEF blocks.
// The line builders are pure; WriteSummaryFile is the thin writer around them.
#include "runerror.h"
#include "stats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The summary file cannot be created, written or put in place; it ends the run like any RunError.
// Message() is "Cannot write summary file <name>: <reason>".
class SummaryFileError : public RunError
{
public:
    SummaryFileError(const QString &fileName, const QString &reason);
    const QString &fileName() const { return m_fileName; }
    const QString &reason() const { return m_reason; }

private:
    QString m_fileName;
    QString m_reason;
};

// "SUMMARY.prn"
QString SummaryFileBaseName();
// AddBackslash(folder) + "SUMMARY.prn"; an empty folder gives the bare name (working folder).
QString SummaryFileName(const QString &folder);

// The column names joined by tabs, "StartTime" ... "BaseStations", no tab at the end.
QString SummaryHeaderLine(bool includeEcef);

// The seven statistics rows in order Min, Max, Rng, Avg, StdDev, DMS, Velocity (m/yr), built from
// the 32 results (list order of stats.h). Values through FloatToFixed in the user's number format:
// 8 decimals for LAT1, LON1, LAT2, LON2, 4 elsewhere; the DMS row holds the four degree means by
// DegreesToDmsText(6, ...) and ends right after LON2; velocities are Slope * 365.25. A column
// without values (Count 0: no report had one, or there were no reports) leaves its cell of every
// row empty.
QStringList SummaryStatisticsLines(const StatsPerColumn &stats, bool includeEcef);

// The whole file as lines: header, the data rows as given, an empty line, the statistics rows.
QStringList SummaryFileLines(const QStringList &rows, const StatsPerColumn &stats, bool includeEcef);

// The lines as file bytes: UTF-8 (report values are ASCII; file names keep their characters),
// no byte-order mark, every line ending in CR LF.
QByteArray SummaryFileBytes(const QStringList &lines);

// The positions of the data rows in summary order (SortSummaryRows): the first is the position of
// the row that goes first.
std::vector<qsizetype> SummaryRowOrder(const QStringList &rows);

// Puts the data rows in summary order: rows without a start time (they begin with a tab) first,
// then the rest by a case-insensitive comparison of whole rows under the user's locale collation
// (the start time leads every dated row, so that order is chronological). Rows that compare
// equal keep their order.
void SortSummaryRows(QStringList &rows);

// Writes SummaryFileLines to `fileName` through WriteFileWhole: a temporary file in the same
// folder, renamed over `fileName` only once all of it was written, so a failed write (a full
// disk) never leaves a partial file and leaves a previous file as it was. Throws
// SummaryFileError naming the file and the system's reason on any failure.
void WriteSummaryFile(const QString &fileName, const QStringList &rows, const StatsPerColumn &stats,
                      bool includeEcef);
