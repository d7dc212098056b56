#pragma once
// How much of an input is read: through its overviews where it has them,
// and never more than a bounded number of points, so that a few kilobytes
// claiming billions of points cost seconds, not hours.
#include <cstdint>

#include "tools/heightmap/elevation_source.h"

// The most points any step reads: about a minute's work on a small machine.
inline constexpr uint64_t MaxPointsRead = uint64_t{1} << 30;
// The largest block of an input GDAL is let read, in points: it reads a
// block whole, and the import holds one as doubles (128 MiB).
inline constexpr uint64_t MaxBlockPoints = uint64_t{1} << 24;

// Whether the input's file holds any data at all: a sparse file whose blocks
// were never written holds none, however many points it claims.
bool HoldsAnyData(const ElevationSource& source);

// The overview to read for cells of factor of the input's points a side:
// the coarsest whose points are at most half as far apart, or 0 for the
// input itself. Overviews are 1 on.
int OverviewFor(GDALRasterBand& band, double factor);
// How many of the band's points an overview's point stands for, along a
// side; 1 for overview 0.
double OverviewFactor(GDALRasterBand& band, int overview);
// The source read at that overview from now on, as a raster of its own
// with its place on the ground.
void ReadOverview(ElevationSource& source, int overview);

// The points a read of the source takes, and whether its blocks are within
// MaxBlockPoints.
uint64_t PointsToRead(const ElevationSource& source);
bool BlocksFit(const ElevationSource& source);
