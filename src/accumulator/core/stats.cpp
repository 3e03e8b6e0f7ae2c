#include "stats.h"

#include "numberutil.h"

#include <cmath>

void ClearPoints(taE &list)
{
    list.clear();
}

void AddPoint(taE &list, const QString &value, long double time)
{
    // Report values are written with a "." whatever the user's locale; reading them in the user's
    // format would turn 1094.647 into 1094647 under a comma-decimal locale.
    list.push_back(tXY{time, ToFloatDefIn(value, 0.0L, ReportNumberFormat())});
}

tStatResult ComputeStats(const taE &list)
{
    tStatResult r;
    const std::size_t n = list.size();
    if (n < 2)
        return r;

    long double sx = 0, sy = 0, sxx = 0, sxy = 0;
    r.Min = list.front().Y;
    r.Max = list.front().Y;
    for (const tXY &p : list) {
        if (p.Y < r.Min)
            r.Min = p.Y;
        if (p.Y > r.Max)
            r.Max = p.Y;
        sx += p.X;
        sy += p.Y;
        sxx += p.X * p.X;
        sxy += p.X * p.Y;
    }
    const long double nn = static_cast<long double>(n);
    r.Rng = r.Max - r.Min;
    r.Avg = sy / nn;

    // Deviations from the mean in a second pass: summing squares first and subtracting would
    // lose every digit for coordinates in the millions that differ in millimetres.
    long double s = 0;
    for (const tXY &p : list) {
        const long double d = p.Y - r.Avg;
        s += d * d;
    }
    r.StdDev = std::sqrt(s / (nn - 1));

    // All points at one time (typically every start time missing) leave no slope to fit.
    const long double nsxx = nn * sxx;
    const long double sx2 = sx * sx;
    if (nsxx == sx2)
        r.Slope = 0;
    else
        r.Slope = (nn * sxy - sx * sy) / (nsxx - sx2);
    return r;
}

tColumnStats ComputeAllStats(const tColumnPoints &points)
{
    tColumnStats stats;
    for (int i = 0; i < kStatColumns; ++i)
        stats[i] = ComputeStats(points[i]);
    return stats;
}
