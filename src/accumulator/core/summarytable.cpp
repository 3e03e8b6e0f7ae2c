#include "summarytable.h"

#include "dms.h"
#include "fileutil.h"
#include "numberutil.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <vector>

namespace
{

// Positions of the columns in StatsPerColumn (the list order of stats.h).
// clang-format off
enum StatColumn {
    cARP, cORMS, cLat1, cLat1RMS, cLat2, cLat2RMS, cLon1, cLon1RMS, cLon2, cLon2RMS,
    cEHeight1, cEHeight1RMS, cEHeight2, cEHeight2RMS, cOrthoH, cOrthoRMS,
    cUTMX, cUTMY, cSPCX, cSPCY,
    cX_n3, cY_n3, cZ_n3, cdX_n3, cdY_n3, cdZ_n3,
    cX_ig, cY_ig, cZ_ig, cdX_ig, cdY_ig, cdZ_ig,
};
// clang-format on
static_assert(cdZ_ig + 1 == kStatColumns);

constexpr long double kDaysPerYear = 365.25L;

const QString kTab = QStringLiteral("\t");

using Field = long double StatResult::*;

// One of Min, Max, Rng, Avg, StdDev across the columns, in the table's layout; the row has as
// many cells as the header.
// A statistic's cell: its value, or nothing for a column without values (no report had one, or
// there were no reports): a 0 there would read as a measured value.
QString StatCell(const StatResult &r, long double value, int decimals)
{
    return r.Count == 0 ? QString() : FloatToFixed(value, decimals);
}

// The same for a statistic that needs two values (standard deviation, velocity): a 0 from one
// value would read as a spread or a motion measured as none.
QString SpreadCell(const StatResult &r, long double value, int decimals)
{
    return r.Count < 2 ? QString() : FloatToFixed(value, decimals);
}

QString PlainStatRow(const QString &label, const StatsPerColumn &s, Field f, bool ecef)
{
    const auto cell = f == &StatResult::StdDev ? &SpreadCell : &StatCell;
    auto v4 = [&](int c) -> QString { return cell(s[c], s[c].*f, 4) + kTab; };
    auto v8 = [&](int c) -> QString { return cell(s[c], s[c].*f, 8) + kTab; };
    QString row = label + QStringLiteral("\t\t\t\t");
    // OverAll_RMS, OBS_Used, FIXED_AMB, ARP_HT, ANT_NAME, RefFrame1
    row += v4(cORMS) + kTab + kTab + v4(cARP) + kTab + kTab;
    if (ecef)
        row += v4(cX_n3) + v4(cdX_n3) + v4(cY_n3) + v4(cdY_n3) + v4(cZ_n3) + v4(cdZ_n3);
    row += v8(cLat1) + v4(cLat1RMS) + v8(cLon1) + v4(cLon1RMS) + v4(cEHeight1) + v4(cEHeight1RMS) +
           v4(cOrthoH) + v4(cOrthoRMS) + v4(cUTMX) + v4(cUTMY) + v4(cSPCX) + v4(cSPCY);
    row += kTab; // RefFrame2
    if (ecef)
        row += v4(cX_ig) + v4(cdX_ig) + v4(cY_ig) + v4(cdY_ig) + v4(cZ_ig) + v4(cdZ_ig);
    row += v8(cLat2) + v4(cLat2RMS) + v8(cLon2) + v4(cLon2RMS) + v4(cEHeight2) + v4(cEHeight2RMS);
    // SoftVersion, SolutionFN, Ephemeris; BaseStations stays empty at the end.
    row += QStringLiteral("\t\t\t");
    return row;
}

// Only the four degree means; the line stops after LON2, so it is shorter than the header.
QString DmsRow(const StatsPerColumn &s, bool ecef)
{
    const QString tabs6 = QStringLiteral("\t\t\t\t\t\t");
    QString row = QStringLiteral("DMS\t\t\t\t\t\t\t\t\t\t");
    if (ecef)
        row += tabs6;
    auto dms = [&](int c) { return s[c].Count == 0 ? QString() : DegreesToDmsText(6, s[c].Avg); };
    row += dms(cLat1) + QStringLiteral("\t\t") + dms(cLon1);
    row += QStringLiteral("\t\t\t\t\t\t\t\t\t\t\t");
    if (ecef)
        row += tabs6;
    row += dms(cLat2) + QStringLiteral("\t\t") + dms(cLon2);
    return row;
}

// Slopes are per day (point times are day numbers); the row shows metres per year.
QString VelocityRow(const StatsPerColumn &s, bool ecef)
{
    auto vel = [&](int c) -> QString { return SpreadCell(s[c], s[c].Slope * kDaysPerYear, 4) + kTab; };
    const QString noDegrees = QStringLiteral("\t\t\t\t"); // LAT, LAT_RMS, LON, LON_RMS
    QString row = QStringLiteral("Velocity (m/yr)\t\t\t\t\t\t\t\t\t\t");
    if (ecef)
        row += vel(cX_n3) + kTab + vel(cY_n3) + kTab + vel(cZ_n3) + kTab;
    row += noDegrees;
    row += vel(cEHeight1) + kTab + vel(cOrthoH) + kTab;
    row += vel(cUTMX) + vel(cUTMY) + vel(cSPCX) + vel(cSPCY);
    row += kTab; // RefFrame2
    if (ecef)
        row += vel(cX_ig) + kTab + vel(cY_ig) + kTab + vel(cZ_ig) + kTab;
    row += noDegrees;
    row += vel(cEHeight2);
    // EL2_RMS, SoftVersion, SolutionFN, Ephemeris; BaseStations stays empty at the end.
    row += QStringLiteral("\t\t\t\t");
    return row;
}

bool Undated(const QString &row)
{
    return row.isEmpty() || row.at(0) == QLatin1Char('\t');
}

} // namespace

SummaryFileError::SummaryFileError(const QString &fileName, const QString &reason)
    : RunError(QStringLiteral("Cannot write summary file ") + fileName + QStringLiteral(": ") + reason),
      m_fileName(fileName), m_reason(reason)
{
}

QString SummaryFileBaseName()
{
    return QStringLiteral("SUMMARY.prn");
}

QString SummaryFileName(const QString &folder)
{
    return AddBackslash(folder) + SummaryFileBaseName();
}

QString SummaryHeaderLine(bool includeEcef)
{
    QString h = QStringLiteral("StartTime\tEndTime\tDeltaTime\tRINEX_FN\tOverAll_RMS\tOBS_Used\tFIXED_"
                               "AMB\tARP_HT\tANT_NAME\tRefFrame1\t");
    if (includeEcef)
        h += QStringLiteral("X1\tX1_RMS\tY1\tY1_RMS\tZ1\tZ1_RMS\t");
    h += QStringLiteral("LAT1\tLAT1_RMS\tLON1\tLON1_RMS\tEL1_HGT\tEL1_RMS\tORTHO1_HT\tORTHO1_RMS\t"
                        "UTM_X\tUTM_Y\tSPC_X\tSPC_Y\tRefFrame2\t");
    if (includeEcef)
        h += QStringLiteral("X2\tX2_RMS\tY2\tY2_RMS\tZ2\tZ2_RMS\t");
    h +=
        QStringLiteral("LAT2\tLAT2_RMS\tLON2\tLON2_RMS\tEL2_HT\tEL2_RMS\tSoftVersion\tSolutionFN\tEphemeris\t"
                       "BaseStations");
    return h;
}

QStringList SummaryStatisticsLines(const StatsPerColumn &stats, bool includeEcef)
{
    return {
        PlainStatRow(QStringLiteral("Min"), stats, &StatResult::Min, includeEcef),
        PlainStatRow(QStringLiteral("Max"), stats, &StatResult::Max, includeEcef),
        PlainStatRow(QStringLiteral("Rng"), stats, &StatResult::Rng, includeEcef),
        PlainStatRow(QStringLiteral("Avg"), stats, &StatResult::Avg, includeEcef),
        PlainStatRow(QStringLiteral("StdDev"), stats, &StatResult::StdDev, includeEcef),
        DmsRow(stats, includeEcef),
        VelocityRow(stats, includeEcef),
    };
}

QStringList SummaryFileLines(const QStringList &rows, const StatsPerColumn &stats, bool includeEcef)
{
    QStringList lines;
    lines.reserve(rows.size() + 9);
    lines.append(SummaryHeaderLine(includeEcef));
    lines.append(rows);
    lines.append(QString());
    lines.append(SummaryStatisticsLines(stats, includeEcef));
    return lines;
}

QByteArray SummaryFileBytes(const QStringList &lines)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    bytes.reserve(size);
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

std::vector<qsizetype> SummaryRowOrder(const QStringList &rows)
{
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Under the C locale (no locale set, or LANG=C) a sort key is the bare text and keeps case
    // apart; comparing directly does ignore it there.
    const bool plainLocale = collator.locale().language() == QLocale::C;
    std::vector<QCollatorSortKey> keys;
    if (!plainLocale) {
        keys.reserve(size_t(rows.size()));
        for (const QString &row : std::as_const(rows))
            keys.push_back(collator.sortKey(row));
    }
    std::vector<qsizetype> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Undated rows would otherwise land wherever the collation puts a tab among digits.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const bool ua = Undated(rows.at(a));
        const bool ub = Undated(rows.at(b));
        if (ua != ub)
            return ua;
        if (plainLocale)
            return collator.compare(rows.at(a), rows.at(b)) < 0;
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    return order;
}

void SortSummaryRows(QStringList &rows)
{
    const std::vector<qsizetype> order = SummaryRowOrder(rows);
    QStringList sorted;
    sorted.reserve(rows.size());
    for (qsizetype i : order)
        sorted.append(rows.at(i));
    rows = std::move(sorted);
}

void WriteSummaryFile(const QString &fileName, const QStringList &rows, const StatsPerColumn &stats,
                      bool includeEcef)
{
    const QByteArray bytes = SummaryFileBytes(SummaryFileLines(rows, stats, includeEcef));
    // Written beside the target and renamed over it only when every byte is there: a full disk
    // or any other failure leaves the previous summary exactly as it was.
    const QString reason = WriteFileWhole(fileName, bytes);
    if (!reason.isEmpty())
        throw SummaryFileError(fileName, reason);
}
