#include "stats.h"

#include "numberutil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

void ClearPoints(PointList &list)
{
    list.clear();
}

long double PointValue(const QString &value)
{
    // Report values are written with a "." whatever the user's locale; reading them in the user's
    // format would turn 1094.647 into 1094647 under a comma-decimal locale. No number reads as
    // NaN, so a NaN default tells "not a number" from every value, 0 included.
    return ToFloatDefIn(value, std::numeric_limits<long double>::quiet_NaN(), ReportNumberFormat());
}

bool AddPoint(PointList &list, const QString &value, long double time)
{
    const long double y = PointValue(value);
    if (std::isnan(y))
        return false;
    list.push_back(PointXY{time, y});
    return true;
}

void AddPoints(PointsPerColumn &points, const NumbersPerColumn &numbers, long double time)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!std::isnan(numbers[i]))
            points[i].push_back(PointXY{time, numbers[i]});
}

StatResult ComputeStats(const PointList &list)
{
    StatResult r;
    const std::size_t n = list.size();
    r.Count = n;
    if (n == 0)
        return r;
    if (n == 1) {
        // One value is its own minimum, maximum and mean; a spread and a slope need two (the
        // table leaves those cells empty).
        r.Min = r.Max = r.Avg = list.front().Y;
        return r;
    }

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

namespace {

// The median of `v`, which it reorders; the mean of the middle two for an even count.
double Median(std::vector<double> &v)
{
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    if (v.size() % 2 == 1)
        return *middle;
    return (*std::max_element(v.begin(), middle) + *middle) / 2;
}

// 1.4826 times the median absolute deviation from `centre`: the standard deviation that normally
// distributed values would have, which a few wild values cannot inflate.
double RobustSigma(const std::vector<double> &v, double centre)
{
    std::vector<double> deviations;
    deviations.reserve(v.size());
    for (double x : v)
        deviations.push_back(std::fabs(x - centre));
    return 1.4826 * Median(deviations);
}

// True when a step of the ascending `steps` falls in (earlier, later]: a point at the step's epoch
// already lies past it, so a pair ending there spans it.
bool SpansStep(const std::vector<double> &steps, double earlier, double later)
{
    const auto next = std::upper_bound(steps.begin(), steps.end(), earlier);
    return next != steps.end() && *next <= later;
}

// One pass of the pair selection, forward in time (`forward`) or backward, appending (earlier,
// later) index pairs to `pairs`.
void SelectPairs(const std::vector<double> &years, const std::vector<double> &steps, bool forward,
                 std::vector<std::pair<std::size_t, std::size_t>> &pairs)
{
    const std::size_t m = years.size();
    // Scan position a holds point index(a); its key grows along the scan in both directions, so
    // "one year on" is key + 1 either way.
    auto index = [&](std::size_t a) { return forward ? a : m - 1 - a; };
    std::vector<double> key(m);
    for (std::size_t a = 0; a < m; ++a)
        key[a] = forward ? years[a] : -years[m - 1 - a];

    // Points this pass has already taken as a partner, kept as "next free position at or after
    // a" links with path halving, so that skipping over them stays cheap.
    std::vector<std::size_t> nextFree(m + 1);
    for (std::size_t a = 0; a <= m; ++a)
        nextFree[a] = a;
    auto findFree = [&](std::size_t a) {
        while (nextFree[a] != a) {
            nextFree[a] = nextFree[nextFree[a]];
            a = nextFree[a];
        }
        return a;
    };

    for (std::size_t a = 0; a < m; ++a) {
        // The partner closest to one year on, within the tolerance; being taken already does not
        // matter, so every point with a partner a year away gets that partner.
        const auto from = key.begin() + static_cast<std::ptrdiff_t>(a + 1);
        std::size_t b = static_cast<std::size_t>(
            std::lower_bound(from, key.end(), key[a] + 1 - kMidasYearTolerance) - key.begin());
        std::size_t partner = m;
        for (; b < m && key[b] <= key[a] + 1 + kMidasYearTolerance; ++b) {
            if (partner == m || std::fabs(key[b] - key[a] - 1) < std::fabs(key[partner] - key[a] - 1))
                partner = b;
        }
        // None a year away (a gap): the first point beyond the year that this pass has not used,
        // so that the data after a gap still take part and none is taken twice this way.
        if (partner == m)
            partner = findFree(b);
        if (partner == m)
            continue;
        std::size_t i = index(a), j = index(partner);
        if (i > j)
            std::swap(i, j);
        // Times only grow along the scan, so when this partner spans a step every later one does.
        if (SpansStep(steps, years[i], years[j]))
            continue;
        nextFree[partner] = partner + 1;
        pairs.emplace_back(i, j);
    }
}

} // namespace

MidasResult MidasVelocity(const std::vector<double> &years, const std::vector<double> &values,
                          const std::vector<double> &steps)
{
    MidasResult r;
    if (years.size() != values.size()) {
        r.why = QStringLiteral("%1 times but %2 values").arg(years.size()).arg(values.size());
        return r;
    }
    for (std::size_t k = 0; k < years.size(); ++k) {
        if (!std::isfinite(years[k]) || !std::isfinite(values[k])) {
            r.why = QStringLiteral("point %1 has no number for its time or value").arg(k + 1);
            return r;
        }
        if (k > 0 && years[k] < years[k - 1]) {
            r.why = QStringLiteral("times out of order at point %1").arg(k + 1);
            return r;
        }
    }
    std::vector<double> sortedSteps;
    for (double s : steps) {
        if (!std::isfinite(s)) {
            r.why = QStringLiteral("a step epoch is not a number");
            return r;
        }
        sortedSteps.push_back(s);
    }
    std::sort(sortedSteps.begin(), sortedSteps.end());

    // Pairs a year apart leave the annual cycle out of each velocity. Both directions, so that the
    // pairs stood in for by a gap's neighbours come from both sides of it, not from one.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    SelectPairs(years, sortedSteps, true, pairs);
    SelectPairs(years, sortedSteps, false, pairs);
    r.pairs = static_cast<int>(pairs.size());
    if (r.pairs < kMidasMinPairs) {
        r.why = QStringLiteral("too few pairs one year apart: %1 (at least %2 needed)")
                    .arg(r.pairs)
                    .arg(kMidasMinPairs);
        return r;
    }

    std::vector<double> velocities;
    velocities.reserve(pairs.size());
    for (const auto &[i, j] : pairs)
        velocities.push_back((values[j] - values[i]) / (years[j] - years[i]));

    // A step left undeclared or a bad stretch gives velocities on one side only; dropping those
    // beyond 2 sigma and taking the median again removes most of the pull they had on it. Those
    // at exactly 2 sigma stay, so that with no spread at all the agreeing pairs remain.
    std::vector<double> scratch = velocities;
    const double first = Median(scratch);
    const double limit = 2 * RobustSigma(velocities, first);
    std::vector<double> kept;
    for (double v : velocities) {
        if (std::fabs(v - first) <= limit)
            kept.push_back(v);
    }
    scratch = kept;
    r.velocity = Median(scratch);
    const double spread = RobustSigma(kept, r.velocity);
    r.pairsKept = static_cast<int>(kept.size());
    // The standard error of a median is sqrt(pi/2) times that of a mean. Most pairs appear twice,
    // once each way, and pairs of neighbouring points share much of their noise, so n pairs are
    // taken as n/4 independent ones; the factor 3 brings the figure up to the errors seen on
    // real series.
    r.sigma = 3 * std::sqrt(std::numbers::pi / 2) * spread / std::sqrt(r.pairsKept / 4.0);
    r.ok = true;
    return r;
}
