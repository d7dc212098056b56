/*
 * Sizes a read of an elevation source: whether its band holds any data, which overview suits a
 * wanted reduction, switching the source over to that overview, and how many points and block
 * points a read takes.
 */
#include "tools/heightmap/input_level.h"

#include <gdal.h>

#include <string>

#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/import_error.h"

bool HoldsAnyData(const ElevationSource& source) {
    GDALRasterBand& band = *source.Band;
    const int status = band.GetDataCoverageStatus(0, 0, band.GetXSize(), band.GetYSize(), 0, nullptr);
    // The band counts as holding data unless the status says empty without also saying data.
    return !(status & GDAL_DATA_COVERAGE_STATUS_EMPTY) || (status & GDAL_DATA_COVERAGE_STATUS_DATA);
}

// Overview 0 is the full band and overview k is GetOverview(k - 1); a 4000-wide band with a
// 1000-wide level gives 4.0, and a missing or zero-width level gives 1.
double OverviewFactor(GDALRasterBand& band, int overview) {
    if (overview <= 0) return 1.0;
    GDALRasterBand* level = band.GetOverview(overview - 1);
    if (!level || level->GetXSize() <= 0) return 1.0;
    return static_cast<double>(band.GetXSize()) / level->GetXSize();
}

// Picks the coarsest overview whose factor is at most half the wanted one: for a wanted 10 with
// factors 2, 4 and 8, 8 fails (16 > 10) and 4 is chosen; none gives 0, the full band.
int OverviewFor(GDALRasterBand& band, double factor) {
    int best = 0;
    for (int k = 1; k <= band.GetOverviewCount(); ++k) {
        const double own = OverviewFactor(band, k);
        if (own > 1.0 && 2.0 * own <= factor && own > OverviewFactor(band, best)) best = k;
    }
    return best;
}

void ReadOverview(ElevationSource& source, int overview) {
    if (overview <= 0) return;
    // The overview becomes a one-band VRT over the input, and overview k maps to GDAL's index k -
    // 1.
    GDALDatasetUniquePtr level = Translate(*source.Raster, {"-of", "VRT", "-b", "1", "-ovr", std::to_string(overview - 1)});
    if (!level) throw ImportError("could not be read: " + GdalReason("GDAL cannot read its overview"));
    // The overview reads the input, which it must outlive.
    source.Tiles.push_back(std::move(source.Raster));
    source.Raster = std::move(level);
    // Band 1 of the new VRT replaces the old band, so later reads and sizes use the overview.
    source.Band = source.Raster->GetRasterBand(1);
}

uint64_t PointsToRead(const ElevationSource& source) {
    return static_cast<uint64_t>(source.Band->GetXSize()) * static_cast<uint64_t>(source.Band->GetYSize());
}

bool BlocksFit(const ElevationSource& source) {
    int width = 0, height = 0;
    source.Band->GetBlockSize(&width, &height);
    // Multiplied as 64-bit values, so a large block size cannot overflow before it is compared.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= MaxBlockPoints;
}
