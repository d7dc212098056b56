#pragma once
// Where a new world's walk begins, written as the program's saved viewpoint
// ("save.dat"), which it resumes from at its first start.
#include <string>

#include "tools/heightmap/world_placement.h"
#include "tools/heightmap/world_map.h"

// The eye over the given point of the map, 1.8 above the ground as the
// program samples it, facing +z (north) with a level horizon, written into
// folder's "save.dat" by the program's own writer. False, with the reason in
// error, where it cannot be written.
bool WriteStartViewpoint(const std::string& folder, const WorldMap& map, WorldPoint start, std::string& error);
