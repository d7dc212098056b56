/*
 * Builds an 8-bit FreeImage bitmap of the map. Each palette index is given its own grey, and each
 * row of levels is copied into the scan line of the same number.
 */
#include "tools/heightmap/world_map.h"

#include <algorithm>

FIBITMAP* MapPicture(const WorldMap& map) {
    FIBITMAP* image = FreeImage_Allocate(map.Columns, map.Rows, 8);
    if (!image) return nullptr;
    RGBQUAD* palette = FreeImage_GetPalette(image);
    for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
        palette[i].rgbReserved = 0;
    }
    for (int r = 0; r < map.Rows; ++r) {
        const auto row = map.Levels.begin() + static_cast<std::ptrdiff_t>(r) * map.Columns;
        // Rows are copied one at a time because FreeImage pads each scan line to a 4-byte
        // boundary, which can run past Columns bytes.
        std::copy(row, row + map.Columns, FreeImage_GetScanLine(image, r));
    }
    return image;
}
