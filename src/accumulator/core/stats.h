#pragma once
// Statistics over the 32 numeric columns of the summary: point lists (time, value) and their
// minimum, maximum, range, mean, sample standard deviation and least-squares slope, all in
// 80-bit extended precision.
#include <QString>
#include <array>
#include <cstddef>
#include <vector>

// One point: X is the report's start time as a day number (0 when the report has none), Y the
// value.
struct PointXY {
    long double X = 0;
    long double Y = 0;
};

// The points of one column, in the order they were added.
using PointList = std::vector<PointXY>;

struct StatResult {
    std::size_t Count = 0;  // values the statistics cover; with none the table leaves them empty
    long double Min = 0;
    long double Max = 0;
    long double Rng = 0;
    long double Avg = 0;
    long double StdDev = 0;
    long double Slope = 0;  // value units per day
};

constexpr int kStatColumns = 32;

// The 32 lists in column order: ARP, ORMS, Lat1, Lat1RMS, Lat2, Lat2RMS, Lon1, Lon1RMS, Lon2,
// Lon2RMS, EHeight1, EHeight1RMS, EHeight2, EHeight2RMS, OrthoH, OrthoRMS, UTMX, UTMY, SPCX, SPCY,
// X_n3, Y_n3, Z_n3, dX_n3, dY_n3, dZ_n3, X_ig, Y_ig, Z_ig, dX_ig, dY_ig, dZ_ig.
using PointsPerColumn = std::array<PointList, kStatColumns>;
using StatsPerColumn = std::array<StatResult, kStatColumns>;
// One value per list, NaN where there is none (PointValue).
using NumbersPerColumn = std::array<long double, kStatColumns>;

void ClearPoints(PointList &list);
// The number a value gives a list: its leading number in the report format ("." decimals, ","
// groups; ToFloatDef would not fall back to its default). NaN for an empty or non-numeric text:
// a report that lacks a value adds no point.
long double PointValue(const QString &value);
// Appends (time, value) when `value` reads as a number (PointValue). An empty or non-numeric
// text adds nothing: a report that lacks a value leaves the column's statistics as they are.
// True when a point was added.
bool AddPoint(PointList &list, const QString &value, long double time);
// A point at `time` in each list whose number is not NaN.
void AddPoints(PointsPerColumn &points, const NumbersPerColumn &numbers, long double time);
// The six statistics of a list and its number of points (Count); all 0 without a point, and for
// one point Min, Max and Avg are its value, the others 0. Min, Max, Rng, Avg and StdDev
// are over every point; Slope only over the points with a time (X != 0), 0 when fewer than 2 of
// them have one or when n*Sxx == Sx*Sx exactly for them.
StatResult ComputeStats(const PointList &list);
// ComputeStats of every list, in column order.
StatsPerColumn ComputeAllStats(const PointsPerColumn &points);

// The trend of a series by MIDAS (median interannual difference adjusted for skewness).
struct MidasResult {
    bool ok = false;       // enough pairs to say anything
    double velocity = 0;   // value units per year
    double sigma = 0;      // uncertainty of the velocity, same units
    int pairs = 0;         // velocity pairs selected, before trimming (the count MIDAS reports)
    int pairsKept = 0;     // pairs within 2 robust sigma of their median, which give both numbers
    QString why;           // when !ok: why not, in words for the surveyor
};

// Fewer pairs than this say nothing: the uncertainty counts one independent sample per 4 pairs.
constexpr int kMidasMinPairs = 4;
// How far from one year (in years) a pair may be and still count as one year apart.
constexpr double kMidasYearTolerance = 0.001;

// MIDAS velocity of a series. `years`: times in decimal years, ascending (equal times allowed);
// `values`: one per time, in any unit; `steps`: decimal-year epochs of known offsets, in any order
// (a point at a step's epoch already lies past the step).
// Pairs the points one year apart (within kMidasYearTolerance), once forward and once backward in
// time; a point without a partner one year away takes the next point beyond the year that no pair
// of that pass has taken yet; no pair spans a step. The velocity is the median of the pairs'
// velocities once those beyond 2 robust sigma (1.4826 * median absolute deviation) of the first
// median are dropped; sigma is 3 * sqrt(pi / 2) * that robust sigma / sqrt(kept pairs / 4).
// Fails (ok false, velocity and sigma 0, `why` set) when the lists differ in length, hold a value
// that is not a number, have times out of order, or give fewer than kMidasMinPairs pairs; `pairs`
// still tells how many there were.
MidasResult MidasVelocity(const std::vector<double> &years, const std::vector<double> &values,
                          const std::vector<double> &steps = {});
