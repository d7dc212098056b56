#include "tools/heightmap/height_scan.h"

#include <vrtdataset.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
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
    const auto within = [](double value) {
        return static_cast<Sample>(std::clamp(value, static_cast<double>(std::numeric_limits<Sample>::lowest()),
                                              static_cast<double>(std::numeric_limits<Sample>::max())));
    };
    const Sample noData = within(judging.NoData);
    // An integer band's no-data value must be one of its values to be met;
    // a floating-point band's is compared in its precision, as GDAL does.
    const bool marks = judging.HasNoData &&
                       (std::is_floating_point_v<Sample> || static_cast<double>(noData) == judging.NoData);
    // An integer type holds no value beyond a bound its range does not reach.
    const Sample low = within(judging.RawLow), high = within(judging.RawHigh);
    Sample least = std::numeric_limits<Sample>::max(), most = std::numeric_limits<Sample>::lowest();
    for (size_t i = 0; i < points; ++i) {
        const Sample v = values[i];
        const bool plain = v >= low && v <= high && !(marks && v == noData) &&
                           !(judging.OwnMask && valid[i] == 0);
        if (plain) {
            least = std::min(least, v);
            most = std::max(most, v);
            continue;
        }
        if (std::isnan(v) || (marks && v == noData) || (judging.OwnMask && valid[i] == 0)) {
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
    // The band's own type where the scan knows it (no conversion to pay
    // for), else doubles, which hold every other's values.
    GDALDataType type = band.GetRasterDataType();
    if (type != GDT_Byte && type != GDT_UInt16 && type != GDT_Int16 && type != GDT_UInt32 && type != GDT_Int32 &&
        type != GDT_Float32) {
        type = GDT_Float64;
    }
    const size_t window = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    std::vector<double> buffer((window * static_cast<size_t>(GDALGetDataTypeSizeBytes(type)) + 7) / 8);
    std::vector<uint8_t> valid(judging.OwnMask ? window : 0);
    const double total = static_cast<double>(width) * height;
    for (int y = 0; y < height; y += rows) {
        for (int x = 0; x < width; x += columns) {
            const int down = std::min(rows, height - y), across = std::min(columns, width - x);
            CPLErrorReset();
            void* values = buffer.data();
            if (band.RasterIO(GF_Read, x, y, across, down, values, across, down, type, 0, 0, nullptr) != CE_None) {
                throw ImportError("could not be read: " + GdalReason("GDAL could not read its heights"));
            }
            if (judging.OwnMask && band.GetMaskBand()->RasterIO(GF_Read, x, y, across, down, valid.data(), across, down,
                                                                GDT_Byte, 0, 0, nullptr) != CE_None) {
                throw ImportError("could not be read: " + GdalReason("GDAL could not read its mask"));
            }
            const size_t points = static_cast<size_t>(across) * static_cast<size_t>(down);
            switch (type) {
                case GDT_Byte: Take(static_cast<const uint8_t*>(values), valid.data(), points, judging, scan); break;
                case GDT_UInt16: Take(static_cast<const uint16_t*>(values), valid.data(), points, judging, scan); break;
                case GDT_Int16: Take(static_cast<const int16_t*>(values), valid.data(), points, judging, scan); break;
                case GDT_UInt32: Take(static_cast<const uint32_t*>(values), valid.data(), points, judging, scan); break;
                case GDT_Int32: Take(static_cast<const int32_t*>(values), valid.data(), points, judging, scan); break;
                case GDT_Float32: Take(static_cast<const float*>(values), valid.data(), points, judging, scan); break;
                default: Take(static_cast<const double*>(values), valid.data(), points, judging, scan); break;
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
