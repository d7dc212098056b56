#pragma once
// What the import needs around GDAL: the library set up once, datasets that
// close themselves, and GDAL's own reason when a call fails.
#include <gdal_priv.h>

#include <string>
#include <vector>

#include "tools/heightmap/elevation_grid.h"
#include "tools/heightmap/progress.h"

// Registers GDAL's drivers, once; GDAL's messages are kept for the reasons
// the import gives instead of being printed as they come.
void UseGdal();

// GDAL's message for the last failure, or fallback where it left none.
std::string GdalReason(const std::string& fallback);

// Runs one of GDAL's utilities (GDALWarp, GDALBuildVRT, ...) with its
// command-line options; the dataset it makes, or null with GdalReason set.
// A progress, where given, hears how far they have got.
using Arguments = std::vector<std::string>;
GDALDatasetUniquePtr Warp(GDALDataset& source, const Arguments& arguments, const Progress* progress = nullptr);
GDALDatasetUniquePtr Translate(GDALDataset& source, const Arguments& arguments, const Progress* progress = nullptr);
// The mosaic of datasets already open, which must outlive it.
GDALDatasetUniquePtr BuildVrt(const std::vector<GDALDataset*>& datasets, const Arguments& arguments);

// An in-memory raster of one Float32 band, NaN marking no data; throws
// ImportError where there is no memory for it.
GDALDatasetUniquePtr FloatRaster(int width, int height);
// Such a raster holding the grid.
GDALDatasetUniquePtr RasterOf(const ElevationGrid& grid);
