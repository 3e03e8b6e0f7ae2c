#include "rundriver.h"

#include "mailsource.h"
#include "talliskconfig.h"

#include "datetime.h"
#include "fileutil.h"
#include "numberutil.h"
#include "summarytable.h"
#include "tablechecks.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMultiHash>
#include <QSet>

#include <algorithm>
#include <optional>

QString SummaryNotReplacedLine(const QString &summaryFile)
{
    if (SafeFileExists(summaryFile))
        return QStringLiteral("!!!!! ") + summaryFile + QStringLiteral(" was not replaced: the previous summary is kept");
    return QStringLiteral("!!!!! ") + summaryFile + QStringLiteral(" was not written");
}

QString DuplicateSolutionLine(const QString &file, const QString &earlier)
{
    return QStringLiteral("!!!! ") + file + QStringLiteral(": the same solution as ") + earlier
           + QStringLiteral("; counted once");
}

QString MoreDuplicatesLine(qint64 more)
{
    return QStringLiteral("!!!! ") + IntToGrouped(more)
           + (more == 1 ? QStringLiteral(" more report holds") : QStringLiteral(" more reports hold"))
           + QStringLiteral(" a solution counted already; counted once, not listed one by one");
}

QString ReportsReadLine(qint64 reports, qint64 kept, qint64 duplicates)
{
    if (reports <= kept)
        return QString();
    QString line = QLatin1Char(' ') + IntToGrouped(reports)
                   + (reports == 1 ? QStringLiteral(" report read, ") : QStringLiteral(" reports read, "))
                   + IntToGrouped(kept) + QStringLiteral(" kept in the summary");
    if (duplicates > 0)
        line += QStringLiteral(", ") + IntToGrouped(duplicates) + QStringLiteral(" the same as another");
    return line;
}

QString MissingFolderText(const QString &pathText)
{
    if (pathText.isEmpty())
        return QString();
    const QString folder = AddBackslash(pathText);
    // The test resolves a relative name against the current folder, as the listing does.
    const QFileInfo info(pathText);
    if (SafeDirectoryExists(QFileInfo(folder).absoluteFilePath()))
        return QString();
    if (info.exists() && !info.isDir())
        return QStringLiteral("The folder ") + folder + QStringLiteral(" is a file, not a folder");
    return QStringLiteral("The folder ") + folder + QStringLiteral(" does not exist");
}

QString SummaryFolderOf(const QString &pathText, const QString &outputFolder)
{
    if (!outputFolder.isEmpty())
        return AddBackslash(outputFolder);
    return pathText.isEmpty() ? QString() : AddBackslash(pathText);
}

QString SummaryNotWrittenText(const QString &summaryFile, const QString &reason)
{
    return summaryFile + QStringLiteral(" was not written: ") + reason;
}

QString NoReportLine(const QString &folder)
{
    const QString named = folder.isEmpty() ? AddBackslash(QDir::currentPath()) : AddBackslash(folder);
    return QStringLiteral("!!!! The folder ") + named + QStringLiteral(" holds no OPUS report (no .txt, .eml or .msg file)");
}

bool ChartHasSessions(const ChartData &data)
{
    for (const MarkChart &mark : data.Marks)
        for (const ChartSeries &series : mark.Series)
            if (!series.Points.empty())
                return true;
    return false;
}

QString NothingToChartText(const QString &source)
{
    return QStringLiteral("Nothing to chart: ") + source + QStringLiteral(" holds no OPUS solution with a start time");
}

namespace {

// Writes the summary of the run's rows to `run.SummaryFile` and calls summaryWritten; true when
// written. A summary that cannot be written is said (the error, what became of the previous
// one, the status line) and recorded in `run`; `written` turns true once the new summary has
// taken its place.
bool WriteSummaryOfRun(RunResult &run, const AccumulatorState &state, const RunCallbacks &cb, bool &written)
{
    const Reporter &r = cb.reporter;
    run.SummaryWritten = false;
    run.SummaryFailure.clear();
    try {
        WriteSummaryFile(run.SummaryFile, state.Sum, state.ColumnStats, run.IncludeECEF);
    } catch (const SummaryFileError &e) {
        // The reports were read: their rows are still there for the chart, or for another folder.
        run.SummaryFailure = e.reason();
        ReportLog(r, QStringLiteral("!!!!! ") + e.Message());
        ReportLog(r, SummaryNotReplacedLine(run.SummaryFile));
        ReportStatus(r, SummaryNotWrittenText(run.SummaryFile, e.reason()));
        return false;
    }
    written = true;
    run.SummaryWritten = true;
    if (cb.summaryWritten)
        cb.summaryWritten(run.SummaryFile, state.Sum, run.IncludeECEF);
    return true;
}

// The lines that close a run whose summary was written. The count of files processed is the
// count of rows; when fewer rows were kept than reports were read, the next line says so.
void LogCompletion(const AccumulatorState &state, const RunResult &run, const Reporter &r)
{
    if (state.ErrorCount > 0)
        ReportLog(r, QStringLiteral("!!!!! WARNING: ") + QString::number(state.ErrorCount) +
                         QStringLiteral(" errors encountered."));
    ReportLog(r, QStringLiteral("-----Process Complete-----"));
    ReportLog(r, QLatin1Char(' ') + IntToGrouped(state.Sum.size()) + QStringLiteral(" files processed in ") +
                     FloatToGrouped(run.Seconds, 2) + QStringLiteral(" seconds."));
    const QString readLine = ReportsReadLine(run.ReportsRead, state.Sum.size(), run.Duplicates);
    if (!readLine.isEmpty())
        ReportLog(r, readLine);
    ReportStatus(r, QString());
}

// The run from the listing to the completion lines; `written` turns true once the new summary
// has taken its place.
RunResult Run(const QString &pathText, const QString &outputFolder, AccumulatorState &state, const RunCallbacks &cb,
              bool &written)
{
    const Reporter &r = cb.reporter;
    const TDateTime runStart = Now();
    ClearRunState(state);

    const ProcessOptions atStart = cb.options ? cb.options() : ProcessOptions();
    const bool includeEcef = atStart.IncludeECEF;
    const auto quit = [&cb] { return cb.quitRequested && cb.quitRequested(); };

    const QString folder = pathText.isEmpty() ? QString() : AddBackslash(pathText);
    ReportLog(r, QStringLiteral("-----Process Path ") + folder + QStringLiteral("-----"));
    const QString missing = MissingFolderText(pathText);
    if (!missing.isEmpty()) {
        // Said where the user looks first; the summary could go nowhere.
        ReportLog(r, QStringLiteral("!!!!! ") + missing);
        ReportStatus(r, missing);
        throw MissingFolderError(missing);
    }

    SessionTally tally; // the frames and marks of the sessions that count
    qint64 reportsRead = 0; // reports handed on, whatever became of them
    qint64 duplicates = 0;  // of those, the ones left out as a solution counted already
    {
        // Every kind of entry is listed, sub-folders and hidden files too: a sub-folder that
        // looks like a report is handed on like a file and ends the run when it cannot be read.
        // The listing comes first: it tells how many rows to make room for, and which reports
        // have a debug trace to delete or a cache file to look at (a look-up per report
        // otherwise).
        QStringList reports;
        QSet<QString> others; // every other entry
        QDirIterator it(folder.isEmpty() ? QStringLiteral(".") : folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (!quit() && it.hasNext()) {
            it.next();
            const QString name = it.fileName();
            if (IsReportFileName(name))
                reports.append(name);
            else
                others.insert(name);
        }
        // By name, so that of one solution saved twice the first by name is the one that counts,
        // whatever order the file system lists them in.
        std::sort(reports.begin(), reports.end());
        // Its summary is written all the same (statistics of no values are empty cells); the log
        // says why it holds no rows.
        if (reports.isEmpty() && !quit())
            ReportLog(r, NoReportLine(folder));
        state.Sum.reserve(reports.size());
        state.Sessions.reserve(std::size_t(reports.size()));
        for (PointList &list : state.ColumnPoints)
            list.reserve(std::size_t(reports.size()));
        // The sessions counted, by the hash of their solution, and the report each came from.
        QMultiHash<size_t, qsizetype> sessionsOfSolution;
        QStringList reportOfSession;
        reportOfSession.reserve(reports.size());
        bool tracing = false; // traces written in this run are not in the listing
        for (const QString &name : std::as_const(reports)) {
            if (quit())
                break;
            ++reportsRead; // one that fails to read or is skipped was read all the same
            ProcessOptions opt = cb.options ? cb.options() : atStart;
            opt.IncludeECEF = includeEcef;
            tracing = tracing || opt.Debug;
            opt.TraceListed = tracing || others.contains(ChangeFileExt(name, QStringLiteral(".debug")));
            opt.CacheListed = others.contains(CacheFileName(name));
            try {
                std::optional<SessionRecord> session = ReadSession(folder + name, state, opt, r);
                if (session) {
                    // A solution saved twice would count twice in every statistic and velocity: a
                    // session is looked up before it is counted.
                    QString earlier;
                    if (session->HasSolution) {
                        const auto [from, to] = sessionsOfSolution.equal_range(session->SolutionHash);
                        for (auto it = from; it != to; ++it)
                            if (SameSolution(state.Sessions[std::size_t(it.value())], *session))
                                earlier = reportOfSession.at(it.value());
                    }
                    if (!earlier.isEmpty()) {
                        // A folder of one solution saved over and over would fill the log with
                        // them: the first few are named, the rest counted after the reports.
                        if (++duplicates <= kDuplicatesListed)
                            ReportLog(r, DuplicateSolutionLine(folder + name, folder + earlier));
                    } else {
                        TallySession(tally, *session);
                        const bool hasSolution = session->HasSolution;
                        const size_t hash = session->SolutionHash;
                        AddSession(state, std::move(*session));
                        reportOfSession.append(name);
                        if (hasSolution)
                            sessionsOfSolution.insert(hash, qsizetype(state.Sessions.size()) - 1);
                    }
                }
            } catch (const RunError &) {
                throw;
            } catch (const std::exception &e) {
                // Anything else that goes wrong with one file (memory, a fault in a library) is
                // that file's trouble: said with its reason, and the batch goes on.
                ReportLog(r, QStringLiteral("!!!!! Exception processing ") + folder + name + QStringLiteral(": ") +
                                 QString::fromLocal8Bit(e.what()));
                ++state.ErrorCount;
            }
            if (cb.reportDone)
                cb.reportDone();
        }
        if (duplicates > kDuplicatesListed)
            ReportLog(r, MoreDuplicatesLine(duplicates - kDuplicatesListed));
    }

    ReportStatus(r, QStringLiteral("Computing stats"));
    state.ColumnStats = ComputeAllStats(state.ColumnPoints);
    ReportStatus(r, QStringLiteral("Sorting results"));
    SortRunState(state);
    // Counted together all the same, as the table always was; the log says what they mix.
    for (const QString &line : FrameMixLines(tally))
        ReportLog(r, line);
    const QString marks = MarksLine(tally);
    if (!marks.isEmpty())
        ReportLog(r, marks);

    RunResult result;
    result.IncludeECEF = includeEcef;
    result.ReportsRead = reportsRead;
    result.Duplicates = duplicates;
    result.SummaryFile = SummaryFolderOf(pathText, outputFolder) + SummaryFileBaseName();
    // The previous summary stays until the new one is renamed over it.
    ReportStatus(r, QStringLiteral("Write results to ") + result.SummaryFile);

    if (quit()) {
        ReportLog(r, SummaryNotReplacedLine(result.SummaryFile));
        ReportLog(r, QStringLiteral("User aborted compilation!"));
        ReportStatus(r, QStringLiteral("User aborted compilation!"));
        result.Outcome = RunOutcome::Aborted;
        return result;
    }

    result.Outcome = RunOutcome::Completed;
    const bool ok = WriteSummaryOfRun(result, state, cb, written);
    result.Seconds = SecondsSince(runStart);
    if (ok)
        LogCompletion(state, result, r);
    return result;
}

} // namespace

RunResult WriteRunSummary(const QString &summaryFolder, AccumulatorState &state, RunResult run,
                          const RunCallbacks &cb)
{
    run.SummaryFile = AddBackslash(summaryFolder) + SummaryFileBaseName();
    ReportStatus(cb.reporter, QStringLiteral("Write results to ") + run.SummaryFile);
    bool written = false;
    if (WriteSummaryOfRun(run, state, cb, written))
        LogCompletion(state, run, cb.reporter);
    return run;
}

RunResult RunFolder(const QString &pathText, AccumulatorState &state, const RunCallbacks &cb,
                    const QString &outputFolder)
{
    bool written = false;
    try {
        return Run(pathText, outputFolder, state, cb, written);
    } catch (const MissingFolderError &) {
        // Said already; there was no summary to write.
        throw;
    } catch (...) {
        // The error itself is shown by whoever runs us; the log says what became of the summary.
        if (!written)
            ReportLog(cb.reporter, SummaryNotReplacedLine(SummaryFolderOf(pathText, outputFolder) + SummaryFileBaseName()));
        throw;
    }
}

MailRunOutcome ImportMailForRun(const QString &source, const QString &pathText, bool allowInsecureImap,
                                const QString &iniName,
                                const std::function<QString(const QString &account, const QString &serverWords)> &askPassword,
                                const std::function<bool()> &cancel, const Reporter &r)
{
    MailRunOutcome outcome;
    const QString mailSource = source.trimmed();
    outcome.Source = ShownMailSource(mailSource);
    if (mailSource.isEmpty() || !MissingFolderText(pathText).isEmpty())
        return outcome;
    MailImportRequest request;
    request.Source = mailSource;
    request.Folder = pathText.isEmpty() ? QString() : AddBackslash(pathText);
    request.AllowInsecureImap = allowInsecureImap;
    const MailSourceKind kind = KindOfMailSource(mailSource);
    if (kind == MailSourceKind::Imap) {
        request.Since = ReadMailMark(iniName, mailSource);
    } else if (kind == MailSourceKind::Mbox || kind == MailSourceKind::Maildir) {
        request.SourceMark = ReadMailMarkText(iniName, mailSource);
        if (kind == MailSourceKind::Maildir)
            request.SeenFile = MaildirSeenFile(iniName, mailSource);
    }
    request.ImportedFile = ImportedListFile(iniName, request.Folder);
    request.AskPassword = askPassword;
    request.Cancel = cancel;
    const MailImportResult result = ImportMail(request, r);
    outcome.Ok = result.Ok;
    outcome.Failure = result.Failure;
    outcome.PasswordRefused = result.PasswordRefused;
    outcome.Partly =
        result.Tally.New + result.Tally.AlreadyThere + result.Tally.Other + result.Tally.Incomplete + result.Tally.Cut > 0;
    // The mark follows the files of the import, which are on the disk by now.
    try {
        if (result.Imap && !(result.Mark == request.Since))
            WriteMailMark(iniName, mailSource, result.Mark);
        else if (!result.Imap && !result.SourceMark.isEmpty() && result.SourceMark != request.SourceMark)
            WriteMailMarkText(iniName, mailSource, result.SourceMark);
    } catch (const std::exception &e) {
        ReportLog(r, QStringLiteral("!!!!! ") + QString::fromUtf8(e.what()));
        outcome.Ok = false;
        if (outcome.Failure.isEmpty())
            outcome.Failure = QString::fromUtf8(e.what());
    }
    return outcome;
}

QString MailFailureText(const MailRunOutcome &outcome)
{
    return QStringLiteral("Mail from %1 not imported%2: %3")
        .arg(outcome.Source, outcome.Partly ? QStringLiteral(" in full") : QString(), outcome.Failure);
}
