#pragma once
// A world folder: exactly the files the program opens, under the names it
// opens them by.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/heightmap/world_placement.h"
#include "tools/heightmap/world_map.h"

struct WorldContent {
    WorldMap Map;
    uint64_t Seed = 1;                // the textures' and sky's
    std::optional<WorldPoint> Start;  // where the walk begins; none: the program's own start
};

// Writes the world into folder, making it where it does not exist. False,
// with a message on standard error, where any file cannot be written; a
// folder this call made is then removed again, one that existed is left
// with what it held.
bool WriteWorld(const std::string& folder, const WorldContent& content);
