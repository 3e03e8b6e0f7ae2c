#include "chartdata.h"

#include "numberutil.h"
#include "reportparser.h"
#include "sessionrecord.h"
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

// The line, residuals, standard error and outliers of one frame's points (`points`, in time
// order, their offsets set), offsets kept from the series' mean `seriesMean`.
void FitFrame(FrameFit &fit, const std::vector<ChartPoint *> &points, long double seriesMean)
{
    const std::size_t n = points.size();
    fit.Sessions = int(n);
    long double sumY = 0, sumX = 0;
    for (const ChartPoint *p : points) {
        sumY += p->Value;
        sumX += p->Day;
    }
    const long double nn = static_cast<long double>(n);
    const long double mean = sumY / nn;
    const long double meanX = sumX / nn;
    const ChartPoint *first = points.front();
    const ChartPoint *last = points.back();
    if (n < 2 || first->Day == last->Day)
        return;

    // The summary's velocity row and the chart must agree: the slope is the statistics unit's.
    // It is handed days from just before the first session and values from their mean: the same
    // line, but sums of products of numbers near 45,000 and 4,000,000 would keep only a few
    // digits of the slope of sessions a few days apart. Every day stays above 0, which stands
    // for a missing time there.
    PointList list;
    list.reserve(n);
    for (const ChartPoint *p : points)
        list.push_back(PointXY{p->Day - first->Day + 1, p->Value - mean});
    fit.SlopePerDay = ComputeStats(list).Slope;
    fit.HasLine = true;
    fit.VelocityMmYr = double(fit.SlopePerDay * kDaysPerYear * kMmPerMetre);
    fit.LineFromDay = first->Day;
    fit.LineToDay = last->Day;
    // The frame's mean lies off the series' when the frames differ.
    const long double shift = mean - seriesMean;
    fit.LineFromMm = double((shift + fit.SlopePerDay * (first->Day - meanX)) * kMmPerMetre);
    fit.LineToMm = double((shift + fit.SlopePerDay * (last->Day - meanX)) * kMmPerMetre);

    // Deviations from the means first: values in the millions differ in millimetres.
    long double sumR2 = 0, sxx = 0;
    for (ChartPoint *p : points) {
        const long double dx = p->Day - meanX;
        const long double r = (p->Value - mean) - fit.SlopePerDay * dx;
        p->ResidualMm = double(r * kMmPerMetre);
        sumR2 += r * r;
        sxx += dx * dx;
    }
    if (n < 3)
        return;
    const long double sigma = std::sqrt(sumR2 / (nn - 2));
    fit.HasStdErr = true;
    fit.SigmaMm = double(sigma * kMmPerMetre);
    fit.StdErrMmYr = double(sigma / std::sqrt(sxx) * kDaysPerYear * kMmPerMetre);
    if (sigma > 0) {
        for (ChartPoint *p : points)
            p->Outlier = std::fabs(p->ResidualMm) > double(kOutlierSigmas) * fit.SigmaMm;
    }
}

// Mean, offsets, and a line per frame of a series whose points are filled in; the series' own
// line is its main frame's (Main()).
void ComputeSeries(ChartSeries &s)
{
    const std::size_t n = s.Points.size();
    if (n == 0)
        return;
    std::stable_sort(s.Points.begin(), s.Points.end(),
                     [](const ChartPoint &a, const ChartPoint &b) { return a.Day < b.Day; });

    long double sumY = 0;
    for (const ChartPoint &p : s.Points)
        sumY += p.Value;
    s.Mean = sumY / static_cast<long double>(n);
    for (ChartPoint &p : s.Points)
        p.OffsetMm = Mm(p.Value - s.Mean);

    std::vector<std::vector<ChartPoint *>> members;
    for (ChartPoint &p : s.Points) {
        std::size_t f = 0;
        while (f < s.Fits.size() && s.Fits[f].Frame != p.Frame)
            ++f;
        if (f == s.Fits.size()) {
            s.Fits.push_back(FrameFit{});
            s.Fits.back().Frame = p.Frame;
            members.emplace_back();
        }
        p.Fit = int(f);
        members[f].push_back(&p);
    }
    for (std::size_t f = 0; f < s.Fits.size(); ++f) {
        FitFrame(s.Fits[f], members[f], s.Mean);
        if (s.Fits[f].Sessions > s.Fits[size_t(s.MainFit)].Sessions)
            s.MainFit = int(f);
    }
}

// MIDAS over the main frame's points of a computed series.
void ComputeMidas(ChartSeries &s, const std::vector<TDateTime> &stepDays)
{
    std::vector<double> years, values, steps;
    for (const ChartPoint &p : s.Points) {
        if (p.Fit != s.MainFit)
            continue;
        years.push_back(DecimalYear(p.Day));
        values.push_back(double(p.Value - s.Mean));
    }
    for (TDateTime day : stepDays)
        steps.push_back(DecimalYear(day));
    const MidasResult r = MidasVelocity(years, values, steps);
    s.HasMidas = r.ok;
    s.MidasPairs = r.pairs;
    s.MidasWhy = r.ok ? QString() : r.why;
    s.MidasMmYr = r.ok ? r.velocity * double(kMmPerMetre) : 0.0;
    s.MidasSigmaMmYr = r.ok ? r.sigma * double(kMmPerMetre) : 0.0;
}

// What a session tells of its mark's antenna and frame.
struct SessionSetup {
    TDateTime Day = 0;
    QString Antenna;   // ANT_NAME, blanks collapsed
    QString Height;    // ARP_HT, trimmed
    QString Frame;     // FrameKey
};

// An antenna as type and radome, blanks collapsed. A report that gives the type alone means no
// radome: "NONE" and "NONE NONE" (as the two report layouts write one setup) are one antenna.
QString AntennaOf(const QString &cell)
{
    const QString name = cell.simplified();
    if (name.isEmpty() || name.contains(QLatin1Char(' ')))
        return name;
    return name + QStringLiteral(" NONE");
}

// Heights compare as numbers: "1.5000" and "1.500" are the same antenna setup.
bool SameHeight(const QString &a, const QString &b)
{
    long double x = 0, y = 0;
    if (CellNumber(a, x) && CellNumber(b, y))
        return x == y;
    return a == b;
}

QString Setup(const QString &antenna, const QString &height)
{
    if (antenna.isEmpty() || height.isEmpty())
        return antenna + height;
    return antenna + QLatin1Char(' ') + height;
}

// The antenna and frame changes of a mark's dated sessions (given in the order of the rows).
void FindChanges(MarkChart &m, std::vector<SessionSetup> sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const SessionSetup &a, const SessionSetup &b) { return a.Day < b.Day; });
    QString antenna, height;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const SessionSetup &now = sessions[i];
        // A session that does not say keeps what the one before had: no change either way.
        const QString nextAntenna = now.Antenna.isEmpty() ? antenna : now.Antenna;
        const QString nextHeight = now.Height.isEmpty() ? height : now.Height;
        const bool antennaChanged = !antenna.isEmpty() && nextAntenna != antenna;
        const bool heightChanged = !height.isEmpty() && !SameHeight(nextHeight, height);
        if (antennaChanged || heightChanged)
            m.AntennaChanges.push_back(SessionChange{now.Day, Setup(antenna, height), Setup(nextAntenna, nextHeight)});
        antenna = nextAntenna;
        height = nextHeight;
        if (i > 0 && now.Frame != sessions[i - 1].Frame)
            m.FrameChanges.push_back(SessionChange{now.Day, sessions[i - 1].Frame, now.Frame});
    }
}

QString FrameName(const QString &frame)
{
    return frame.isEmpty() ? QStringLiteral("(no frame)") : frame;
}

QString Velocity(double value, bool withError, double error, int decimals)
{
    QString text = FloatToFixed(value, decimals);
    if (withError)
        text += QStringLiteral(" \u00b1 ") + FloatToFixed(error, decimals);
    return text + QStringLiteral(" mm/yr");
}

QString LsqVelocity(const ChartSeries &s)
{
    return Velocity(s.Main().VelocityMmYr, s.Main().HasStdErr, s.Main().StdErrMmYr, 1);
}

QString MidasVelocityText(const ChartSeries &s)
{
    return Velocity(s.MidasMmYr, true, s.MidasSigmaMmYr, 2);
}

// "velocity from <frame>, 12 of 18 sessions over 2.4 years"
QString MainFrameText(const ChartSeries &s)
{
    return QStringLiteral("velocity from ") + FrameName(s.Main().Frame) +
           QStringLiteral(", ") + FitBasisText(s);
}

// The residual standard deviation of the line a point is measured against: its frame's.
double FitSigmaMm(const ChartSeries &s, const ChartPoint &p)
{
    return p.Fit >= 0 && std::size_t(p.Fit) < s.Fits.size() ? s.Fits[size_t(p.Fit)].SigmaMm : s.Main().SigmaMm;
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

QString FrameKey(QStringView frameText)
{
    QString text = frameText.toString().simplified();
    // Reports write NAD 83 as "NAD_83(2011)" or "NAD83(2011)": one frame, one name.
    if (text.startsWith(QLatin1String("NAD83"), Qt::CaseInsensitive))
        text.replace(0, 5, QStringLiteral("NAD_83"));
    const QLatin1StringView epoch("(EPOCH:");
    const qsizetype at = text.indexOf(epoch, 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    // Global frames come at the epoch of the observations, a different one every session; a
    // plate-fixed frame such as NAD 83 comes at the one epoch of its realization.
    const QString name = text.left(at).trimmed();
    if (!name.startsWith(QLatin1String("ITRF"), Qt::CaseInsensitive) &&
        !name.startsWith(QLatin1String("IGS"), Qt::CaseInsensitive))
        return text;
    const qsizetype close = text.indexOf(QLatin1Char(')'), at);
    const QString rest = close < 0 ? QString() : text.mid(close + 1).trimmed();
    return rest.isEmpty() ? name : name + QLatin1Char(' ') + rest;
}

double DecimalYear(TDateTime day)
{
    // 2000-01-01 12:00 as a day number.
    constexpr double kJ2000 = 36526.5;
    return 2000.0 + (double(day) - kJ2000) / double(kDaysPerYear);
}

const FrameFit &ChartSeries::Main() const
{
    static const FrameFit none;
    return MainFit >= 0 && std::size_t(MainFit) < Fits.size() ? Fits[std::size_t(MainFit)] : none;
}

std::vector<TDateTime> MarkChart::Steps() const
{
    std::vector<TDateTime> days;
    for (const SessionChange &c : AntennaChanges)
        days.push_back(c.Day);
    for (const SessionChange &c : FrameChanges)
        days.push_back(c.Day);
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

namespace
{

// What the chart reads of one session, from a row's cells or from a session record.
struct ChartSession {
    QString Mark;
    TDateTime Day = 0;         // 0: undated, in no series
    QStringView Start;         // the StartTime cell as written
    QString Frame;             // FrameKey of RefFrame1
    QStringView Antenna;       // ANT_NAME
    QStringView Height;        // ARP_HT
    QStringView Value[kChartComponents];
    QStringView Rms[kChartComponents];
    QStringView File;          // SolutionFN, in its quotes
};

// The marks and their series, filled a session at a time.
class ChartBuilder
{
public:
    void Add(const ChartSession &in)
    {
        auto found = m_marks.find(in.Mark);
        if (found == m_marks.end()) {
            MarkChart m;
            m.Mark = in.Mark;
            for (int i = 0; i < kChartComponents; ++i) {
                m.Series[i].Component = kComponents[i].Component;
                m.Series[i].Name = QLatin1String(kComponents[i].Name);
                m.Series[i].ValueColumn = QLatin1String(kComponents[i].Value);
                m.Series[i].RmsColumn = QLatin1String(kComponents[i].Rms);
            }
            found = m_marks.emplace(in.Mark, std::move(m)).first;
        }
        MarkChart &m = found->second;
        ++m.Rows;
        if (in.Day == 0)
            return;
        m_setups[in.Mark].push_back(
            SessionSetup{in.Day, AntennaOf(in.Antenna.toString()), in.Height.trimmed().toString(), in.Frame});
        for (int i = 0; i < kChartComponents; ++i) {
            ChartPoint p;
            if (!CellNumber(in.Value[i].toString(), p.Value))
                continue;
            long double rms = 0;
            if (CellNumber(in.Rms[i].toString(), rms))
                p.RmsMm = Mm(rms);
            p.Day = in.Day;
            p.FileName = Unquoted(in.File.toString());
            p.StartTime = in.Start.toString();
            p.Frame = in.Frame;
            m.Series[i].Points.push_back(std::move(p));
        }
    }

    ChartData Finish()
    {
        ChartData data;
        data.Marks.reserve(m_marks.size());
        for (auto &[name, m] : m_marks) {
            FindChanges(m, m_setups[name]);
            const std::vector<TDateTime> steps = m.Steps();
            for (ChartSeries &s : m.Series) {
                ComputeSeries(s);
                ComputeMidas(s, steps);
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

private:
    std::map<QString, MarkChart> m_marks;
    std::map<QString, std::vector<SessionSetup>> m_setups;
};

} // namespace

ChartData BuildChartData(const QStringList &header, const QStringList &rows)
{
    const auto column = [&header](const char *name) { return int(header.indexOf(QLatin1String(name))); };
    const int cStart = column("StartTime");
    const int cRinex = column("RINEX_FN");
    const int cFile = column("SolutionFN");
    const int cAntenna = column("ANT_NAME");
    const int cHeight = column("ARP_HT");
    const int cFrame = column("RefFrame1");
    int cValue[kChartComponents];
    int cRms[kChartComponents];
    for (int i = 0; i < kChartComponents; ++i) {
        cValue[i] = column(kComponents[i].Value);
        cRms[i] = column(kComponents[i].Rms);
    }

    ChartBuilder chart;
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('\t'));
        const auto cell = [&cells](int c) {
            return c >= 0 && c < cells.size() ? QStringView(cells.at(c)) : QStringView();
        };
        ChartSession in;
        in.Mark = MarkOfRinexName(cell(cRinex).toString());
        in.Start = cell(cStart);
        in.Day = DecodeReportTime(in.Start.toString());
        if (in.Day != 0) {
            in.Frame = FrameKey(cell(cFrame));
            in.Antenna = cell(cAntenna);
            in.Height = cell(cHeight);
            for (int i = 0; i < kChartComponents; ++i) {
                in.Value[i] = cell(cValue[i]);
                in.Rms[i] = cell(cRms[i]);
            }
            in.File = cell(cFile);
        }
        chart.Add(in);
    }
    return chart.Finish();
}

ChartData ChartDataFromRows(const QStringList &rows, bool includeEcef)
{
    return BuildChartData(SummaryHeaderLine(includeEcef).split(QLatin1Char('\t')), rows);
}

ChartData ChartDataFromSessions(const std::vector<SessionRecord> &sessions)
{
    // The session knows its cells, its start day, frame and mark: nothing is split or looked up.
    constexpr SessionCell kValueCells[kChartComponents] = {scUtmY, scUtmX, scHeight1};
    constexpr SessionCell kRmsCells[kChartComponents] = {scLat1Rms, scLon1Rms, scHeight1Rms};
    ChartBuilder chart;
    for (const SessionRecord &s : sessions) {
        ChartSession in;
        in.Mark = s.Mark;
        in.Start = s.Cell(scStartTime);
        in.Day = s.Start;
        in.Frame = s.Frames[0];
        in.Antenna = s.Cell(scAntenna);
        in.Height = s.Cell(scArpHeight);
        for (int i = 0; i < kChartComponents; ++i) {
            in.Value[i] = s.Cell(kValueCells[i]);
            in.Rms[i] = s.Cell(kRmsCells[i]);
        }
        in.File = s.Cell(scSolutionFile);
        chart.Add(in);
    }
    return chart.Finish();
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

bool SpanTooShort(TDateTime first, TDateTime last)
{
    return double(last - first) < kReliableSpanYears * double(kDaysPerYear);
}

bool SeriesSpanTooShort(const ChartSeries &series)
{
    return series.Main().HasLine && SpanTooShort(series.Main().LineFromDay, series.Main().LineToDay);
}

QString FitBasisText(const ChartSeries &series)
{
    const int all = series.Sessions();
    const auto sessions = [](int n) -> QString {
        return QString::number(n) + (n == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
    };
    const FrameFit &main = series.Main();
    if (!main.HasLine)
        return sessions(all);
    // The line is the main frame's: its sessions, not all of them, gave the velocity.
    QString counted = sessions(all);
    if (series.SeveralFrames())
        counted = QString::number(series.MainSessions()) + QStringLiteral(" of ") + counted;
    return counted + QStringLiteral(" over ") + SpanText(main.LineFromDay, main.LineToDay);
}

QString MarkSpanNote(const MarkChart &mark)
{
    // Each basis too short to trust, with the components fitted on it.
    std::vector<std::pair<QString, QStringList>> bases;
    int lines = 0;
    for (const ChartSeries &s : mark.Series) {
        lines += s.Main().HasLine ? 1 : 0;
        if (!SeriesSpanTooShort(s))
            continue;
        const QString basis = FitBasisText(s);
        auto it =
            std::find_if(bases.begin(), bases.end(), [&basis](const auto &b) { return b.first == basis; });
        if (it == bases.end())
            bases.emplace_back(basis, QStringList{s.Name});
        else
            it->second.append(s.Name);
    }
    if (bases.empty())
        return QString();
    QStringList parts;
    // Said of every velocity there is: no need to name the components.
    if (bases.size() == 1 && bases.front().second.size() == lines)
        parts.append(bases.front().first);
    else
        for (const auto &[basis, components] : bases)
            parts.append(basis + QStringLiteral(" (") + components.join(QStringLiteral(", ")) +
                         QLatin1Char(')'));
    return QStringLiteral("velocity from ") + parts.join(QStringLiteral(", ")) +
           QStringLiteral(": not reliable under ") + FloatToFixed(kReliableSpanYears, 1) +
           QStringLiteral(" years");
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
    QString velocity;
    if (!series.Main().HasLine)
        velocity = QStringLiteral("no velocity");
    else
        velocity = LsqVelocity(series) + QStringLiteral(" (LSQ), ") +
                   (series.HasMidas ? MidasVelocityText(series) + QStringLiteral(" (MIDAS)")
                                    : QStringLiteral("no MIDAS velocity"));
    QString title = series.Name + QStringLiteral("  ") + velocity + QStringLiteral("  (") +
                    FitBasisText(series) + QLatin1Char(')');
    if (SeriesSpanTooShort(series))
        title += QStringLiteral("\nvelocity not reliable under ") + FloatToFixed(kReliableSpanYears, 1) +
                 QStringLiteral(" years");
    return title;
}

QStringList VelocityLogLines(const ChartData &data)
{
    QStringList lines;
    for (const MarkChart &m : data.Marks) {
        for (const ChartSeries &s : m.Series) {
            if (!s.Main().HasLine)
                continue;
            QString line = MarkCaption(m) + QLatin1Char(' ') + s.Name.toLower() + QStringLiteral(": least squares ") +
                           LsqVelocity(s) + QStringLiteral(", MIDAS");
            if (s.HasMidas)
                line += QLatin1Char(' ') + MidasVelocityText(s) + QStringLiteral(" (") + QString::number(s.MidasPairs) +
                        QStringLiteral(" pairs)");
            else
                line += QStringLiteral(": ") + s.MidasWhy;
            if (s.SeveralFrames())
                line += QStringLiteral("; from ") + FrameName(s.Main().Frame) +
                        QStringLiteral(", ") + FitBasisText(s);
            lines.append(line);
        }
    }
    return lines;
}

QStringList VelocityNotes(const MarkChart &mark)
{
    // Texts said of some components, in the order first said, each with the components it
    // concerns.
    struct Said {
        QString Text;
        QStringList Components;
    };
    const auto collect = [](std::vector<Said> &said, const QString &text, const QString &component) {
        for (Said &s : said) {
            if (s.Text == text) {
                s.Components.append(component);
                return;
            }
        }
        said.push_back(Said{text, {component}});
    };

    QStringList notes;
    std::vector<Said> frames;
    int severalFrames = 0;
    for (const ChartSeries &s : mark.Series) {
        if (!s.SeveralFrames())
            continue;
        ++severalFrames;
        collect(frames, QStringLiteral("sessions in ") + QString::number(s.Fits.size()) + QStringLiteral(" frames: ") +
                            MainFrameText(s) + QStringLiteral("; frames are fitted apart."),
                s.Name);
    }
    for (const Said &f : frames) {
        // Said of every series that has frames to tell apart: once, for the mark.
        if (frames.size() == 1 && f.Components.size() == severalFrames)
            notes.append(f.Text.left(1).toUpper() + f.Text.mid(1));
        else
            notes.append(f.Components.join(QStringLiteral(", ")) + QStringLiteral(": ") + f.Text);
    }

    std::vector<Said> noMidas;
    for (const ChartSeries &s : mark.Series) {
        if (s.Main().HasLine && !s.HasMidas)
            collect(noMidas, s.MidasWhy, s.Name);
    }
    for (const Said &m : noMidas)
        notes.append(QStringLiteral("No MIDAS velocity for ") + m.Components.join(QStringLiteral(", ")) +
                     QStringLiteral(": ") + m.Text + QLatin1Char('.'));

    for (const ChartSeries &s : mark.Series) {
        if (!s.Main().HasStdErr || !s.HasMidas)
            continue;
        const double apart = std::fabs(s.Main().VelocityMmYr - s.MidasMmYr);
        const double uncertainty = std::hypot(s.Main().StdErrMmYr, s.MidasSigmaMmYr);
        if (!(apart > uncertainty))
            continue;
        // Enough decimals that the two numbers never read the same; a difference that does not
        // show in two (a perfect line, uncertain by nothing) is none.
        const int decimals = FloatToFixed(apart, 1) == FloatToFixed(uncertainty, 1) ? 2 : 1;
        if (FloatToFixed(apart, decimals) == FloatToFixed(uncertainty, decimals))
            continue;
        notes.append(s.Name + QStringLiteral(": least squares and MIDAS differ by ") + FloatToFixed(apart, decimals) +
                     QStringLiteral(" mm/yr, more than their combined uncertainty of ") +
                     FloatToFixed(uncertainty, decimals) + QStringLiteral(" mm/yr: a step or outliers?"));
    }
    return notes;
}

QString AntennaChangeLabel(const SessionChange &change, int maxSide)
{
    const auto cut = [maxSide](const QString &side) -> QString {
        if (side.size() <= maxSide)
            return side;
        // The height says most of a change of setup: the name gives way.
        const qsizetype blank = side.lastIndexOf(QLatin1Char(' '));
        const QString height = blank > 0 ? side.mid(blank) : QString();
        const qsizetype room = std::max<qsizetype>(1, maxSide - height.size() - 1);
        return side.left(room).trimmed() + QChar(0x2026) + height;
    };
    // The same antenna set up at another height: its name once.
    const qsizetype fromBlank = change.From.lastIndexOf(QLatin1Char(' '));
    const qsizetype toBlank = change.To.lastIndexOf(QLatin1Char(' '));
    if (fromBlank > 0 && toBlank > 0 && change.From.left(fromBlank) == change.To.left(toBlank))
        return cut(change.From) + QStringLiteral(" \u2192 ") + change.To.mid(toBlank + 1);
    return cut(change.From) + QStringLiteral(" \u2192 ") + cut(change.To);
}

QString AntennaChangeText(const SessionChange &change)
{
    const QDateTime at = ToQDateTime(change.Day);
    return QStringLiteral("Antenna change ") + at.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(": ") +
           change.From + QStringLiteral(" \u2192 ") + change.To;
}

QString PointToolTip(const ChartSeries &series, const ChartPoint &point)
{
    QString tip = QStringLiteral("Session ") + point.StartTime + QLatin1Char('\n') + series.Name + QLatin1Char(' ') +
                  SignedMm(point.OffsetMm) + QStringLiteral(" mm \u00b1 ") + FloatToFixed(point.RmsMm, 1) +
                  QStringLiteral(" mm (RMS)\n") + QStringLiteral("Report ") + point.FileName;
    if (series.SeveralFrames())
        tip += QStringLiteral("\nFrame ") + FrameName(point.Frame);
    return tip;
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
                         FloatToFixed(std::fabs(p.ResidualMm) / FitSigmaMm(s, p), 1) +
                         QStringLiteral(" sd)"));
        }
    }
    return lines;
}

unsigned FrameColourRgb(int index)
{
    // Told apart by people who see red and green alike, too.
    static constexpr unsigned kColours[] = {0x0072b2, 0xe69f00, 0x009e73, 0xcc79a7, 0x56b4e9};
    constexpr int count = int(sizeof kColours / sizeof kColours[0]);
    return kColours[((index % count) + count) % count];
}

QString MarkCaption(const MarkChart &mark)
{
    return mark.Mark.isEmpty() ? QStringLiteral("(no RINEX file name)") : mark.Mark;
}

bool MarkHasLine(const MarkChart &mark)
{
    return std::any_of(mark.Series.begin(), mark.Series.end(), [](const ChartSeries &s) { return s.Main().HasLine; });
}
