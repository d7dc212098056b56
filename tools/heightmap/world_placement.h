#pragma once
// The map's place in the world. The walk starts facing +z, so north (the
// input's top) runs along +z; west (the input's left) must then be on the
// viewer's left, which is +x. The input's north row becomes the map's last
// row and its west column the map's last column: the map is the input turned
// upside down and mirrored, and walking north, west is on the left.
#include <cstdint>
#include <vector>

#include "tools/heightmap/world_map.h"

// levels: columns x rows values, the north row first, each row west first.
WorldMap PlaceInWorld(const std::vector<uint8_t>& levels, int columns, int rows);

// A point of the world's ground plane, in world units.
struct WorldPoint {
    double X = 0.0;
    double Z = 0.0;
};

// Where a grid position (column from the west, row from the north,
// fractions between points) lies in the world.
WorldPoint WorldPointOf(double column, double row, int columns, int rows);
// The middle of the map, in the cell nearest its centre, between its four
// grid points (and their trees).
WorldPoint MiddleOf(int columns, int rows);
