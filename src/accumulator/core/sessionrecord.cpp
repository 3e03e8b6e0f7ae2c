#include "sessionrecord.h"

#include "chartdata.h"
#include "reportparser.h"
#include "summarytable.h"

#include <QStringList>
#include <iterator>
#include <limits>

namespace
{

// The column names of the named cells, in the order of SessionCell.
const char *const kCellColumns[kSessionCells] = {
    "StartTime", "EndTime", "RINEX_FN", "ANT_NAME", "ARP_HT",   "RefFrame1",  "RefFrame2",
    "X1",        "Y1",      "Z1",       "LAT1",     "LAT1_RMS", "LON1",       "LON1_RMS",
    "EL1_HGT",   "EL1_RMS", "UTM_X",    "UTM_Y",    "SPC_X",    "SPC_Y",      "X2",
    "Y2",        "Z2",      "LAT2",     "LON2",     "EL2_HT",   "SolutionFN",
};

// The columns of the 32 statistics values, in the list order of stats.h.
const char *const kNumberColumns[kStatColumns] = {
    "ARP_HT", "OverAll_RMS", "LAT1",    "LAT1_RMS", "LAT2",   "LAT2_RMS", "LON1",      "LON1_RMS",
    "LON2",   "LON2_RMS",    "EL1_HGT", "EL1_RMS",  "EL2_HT", "EL2_RMS",  "ORTHO1_HT", "ORTHO1_RMS",
    "UTM_X",  "UTM_Y",       "SPC_X",   "SPC_Y",    "X1",     "Y1",       "Z1",        "X1_RMS",
    "Y1_RMS", "Z1_RMS",      "X2",      "Y2",       "Z2",     "X2_RMS",   "Y2_RMS",    "Z2_RMS",
};

// The cells that make a solution: the identifying ones first, then the coordinates.
constexpr SessionCell kIdentityCells[] = {scRinexFile, scStartTime, scEndTime, scFrame1, scFrame2};
constexpr SessionCell kCoordinateCells[] = {scX1,   scY1,   scZ1,   scLat1,   scLon1, scHeight1,
                                            scUtmX, scUtmY, scSpcX, scSpcY,   scX2,   scY2,
                                            scZ2,   scLat2, scLon2, scHeight2};
constexpr int kIdentityCount = int(std::size(kIdentityCells));

// Where one layout of the summary keeps what a session reads, worked out once from its header.
struct Layout {
    int columns = 0;
    std::array<int, kSessionCells> cell{};
    std::array<int, kStatColumns> number{};
    // The columns of the solution's cells the layout has: kIdentityCount of them, then the
    // coordinates.
    QVarLengthArray<int, 21> solution;
};

const Layout &LayoutOf(bool includeEcef)
{
    static const auto of = [](bool ecef) {
        const QStringList header = SummaryHeaderLine(ecef).split(QLatin1Char('\t'));
        Layout l;
        l.columns = int(header.size());
        for (int i = 0; i < kSessionCells; ++i)
            l.cell[std::size_t(i)] = int(header.indexOf(QLatin1String(kCellColumns[i])));
        for (int i = 0; i < kStatColumns; ++i)
            l.number[std::size_t(i)] = int(header.indexOf(QLatin1String(kNumberColumns[i])));
        for (SessionCell c : kIdentityCells)
            l.solution.append(l.cell[c]);
        for (SessionCell c : kCoordinateCells)
            if (l.cell[c] >= 0)
                l.solution.append(l.cell[c]);
        return l;
    };
    static const Layout layouts[2] = {of(false), of(true)};
    return layouts[includeEcef ? 1 : 0];
}

// Finds the cells of the row: as many as the layout has columns, each up to the next tab (the
// last up to the end or a tab after it).
void FindCells(SessionRecord &s)
{
    const int columns = LayoutOf(s.IncludeEcef).columns;
    const qsizetype end = s.Row.size() + 1; // where a cell after the row's end would begin
    qsizetype from = 0;
    int k = 0;
    while (k < columns && from < end) {
        s.CellStart[std::size_t(k++)] = quint32(from);
        const qsizetype tab = s.Row.indexOf(QLatin1Char('\t'), from);
        from = tab < 0 ? end : tab + 1;
    }
    // Cells the row does not reach begin past its end: they are empty.
    while (k <= columns)
        s.CellStart[std::size_t(k++)] = quint32(from);
}

// The frame a RefFrame cell names; through `names` once per text.
QString FrameOf(QStringView cell, int k, SessionNames *names)
{
    if (!names)
        return FrameKey(cell);
    // Sessions mostly repeat the frames of the one before: compared where they stand, no copy.
    if (cell != names->LastCell[k] || names->LastCell[k].isNull()) {
        names->LastCell[k] = cell.toString();
        auto known = names->FrameOfCell.constFind(names->LastCell[k]);
        if (known == names->FrameOfCell.cend())
            known = names->FrameOfCell.insert(names->LastCell[k], FrameKey(cell));
        names->LastFrame[k] = known.value();
    }
    return names->LastFrame[k];
}

QString MarkOf(QStringView cell, SessionNames *names)
{
    const QString mark = MarkOfRinexName(cell.toString());
    if (!names || mark.isEmpty())
        return mark;
    auto known = names->Marks.constFind(mark);
    if (known == names->Marks.cend())
        known = names->Marks.insert(mark, mark);
    return known.value();
}

// Finds the cells of `s.Row` and works out what is compared: the solution's hash, the frames,
// the mark.
void Derive(SessionRecord &s, SessionNames *names)
{
    FindCells(s);
    const Layout &l = LayoutOf(s.IncludeEcef);
    if (!s.Cell(scStartTime).trimmed().isEmpty()) {
        size_t hash = 0;
        bool anyCoordinate = false;
        for (int i = 0; i < l.solution.size(); ++i) {
            const QStringView cell = s.Cell(l.solution[i]).trimmed();
            hash = qHash(cell, hash) * 31 + 7; // the cells' order counts
            anyCoordinate = anyCoordinate || (i >= kIdentityCount && !cell.isEmpty());
        }
        s.SolutionHash = hash == 0 ? 1 : hash;
        s.HasSolution = anyCoordinate;
    }
    s.Frames[0] = FrameOf(s.Cell(scFrame1), 0, names);
    s.Frames[1] = FrameOf(s.Cell(scFrame2), 1, names);
    s.Mark = MarkOf(s.Cell(scRinexFile), names);
}

} // namespace

QStringView SessionRecord::Cell(int column) const
{
    const int columns = IncludeEcef ? kMaxSummaryColumns : kSummaryColumns;
    if (column < 0 || column >= columns)
        return {};
    const qsizetype from = CellStart[std::size_t(column)];
    if (from >= Row.size() + 1)
        return {};
    return QStringView(Row).mid(from, qsizetype(CellStart[std::size_t(column) + 1]) - 1 - from);
}

QStringView SessionRecord::Cell(SessionCell cell) const
{
    return Cell(SessionCellColumn(cell, IncludeEcef));
}

int SessionCellColumn(SessionCell cell, bool includeEcef)
{
    return cell >= 0 && cell < kSessionCells ? LayoutOf(includeEcef).cell[cell] : -1;
}

NumbersPerColumn RecordNumbers(const SolutionRecord &v)
{
    const QString *values[kStatColumns] = {
        &v.ARP,     &v.ORMS,     &v.Lat1,    &v.Lat1RMS,  &v.Lat2,        &v.Lat2RMS,  &v.Lon1,
        &v.Lon1RMS, &v.Lon2,     &v.Lon2RMS, &v.EHeight1, &v.EHeight1RMS, &v.EHeight2, &v.EHeight2RMS,
        &v.OrthoH,  &v.OrthoRMS, &v.UTMX,    &v.UTMY,     &v.SPCX,        &v.SPCY,     &v.X_n3,
        &v.Y_n3,    &v.Z_n3,     &v.dX_n3,   &v.dY_n3,    &v.dZ_n3,       &v.X_ig,     &v.Y_ig,
        &v.Z_ig,    &v.dX_ig,    &v.dY_ig,   &v.dZ_ig,
    };
    NumbersPerColumn numbers;
    for (int i = 0; i < kStatColumns; ++i)
        numbers[std::size_t(i)] = PointValue(*values[i]);
    return numbers;
}

SessionRecord MakeSession(const SolutionRecord &values, bool includeEcef, SessionNames *names)
{
    SessionRecord s;
    s.Row = DataRow(values, includeEcef);
    s.IncludeEcef = includeEcef;
    // From the values, not the cells: the ECEF numbers count in either layout.
    s.Start = DecodeReportTime(values.StartTime);
    s.End = DecodeReportTime(values.EndTime);
    s.Numbers = RecordNumbers(values);
    Derive(s, names);
    return s;
}

SessionRecord SessionOfRow(const QString &row, bool includeEcef, SessionNames *names)
{
    SessionRecord s;
    s.Row = row;
    s.IncludeEcef = includeEcef;
    Derive(s, names);
    s.Start = DecodeReportTime(s.Cell(scStartTime).toString());
    s.End = DecodeReportTime(s.Cell(scEndTime).toString());
    const Layout &l = LayoutOf(includeEcef);
    for (int i = 0; i < kStatColumns; ++i) {
        const int column = l.number[std::size_t(i)];
        s.Numbers[std::size_t(i)] = column < 0 ? std::numeric_limits<long double>::quiet_NaN()
                                               : PointValue(s.Cell(column).toString());
    }
    return s;
}

QVarLengthArray<QStringView, 21> SolutionCells(const SessionRecord &s)
{
    QVarLengthArray<QStringView, 21> cells;
    for (int column : LayoutOf(s.IncludeEcef).solution)
        cells.append(s.Cell(column).trimmed());
    return cells;
}

bool SameSolution(const SessionRecord &a, const SessionRecord &b)
{
    return a.HasSolution && b.HasSolution && a.SolutionHash == b.SolutionHash &&
           SolutionCells(a) == SolutionCells(b);
}

QString SolutionKey(const SessionRecord &s)
{
    if (!s.HasSolution)
        return QString();
    QString key;
    key.reserve(s.Row.size());
    for (QStringView cell : SolutionCells(s)) {
        key += cell;
        key += QLatin1Char('\t');
    }
    return key;
}
