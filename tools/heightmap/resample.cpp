#include "tools/heightmap/resample.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/import_error.h"

namespace {

// A multi-band raster's first band alone, with that band's mask.
GDALDatasetUniquePtr FirstBandOnly(GDALDataset& raster) {
    GDALDatasetUniquePtr band = Translate(raster, {"-of", "VRT", "-b", "1", "-mask", "mask,1"});
    if (!band) throw ImportError("could not be read: " + GdalReason("its first band cannot be taken alone"));
    return band;
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The value a band writes where it has no data, as a float; NaN where none.
float NoDataValueOf(GDALRasterBand& band) {
    int has = 0;
    const double value = band.GetNoDataValue(&has);
    if (!has || std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// The warper's options common to every warp here: floating-point heights,
// NaN where there are none, its memory bounded, and the heights' values
// left as they are (it would convert a compound coordinate system's
// vertical unit to metres, which the import does once for every path).
Arguments WarpArguments(const ElevationSource& source, const MapGrid& grid, bool average) {
    Arguments arguments = {"-of", "MEM", "-ot", "Float32", "-ts", std::to_string(grid.Columns),
                           std::to_string(grid.Rows), "-r", average ? "average" : "bilinear", "-dstnodata", "nan",
                           "-wm", "64", "-novshift"};
    // Floating-point heights without a no-data value may still mark their
    // voids as NaN.
    int hasNoData = 0;
    source.Band->GetNoDataValue(&hasNoData);
    const GDALDataType type = source.Band->GetRasterDataType();
    if (!hasNoData && (type == GDT_Float32 || type == GDT_Float64) && (source.Band->GetMaskFlags() & GMF_ALL_VALID)) {
        arguments.insert(arguments.end(), {"-srcnodata", "nan"});
    }
    return arguments;
}

ElevationGrid HeightsOf(GDALDataset& warped, const MapGrid& grid) {
    ElevationGrid heights = ElevationGrid::Sized(grid.Columns, grid.Rows);
    if (warped.GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.Columns, grid.Rows, heights.Values.data(), grid.Columns,
                                          grid.Rows, GDT_Float32, 0, 0, nullptr) != CE_None) {
        throw ImportError("could not be read: " + GdalReason("GDAL's warper failed"));
    }
    return heights;
}

// A mosaic resized along its own rows and columns by the warper, which
// reads its tiles at their own resolution and weighs each point by the part
// of a cell it covers: a cell across the line where two tiles meet takes
// from both. (GDAL's RasterIO on a mosaic resizes each tile apart, so such
// a cell takes only one tile's points.)
ElevationGrid ResampleMosaic(const ElevationSource& source, const MapGrid& grid, bool average,
                             const Progress& progress) {
    double affine[6];
    source.Raster->GetGeoTransform(affine);
    Arguments arguments = WarpArguments(source, grid, average);
    const double west = affine[0] + grid.SourceX * affine[1], east = west + grid.SourceWidth * affine[1];
    const double north = affine[3] + grid.SourceY * affine[5], south = north + grid.SourceHeight * affine[5];
    arguments.insert(arguments.end(), {"-te", Number(std::min(west, east)), Number(std::min(north, south)),
                                       Number(std::max(west, east)), Number(std::max(north, south))});
    GDALDatasetUniquePtr warped = Warp(*source.Raster, arguments, &progress);
    if (!warped) throw ImportError("could not be read: " + GdalReason("GDAL's warper failed"));
    return HeightsOf(*warped, grid);
}

ElevationGrid ResampleAligned(const ElevationSource& source, const MapGrid& grid, bool average,
                              const Progress& progress) {
    double affine[6];
    if (source.Mosaic && source.Georeferenced && source.Raster->GetGeoTransform(affine) == CE_None &&
        affine[2] == 0.0 && affine[4] == 0.0) {
        return ResampleMosaic(source, grid, average, progress);
    }
    GDALRasterBand& band = *source.Band;
    const int width = band.GetXSize(), height = band.GetYSize();
    const int x0 = std::clamp(static_cast<int>(std::floor(grid.SourceX)), 0, width);
    const int y0 = std::clamp(static_cast<int>(std::floor(grid.SourceY)), 0, height);
    const int x1 = std::clamp(static_cast<int>(std::ceil(grid.SourceX + grid.SourceWidth)), x0, width);
    const int y1 = std::clamp(static_cast<int>(std::ceil(grid.SourceY + grid.SourceHeight)), y0, height);
    GDALRasterIOExtraArg window;
    INIT_RASTERIO_EXTRA_ARG(window);
    window.eResampleAlg = average ? GRIORA_Average : GRIORA_Bilinear;
    window.bFloatingPointWindowValidity = TRUE;
    window.dfXOff = grid.SourceX;
    window.dfYOff = grid.SourceY;
    window.dfXSize = grid.SourceWidth;
    window.dfYSize = grid.SourceHeight;
    window.pfnProgress = Progress::Report;
    window.pProgressData = const_cast<Progress*>(&progress);

    ElevationGrid heights = ElevationGrid::Sized(grid.Columns, grid.Rows);
    CPLErrorReset();
    if (band.RasterIO(GF_Read, x0, y0, x1 - x0, y1 - y0, heights.Values.data(), grid.Columns, grid.Rows,
                      GDT_Float32, 0, 0, &window) != CE_None) {
        throw ImportError("could not be read: " + GdalReason("GDAL could not read it"));
    }
    const float noData = NoDataValueOf(band);
    if (!std::isnan(noData)) {
        for (float& v : heights.Values) {
            if (v == noData) v = std::numeric_limits<float>::quiet_NaN();
        }
    }
    // A mask of its own (an alpha band, a mask file): the points whose cell
    // holds no valid pixel are voids.
    const int maskFlags = band.GetMaskFlags();
    if (!(maskFlags & GMF_ALL_VALID) && !(maskFlags & GMF_NODATA)) {
        std::vector<uint8_t> valid(heights.Values.size());
        if (band.GetMaskBand()->RasterIO(GF_Read, x0, y0, x1 - x0, y1 - y0, valid.data(), grid.Columns, grid.Rows,
                                         GDT_Byte, 0, 0, &window) != CE_None) {
            throw ImportError("could not be read: " + GdalReason("GDAL could not read its mask"));
        }
        for (size_t i = 0; i < valid.size(); ++i) {
            if (valid[i] == 0) heights.Values[i] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    return heights;
}

// The raster's first band averaged down by a whole factor along its own
// rows and columns, in memory, keeping its place on the ground and its
// no-data value: the warper's cost grows with the points it reads, GDAL's
// plain average costs little.
GDALDatasetUniquePtr ShrunkBy(const ElevationSource& source, int factor, const Progress& progress) {
    GDALDataset& raster = *source.Raster;
    const int width = (raster.GetRasterXSize() + factor - 1) / factor;
    const int height = (raster.GetRasterYSize() + factor - 1) / factor;
    GDALDatasetUniquePtr shrunk;
    if (source.Mosaic) {
        // Tiles averaged across the lines where they meet (ResampleMosaic).
        MapGrid whole;
        whole.Columns = width;
        whole.Rows = height;
        shrunk = Warp(raster, WarpArguments(source, whole, true), &progress);
    } else {
        shrunk = Translate(raster,
                           {"-of", "MEM", "-ot", "Float32", "-b", "1", "-outsize", std::to_string(width),
                            std::to_string(height), "-r", "average"},
                           &progress);
    }
    if (!shrunk) throw ImportError("could not be read: " + GdalReason("GDAL could not average it down"));
    return shrunk;
}

ElevationGrid ResampleWarped(const ElevationSource& source, const GroundFrame& frame, const MapGrid& grid,
                             bool average, const Progress& progress) {
    GDALDataset* raster = source.Raster.get();
    GDALDatasetUniquePtr firstBand;
    // Cells many times the data's spacing: the warper averages a copy at
    // half the cell's size or finer instead of every point.
    const double shrink = std::floor(grid.Cell / (2 * frame.OwnSpacing));
    if (shrink >= 2) {
        firstBand = ShrunkBy(source, static_cast<int>(std::min(shrink, 1024.0)), progress);
        raster = firstBand.get();
    } else if (raster->GetRasterCount() > 1) {
        firstBand = FirstBandOnly(*raster);
        raster = firstBand.get();
    }
    char* wkt = nullptr;
    frame.Projection.exportToWkt(&wkt);
    const std::string projection = wkt ? wkt : "";
    CPLFree(wkt);
    Arguments arguments = WarpArguments(source, grid, average);
    arguments.insert(arguments.end(), {"-t_srs", projection, "-te", Number(grid.MinX),
                                       Number(grid.MaxY - grid.Rows * grid.Cell),
                                       Number(grid.MinX + grid.Columns * grid.Cell), Number(grid.MaxY)});
    GDALDatasetUniquePtr warped = Warp(*raster, arguments, &progress);
    if (!warped) throw ImportError("could not be warped to the ground: " + GdalReason("GDAL's warper failed"));
    return HeightsOf(*warped, grid);
}

}  // namespace

ElevationGrid Resample(const ElevationSource& source, const GroundFrame& frame, const MapGrid& grid,
                       const Progress& progress) {
    // Shrinking averages; growing, even along one axis only, interpolates.
    const bool average = frame.Warped ? grid.Cell >= frame.OwnSpacing
                                      : grid.Columns <= grid.SourceWidth && grid.Rows <= grid.SourceHeight;
    ElevationGrid heights = frame.Warped ? ResampleWarped(source, frame, grid, average, progress)
                                         : ResampleAligned(source, grid, average, progress);
    if (source.MetresPerValue != 1.0 || source.MetresOffset != 0.0) {
        for (float& v : heights.Values) {
            const double metres = v * source.MetresPerValue + source.MetresOffset;
            v = std::fabs(metres) <= FLT_MAX ? static_cast<float>(metres) : std::numeric_limits<float>::quiet_NaN();
        }
    }
    return heights;
}
