#pragma once
// The session of one report as a run keeps it: its row of the summary, the numbers read from its
// values, and what the run's checks compare, all worked out once when the report is read. The
// duplicate check, the frame and mark tally, the statistics points and the chart read these
// records; the row is the only text made of them.
//
// A session holds its values as the cells of its row (views into it, no copy of each): what the
// summary shows is what the checks compare. The ECEF blocks are cells only in that layout; their
// numbers are kept either way.
#include "datetime.h"
#include "solutionrecord.h"
#include "stats.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <array>

// The columns of the summary (SummaryHeaderLine) without the ECEF blocks and with them.
constexpr int kSummaryColumns = 33;
constexpr int kMaxSummaryColumns = 45;

// The cells of a session that the run reads, named for their column; X1 to Z1 and X2 to Z2 only in
// the ECEF layout.
enum SessionCell {
    scStartTime, // StartTime
    scEndTime,   // EndTime
    scRinexFile, // RINEX_FN
    scAntenna,   // ANT_NAME
    scArpHeight, // ARP_HT
    scFrame1,    // RefFrame1
    scFrame2,    // RefFrame2
    scX1,
    scY1,
    scZ1,
    scLat1,
    scLat1Rms,
    scLon1,
    scLon1Rms,
    scHeight1,    // EL1_HGT
    scHeight1Rms, // EL1_RMS
    scUtmX,
    scUtmY,
    scSpcX,
    scSpcY,
    scX2,
    scY2,
    scZ2,
    scLat2,
    scLon2,
    scHeight2,      // EL2_HT
    scSolutionFile, // SolutionFN, in its double quotes
    kSessionCells
};

struct SessionRecord {
    QString Row;              // its data row of the summary (DataRow), in the layout below
    bool IncludeEcef = false; // the row's layout: with the two ECEF blocks or without
    // Where each cell of Row begins, in column order; one more entry where the cell after the
    // last would begin. A cell the row lacks begins past its end.
    std::array<quint32, kMaxSummaryColumns + 1> CellStart{};
    TDateTime Start = 0;        // the start time as a day number (DecodeReportTime); 0 without one
    TDateTime End = 0;          // the end time, the same way
    NumbersPerColumn Numbers{}; // the 32 statistics values as AddPoint reads them (PointValue)
    // A hash of the cells that make the solution (SolutionCells): sessions of one solution have
    // one hash, and sessions of two share one only rarely (SameSolution decides). 0 for a session
    // without a start time.
    size_t SolutionHash = 0;
    // A start time and at least one coordinate: only such a session can be the same solution as
    // another (a read-me or a report without a solution never is).
    bool HasSolution = false;
    std::array<QString, 2> Frames; // FrameKey of RefFrame1 and RefFrame2; empty without one
    QString Mark;                  // MarkOfRinexName of RINEX_FN; empty without one

    // The cell at `column` of the summary's layout as the row holds it (quotes and blanks kept);
    // empty for a column the row does not reach.
    QStringView Cell(int column) const;
    // The named cell; empty where the layout has no such column.
    QStringView Cell(SessionCell cell) const;
};

// Names that a run's sessions share, made once for each text they come from: sessions mostly
// repeat the frames and the mark of the one before, and each holds the same text then, not a
// copy of it.
struct SessionNames {
    QHash<QString, QString> FrameOfCell; // RefFrame cell as written -> FrameKey
    QHash<QString, QString> Marks;       // each mark name once
    QString LastCell[2];                 // the RefFrame cells of the session before
    QString LastFrame[2];                // and their frames
};

// The column of a named cell in the summary's layout; -1 where the layout has no such column.
int SessionCellColumn(SessionCell cell, bool includeEcef);

// The 32 statistics values of a record in the list order of stats.h (PointValue of each).
NumbersPerColumn RecordNumbers(const SolutionRecord &v);

// The session of a report's values in the summary's layout: the row made (DataRow), its cells
// found, the times and the 32 numbers read from `values` (the ECEF ones in either layout), the
// solution's hash, frames and mark worked out. `names`, when given, shares the frame and mark
// names with the sessions made before with it. Never fails.
SessionRecord MakeSession(const SolutionRecord &values, bool includeEcef, SessionNames *names = nullptr);

// The session of a data row in the summary's layout (SummaryHeaderLine(includeEcef)), as one
// read back from a summary file: times and numbers read from its cells (a cell the row lacks is
// empty; the ECEF numbers are NaN without that layout). For a row that DataRow made, what
// MakeSession gives. Never fails.
SessionRecord SessionOfRow(const QString &row, bool includeEcef, SessionNames *names = nullptr);

// The cells that make a session's solution, in order: RINEX_FN, StartTime, EndTime, RefFrame1,
// RefFrame2, then every coordinate the layout has (X1, Y1, Z1, LAT1, LON1, EL1_HGT, UTM_X, UTM_Y,
// SPC_X, SPC_Y, X2, Y2, Z2, LAT2, LON2, EL2_HT), each trimmed. The same solution saved twice (a
// .txt and an .eml of one e-mail, a report forwarded and saved again) has the same cells.
QVarLengthArray<QStringView, 21> SolutionCells(const SessionRecord &s);

// Whether two sessions hold the same solution: both have one (HasSolution) and their
// SolutionCells are equal.
bool SameSolution(const SessionRecord &a, const SessionRecord &b);

// The solution's cells joined, each followed by a tab; empty for a session without a solution
// (HasSolution false).
QString SolutionKey(const SessionRecord &s);
