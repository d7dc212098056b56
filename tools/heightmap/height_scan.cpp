#include "tools/heightmap/height_scan.h"

#include <vrtdataset.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/import_error.h"

namespace {

// Points read at once: a few megabytes of doubles.
constexpr uint64_t ChunkPoints = uint64_t{1} << 19;
constexpr size_t KeptValues = 3;

// GDAL's complex source with a lookup table of its own: GDAL reads such
// tables from a VRT's XML only, and the source here is a band already open.
class LookupSource : public VRTComplexSource {
public:
    void SetTable(const std::vector<double>& inputs, const std::vector<double>& outputs) {
        const size_t bytes = inputs.size() * sizeof(double);
        m_padfLUTInputs = static_cast<double*>(VSIMalloc(bytes));
        m_padfLUTOutputs = static_cast<double*>(VSIMalloc(bytes));
        if (!m_padfLUTInputs || !m_padfLUTOutputs) throw ImportError("needs more memory than there is");
        std::copy(inputs.begin(), inputs.end(), m_padfLUTInputs);
        std::copy(outputs.begin(), outputs.end(), m_padfLUTOutputs);
        m_nLUTItemCount = static_cast<int>(inputs.size());
    }
};

}  // namespace

namespace {

// What the scan needs to know of the band to take its values.
struct Judging {
    bool HasNoData = false;
    double NoData = 0.0;
    bool OwnMask = false;    // a mask of its own (an alpha band, a mask file)
    bool Unearthly = false;  // values no terrain has are voids
    double MetresPerValue = 1.0, MetresOffset = 0.0;
};

void Take(const double* values, const uint8_t* valid, size_t points, const Judging& judging, HeightScan& scan) {
    for (size_t i = 0; i < points; ++i) {
        const double v = values[i];
        if (std::isnan(v) || (judging.HasNoData && v == judging.NoData) || (judging.OwnMask && valid[i] == 0)) {
            ++scan.Marked;
            continue;
        }
        if (std::isinf(v)) {
            ++scan.Infinite;
            continue;
        }
        const double metres = v * judging.MetresPerValue + judging.MetresOffset;
        if (judging.Unearthly && !(metres >= LowestHeight && metres <= HighestHeight)) {
            ++scan.Unearthly;
            if (scan.UnearthlyValues.size() < KeptValues &&
                std::find(scan.UnearthlyValues.begin(), scan.UnearthlyValues.end(), v) == scan.UnearthlyValues.end()) {
                scan.UnearthlyValues.push_back(v);
            }
            continue;
        }
        scan.Low = std::min(scan.Low, metres);
        scan.High = std::max(scan.High, metres);
        scan.RawLow = std::min(scan.RawLow, v);
        scan.RawHigh = std::max(scan.RawHigh, v);
    }
    scan.Points += points;
}

}  // namespace

HeightScan ScanHeights(const ElevationSource& source, const Progress& progress) {
    GDALRasterBand& band = *source.Band;
    const int width = band.GetXSize(), height = band.GetYSize();
    Judging judging;
    int hasNoData = 0;
    judging.NoData = band.GetNoDataValue(&hasNoData);
    judging.HasNoData = hasNoData != 0;
    const int maskFlags = band.GetMaskFlags();
    judging.OwnMask = !(maskFlags & GMF_ALL_VALID) && !(maskFlags & GMF_NODATA);
    judging.Unearthly = source.Georeferenced && !hasNoData;
    judging.MetresPerValue = source.MetresPerValue;
    judging.MetresOffset = source.MetresOffset;

    HeightScan scan;
    scan.Low = scan.RawLow = std::numeric_limits<double>::infinity();
    scan.High = scan.RawHigh = -scan.Low;
    // Windows of whole blocks, about ChunkPoints at once: GDAL reads a
    // block whole, so a window never cuts one (a wide raster of tall blocks
    // is read a block row at a time, a few blocks across).
    int blockWidth = 0, blockHeight = 0;
    band.GetBlockSize(&blockWidth, &blockHeight);
    blockWidth = std::clamp(blockWidth, 1, width);
    blockHeight = std::clamp(blockHeight, 1, height);
    const uint64_t chunkRows = std::clamp<uint64_t>(ChunkPoints / static_cast<uint64_t>(width), 1, height);
    const int rows = blockHeight > 1 ? blockHeight : static_cast<int>(chunkRows);
    const uint64_t blocksAcross = std::max<uint64_t>(1, ChunkPoints / static_cast<uint64_t>(rows) / blockWidth);
    const int columns = static_cast<int>(std::min<uint64_t>(blocksAcross * blockWidth, static_cast<uint64_t>(width)));
    std::vector<double> values(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    std::vector<uint8_t> valid(judging.OwnMask ? values.size() : 0);
    const double total = static_cast<double>(width) * height;
    for (int y = 0; y < height; y += rows) {
        for (int x = 0; x < width; x += columns) {
            const int down = std::min(rows, height - y), across = std::min(columns, width - x);
            CPLErrorReset();
            if (band.RasterIO(GF_Read, x, y, across, down, values.data(), across, down, GDT_Float64, 0, 0, nullptr) !=
                CE_None) {
                throw ImportError("could not be read: " + GdalReason("GDAL could not read its heights"));
            }
            if (judging.OwnMask && band.GetMaskBand()->RasterIO(GF_Read, x, y, across, down, valid.data(), across, down,
                                                                GDT_Byte, 0, 0, nullptr) != CE_None) {
                throw ImportError("could not be read: " + GdalReason("GDAL could not read its mask"));
            }
            Take(values.data(), valid.data(), static_cast<size_t>(across) * static_cast<size_t>(down), judging, scan);
            progress.Update(static_cast<double>(scan.Points) / total);
        }
    }
    if (scan.Heights() == 0) scan.Low = scan.High = scan.RawLow = scan.RawHigh = 0.0;
    return scan;
}

void MarkUnearthlyAsVoids(ElevationSource& source, const HeightScan& scan) {
    GDALRasterBand& band = *source.Band;
    const int width = band.GetXSize(), height = band.GetYSize();
    GDALDriver* vrt = GetGDALDriverManager()->GetDriverByName("VRT");
    GDALDatasetUniquePtr marked(vrt ? vrt->Create("", width, height, 1, GDT_Float32, nullptr) : nullptr);
    if (!marked) throw ImportError("could not be read: " + GdalReason("GDAL cannot make a VRT"));
    double transform[6];
    if (source.Raster->GetGeoTransform(transform) == CE_None) marked->SetGeoTransform(transform);
    if (const OGRSpatialReference* system = source.Raster->GetSpatialRef()) marked->SetSpatialRef(system);
    auto* out = static_cast<VRTSourcedRasterBand*>(marked->GetRasterBand(1));
    out->SetNoDataValue(std::numeric_limits<double>::quiet_NaN());
    // The lowest and highest values kept pass as they are (the table
    // interpolates between them: exactly, for values of like size), and
    // anything beyond them, NaN among it, becomes NaN.
    const double low = scan.RawLow, high = scan.RawHigh;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double below = std::nextafter(low, -HUGE_VAL), above = std::nextafter(high, HUGE_VAL);
    auto* lookup = new LookupSource();
    out->ConfigureSource(lookup, &band, FALSE, 0, 0, width, height, 0, 0, width, height);
    // What the input marks as no data stays so.
    int hasNoData = 0;
    const double noData = band.GetNoDataValue(&hasNoData);
    if (hasNoData) lookup->SetNoDataValue(noData);
    const int maskFlags = band.GetMaskFlags();
    if (!(maskFlags & GMF_ALL_VALID) && !(maskFlags & GMF_NODATA)) lookup->SetUseMaskBand(true);
    if (low < high) {
        lookup->SetTable({below, low, high, above}, {nan, low, high, nan});
    } else {
        lookup->SetTable({below, low, above}, {nan, low, nan});
    }
    out->AddSource(lookup);
    // The marked raster reads the original, which it must outlive.
    source.Tiles.push_back(std::move(source.Raster));
    source.Raster = std::move(marked);
    source.Band = source.Raster->GetRasterBand(1);
}
