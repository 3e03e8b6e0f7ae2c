#include "chartdata.h"

#include "numberutil.h"
#include "reportparser.h"
#include "stats.h"
#include "summarytable.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <map>

namespace
{

constexpr long double kDaysPerYear = 365.25L;
constexpr long double kMmPerMetre = 1000.0L;
// A point this many residual standard deviations off its line is drawn apart and listed.
constexpr long double kOutlierSigmas = 3.0L;

struct ComponentColumns {
    ChartComponent Component;
    const char *Name;
    const char *Value;
    const char *Rms;
};

constexpr ComponentColumns kComponents[kChartComponents] = {
    {ccNorth, "North", "UTM_Y", "LAT1_RMS"},
    {ccEast, "East", "UTM_X", "LON1_RMS"},
    {ccUp, "Up", "EL1_HGT", "EL1_RMS"},
};

// A cell as a number written the way reports write them; false for empty or other text.
bool CellNumber(const QString &cell, long double &value)
{
    const QString text = cell.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    value = ParseGroupedFloatIn(text, &ok, ReportNumberFormat());
    return ok;
}

// Millimetres kept to the nanometre: report values are decimal and binary fractions are not, so
// an offset of exactly -6.25 mm would otherwise come out as -6.2499999 and show as -6.2.
double Mm(long double metres)
{
    return double(std::round(metres * kMmPerMetre * 1.0e6L) / 1.0e6L);
}

QString Unquoted(const QString &cell)
{
    if (cell.size() >= 2 && cell.startsWith(QLatin1Char('"')) && cell.endsWith(QLatin1Char('"')))
        return cell.mid(1, cell.size() - 2);
    return cell;
}

// Mean, line, residuals, standard error and outliers of a series whose points are filled in.
void ComputeSeries(ChartSeries &s)
{
    const std::size_t n = s.Points.size();
    if (n == 0)
        return;
    std::stable_sort(s.Points.begin(), s.Points.end(),
                     [](const ChartPoint &a, const ChartPoint &b) { return a.Day < b.Day; });

    long double sumY = 0, sumX = 0;
    for (const ChartPoint &p : s.Points) {
        sumY += p.Value;
        sumX += p.Day;
    }
    const long double nn = static_cast<long double>(n);
    s.Mean = sumY / nn;
    const long double meanX = sumX / nn;
    for (ChartPoint &p : s.Points)
        p.OffsetMm = Mm(p.Value - s.Mean);

    const ChartPoint *first = &s.Points.front();
    const ChartPoint *last = &s.Points.back();
    if (n < 2 || first->Day == last->Day)
        return;

    // The summary's velocity row and the chart must agree: the slope is the statistics unit's.
    // It is handed days from just before the first session and values from their mean: the same
    // line, but sums of products of numbers near 45,000 and 4,000,000 would keep only a few
    // digits of the slope of sessions a few days apart. Every day stays above 0, which stands
    // for a missing time there.
    PointList list;
    list.reserve(n);
    for (const ChartPoint &p : s.Points)
        list.push_back(PointXY{p.Day - first->Day + 1, p.Value - s.Mean});
    s.SlopePerDay = ComputeStats(list).Slope;
    s.HasLine = true;
    s.VelocityMmYr = double(s.SlopePerDay * kDaysPerYear * kMmPerMetre);
    s.LineFromDay = first->Day;
    s.LineToDay = last->Day;
    s.LineFromMm = double(s.SlopePerDay * (first->Day - meanX) * kMmPerMetre);
    s.LineToMm = double(s.SlopePerDay * (last->Day - meanX) * kMmPerMetre);

    // Deviations from the means first: values in the millions differ in millimetres.
    long double sumR2 = 0, sxx = 0;
    for (ChartPoint &p : s.Points) {
        const long double dx = p.Day - meanX;
        const long double r = (p.Value - s.Mean) - s.SlopePerDay * dx;
        p.ResidualMm = double(r * kMmPerMetre);
        sumR2 += r * r;
        sxx += dx * dx;
    }
    if (n < 3)
        return;
    const long double sigma = std::sqrt(sumR2 / (nn - 2));
    s.HasStdErr = true;
    s.SigmaMm = double(sigma * kMmPerMetre);
    s.StdErrMmYr = double(sigma / std::sqrt(sxx) * kDaysPerYear * kMmPerMetre);
    if (sigma > 0) {
        for (ChartPoint &p : s.Points)
            p.Outlier = std::fabs(p.ResidualMm) > double(kOutlierSigmas) * s.SigmaMm;
    }
}

QString SignedMm(double mm)
{
    const QString text = FloatToFixed(mm, 1);
    return text.startsWith(QLatin1Char('-')) || text == FloatToFixed(0, 1) ? text : QLatin1Char('+') + text;
}

} // namespace

QString MarkOfRinexName(const QString &rinexName)
{
    return rinexName.trimmed().left(4).toUpper();
}

ChartData BuildChartData(const QStringList &header, const QStringList &rows)
{
    const auto column = [&header](const char *name) { return int(header.indexOf(QLatin1String(name))); };
    const int cStart = column("StartTime");
    const int cRinex = column("RINEX_FN");
    const int cFile = column("SolutionFN");
    int cValue[kChartComponents];
    int cRms[kChartComponents];
    for (int i = 0; i < kChartComponents; ++i) {
        cValue[i] = column(kComponents[i].Value);
        cRms[i] = column(kComponents[i].Rms);
    }

    std::map<QString, MarkChart> marks;
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('\t'));
        const auto cell = [&cells](int c) { return c >= 0 && c < cells.size() ? cells.at(c) : QString(); };
        const QString mark = MarkOfRinexName(cell(cRinex));
        auto found = marks.find(mark);
        if (found == marks.end()) {
            MarkChart m;
            m.Mark = mark;
            for (int i = 0; i < kChartComponents; ++i) {
                m.Series[i].Component = kComponents[i].Component;
                m.Series[i].Name = QLatin1String(kComponents[i].Name);
                m.Series[i].ValueColumn = QLatin1String(kComponents[i].Value);
                m.Series[i].RmsColumn = QLatin1String(kComponents[i].Rms);
            }
            found = marks.emplace(mark, std::move(m)).first;
        }
        MarkChart &m = found->second;
        ++m.Rows;

        const QString start = cell(cStart);
        const TDateTime day = DecodeReportTime(start);
        if (day == 0)
            continue;
        for (int i = 0; i < kChartComponents; ++i) {
            ChartPoint p;
            if (!CellNumber(cell(cValue[i]), p.Value))
                continue;
            long double rms = 0;
            if (CellNumber(cell(cRms[i]), rms))
                p.RmsMm = Mm(rms);
            p.Day = day;
            p.FileName = Unquoted(cell(cFile));
            p.StartTime = start;
            m.Series[i].Points.push_back(std::move(p));
        }
    }

    ChartData data;
    data.Marks.reserve(marks.size());
    for (auto &[name, m] : marks) {
        for (ChartSeries &s : m.Series) {
            ComputeSeries(s);
            for (const ChartPoint &p : s.Points) {
                if (m.FirstDay == 0 || p.Day < m.FirstDay)
                    m.FirstDay = p.Day;
                if (m.LastDay == 0 || p.Day > m.LastDay)
                    m.LastDay = p.Day;
            }
        }
        data.Marks.push_back(std::move(m));
    }
    return data;
}

ChartData ChartDataFromRows(const QStringList &rows, bool includeEcef)
{
    return BuildChartData(SummaryHeaderLine(includeEcef).split(QLatin1Char('\t')), rows);
}

ChartData ChartDataFromSummaryLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return ChartData();
    QStringList rows;
    for (qsizetype i = 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
        rows.append(lines.at(i));
    return BuildChartData(lines.first().split(QLatin1Char('\t')), rows);
}

bool ReadSummaryChartData(const QString &fileName, ChartData &data, QString &error)
{
    data = ChartData();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read ") + fileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    if (!header.contains(QStringLiteral("StartTime")) || !header.contains(QStringLiteral("RINEX_FN"))) {
        error = fileName + QStringLiteral(" is no summary file");
        return false;
    }
    data = ChartDataFromSummaryLines(lines);
    return true;
}

QString SpanText(TDateTime first, TDateTime last)
{
    const double days = std::max(0.0, double(last - first));
    const auto counted = [](long long n, const char *one, const char *many) -> QString {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
    };
    if (days < 1.0)
        return counted(std::llround(days * 24.0), "hour", "hours");
    if (days < double(kDaysPerYear))
        return counted(std::llround(days), "day", "days");
    // Tenths of a year, rounded down; the small allowance keeps 3 years of days at 3.0.
    const double tenths = std::floor(days / double(kDaysPerYear) * 10.0 + 1e-9);
    return FloatToFixed(tenths / 10.0, 1) + QStringLiteral(" years");
}

QString ShortSpanNote(TDateTime first, TDateTime last)
{
    if (double(last - first) >= kReliableSpanYears * double(kDaysPerYear))
        return QString();
    return QStringLiteral("span ") + SpanText(first, last) +
           QStringLiteral(": velocity not reliable under ") + FloatToFixed(kReliableSpanYears, 1) +
           QStringLiteral(" years");
}

QString SeriesSpanNote(const ChartSeries &series)
{
    if (!series.HasLine)
        return QString();
    return ShortSpanNote(series.LineFromDay, series.LineToDay);
}

QString MarkSpanNote(const MarkChart &mark)
{
    const bool anyLine =
        std::any_of(mark.Series.begin(), mark.Series.end(), [](const ChartSeries &s) { return s.HasLine; });
    return anyLine ? ShortSpanNote(mark.FirstDay, mark.LastDay) : QString();
}

int BusiestMark(const ChartData &data)
{
    int best = -1;
    int most = -1;
    for (std::size_t i = 0; i < data.Marks.size(); ++i) {
        int sessions = 0;
        for (const ChartSeries &s : data.Marks[i].Series)
            sessions = std::max(sessions, s.Sessions());
        if (sessions > most) {
            most = sessions;
            best = int(i);
        }
    }
    return best;
}

QString SeriesTitle(const ChartSeries &series)
{
    const int n = series.Sessions();
    const QString sessions = QStringLiteral("(") + QString::number(n) +
                             (n == 1 ? QStringLiteral(" session)") : QStringLiteral(" sessions)"));
    QString velocity;
    if (!series.HasLine)
        velocity = QStringLiteral("no velocity");
    else if (!series.HasStdErr)
        velocity = FloatToFixed(series.VelocityMmYr, 1) + QStringLiteral(" mm/yr");
    else
        velocity = FloatToFixed(series.VelocityMmYr, 1) + QStringLiteral(" \u00b1 ") +
                   FloatToFixed(series.StdErrMmYr, 1) + QStringLiteral(" mm/yr");
    QString title = series.Name + QStringLiteral("  ") + velocity + QStringLiteral("  ") + sessions;
    const QString note = SeriesSpanNote(series);
    if (!note.isEmpty())
        title += QLatin1Char('\n') + note;
    return title;
}

QString PointToolTip(const ChartSeries &series, const ChartPoint &point)
{
    return QStringLiteral("Session ") + point.StartTime + QLatin1Char('\n') + series.Name + QLatin1Char(' ') +
           SignedMm(point.OffsetMm) + QStringLiteral(" mm \u00b1 ") + FloatToFixed(point.RmsMm, 1) +
           QStringLiteral(" mm (RMS)\n") + QStringLiteral("Report ") + point.FileName;
}

QStringList OutlierLines(const MarkChart &mark)
{
    QStringList lines;
    for (const ChartSeries &s : mark.Series) {
        for (const ChartPoint &p : s.Points) {
            if (!p.Outlier)
                continue;
            lines.append(s.Name + QStringLiteral("  ") + p.StartTime + QStringLiteral("  ") + p.FileName +
                         QStringLiteral("  ") + SignedMm(p.ResidualMm) + QStringLiteral(" mm off the line (") +
                         FloatToFixed(std::fabs(p.ResidualMm) / s.SigmaMm, 1) + QStringLiteral(" sd)"));
        }
    }
    return lines;
}

QString MarkCaption(const MarkChart &mark)
{
    return mark.Mark.isEmpty() ? QStringLiteral("(no RINEX file name)") : mark.Mark;
}
