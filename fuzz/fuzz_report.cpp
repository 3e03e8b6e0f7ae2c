// Report bytes to solution record, the way a run handles one report: the reader's clean lines,
// the parser, then the data row and the record's part in a summary table.
//
// Besides crashes, the target checks what the reader and parser promise for any input:
// - every line is printable ASCII of at most 131 characters, and the first is not empty;
// - a debug trace does not change the record;
// - the lines joined by CR LF (ParseReportText) give the same record as the lines themselves;
// - the data row has 33 cells, 45 with the ECEF blocks (no value holds a tab).
#include "fuzzsupport.h"

#include "processfile.h"
#include "reportparser.h"
#include "reportreader.h"
#include "stats.h"
#include "summarytable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString fn = QStringLiteral("fuzz.txt");
    const Reporter quiet = fuzz::QuietReporter(false);
    const Reporter traced = fuzz::QuietReporter(true);

    const QStringList lines = ReadReportLines(fuzz::Bytes(data, size), fn, traced);
    FUZZ_CHECK(lines.isEmpty() || !lines.front().isEmpty(), "an empty first line");
    for (const QString &line : lines) {
        FUZZ_CHECK(line.size() <= 131, "a line of 132 characters or more");
        for (QChar c : line)
            FUZZ_CHECK(c.unicode() >= 32 && c.unicode() <= 126, "a character outside 32..126");
    }

    const ParseResult parsed = ParseReport(lines, fn, quiet);
    const ParseResult withTrace = ParseReport(lines, fn, traced);
    FUZZ_CHECK(withTrace.Values == parsed.Values && withTrace.Missing == parsed.Missing,
               "the debug trace changed the record");
    const ParseResult fromText = ParseReportText(lines.join(QStringLiteral("\r\n")), fn, quiet);
    FUZZ_CHECK(fromText.Values == parsed.Values && fromText.Missing == parsed.Missing,
               "the joined text parsed differently from its lines");

    FUZZ_CHECK(DataRow(parsed.Values, false).count(QLatin1Char('\t')) == 32, "a data row without 33 cells");
    FUZZ_CHECK(DataRow(parsed.Values, true).count(QLatin1Char('\t')) == 44, "an ECEF data row without 45 cells");
    // The record as one of two rows of a summary (the other an empty record), statistics included.
    PointsPerColumn points;
    AddRecordPoints(points, parsed.Values, DecodeReportTime(parsed.Values.StartTime));
    AddRecordPoints(points, SolutionRecord{}, 0);
    QStringList rows = {DataRow(parsed.Values, false), DataRow(SolutionRecord{}, false)};
    SortSummaryRows(rows);
    SummaryFileBytes(SummaryFileLines(rows, ComputeAllStats(points), false));
    return 0;
}
