// A report's cache file (".tkcf", INI text, section OPUSRESULT) as a cached run reads it: the
// record from the file, then its data row, DeltaTime and its part in a summary table. Cache files
// sit beside the reports, where anyone (or any editor) may have changed them.
//
// Besides crashes, the target checks that a stale cache leaves the record alone, and that the cache
// writer and reader agree: after the record is written back into the same file (keys updated in
// place, other lines kept), reading the file gives the record again, each CR inside a value turned
// into a blank.
#include "fuzzsupport.h"

#include "solutionrecord.h"
#include "processfile.h"
#include "reportparser.h"
#include "stats.h"
#include "summarytable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString name = fuzz::ScratchFolder() + QStringLiteral("report.txt.tkcf");
    fuzz::WriteFile(name, data, size);

    // A file without the section's keys (empty, not INI text, another section) is a stale cache:
    // no record, and the one given stays as it was.
    SolutionRecord values;
    if (!ReadCacheFile(name, values))
        FUZZ_CHECK(values == SolutionRecord{}, "a stale cache file changed the record");

    // The record as one of two rows of a summary (the other an empty record), statistics included.
    PointsPerColumn points;
    AddRecordPoints(points, values, DecodeReportTime(values.StartTime));
    AddRecordPoints(points, SolutionRecord{}, 0);
    QStringList rows = {DataRow(values, true), DataRow(SolutionRecord{}, true)};
    SortSummaryRows(rows);
    SummaryFileBytes(SummaryFileLines(rows, ComputeAllStats(points), true));
    DeltaTimeText(values);

    SolutionRecord expected = values;
    for (const SolutionField &f : SolutionFields())
        (expected.*f.Member).replace(QLatin1Char('\r'), QLatin1Char(' '));
    WriteCacheFile(name, values);
    SolutionRecord again;
    FUZZ_CHECK(ReadCacheFile(name, again), "a written cache file did not read");
    FUZZ_CHECK(again == expected, "the cache file did not give back the record written into it");
    return 0;
}
