#pragma once
// A world folder: exactly the files the program opens, under the names it
// opens them by.
//
// A world is written whole into a fresh folder of its own beside the one
// asked for (".<name>.worldgen-XXXXXX", with a lock file of the same name
// and ".lock" that is held while it is written) and only then put in its
// place by a rename, exchanging it with the old world where there was one.
// Nothing in an existing folder is opened, let alone written through: a
// link, a FIFO or a linked subfolder in an old world goes with the old
// world. An interrupt, a kill or a full disk leaves the old world or the
// whole new one; a folder of ours that a killed run left behind is removed
// (or, where it holds the old world and the world's own name is free, put
// back) by the next run for the same folder.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/heightmap/world_map.h"
#include "tools/heightmap/world_placement.h"

struct WorldContent {
    WorldMap Map;
    uint64_t Seed = 1;                // the textures' and sky's
    std::optional<WorldPoint> Start;  // where the walk begins; none: the program's own start
};

// Whether the world may go to folder: where it exists, it must be a folder
// holding nothing but a world's files (empty, say, or an earlier world),
// since it is replaced whole. False, with a message on standard error,
// where not. Cheap: run it before the work of making a world.
bool CheckWorldFolder(const std::string& folder);

// Writes the world and puts it in place of folder. False, with a message on
// standard error, where it cannot: whatever folder held is then as it was.
bool WriteWorld(const std::string& folder, const WorldContent& content);

// For an interrupt, from any thread: stops the write under way, if any, and
// removes what it made. Returns what folder now holds, for a message.
std::string AbandonWorldWrite();
