#pragma once
// The heights a world is made from, as one band of one GDAL raster whatever
// the input: any raster GDAL reads, several adjacent tiles joined into one,
// a picture only FreeImage reads, or a headerless 16-bit heightmap.
#include <gdal_priv.h>

#include <string>
#include <vector>

struct ElevationSource {
    ElevationSource() = default;
    ElevationSource(ElevationSource&&) = default;
    ElevationSource& operator=(ElevationSource&&) = default;
    // Raster first, then what it reads, last first.
    ~ElevationSource() {
        Raster.reset();
        while (!Tiles.empty()) Tiles.pop_back();
    }

    // What Raster reads through datasets open here (joined tiles, the
    // raster whose values it marks): each read by the ones after it.
    std::vector<GDALDatasetUniquePtr> Tiles;
    GDALDatasetUniquePtr Raster;
    GDALRasterBand* Band = nullptr;  // of Raster: the heights, in the band's own units
    // A coordinate system and a geotransform put its points on the ground;
    // without them it is a picture, one point per pixel.
    bool Georeferenced = false;
    // Metres = value x MetresPerValue + MetresOffset: the band's scale,
    // offset and unit (feet become metres). The unit is the band's own, else
    // the vertical one of a compound coordinate system, else, for a grid
    // whose coordinates are in feet, feet too (GDAL's own tools take heights
    // in the unit of the coordinates), else metres.
    double MetresPerValue = 1.0;
    double MetresOffset = 0.0;
    // The unit's name where it is not metres, and where it came from, for
    // the summary ("US survey foot, its coordinates' unit: it names none for
    // its heights"); empty for metres.
    std::string HeightUnit;
    // The input's files are a mosaic GDAL builds (joined tiles, a VRT):
    // read through the warper, which takes each point once where tiles meet.
    bool Mosaic = false;
};

// Opens the inputs; several must be georeferenced tiles in one coordinate
// system, which join where they meet. Throws ImportError, the message
// starting with the file it is about, where an input cannot be used.
ElevationSource OpenElevations(const std::vector<std::string>& paths);
