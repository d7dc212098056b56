#pragma once
// Elevation models as surveys come, written by a test: GeoTIFFs made through
// GDAL itself in a given coordinate system, and SRTM tiles.
#include <gdal.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

struct GeoRaster {
    int Width = 0;
    int Height = 0;
    // Anything OGR takes for a coordinate system ("EPSG:32632", a PROJ
    // string); empty: none, a raster with no place on the ground.
    std::string System;
    // GDAL's geotransform: x = [0] + column x [1], y = [3] + row x [5] at a
    // pixel's top-left corner, with x east and y north.
    std::array<double, 6> Affine = {0, 1, 0, 0, 0, -1};
    GDALDataType Type = GDT_Int16;
    std::optional<double> NoData;
    // The band's unit ("ft", "m"; empty: none said), and the scale and
    // offset that turn its stored values into heights in that unit.
    std::string Unit;
    std::optional<double> Scale;
    std::optional<double> Offset;
    bool BigTiff = false;
    // The value stored at each pixel, row 0 the north row.
    std::function<double(int column, int row)> Value;
};

// Fails the running test where GDAL cannot write it.
void WriteGeoTiff(const std::string& path, const GeoRaster& raster);

// An SRTM tile of side x side points (1201 or 3601): big-endian 16-bit
// metres, north row first, -32768 for a void.
inline constexpr int SrtmVoid = -32768;
void WriteSrtmTile(const std::string& path, int side, const std::function<int(int column, int row)>& metres);

// A point's longitude and latitude on the WGS 84 datum, from a coordinate
// system OGR takes.
std::array<double, 2> DegreesOf(const std::string& system, double x, double y);

// Metres one degree of longitude and of latitude span on the WGS 84
// ellipsoid at a latitude: the radii of the parallel and of the meridian.
std::array<double, 2> MetresPerDegree(double latitude);
