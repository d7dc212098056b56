#pragma once
// The heights at the map's grid points, drawn from the source by GDAL.
#include "tools/heightmap/elevation_grid.h"
#include "tools/heightmap/elevation_source.h"
#include "tools/heightmap/ground_grid.h"
#include "tools/heightmap/progress.h"

// The heights at the grid's points, north row first, west first, in metres
// (a picture's in its own values); NaN where the source has no data near a
// point. Cells larger than the data's own spacing average the points they
// cover; smaller ones interpolate between them. Tiles joined into a mosaic
// are read through the warper, which takes each cell from every tile it
// covers. The heights' values are converted to metres here, once, on every
// path.
ElevationGrid Resample(const ElevationSource& source, const GroundFrame& frame, const MapGrid& grid,
                       const Progress& progress);
