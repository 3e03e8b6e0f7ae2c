#pragma once
// The accumulator's handling of one report file: cache or parse, cache write, log lines,
// statistics points and the summary data row. The window's run loop calls ProcessFile for every
// report of the folder; tests call it directly.
//
// Errors: a failure that must end the run is thrown as RunError (reporter.h), whose Message()
// names the file concerned; per-report trouble (missing values, a line that cannot be handled)
// is only logged.
#include "solutionrecord.h"
#include "runerror.h"
#include "reportparser.h"
#include "reportreader.h"
#include "sessionrecord.h"
#include "stats.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// State of one run, owned by the run driver, which resets it at the start of every run
// (Sum and Sessions cleared, every list of ColumnPoints emptied, both counters 0) and fills
// ColumnStats with ComputeAllStats(ColumnPoints) after the last report.
struct AccumulatorState {
    QStringList Sum;              // one data row per report, in processing order
    // The session of each row of Sum, in the same order (its Row is that row, shared): what the
    // run's checks and its chart read.
    std::vector<SessionRecord> Sessions;
    PointsPerColumn ColumnPoints; // per list, one point per report that has its value
    StatsPerColumn ColumnStats;
    int FileNumber = 0;           // reports handled so far in this run
    int ErrorCount = 0;           // reports with missing values in this run
    // The write check of the folder new cache files go to, made once per folder and run.
    QString CacheFolder;
    QString CacheFolderRefusal;
    SessionNames Names;           // the frame and mark names the run's sessions share
};

struct ProcessOptions {
    bool UseCache = false;        // "Use Cache"
    bool IncludeECEF = false;     // "Include ECEF": the data row gets the two ECEF blocks
    bool Debug = false;           // "Debug": r.debug receives the report's lines
    // Called first for every report with its full name, whatever Debug says (the window names,
    // empties and heads the report's debug trace there), and TraceListed. May be null.
    std::function<void(const QString &FN, bool traceListed)> DbgInit;
    // Whether the report's debug trace may be there already: false when the folder's listing
    // at the start of the run had none, so there is nothing to delete.
    bool TraceListed = true;
    // Whether the report's cache file may be there: false when the folder's listing at the start
    // of the run had none, so it is written without looking for it first.
    bool CacheListed = true;
};

// True for names whose extension (from the last ".", letter case ignored) is ".txt", ".msg" or
// ".eml"; false for names beginning with ".".
bool IsReportFileName(const QString &name);

// Resets the state for a new run.
void ClearRunState(AccumulatorState &state);

// ReadSession, then AddSession of the session read: handles the report FN (full path):
// - only a regular file is a report: anything else of a report's name (a FIFO, socket or device)
//   is skipped with the line "!!!!! Skipped FN: a FIFO, not a report file" and never opened, and
//   so is a file of more than kMaxReportBytes ("!!!!! Skipped FN: n bytes, too large to be an
//   OPUS report"); a skipped entry gets no row, no points and no number, and the result is false;
// - takes the record from FN's cache file when UseCache is on and the cache is fresh (it holds
//   the whole record and was made from the report at its present size and last-write time to
//   the nanosecond), logging "nnnnn  Use cached results for FN"; otherwise logs
//   "nnnnn  Process file FN", reads (decoding a saved mail) and parses the report and, with
//   UseCache on, writes the cache file with the report's size and date and gives it that date;
// - a report whose size or date changed while it was read is not cached and gets the line
//   ChangedWhileReadLine(FN);
// - logs "!!!!! Errors reading FN: labels" and counts ErrorCount when values were missing;
// - logs NoGeoidModelLine(FN) when the report says no geoid model covers its mark (its empty
//   orthometric height is no missing value and not counted);
// - these two lines come out of parsing: a report taken from its cache gets neither (its record
//   holds the same cells, and nothing is counted);
// - logs "!!!!! No OPUS solution in FN" when no field but Filename holds text (not counted in
//   ErrorCount: nothing was missing from a report);
// - adds a point to each of the 32 lists of state.ColumnPoints whose value reads as a number
//   (time: the decoded start time, 0 when there is none);
// - appends DataRow(record, opt.IncludeECEF) to state.Sum, and its session to state.Sessions.
// Throws RunError when the report cannot be opened or read, or the cache file cannot be written
// (then no row and no points are added); such an error ends the run.
bool ProcessFile(const QString &FN, AccumulatorState &state, const ProcessOptions &opt,
                 const Reporter &r);

// All of ProcessFile up to adding: the report's record from its cache or its text, the cache
// written, the lines logged and state.FileNumber and state.ErrorCount counted, and the record's
// session in the layout opt.IncludeECEF says (MakeSession, with state.Names). Nothing for an
// entry that is skipped. Throws as ProcessFile does.
std::optional<SessionRecord> ReadSession(const QString &FN, AccumulatorState &state,
                                         const ProcessOptions &opt, const Reporter &r);

// Counts a session in: its points to state.ColumnPoints (its Numbers at its Start), its row to
// state.Sum and the session to state.Sessions.
void AddSession(AccumulatorState &state, SessionRecord session);

// Puts state.Sum in summary order (SortSummaryRows) and state.Sessions in the same order.
void SortRunState(AccumulatorState &state);

// "!!!!! FN changed while it was read; read it again next run"
QString ChangedWhileReadLine(const QString &FN);

// "FN: no geoid model covers this mark (no orthometric height)"
QString NoGeoidModelLine(const QString &FN);

// The 32 AddPoint calls of one record, in column order, all at time `startT`: a point in each
// list whose value reads as a number.
void AddRecordPoints(PointsPerColumn &points, const SolutionRecord &v, long double startT);
