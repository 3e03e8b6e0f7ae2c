#include "processfile.h"

#include "fileutil.h"
#include "numberutil.h"

#include "platform/platform.h"

#include <QFileInfo>

void ClearRunState(AccumulatorState &state)
{
    state.Sum.clear();
    for (taE &list : state.ColumnPoints)
        ClearPoints(list);
    state.ColumnStats = tColumnStats{};
    state.FileNumber = 0;
    state.ErrorCount = 0;
    state.CacheFolder.clear();
    state.CacheFolderRefusal.clear();
}

void AddRecordPoints(tColumnPoints &points, const tOValues &v, long double startT)
{
    const QString *columns[kStatColumns] = {
        &v.ARP,      &v.ORMS,        &v.Lat1,     &v.Lat1RMS,     &v.Lat2,   &v.Lat2RMS,  &v.Lon1,  &v.Lon1RMS,
        &v.Lon2,     &v.Lon2RMS,     &v.EHeight1, &v.EHeight1RMS, &v.EHeight2, &v.EHeight2RMS, &v.OrthoH, &v.OrthoRMS,
        &v.UTMX,     &v.UTMY,        &v.SPCX,     &v.SPCY,        &v.X_n3,   &v.Y_n3,     &v.Z_n3,  &v.dX_n3,
        &v.dY_n3,    &v.dZ_n3,       &v.X_ig,     &v.Y_ig,        &v.Z_ig,   &v.dX_ig,    &v.dY_ig, &v.dZ_ig,
    };
    for (int i = 0; i < kStatColumns; ++i)
        AddPoint(points[i], *columns[i], startT);
}

void ProcessFile(const QString &FN, AccumulatorState &state, const ProcessOptions &opt, const Reporter &r)
{
    if (opt.DbgInit)
        opt.DbgInit(FN, opt.TraceListed);
    Reporter pr = r;
    if (!opt.Debug)
        pr.debug = nullptr;

    tOValues R;
    QString missing;
    const QString cacheName = CacheFileName(FN);
    // A cache is used when it is there, dated like the report and readable: an empty or
    // unreadable cache file is stale whatever its date. Without one the report's date is not
    // asked for here: reading the report gives it.
    bool cacheMissing = false;
    bool cached = false;
    if (opt.UseCache && !opt.CacheListed) {
        cacheMissing = true;
    } else if (opt.UseCache) {
        const qint32 cacheAge = FileAgeIfExists(cacheName, &cacheMissing);
        cached = cacheAge >= 0 && SameFileDateValue(FileAgeIfExists(FN), cacheAge) && ReadCacheFile(cacheName, R);
    }
    ++state.FileNumber;
    if (cached) {
        ReportLog(r, IntToZeroPadded(5, state.FileNumber) + QStringLiteral("  Use cached results for ") + FN);
    } else {
        ReportLog(r, IntToZeroPadded(5, state.FileNumber) + QStringLiteral("  Process file ") + FN);
        qint64 reportSecs = -1;
        const QStringList lines = ReadReportFileLines(FN, pr, &reportSecs);
        tParseResult parsed = ParseReport(lines, FN, pr);
        R = std::move(parsed.Values);
        R.Filename = QFileInfo(FN).fileName();
        missing = parsed.Missing;
        if (opt.UseCache) {
            // The cache file takes the date of the report as it was read (a cache that cannot be
            // dated, as one of a date the packing cannot hold, is merely stale next time, and
            // rewritten then). Where there is none yet it is written whole, its folder checked
            // once.
            if (FileTimeStamp(reportSecs) < 0)
                reportSecs = -1;
            if (cacheMissing) {
                const QString folder = cacheName.left(cacheName.lastIndexOf(PathDelimiter()) + 1);
                if (state.CacheFolder.isEmpty() || state.CacheFolder != folder) {
                    state.CacheFolder = folder;
                    state.CacheFolderRefusal = platform::WriteRefusal(cacheName);
                }
                WriteNewCacheFile(cacheName, R, reportSecs, state.CacheFolderRefusal);
            } else {
                WriteCacheFile(cacheName, R, reportSecs);
            }
        }
    }

    if (!missing.isEmpty()) {
        ReportLog(r, QStringLiteral("!!!!! Errors reading ") + FN + QStringLiteral(": ") + missing);
        ++state.ErrorCount;
    }
    // A read-me or any other file without a solution still gets its row, but no point: it has
    // no value to count.
    if (IsEmptyRecord(R))
        ReportLog(r, QStringLiteral("!!!!! No OPUS solution in ") + FN);

    AddRecordPoints(state.ColumnPoints, R, DecodeReportTime(R.StartTime));
    state.Sum.append(DataRow(R, opt.IncludeECEF));
}
