#include "processfile.h"

#include "fileutil.h"
#include "numberutil.h"
#include "reportreader.h"

#include "summarytable.h"

#include "platform/platform.h"

#include <QFileInfo>

bool IsReportFileName(const QString &name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot).toLower();
    return ext == QLatin1String(".txt") || ext == QLatin1String(".msg") || ext == QLatin1String(".eml");
}

void ClearRunState(AccumulatorState &state)
{
    state.Sum.clear();
    state.Sessions.clear();
    for (PointList &list : state.ColumnPoints)
        ClearPoints(list);
    state.ColumnStats = StatsPerColumn{};
    state.FileNumber = 0;
    state.ErrorCount = 0;
    state.CacheFolder.clear();
    state.CacheFolderRefusal.clear();
    state.Names = SessionNames();
}

void AddRecordPoints(PointsPerColumn &points, const SolutionRecord &v, long double startT)
{
    AddPoints(points, RecordNumbers(v), startT);
}

namespace {

ReportStamp StampOf(const platform::FileStatus &status)
{
    ReportStamp stamp;
    if (status.kind == platform::FileKind::Regular) {
        stamp.Size = status.size;
        stamp.ModTimeNs = status.modTimeNs;
    }
    return stamp;
}

QString KindText(platform::FileKind kind)
{
    switch (kind) {
    case platform::FileKind::Fifo:
        return QStringLiteral("a FIFO");
    case platform::FileKind::Socket:
        return QStringLiteral("a socket");
    case platform::FileKind::Device:
        return QStringLiteral("a device");
    default:
        return QStringLiteral("not a regular file");
    }
}

// The line of an entry that is skipped: a regular file too large, or no regular file at all.
QString SkippedEntryLine(const QString &FN, const platform::FileStatus &status)
{
    if (status.kind == platform::FileKind::Regular)
        return QStringLiteral("!!!!! Skipped ") + FN + QStringLiteral(": ") + IntToGrouped(status.size) +
               QStringLiteral(" bytes, too large to be an OPUS report");
    return QStringLiteral("!!!!! Skipped ") + FN + QStringLiteral(": ") + KindText(status.kind) +
           QStringLiteral(", not a report file");
}

} // namespace

QString ChangedWhileReadLine(const QString &FN)
{
    return QStringLiteral("!!!!! ") + FN + QStringLiteral(" changed while it was read; read it again next run");
}

QString NoGeoidModelLine(const QString &FN)
{
    return FN + QStringLiteral(": no geoid model covers this mark (no orthometric height)");
}

bool ProcessFile(const QString &FN, AccumulatorState &state, const ProcessOptions &opt, const Reporter &r)
{
    std::optional<SessionRecord> session = ReadSession(FN, state, opt, r);
    if (!session)
        return false;
    AddSession(state, std::move(*session));
    return true;
}

std::optional<SessionRecord> ReadSession(const QString &FN, AccumulatorState &state,
                                         const ProcessOptions &opt, const Reporter &r)
{
    // One status query of the report: what it is (only a regular file is a report: a FIFO or a
    // device is never opened), and the size and date a cache must have been made from. A
    // missing entry or a folder goes on to the read, whose error ends the run.
    platform::FileStatus before;
    platform::QueryFileStatus(FN, before);
    const bool readable = before.kind == platform::FileKind::Regular || before.kind == platform::FileKind::Missing ||
                          before.kind == platform::FileKind::Folder;
    const bool tooLarge = before.kind == platform::FileKind::Regular && before.size > kMaxReportBytes;
    if (!readable || tooLarge) {
        ReportLog(r, SkippedEntryLine(FN, before));
        return std::nullopt;
    }
    const ReportStamp stamp = StampOf(before);

    if (opt.DbgInit)
        opt.DbgInit(FN, opt.TraceListed);
    Reporter pr = r;
    if (!opt.Debug)
        pr.debug = nullptr;

    SolutionRecord R;
    QString missing;
    bool noGeoidModel = false;
    const QString cacheName = CacheFileName(FN);
    // A cache is used when it was made from the report as it is now (its size and last-write
    // time to the nanosecond) and holds the whole record: one cut short, or one of an earlier
    // version that did not record the report, is stale. Without one in the run's listing it is
    // not looked for.
    bool cached = false;
    if (opt.UseCache && opt.CacheListed && stamp.Known()) {
        SolutionRecord fromCache;
        ReportStamp made;
        if (ReadCacheFile(cacheName, fromCache, &made) && made == stamp) {
            R = std::move(fromCache);
            cached = true;
        }
    }
    ++state.FileNumber;
    if (cached) {
        ReportLog(r, IntToZeroPadded(5, state.FileNumber) + QStringLiteral("  Use cached results for ") + FN);
    } else {
        ReportLog(r, IntToZeroPadded(5, state.FileNumber) + QStringLiteral("  Process file ") + FN);
        qint64 reportSecs = -1;
        const QStringList lines = ReadReportFileLines(FN, pr, &reportSecs);
        ParseResult parsed = ParseReport(lines, FN, pr);
        R = std::move(parsed.Values);
        R.Filename = QFileInfo(FN).fileName();
        missing = parsed.Missing;
        noGeoidModel = parsed.NoGeoidModel;
        // A report written to (or replaced) since the status query may have been read half old,
        // half new: its row stands for this run only.
        platform::FileStatus after;
        platform::QueryFileStatus(FN, after);
        const bool changed = StampOf(after) != stamp;
        if (changed)
            ReportLog(r, ChangedWhileReadLine(FN));
        if (opt.UseCache && !changed) {
            // The cache file records the report's size and date as they were read, and takes
            // its date too (a cache that cannot be dated, as one of a date the packing cannot
            // hold, merely keeps its own). Where there is none yet it is written whole, its
            // folder checked once.
            if (FileTimeStamp(reportSecs) < 0)
                reportSecs = -1;
            if (!opt.CacheListed) {
                const QString folder = cacheName.left(cacheName.lastIndexOf(PathDelimiter()) + 1);
                if (state.CacheFolder.isEmpty() || state.CacheFolder != folder) {
                    state.CacheFolder = folder;
                    state.CacheFolderRefusal = platform::WriteRefusal(cacheName);
                }
                WriteNewCacheFile(cacheName, R, reportSecs, state.CacheFolderRefusal, stamp);
            } else {
                WriteCacheFile(cacheName, R, reportSecs, stamp);
            }
        }
    }

    if (!missing.isEmpty()) {
        ReportLog(r, QStringLiteral("!!!!! Errors reading ") + FN + QStringLiteral(": ") + missing);
        ++state.ErrorCount;
    }
    // Said so that the empty height cells are not taken for a report cut short.
    if (noGeoidModel)
        ReportLog(r, NoGeoidModelLine(FN));
    // A read-me or any other file without a solution still gets its row, but no point: it has
    // no value to count.
    if (IsEmptyRecord(R))
        ReportLog(r, QStringLiteral("!!!!! No OPUS solution in ") + FN);

    return MakeSession(R, opt.IncludeECEF, &state.Names);
}

void AddSession(AccumulatorState &state, SessionRecord session)
{
    AddPoints(state.ColumnPoints, session.Numbers, session.Start);
    state.Sum.append(session.Row);
    state.Sessions.push_back(std::move(session));
}

void SortRunState(AccumulatorState &state)
{
    const std::vector<qsizetype> order = SummaryRowOrder(state.Sum);
    QStringList rows;
    rows.reserve(state.Sum.size());
    for (qsizetype i : order)
        rows.append(state.Sum.at(i));
    state.Sum = std::move(rows);
    // Rows put in by hand have no sessions: those stay as they are.
    std::vector<SessionRecord> &sessions = state.Sessions;
    if (sessions.size() != order.size())
        return;
    // In place, one cycle of the order at a time: a second list of a run's sessions would double
    // their room while they are put in order.
    std::vector<bool> placed(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (placed[i])
            continue;
        SessionRecord first = std::move(sessions[i]);
        std::size_t at = i;
        for (;;) {
            placed[at] = true;
            const std::size_t from = std::size_t(order[at]);
            if (from == i) {
                sessions[at] = std::move(first);
                break;
            }
            sessions[at] = std::move(sessions[from]);
            at = from;
        }
    }
}
