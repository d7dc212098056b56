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

// Points read at once: a few megabytes.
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
    // The band's own values of the lowest and highest heights taken: those
    // beyond are no terrain's (where Unearthly) or infinite.
    double RawLow = -std::numeric_limits<double>::max();
    double RawHigh = std::numeric_limits<double>::max();
};

// Values read as Sample: a band's no-data value is compared as GDAL
// compares it, in the band's own precision. Most points are plain heights,
// taken by a tight loop; the others (NaN too) fail its test and are sorted.
template <typename Sample>
void Take(const Sample* values, const uint8_t* valid, size_t points, const Judging& judging, HeightScan& scan) {
    const double largest = static_cast<double>(std::numeric_limits<Sample>::max());
    const Sample noData = static_cast<Sample>(std::clamp(judging.NoData, -largest, largest));
    const Sample low = static_cast<Sample>(std::clamp(judging.RawLow, -largest, largest));
    const Sample high = static_cast<Sample>(std::clamp(judging.RawHigh, -largest, largest));
    Sample least = std::numeric_limits<Sample>::infinity(), most = -least;
    for (size_t i = 0; i < points; ++i) {
        const Sample v = values[i];
        const bool plain = v >= low && v <= high && !(judging.HasNoData && v == noData) &&
                           !(judging.OwnMask && valid[i] == 0);
        if (plain) {
            least = std::min(least, v);
            most = std::max(most, v);
            continue;
        }
        if (std::isnan(v) || (judging.HasNoData && v == noData) || (judging.OwnMask && valid[i] == 0)) {
            ++scan.Marked;
        } else if (std::isinf(v)) {
            ++scan.Infinite;
        } else {
            ++scan.Unearthly;
            if (scan.UnearthlyValues.size() < KeptValues &&
                std::find(scan.UnearthlyValues.begin(), scan.UnearthlyValues.end(), v) == scan.UnearthlyValues.end()) {
                scan.UnearthlyValues.push_back(v);
            }
        }
    }
    if (least <= most) {
        scan.RawLow = std::min(scan.RawLow, static_cast<double>(least));
        scan.RawHigh = std::max(scan.RawHigh, static_cast<double>(most));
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
    if (source.Georeferenced && !hasNoData) {
        judging.RawLow = (LowestHeight - source.MetresOffset) / source.MetresPerValue;
        judging.RawHigh = (HighestHeight - source.MetresOffset) / source.MetresPerValue;
        if (judging.RawLow > judging.RawHigh) std::swap(judging.RawLow, judging.RawHigh);
    }

    HeightScan scan;
    scan.RawLow = std::numeric_limits<double>::infinity();
    scan.RawHigh = -scan.RawLow;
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
    // Single precision holds every value of the narrower types, and halves
    // what is read; doubles only for bands of doubles or 64-bit integers.
    const GDALDataType type = band.GetRasterDataType();
    const bool wide = GDALGetDataTypeSizeBytes(type) >= 8;
    const size_t window = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    std::vector<double> doubles(wide ? window : 0);
    std::vector<float> floats(wide ? 0 : window);
    std::vector<uint8_t> valid(judging.OwnMask ? window : 0);
    const double total = static_cast<double>(width) * height;
    for (int y = 0; y < height; y += rows) {
        for (int x = 0; x < width; x += columns) {
            const int down = std::min(rows, height - y), across = std::min(columns, width - x);
            CPLErrorReset();
            void* values = wide ? static_cast<void*>(doubles.data()) : static_cast<void*>(floats.data());
            if (band.RasterIO(GF_Read, x, y, across, down, values, across, down, wide ? GDT_Float64 : GDT_Float32, 0, 0,
                              nullptr) != CE_None) {
                throw ImportError("could not be read: " + GdalReason("GDAL could not read its heights"));
            }
            if (judging.OwnMask && band.GetMaskBand()->RasterIO(GF_Read, x, y, across, down, valid.data(), across, down,
                                                                GDT_Byte, 0, 0, nullptr) != CE_None) {
                throw ImportError("could not be read: " + GdalReason("GDAL could not read its mask"));
            }
            const size_t points = static_cast<size_t>(across) * static_cast<size_t>(down);
            if (wide) {
                Take(doubles.data(), valid.data(), points, judging, scan);
            } else {
                Take(floats.data(), valid.data(), points, judging, scan);
            }
            progress.Update(static_cast<double>(scan.Points) / total);
        }
    }
    if (scan.Heights() == 0) {
        scan.Low = scan.High = scan.RawLow = scan.RawHigh = 0.0;
        return scan;
    }
    const double a = scan.RawLow * source.MetresPerValue + source.MetresOffset;
    const double b = scan.RawHigh * source.MetresPerValue + source.MetresOffset;
    scan.Low = std::min(a, b);
    scan.High = std::max(a, b);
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
