#pragma once
// Heights to the map's pixel values. On the ground the program is true to
// scale: a cell of c metres is 20 units wide, so a unit is c / 20 metres
// across, and by default as many metres up; a pixel value rises 0.78125
// units. An exaggeration multiplies the heights. A chosen range of heights
// spread over the values 0 to 255 is the other way, and the only way for a
// picture, whose values have no metres.
#include <cstdint>
#include <vector>

#include "terrain/terrain.h"
#include "tools/heightmap/elevation_grid.h"

// World units between neighbouring grid points.
inline constexpr double CellUnits = TTerrain{}.CellSize;
// The highest pixel value; the lowest is 0.
inline constexpr int TopLevel = 255;

// Metres one pixel value rises, for cells of cell metres at the exaggeration.
double MetresPerLevel(double cell, double exaggeration);
// The smallest cell, in metres, in which a relief of that many metres spans
// no more than the values 0 to TopLevel at the exaggeration.
double CellForRelief(double relief, double exaggeration);

// The heights that become pixel values 0 and TopLevel; Low < High.
struct HeightRange {
    double Low = 0.0;
    double High = 0.0;
};

// The grid's lowest and highest values; the grid holds no voids.
HeightRange RangeOf(const ElevationGrid& grid);

// One pixel value per point, in the grid's order: heights at true scale
// above low, metresPerLevel a value. The values must fit.
std::vector<uint8_t> LevelsAtScale(const ElevationGrid& grid, double low, double metresPerLevel);
// Heights spread over the range, values beyond it clamped to its ends. A
// range whose ends meet (a flat input) gives 0 everywhere.
std::vector<uint8_t> LevelsInRange(const ElevationGrid& grid, const HeightRange& range);
