#include "stats.h"

#include "numberutil.h"

#include <cmath>
#include <limits>

void ClearPoints(PointList &list)
{
    list.clear();
}

bool AddPoint(PointList &list, const QString &value, long double time)
{
    // Report values are written with a "." whatever the user's locale; reading them in the user's
    // format would turn 1094.647 into 1094647 under a comma-decimal locale. No number reads as
    // NaN, so a NaN default tells "not a number" from every value, 0 included.
    const long double y = ToFloatDefIn(value, std::numeric_limits<long double>::quiet_NaN(), ReportNumberFormat());
    if (std::isnan(y))
        return false;
    list.push_back(PointXY{time, y});
    return true;
}

StatResult ComputeStats(const PointList &list)
{
    StatResult r;
    const std::size_t n = list.size();
    if (n < 2)
        return r;

    // The slope's sums run over the dated points only: a point without a start time would sit at
    // day 0, tens of thousands of days from the others, and decide the line alone.
    long double sy = 0;
    long double sx = 0, sxx = 0, sxy = 0, sty = 0;
    std::size_t dated = 0;
    r.Min = list.front().Y;
    r.Max = list.front().Y;
    for (const PointXY &p : list) {
        if (p.Y < r.Min)
            r.Min = p.Y;
        if (p.Y > r.Max)
            r.Max = p.Y;
        sy += p.Y;
        if (p.X != 0) {
            ++dated;
            sx += p.X;
            sty += p.Y;
            sxx += p.X * p.X;
            sxy += p.X * p.Y;
        }
    }
    const long double nn = static_cast<long double>(n);
    r.Rng = r.Max - r.Min;
    r.Avg = sy / nn;

    // Deviations from the mean in a second pass: summing squares first and subtracting would
    // lose every digit for coordinates in the millions that differ in millimetres.
    long double s = 0;
    for (const PointXY &p : list) {
        const long double d = p.Y - r.Avg;
        s += d * d;
    }
    r.StdDev = std::sqrt(s / (nn - 1));

    // Fewer than two dated points, or all of them at one time, leave no slope to fit.
    const long double nd = static_cast<long double>(dated);
    const long double nsxx = nd * sxx;
    const long double sx2 = sx * sx;
    if (dated < 2 || nsxx == sx2)
        r.Slope = 0;
    else
        r.Slope = (nd * sxy - sx * sty) / (nsxx - sx2);
    return r;
}

StatsPerColumn ComputeAllStats(const PointsPerColumn &points)
{
    StatsPerColumn stats;
    for (int i = 0; i < kStatColumns; ++i)
        stats[i] = ComputeStats(points[i]);
    return stats;
}
