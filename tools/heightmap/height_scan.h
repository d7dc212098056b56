#pragma once
// What an input's heights hold, read once before the map is made: the
// lowest and highest of them, and the points that are no height at all:
// marked as no data, infinite, or a value no terrain on Earth has (the
// -32768 of a survey that never said it marks voids, say).
#include <gdal_priv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/heightmap/elevation_source.h"
#include "tools/heightmap/progress.h"

// Heights no terrain on Earth has: the deepest sea floor lies about 11,000 m
// down, the highest summit 8,849 m up.
inline constexpr double LowestHeight = -12000.0;
inline constexpr double HighestHeight = 9000.0;

struct HeightScan {
    uint64_t Points = 0;      // read
    uint64_t Marked = 0;      // no data as the input marks it: its no-data value, a mask, NaN
    uint64_t Infinite = 0;    // +-infinity
    uint64_t Unearthly = 0;   // beyond LowestHeight..HighestHeight m, in an input with no no-data value
    std::vector<double> UnearthlyValues;  // the first few distinct ones, as the input holds them
    double Low = 0.0;         // metres (a picture's own values), of the points that are heights
    double High = 0.0;
    double RawLow = 0.0;      // the same as the input holds them
    double RawHigh = 0.0;

    uint64_t Heights() const { return Points - Marked - Infinite - Unearthly; }
};

// Reads every point of the source's band, row after row, telling progress.
// Only a georeferenced input's values have metres to be unearthly.
HeightScan ScanHeights(const ElevationSource& source, const Progress& progress);

// The source with every value beyond the heights the scan kept (infinite
// ones, those no terrain has) as a void (NaN), before any averaging: a VRT
// over its band whose values pass a lookup table.
void MarkUnearthlyAsVoids(ElevationSource& source, const HeightScan& scan);
