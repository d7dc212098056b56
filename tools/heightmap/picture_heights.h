#pragma once
// Heights from the pictures GDAL does not read but FreeImage does (BMPs as
// GIMP and ImageMagick write them, plain-text PGMs, ...): grey levels as they
// are, 16-bit and 32-bit integer or floating-point samples in their own
// units, colour by its luminance.
#include <cstdint>
#include <string>

#include "tools/heightmap/elevation_grid.h"

// The most points a picture read whole may have.
inline constexpr uint64_t MaxPicturePoints = uint64_t{1} << 28;

// Throws ImportError for a file FreeImage does not read either, a picture
// beyond MaxPicturePoints, or one whose samples are no heights.
ElevationGrid ReadPictureHeights(const std::string& path);
