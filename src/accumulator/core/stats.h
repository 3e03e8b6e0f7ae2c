#pragma once
// Statistics over the 32 numeric columns of the summary: point lists (time, value) and their
// minimum, maximum, range, mean, sample standard deviation and least-squares slope, all in
// 80-bit extended precision.
#include <QString>
#include <array>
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

void ClearPoints(PointList &list);
// Appends (time, value) when `value` reads as a number (report format, "." decimals; ToFloatDef
// would not fall back to its default). An empty or non-numeric text adds nothing: a report that
// lacks a value leaves the column's statistics as they are. True when a point was added.
bool AddPoint(PointList &list, const QString &value, long double time);
// The six statistics of a list; all 0 for fewer than 2 points. Min, Max, Rng, Avg and StdDev
// are over every point; Slope only over the points with a time (X != 0), 0 when fewer than 2 of
// them have one or when n*Sxx == Sx*Sx exactly for them.
StatResult ComputeStats(const PointList &list);
// ComputeStats of every list, in column order.
StatsPerColumn ComputeAllStats(const PointsPerColumn &points);
