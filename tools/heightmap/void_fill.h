#pragma once
// Filling the voids of an elevation model (points with no value) from the
// known ground around them, so that a hole in the survey becomes a smooth
// patch of ground instead of a pit.
#include <cstddef>

#include "tools/heightmap/elevation_grid.h"
#include "tools/heightmap/progress.h"

// Known points farther than this from a void take no part in GDAL's fill of it.
inline constexpr double FillReach = 32.0;

// Fills every void with GDAL's inverse-distance fill from the known points
// within FillReach; what lies farther from known ground takes its value from
// a copy of the grid at half the size, averaged from the known points and
// filled the same way. Only known points count: a void at the map's edge or
// beside other voids takes nothing from beyond the map or from the voids.
// The number of points filled. A grid with no known point is left as it is.
// A progress, where given, hears how far GDAL's fill has got.
size_t FillVoids(ElevationGrid& grid, const Progress* progress = nullptr);
