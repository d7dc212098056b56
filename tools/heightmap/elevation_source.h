#pragma once
// The heights a world is made from, as one band of one GDAL raster whatever
// the input: any raster GDAL reads, several adjacent tiles joined into one,
// a picture only FreeImage reads, or a headerless 16-bit heightmap.
#include <gdal_priv.h>

#include <string>
#include <vector>

struct ElevationSource {
    GDALDatasetUniquePtr Raster;
    GDALRasterBand* Band = nullptr;  // of Raster: the heights, in the band's own units
    // A coordinate system and a geotransform put its points on the ground;
    // without them it is a picture, one point per pixel.
    bool Georeferenced = false;
    // Metres = value x MetresPerValue + MetresOffset: the band's scale,
    // offset and unit (feet become metres).
    double MetresPerValue = 1.0;
    double MetresOffset = 0.0;
};

// Opens the inputs; several must be georeferenced tiles in one coordinate
// system, which join where they meet. Throws ImportError, the message
// starting with the file it is about, where an input cannot be used.
ElevationSource OpenElevations(const std::vector<std::string>& paths);
