#pragma once
// One run of Tallisk over a folder of saved OPUS reports, without any widget: list the folder,
// hand every report to ProcessFile, compute the statistics, sort the rows, replace SUMMARY.prn in
// the output folder and report the counts and the elapsed time. The window calls it from
// "Process Now" and the automatic run and keeps only the buttons.
#include "chartdata.h"
#include "processfile.h"
#include "runerror.h"

#include <QString>
#include <QStringList>
#include <functional>

struct RunCallbacks {
    Reporter reporter;
    // The option boxes as they are now. Read at the start of the run, which fixes the summary's
    // layout ("Include ECEF") for the whole run, and again before each report ("Use Cache",
    // "Debug").
    std::function<ProcessOptions()> options;
    // "Quit Now" was pressed; asked before each listed entry and once more before the write.
    std::function<bool()> quitRequested;
    // Called once the summary is written, before the completion lines, with the summary file's
    // name, the sorted data rows and the layout ("Include ECEF" at the start). What it throws ends
    // the run as a failed summary write would. May be null. "Save Chart" writes SUMMARY.svg here.
    std::function<void(const QString &summaryFile, const QStringList &rows, bool includeEcef)> summaryWritten;
    // Called after each report handed to ProcessFile (the window writes its debug trace here).
    // What it throws ends the run. May be null.
    std::function<void()> reportDone;
};

// Completed: every report was read (the summary may still not have been written); Aborted: quit
// was requested.
enum class RunOutcome { Completed, Aborted };

struct RunResult {
    RunOutcome Outcome = RunOutcome::Completed;
    QString SummaryFile;          // output folder + "SUMMARY.prn"
    bool SummaryWritten = false;  // SummaryFile holds this run's summary
    QString SummaryFailure;       // why it was not written (the system's reason), when it was tried
    bool IncludeECEF = false;     // the layout of the run's rows
    double Seconds = 0;           // from the start to the summary's write
    qint64 ReportsRead = 0;       // report files handed on, those that failed to read included
    qint64 Duplicates = 0;        // of those, left out as the same solution as an earlier one
};

// The folder SUMMARY.prn and the files beside it (SUMMARY.svg) go into, with its trailing
// delimiter: `outputFolder` (the output folder setting) unless it is empty, else the report folder
// `pathText` (empty: the current folder, an empty text).
QString SummaryFolderOf(const QString &pathText, const QString &outputFolder);

// "<summary> was not written: <reason>", for the status line of a run whose summary could not be
// written.
QString SummaryNotWrittenText(const QString &summaryFile, const QString &reason);

// "!!!! The folder <folder> holds no OPUS report (no .txt, .eml or .msg file)", the folder with
// its trailing delimiter (the current folder's name for an empty text).
QString NoReportLine(const QString &folder);

// Whether a chart has anything to draw: a session in some series of some mark.
bool ChartHasSessions(const ChartData &data);
// "Nothing to chart: <source> holds no OPUS solution with a start time", said by "Show Chart"
// instead of an empty chart; `source` is the summary file or the report folder it came from.
QString NothingToChartText(const QString &source);

// A run over a folder that is not there; Message() is MissingFolderText.
class MissingFolderError : public RunError
{
public:
    using RunError::RunError;
};

// Empty when `pathText` names an existing folder (or is empty: the current folder); otherwise
// "The folder <folder> does not exist", or "The folder <folder> is a file, not a folder", the
// folder with its trailing delimiter.
QString MissingFolderText(const QString &pathText);

// "!!!!! <summary> was not replaced: the previous summary is kept", or "!!!!! <summary> was not
// written" where there is none.
QString SummaryNotReplacedLine(const QString &summaryFile);

// What the mail import of a run came to.
struct MailRunOutcome {
    bool Ok = true;
    QString Source;                // as it may be shown (no password)
    QString Failure;               // in a person's words, when !Ok
    bool PasswordRefused = false;  // the server refused the user name or password
    bool Partly = false;           // some messages were read before it failed
};

// The mail import a run begins with: the new OPUS solutions of `source` (the mail source setting;
// empty for none) written into the folder named by `pathText`, as ImportMail does. How far the
// source was read (an IMAP folder's UIDs, an mbox file's offset, a Maildir's messages) comes
// from section MAIL of the settings file `iniName` (a Maildir's message names from a file beside
// it) and goes back there once the import's files are written. The solutions ever imported into
// the folder are kept beside the settings file too (ImportedListFile): one deleted from the
// folder is not imported again. Nothing happens for a folder
// that is not there (the run says so). `askPassword` asks the person at the screen (null when
// nobody is there); `cancel` (may be null) stops the import. Not Ok after a "!!!!! " line, a mark
// that could not be written included.
MailRunOutcome ImportMailForRun(const QString &source, const QString &pathText, bool allowInsecureImap,
                                const QString &iniName,
                                const std::function<QString(const QString &account, const QString &serverWords)> &askPassword,
                                const std::function<bool()> &cancel, const Reporter &r);

// What failed in a run's mail import, as it is said again at the run's end (after "!!!!! " in
// the log, on the status line, in the error box): "Mail from <source> not imported: <failure>",
// "... not imported in full: ..." when some messages were read before.
QString MailFailureText(const MailRunOutcome &outcome);

// "!!!! <file>: the same solution as <earlier>; counted once"
QString DuplicateSolutionLine(const QString &file, const QString &earlier);

// How many DuplicateSolutionLine a run logs; the rest are counted in MoreDuplicatesLine.
inline constexpr qint64 kDuplicatesListed = 100;

// "!!!! <more> more reports hold a solution counted already; counted once, not listed one by
// one" ("1 more report holds ..."), the count digit-grouped.
QString MoreDuplicatesLine(qint64 more);

// " <reports> reports read, <kept> kept in the summary, <duplicates> the same as another" ("1
// report read, ..."; the last part only when some were), the counts digit-grouped; empty when
// every report read kept its row (`reports` no more than `kept`).
QString ReportsReadLine(qint64 reports, qint64 kept, qint64 duplicates);

// The end of a completed run (`run` as RunFolder answered it, `state` as it left it) once more:
// puts "Write results to <file>" on the status line and writes SUMMARY.prn of the run's rows and
// statistics into `summaryFolder` (SummaryFolderOf), calls summaryWritten and logs the completion
// lines with the run's counts (ReportsReadLine of its ReportsRead and Duplicates too) and time.
// For a summary that could not be written where the run meant to put it. Answers `run` with
// SummaryFile, SummaryWritten and SummaryFailure of this attempt; a failed write is said as
// RunFolder says it. What summaryWritten throws goes through.
RunResult WriteRunSummary(const QString &summaryFolder, AccumulatorState &state, RunResult run,
                          const RunCallbacks &cb);

// The run over the folder named by `pathText` (an empty text means the current folder). Resets
// `state`, processes every report file of the folder (no sub-folders) in the order of their
// names, then, unless quit was requested, writes the summary file into SummaryFolderOf(pathText,
// `outputFolder`) (the cache files and debug traces stay beside their reports), calls
// summaryWritten and logs the completion lines. A folder without report files says so
// (NoReportLine) and still gets its summary: a header and statistics rows of empty cells.
// A summary that cannot be written does not end the run: the reports were read. Its
// SummaryFileError is logged with "!!!!! " before it, then SummaryNotReplacedLine; the status
// line reads SummaryNotWrittenText; the run answers Completed with SummaryWritten false and the
// reason in SummaryFailure, without the completion lines. A report whose solution an earlier one
// by name already gave (SameSolution of their sessions, looked for before it is counted) is left
// out of the rows, the sessions and the statistics and counted in Duplicates; the first
// kDuplicatesListed of them are logged with DuplicateSolutionLine, and after the last report (a
// quit request too) MoreDuplicatesLine counts the rest. Before the summary is written,
// FrameMixLines and MarksLine of the sessions are logged. The rows and their sessions end in
// summary order (SortRunState).
// The previous summary file stays as it was until the new one, written whole, is renamed over
// it: a quit request still computes and sorts, then logs SummaryNotReplacedLine and "User
// aborted compilation!" and returns Aborted.
// The completion lines end with " <rows> files processed in <seconds> seconds." and, when fewer
// rows were kept than reports were read, ReportsReadLine right after it (ReportsRead: every
// report handed on, one that failed to read or was skipped included).
// An exception from one report's processing that is no RunError (memory, say) is logged as
// "!!!!! Exception processing <file>: <reason>", counted in ErrorCount, and the batch goes on.
// A folder that is not there (MissingFolderText) is logged with "!!!!! " before it, shown in the
// status line and thrown as MissingFolderError, before anything is listed.
// Throws RunError (or another std::exception) from ProcessFile or the callbacks; the run ends
// there, with SummaryNotReplacedLine logged when the summary was not written.
RunResult RunFolder(const QString &pathText, AccumulatorState &state, const RunCallbacks &cb,
                    const QString &outputFolder = QString());
