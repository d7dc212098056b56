#include "tools/heightmap/elevation_source.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "texture/picture_file.h"
#include "tools/heightmap/file_bytes.h"
#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/import_error.h"
#include "tools/heightmap/input_files.h"
#include "tools/heightmap/luminance.h"
#include "tools/heightmap/picture_heights.h"

namespace {

constexpr uint64_t SrtmSides[] = {1201, 3601};
constexpr double SrtmVoid = -32768.0;

[[noreturn]] void Fail(const std::string& path, const std::string& reason) { throw ImportError(path, reason); }

// The file's size; a missing file, or a folder, says so.
uint64_t SizeOf(const std::string& path) {
    try {
        return FileSize(path);
    } catch (const ImportError& error) {
        Fail(path, error.what());
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot));
}

// Metres in one unit of a band's heights, by the unit's name; 0 for a name
// not known here.
double MetresPerUnit(const std::string& unit) {
    const std::string name = Lower(unit);
    if (name == "m" || name == "metre" || name == "meter" || name == "metres" || name == "meters") return 1.0;
    if (name == "ft" || name == "foot" || name == "feet" || name == "international foot") return 0.3048;
    if (name == "us-ft" || name == "ftus" || name == "us survey foot" || name == "us_survey_foot") {
        return 1200.0 / 3937.0;
    }
    if (name == "km" || name == "kilometre" || name == "kilometer") return 1000.0;
    if (name == "cm" || name == "centimetre" || name == "centimeter") return 0.01;
    if (name == "mm" || name == "millimetre" || name == "millimeter") return 0.001;
    return 0.0;
}

struct HeightUnitOf {
    double Metres = 1.0;
    std::string Said;  // empty for metres
};

// The unit of the band's heights, and where it came from: the band's own,
// else the vertical one of a compound coordinate system, else a projected
// grid's own linear unit (feet, say), else metres.
HeightUnitOf UnitOfHeights(GDALDataset& raster, GDALRasterBand& band) {
    const std::string unit = band.GetUnitType() ? band.GetUnitType() : "";
    if (!unit.empty()) {
        const double metres = MetresPerUnit(unit);
        if (metres == 1.0) return {};
        if (metres > 0.0) return {metres, unit + " (its band's unit)"};
        return {1.0, "metres: its band's unit \"" + unit + "\" is none worldgen knows"};
    }
    const OGRSpatialReference* system = raster.GetSpatialRef();
    if (!system || system->IsEmpty()) return {};
    if (system->IsCompound() || system->IsVertical()) {
        const char* name = nullptr;
        const double metres = system->GetTargetLinearUnits("VERT_CS", &name);
        if (metres > 0.0 && std::fabs(metres - 1.0) > 1e-12) {
            return {metres, std::string(name ? name : "its vertical unit") + " (its vertical coordinate system's unit)"};
        }
        if (metres > 0.0) return {};
    }
    if (system->IsProjected()) {
        const char* name = nullptr;
        const double metres = system->GetLinearUnits(&name);
        if (metres > 0.0 && std::fabs(metres - 1.0) > 1e-12) {
            return {metres, std::string(name ? name : "its coordinates' unit") +
                                ", its coordinates' unit, as it names none for its heights (if they are metres, "
                                "gdal_edit.py -units m says so)"};
        }
    }
    return {};
}

bool HasGeoreference(GDALDataset& raster) {
    const OGRSpatialReference* system = raster.GetSpatialRef();
    double transform[6];
    return system && !system->IsEmpty() && raster.GetGeoTransform(transform) == CE_None;
}

// A headerless square of 16-bit samples, read whole into memory (GDAL's
// raw bands in a VRT mix their no-data value into averages; in-memory ones
// leave it out).
GDALDatasetUniquePtr RawRaster(const std::string& path, int side, GDALDataType type, bool bigEndian,
                               std::optional<double> noData = std::nullopt) {
    GDALDriver* vrt = GetGDALDriverManager()->GetDriverByName("VRT");
    GDALDatasetUniquePtr raster(vrt ? vrt->Create("", side, side, 0, type, nullptr) : nullptr);
    if (!raster) Fail(path, GdalReason("cannot be opened as raw samples"));
    const std::string source = "SourceFilename=" + path;
    const std::string lineOffset = "LineOffset=" + std::to_string(int64_t{2} * side);
    const char* options[] = {"subclass=VRTRawRasterBand",       source.c_str(), "ImageOffset=0", "PixelOffset=2",
                             lineOffset.c_str(), bigEndian ? "ByteOrder=MSB" : "ByteOrder=LSB", nullptr};
    if (raster->AddBand(type, const_cast<char**>(options)) != CE_None) {
        Fail(path, GdalReason("cannot be opened as raw samples"));
    }
    if (noData) raster->GetRasterBand(1)->SetNoDataValue(*noData);
    GDALDatasetUniquePtr inMemory = Translate(*raster, {"-of", "MEM"});
    if (!inMemory) Fail(path, "could not be read: " + GdalReason("GDAL could not read its samples"));
    return inMemory;
}

// A square .raw or .r16 of unsigned little-endian 16-bit samples, its side
// from its size.
GDALDatasetUniquePtr Raw16Raster(const std::string& path) {
    const uint64_t size = SizeOf(path);
    const uint64_t points = size / 2;
    uint64_t side = static_cast<uint64_t>(std::sqrt(static_cast<double>(points)));
    while (side * side > points) --side;
    while ((side + 1) * (side + 1) <= points) ++side;
    if (size % 2 != 0 || side * side != points || side < 2 || side > static_cast<uint64_t>(INT32_MAX)) {
        Fail(path, "is " + std::to_string(size) +
                       " bytes, which is no square of 16-bit points (a side of n points takes 2 x n x n bytes)");
    }
    return RawRaster(path, static_cast<int>(side), GDT_UInt16, false);
}

// An SRTM tile whose name GDAL does not take for one (it reads the place
// from names like N46E007.hgt): big-endian metres, north row first, with
// its void value, but no place on the ground.
GDALDatasetUniquePtr UnnamedSrtmRaster(const std::string& path) {
    const uint64_t size = SizeOf(path);
    for (const uint64_t side : SrtmSides) {
        if (size == 2 * side * side) {
            return RawRaster(path, static_cast<int>(side), GDT_Int16, true, SrtmVoid);
        }
    }
    Fail(path, "is " + std::to_string(size) +
                   " bytes; an SRTM tile holds 1201 x 1201 or 3601 x 3601 points of 2 bytes (2884802 or 25934402 "
                   "bytes)");
}

// Colour rasters (a palette, or red, green and blue bands) stand for the
// luminance of their colours, read whole into a raster of heights that
// keeps their place on the ground.
bool IsColour(GDALDataset& raster) {
    GDALRasterBand* first = raster.GetRasterBand(1);
    return first->GetColorTable() != nullptr ||
           (raster.GetRasterCount() >= 3 && first->GetColorInterpretation() == GCI_RedBand);
}

GDALDatasetUniquePtr LuminanceRaster(GDALDataset& colour, const std::string& path) {
    const int width = colour.GetRasterXSize(), height = colour.GetRasterYSize();
    if (uint64_t(width) * uint64_t(height) > MaxPicturePoints) {
        Fail(path, "is " + SizeText(width, height) + " colour points; at most " + std::to_string(MaxPicturePoints) +
                       " are read");
    }
    GDALRasterBand* first = colour.GetRasterBand(1);
    const GDALColorTable* palette = first->GetColorTable();
    const int channels = palette ? 1 : 3;
    GDALDatasetUniquePtr heights = FloatRaster(width, height);
    std::vector<double> samples(static_cast<size_t>(width) * channels);
    std::vector<uint8_t> valid(static_cast<size_t>(width));
    std::vector<float> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < channels; ++k) {
            if (colour.GetRasterBand(k + 1)->RasterIO(GF_Read, 0, y, width, 1, samples.data() + k, width, 1,
                                                      GDT_Float64, sizeof(double) * channels,
                                                      0, nullptr) != CE_None) {
                Fail(path, "could not be read: " + GdalReason("a row is missing"));
            }
        }
        if (first->GetMaskBand()->RasterIO(GF_Read, 0, y, width, 1, valid.data(), width, 1, GDT_Byte, 0, 0,
                                           nullptr) != CE_None) {
            Fail(path, "could not be read: " + GdalReason("a row's mask is missing"));
        }
        for (int x = 0; x < width; ++x) {
            const double* sample = samples.data() + static_cast<size_t>(x) * channels;
            double value = std::numeric_limits<double>::quiet_NaN();
            if (!palette) {
                value = Luminance(sample[0], sample[1], sample[2]);
            } else if (sample[0] >= 0 && sample[0] < palette->GetColorEntryCount()) {
                const GDALColorEntry* entry = palette->GetColorEntry(static_cast<int>(sample[0]));
                value = Luminance(entry->c1, entry->c2, entry->c3);
            }
            const bool known = valid[static_cast<size_t>(x)] && std::fabs(value) <= FLT_MAX;
            row[static_cast<size_t>(x)] = known ? static_cast<float>(value) : std::numeric_limits<float>::quiet_NaN();
        }
        if (heights->GetRasterBand(1)->RasterIO(GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_Float32, 0, 0,
                                                nullptr) != CE_None) {
            Fail(path, "could not be held in memory: " + GdalReason("GDAL refused"));
        }
    }
    double transform[6];
    if (colour.GetGeoTransform(transform) == CE_None) heights->SetGeoTransform(transform);
    if (const OGRSpatialReference* system = colour.GetSpatialRef()) heights->SetSpatialRef(system);
    return heights;
}

// The input opened by GDAL's drivers that stay within files, once its files
// have been checked; null where GDAL reads no raster there. Whatever GDAL
// then says it reads must lie among the input's folders.
GDALDatasetUniquePtr OpenWithGdal(const std::string& name, const std::string& path, const InputFolders& folders) {
    CPLErrorReset();
    GDALDatasetUniquePtr raster(GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, OpenableDrivers()));
    if (raster) CheckOpenedFiles(*raster, path, folders);
    return raster;
}

// The band's scale, offset and unit, as metres for the source.
void TakeMetres(GDALDataset& raster, GDALRasterBand& band, ElevationSource& source, const std::string& path) {
    int hasScale = 0, hasOffset = 0;
    const double scale = band.GetScale(&hasScale);
    const double offset = band.GetOffset(&hasOffset);
    // A picture's values have no unit.
    const HeightUnitOf unit = HasGeoreference(raster) ? UnitOfHeights(raster, band) : HeightUnitOf{};
    source.MetresPerValue = (hasScale ? scale : 1.0) * unit.Metres;
    source.MetresOffset = (hasOffset ? offset : 0.0) * unit.Metres;
    source.HeightUnit = unit.Said;
    if (!std::isfinite(source.MetresPerValue) || source.MetresPerValue == 0.0 || !std::isfinite(source.MetresOffset)) {
        Fail(path, "gives its heights a scale or offset that is no number");
    }
}

ElevationSource FromRaster(GDALDatasetUniquePtr raster, const std::string& path, const InputFolders& folders = {}) {
    if (raster->GetRasterCount() == 0) {
        // A container of several rasters (netCDF variables, say): the first.
        const char* first = CSLFetchNameValue(raster->GetMetadata("SUBDATASETS"), "SUBDATASET_1_NAME");
        if (!first) Fail(path, "holds no raster");
        raster = OpenWithGdal(first, path, folders);
        if (!raster || raster->GetRasterCount() == 0) Fail(path, "holds no raster GDAL reads");
    }
    if (GDALDataTypeIsComplex(raster->GetRasterBand(1)->GetRasterDataType())) {
        Fail(path, "holds complex numbers, no heights");
    }
    if (IsColour(*raster)) raster = LuminanceRaster(*raster, path);

    ElevationSource source;
    source.Georeferenced = HasGeoreference(*raster);
    source.Band = raster->GetRasterBand(1);
    TakeMetres(*raster, *source.Band, source, path);
    source.Raster = std::move(raster);
    return source;
}

bool IsBmp(const std::string& path) {
    const std::vector<uint8_t> magic = PictureFile(path).Bytes(0, 2);
    return magic.size() == 2 && magic[0] == 'B' && magic[1] == 'M';
}

ElevationSource OpenOne(const std::string& path) {
    SizeOf(path);  // a missing or odd file says so first
    const InputFolders folders = CheckInputFiles(path);
    const std::string extension = LowerExtension(path);
    if (extension == ".raw" || extension == ".r16") return FromRaster(Raw16Raster(path), path);
    // BMPs are read as the program reads its map, by FreeImage: GDAL reads
    // neither the version 4 and 5 headers GIMP and ImageMagick write nor
    // 4-bit run-length coding aright.
    if (IsBmp(path)) return FromRaster(RasterOf(ReadPictureHeights(path)), path);
    if (GDALDatasetUniquePtr raster = OpenWithGdal(path, path, folders)) {
        const bool mosaic = std::string(raster->GetDriver()->GetDescription()) == "VRT";
        ElevationSource source = FromRaster(std::move(raster), path, folders);
        source.Mosaic = mosaic;
        return source;
    }
    if (extension == ".hgt") return FromRaster(UnnamedSrtmRaster(path), path);
    return FromRaster(RasterOf(ReadPictureHeights(path)), path);
}

// Adjacent tiles of one survey, joined where they meet.
ElevationSource JoinTiles(const std::vector<std::string>& paths) {
    const OGRSpatialReference* firstSystem = nullptr;
    std::vector<GDALDatasetUniquePtr> tiles;
    for (const std::string& path : paths) {
        SizeOf(path);
        GDALDatasetUniquePtr tile = OpenWithGdal(path, path, CheckInputFiles(path));
        if (!tile) Fail(path, GdalReason("is no raster GDAL reads") + "; only rasters GDAL reads join into one world");
        if (!HasGeoreference(*tile)) {
            Fail(path,
                 "has no place on the ground (no coordinate system); only georeferenced tiles join into one world");
        }
        if (tile->GetRasterCount() == 0 || IsColour(*tile)) Fail(path, "holds no single band of heights to join");
        if (!firstSystem) {
            firstSystem = tile->GetSpatialRef();
        } else if (!tile->GetSpatialRef()->IsSame(firstSystem)) {
            Fail(path, "is in another coordinate system than " + paths.front() + "; tiles join only in one");
        }
        tiles.push_back(std::move(tile));
    }
    // The tiles as opened and checked, not their names opened again.
    std::vector<GDALDataset*> opened;
    for (const GDALDatasetUniquePtr& tile : tiles) opened.push_back(tile.get());
    GDALDatasetUniquePtr joined = BuildVrt(opened, {});
    if (!joined) Fail(paths.front(), "cannot be joined with the other tiles: " + GdalReason("GDAL refused"));
    ElevationSource source = FromRaster(std::move(joined), paths.front());
    // The joined band carries the first tile's scale and unit.
    TakeMetres(*tiles.front(), *tiles.front()->GetRasterBand(1), source, paths.front());
    source.Mosaic = true;
    // The joined raster reads the other tiles through the datasets opened here.
    source.Tiles = std::move(tiles);
    return source;
}

}  // namespace

ElevationSource OpenElevations(const std::vector<std::string>& paths) {
    UseGdal();
    return paths.size() == 1 ? OpenOne(paths.front()) : JoinTiles(paths);
}
