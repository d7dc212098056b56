/*
 * Turns input levels, given north row first and west column first, into the world map by reversing
 * both rows and columns. Grid positions map to world points with the same reversal, scaled by
 * CellUnits.
 */
#include "tools/heightmap/world_placement.h"

#include <cstddef>

#include "tools/heightmap/vertical_scale.h"

WorldMap PlaceInWorld(const std::vector<uint8_t>& levels, int columns, int rows) {
    WorldMap map;
    map.Columns = columns;
    map.Rows = rows;
    map.Levels.resize(static_cast<size_t>(columns) * rows);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* in = levels.data() + static_cast<size_t>(r) * columns;
        // Input (r, c) lands at (rows-1-r, columns-1-c). In a 3-column, 2-row input, the
        // north-west value at (0, 0) goes to map row 1, column 2.
        for (int c = 0; c < columns; ++c) map.At(rows - 1 - r, columns - 1 - c) = in[c];
    }
    return map;
}

WorldPoint WorldPointOf(double column, double row, int columns, int rows) {
    return {(columns - 1 - column) * CellUnits, (rows - 1 - row) * CellUnits};
}

WorldPoint MiddleOf(int columns, int rows) {
    // With 4 points along a side there are cells 0 to 2, and (4-2)/2 picks cell 1. Its centre, 1.5
    // cells in, is the exact middle of the side.
    const int cellColumn = (columns - 2) / 2, cellRow = (rows - 2) / 2;
    return {(cellColumn + 0.5) * CellUnits, (cellRow + 0.5) * CellUnits};
}
