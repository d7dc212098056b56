#pragma once
// A world's heightmap as the program lays it out, and the picture it is
// saved as.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One pixel value per grid point. Row 0 is the near edge (z = 0) and grows
// along +z; column 0 is x = 0 and grows along +x, which is on the viewer's
// left when looking along +z.
struct WorldMap {
    int Columns = 0;
    int Rows = 0;
    std::vector<uint8_t> Levels;  // Rows x Columns, row-major

    uint8_t& At(int row, int column) { return Levels[static_cast<size_t>(row) * Columns + column]; }
    uint8_t At(int row, int column) const { return Levels[static_cast<size_t>(row) * Columns + column]; }
};

// The map as an 8-bit picture whose palette index is its grey level, so
// that what a viewer shows is what the program walks on: scan line r is row
// r, pixel c of it column c. Null where there is no memory for it.
FIBITMAP* MapPicture(const WorldMap& map);
