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

ElevationGrid ResampleAligned(const ElevationSource& source, const MapGrid& grid, bool average) {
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
GDALDatasetUniquePtr ShrunkBy(GDALDataset& raster, int factor) {
    const int width = (raster.GetRasterXSize() + factor - 1) / factor;
    const int height = (raster.GetRasterYSize() + factor - 1) / factor;
    GDALDatasetUniquePtr shrunk = Translate(raster, {"-of", "MEM", "-ot", "Float32", "-b", "1", "-outsize",
                                                     std::to_string(width), std::to_string(height), "-r", "average"});
    if (!shrunk) throw ImportError("could not be read: " + GdalReason("GDAL could not average it down"));
    return shrunk;
}

ElevationGrid ResampleWarped(const ElevationSource& source, const GroundFrame& frame, const MapGrid& grid,
                             bool average) {
    GDALDataset* raster = source.Raster.get();
    GDALDatasetUniquePtr firstBand;
    // Cells many times the data's spacing: the warper averages a copy at
    // half the cell's size or finer instead of every point.
    const double shrink = std::floor(grid.Cell / (2 * frame.OwnSpacing));
    if (shrink >= 2) {
        firstBand = ShrunkBy(*raster, static_cast<int>(std::min(shrink, 1024.0)));
        raster = firstBand.get();
    } else if (raster->GetRasterCount() > 1) {
        firstBand = FirstBandOnly(*raster);
        raster = firstBand.get();
    }
    char* wkt = nullptr;
    frame.Projection.exportToWkt(&wkt);
    const std::string projection = wkt ? wkt : "";
    CPLFree(wkt);
    Arguments arguments = {"-of", "MEM", "-ot", "Float32", "-t_srs", projection, "-te", Number(grid.MinX),
                           Number(grid.MaxY - grid.Rows * grid.Cell), Number(grid.MinX + grid.Columns * grid.Cell),
                           Number(grid.MaxY), "-ts", std::to_string(grid.Columns), std::to_string(grid.Rows), "-r",
                           average ? "average" : "bilinear", "-dstnodata", "nan", "-wm", "64"};
    // Floating-point heights without a no-data value may still mark their
    // voids as NaN.
    int hasNoData = 0;
    source.Band->GetNoDataValue(&hasNoData);
    const GDALDataType type = source.Band->GetRasterDataType();
    if (!hasNoData && (type == GDT_Float32 || type == GDT_Float64) && (source.Band->GetMaskFlags() & GMF_ALL_VALID)) {
        arguments.insert(arguments.end(), {"-srcnodata", "nan"});
    }
    GDALDatasetUniquePtr warped = Warp(*raster, arguments);
    if (!warped) throw ImportError("could not be warped to the ground: " + GdalReason("GDAL's warper failed"));
    ElevationGrid heights = ElevationGrid::Sized(grid.Columns, grid.Rows);
    if (warped->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.Columns, grid.Rows, heights.Values.data(),
                                           grid.Columns, grid.Rows, GDT_Float32, 0, 0, nullptr) != CE_None) {
        throw ImportError("could not be warped to the ground: " + GdalReason("GDAL's warper failed"));
    }
    return heights;
}

}  // namespace

ElevationGrid Resample(const ElevationSource& source, const GroundFrame& frame, const MapGrid& grid) {
    // Shrinking averages; growing, even along one axis only, interpolates.
    const bool average = frame.Warped ? grid.Cell >= frame.OwnSpacing
                                      : grid.Columns <= grid.SourceWidth && grid.Rows <= grid.SourceHeight;
    ElevationGrid heights =
        frame.Warped ? ResampleWarped(source, frame, grid, average) : ResampleAligned(source, grid, average);
    if (source.MetresPerValue != 1.0 || source.MetresOffset != 0.0) {
        for (float& v : heights.Values) {
            const double metres = v * source.MetresPerValue + source.MetresOffset;
            v = std::fabs(metres) <= FLT_MAX ? static_cast<float>(metres) : std::numeric_limits<float>::quiet_NaN();
        }
    }
    return heights;
}
