/*
 * Fills the grid's voids in place in two passes. First, GDAL's inverse-distance fill runs on the
 * grid as a raster band, and the band is read back into the grid. Any points still void lie beyond
 * FillReach of known ground. For those, the grid is shrunk to half size by averaging and filled by
 * the same function recursively. The result is then grown back to full size bilinearly and copied
 * into only the points still void. The recursion stops when a level's fill leaves no void, or when
 * a level has no void or no known point at all.
 */
#include "tools/heightmap/void_fill.h"

#include <gdal_alg.h>

#include <algorithm>
#include <vector>

#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/import_error.h"

namespace {

// Counts the points that IsVoid holds for. This is used before and after GDAL's fill.
size_t CountVoids(const ElevationGrid& grid) {
    return static_cast<size_t>(std::count_if(grid.Values.begin(), grid.Values.end(), IsVoid));
}

// The grid resized to width x height by GDAL: averaging the known points
// when it shrinks, interpolating when it grows.
ElevationGrid Resized(ElevationGrid& grid, int width, int height) {
    GDALDatasetUniquePtr raster = RasterOf(grid);
    GDALRasterIOExtraArg resampling;
    INIT_RASTERIO_EXTRA_ARG(resampling);
    // Averages only when neither side grows and interpolates otherwise. For example, 101x51 to
    // 51x26 uses Average, and 51x26 back to 101x51 uses Bilinear.
    resampling.eResampleAlg = width <= grid.Width && height <= grid.Height ? GRIORA_Average : GRIORA_Bilinear;
    ElevationGrid resized = ElevationGrid::Sized(width, height);
    // Reading the whole source extent into a buffer of the new size makes RasterIO do the
    // resampling with the chosen algorithm.
    if (raster->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.Width, grid.Height, resized.Values.data(), width,
                                           height, GDT_Float32, 0, 0, &resampling) != CE_None) {
        throw ImportError("could not fill its voids: " + GdalReason("GDAL could not resize them"));
    }
    return resized;
}

}  // namespace

size_t FillVoids(ElevationGrid& grid, const Progress* progress) {
    const size_t voids = CountVoids(grid);
    // An all-void grid has nothing to fill from, so it is left untouched and counts as 0.
    if (voids == 0 || voids == grid.Values.size()) return 0;
    UseGdal();
    {
        // The block scope releases this raster before the coarse pass builds its own.
        GDALDatasetUniquePtr raster = RasterOf(grid);
        GDALRasterBand* band = raster->GetRasterBand(1);
        const char* options[] = {"TEMP_FILE_DRIVER=MEM", nullptr};
        // Clears GDAL's last error, so an error left by an earlier call is not reported as this
        // fill's.
        CPLErrorReset();
        // FillReach is the search distance and there are no smoothing iterations. The fill writes
        // into the band, so its values are then read back over the whole grid.
        if (GDALFillNodata(band, nullptr, FillReach, 0, 0, const_cast<char**>(options), progress ? Progress::Report : nullptr,
                           const_cast<Progress*>(progress)) != CE_None ||
            band->RasterIO(GF_Read, 0, 0, grid.Width, grid.Height, grid.Values.data(), grid.Width, grid.Height,
                           GDT_Float32, 0, 0, nullptr) != CE_None) {
            throw ImportError("could not fill its voids: " + GdalReason("GDAL's fill failed"));
        }
    }
    // Every void was within reach, so no coarse pass is needed.
    if (CountVoids(grid) == 0) return voids;
    // Voids far from known ground: a half-size grid reaches twice as far.
    ElevationGrid coarse = Resized(grid, (grid.Width + 1) / 2, (grid.Height + 1) / 2);
    // No progress is passed for the coarse levels.
    FillVoids(coarse);
    const ElevationGrid filled = Resized(coarse, grid.Width, grid.Height);
    for (size_t i = 0; i < grid.Values.size(); ++i) {
        // Only points the first pass left void take the coarse values. Points it did fill keep
        // their own.
        if (IsVoid(grid.Values[i])) grid.Values[i] = filled.Values[i];
    }
    // The count is the number of voids at entry, whichever pass filled them.
    return voids;
}
