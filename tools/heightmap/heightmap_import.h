#pragma once
// A world's heightmap made from a picture or an elevation model of the
// user's: read through GDAL (or FreeImage, for the pictures GDAL does not
// read), laid on square cells of ground, voids filled, heights at true scale
// (or spread over a chosen range), turned the right way round for the walk.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/heightmap/vertical_scale.h"
#include "tools/heightmap/world_placement.h"
#include "tools/heightmap/world_map.h"

// The longest side --size may ask for.
inline constexpr int MaxImportSide = 65536;
// A new world's longer side unless --size says otherwise: drawn at full
// detail in reasonable time.
inline constexpr int DefaultImportSide = 512;

struct HeightmapImport {
    std::vector<std::string> Paths;      // one input, or adjacent tiles to join
    std::optional<int> LongerSide;       // --size
    std::optional<HeightRange> Heights;  // --heights: these become 0 and 255
    std::optional<double> Exaggeration;  // --exaggeration, for georeferenced input
    // --start: in the input's coordinates, or longitude and latitude in
    // degrees; a picture's pixel column and row.
    std::optional<std::array<double, 2>> Start;
};

struct ImportedMap {
    WorldMap Map;
    WorldPoint Start;          // where the walk begins, facing north (+z)
    std::vector<std::string> Summary;  // what was made, a line each
};

// Throws ImportError, naming the input and the reason, for an input that
// cannot be read, a map the program would not take, or a choice of size and
// scale that cannot be met (saying what would fit).
ImportedMap ImportHeightmap(const HeightmapImport& import);
