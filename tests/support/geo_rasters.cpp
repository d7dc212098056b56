/*
 * Writes the elevation rasters a test describes to disk, and works out the geodesy the tests check
 * against. WriteGeoTiff creates a one-band GeoTIFF through GDAL's GTiff driver. It sets the
 * coordinate system and geotransform together, then nodata, unit, scale and offset, then writes
 * the pixels row by row. WriteSrtmTile packs signed heights into big-endian 16-bit samples.
 * DegreesOf and MetresPerDegree give the longitude, latitude and ground spacing that a test
 * expects for a point.
 */
#include "tests/support/geo_rasters.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch_directory.h"

void WriteGeoTiff(const std::string& path, const GeoRaster& raster) {
    // Drivers are registered on every call, so any test can write a raster without setting GDAL up
    // first. A failing ASSERT returns from this void function and leaves the test failed.
    GDALAllRegister();
    GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    ASSERT_NE(tiff, nullptr);
    CPLStringList options;
    if (raster.BigTiff) options.SetNameValue("BIGTIFF", "YES");
    const std::unique_ptr<GDALDataset> made(
        tiff->Create(path.c_str(), raster.Width, raster.Height, 1, raster.Type, options.List()));
    ASSERT_NE(made, nullptr) << CPLGetLastErrorMsg();
    if (!raster.System.empty()) {
        OGRSpatialReference system;
        ASSERT_EQ(system.SetFromUserInput(raster.System.c_str()), OGRERR_NONE) << raster.System;
        ASSERT_EQ(made->SetSpatialRef(&system), CE_None);
        std::array<double, 6> affine = raster.Affine;
        ASSERT_EQ(made->SetGeoTransform(affine.data()), CE_None);
    }
    GDALRasterBand* band = made->GetRasterBand(1);
    if (raster.NoData) {
        ASSERT_EQ(band->SetNoDataValue(*raster.NoData), CE_None);
    }
    if (!raster.Unit.empty()) {
        ASSERT_EQ(band->SetUnitType(raster.Unit.c_str()), CE_None);
    }
    if (raster.Scale) {
        ASSERT_EQ(band->SetScale(*raster.Scale), CE_None);
    }
    if (raster.Offset) {
        ASSERT_EQ(band->SetOffset(*raster.Offset), CE_None);
    }
    // Each row is handed over as GDT_Float64 and GDAL converts it to raster.Type on write, so
    // Value may return fractional heights even for an Int16 band.
    std::vector<double> row(static_cast<size_t>(raster.Width));
    for (int r = 0; r < raster.Height; ++r) {
        for (int c = 0; c < raster.Width; ++c) row[static_cast<size_t>(c)] = raster.Value(c, r);
        ASSERT_EQ(band->RasterIO(GF_Write, 0, r, raster.Width, 1, row.data(), raster.Width, 1, GDT_Float64, 0, 0,
                                 nullptr),
                  CE_None);
    }
}

void WriteSrtmTile(const std::string& path, int side, const std::function<int(int column, int row)>& metres) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(side) * side * 2);
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            // Going through int16_t keeps a negative height as its two's complement: SrtmVoid,
            // -32768, becomes 0x8000 and is written as 0x80 0x00.
            const auto value = static_cast<uint16_t>(static_cast<int16_t>(metres(c, r)));
            // The high byte goes first, which makes each sample big-endian.
            bytes += static_cast<char>(value >> 8);
            bytes += static_cast<char>(value & 0xFF);
        }
    }
    WriteFileBytes(path, bytes);
}

std::array<double, 2> DegreesOf(const std::string& system, double x, double y) {
    OGRSpatialReference from, to;
    from.SetFromUserInput(system.c_str());
    to.SetWellKnownGeogCS("WGS84");
    // Traditional GIS order keeps x as easting or longitude and y as northing or latitude,
    // whatever axis order the EPSG definition gives, so the result is {longitude, latitude}.
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> transform(OGRCreateCoordinateTransformation(&from, &to));
    // EXPECT rather than ASSERT lets the function still return a value; if no transform is made,
    // the input x and y come back as they were.
    EXPECT_NE(transform, nullptr);
    if (transform) {
        EXPECT_TRUE(transform->Transform(1, &x, &y));
    }
    return {x, y};
}

std::array<double, 2> MetresPerDegree(double latitude) {
    const double a = 6378137.0, f = 1 / 298.257223563;
    const double e2 = f * (2 - f);
    const double phi = latitude * std::numbers::pi / 180;
    const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
    // The prime-vertical radius times cos(latitude) is the radius of the parallel; at latitude 0
    // it is a, so one degree of longitude spans about 111320 m.
    const double parallel = a / std::sqrt(w) * std::cos(phi);
    // Meridian radius a(1 - e2) / w^1.5; at the equator one degree of latitude comes to about
    // 110574 m.
    const double meridian = a * (1 - e2) / (w * std::sqrt(w));
    return {parallel * std::numbers::pi / 180, meridian * std::numbers::pi / 180};
}
