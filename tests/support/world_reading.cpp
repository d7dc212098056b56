/*
 * Produces and reads generated worlds for tests. The worldgen program runs as a child process. A
 * world folder's heightmap is loaded through the terrain module's global state, copied out as
 * integer levels, and then released. AsInputShows mirrors the levels in both axes.
 */
#include "tests/support/world_reading.h"

#include <chrono>

#include <gtest/gtest.h>

#include "terrain/terrain.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"

WorldgenRun RunWorldgen(const std::vector<std::string>& arguments) {
    ChildProcess child;
    LaunchOptions options;
    options.executable = ORVALLE_WORLDGEN;
    options.arguments = arguments;
    WorldgenRun run;
    if (!child.Start(options)) {
        ADD_FAILURE() << child.Error();
        return run;
    }
    // When no exit code arrives within 300 seconds, the run's code is -1.
    run.Code = child.WaitForExit(std::chrono::seconds(300)).value_or(-1);
    run.Stdout = child.Stdout();
    run.Stderr = child.Stderr();
    return run;
}

bool MakeGeneratedWorld(const std::string& folder, int side) {
    const WorldgenRun run = RunWorldgen({folder, "--size", std::to_string(side)});
    if (run.Code != 0) ADD_FAILURE() << "worldgen " << folder << " --size " << side << ": " << run.Stderr;
    return run.Code == 0;
}

GroundLevels LoadGroundLevels(const std::string& world) {
    {
        // The inner block limits CurrentDirectory's lifetime to the load alone.
        CurrentDirectory inside(world);
        LoadTerrain(HeightmapPath);
    }
    GroundLevels ground;
    ground.Columns = Terrain.Columns;
    ground.Rows = Terrain.Rows;
    for (int r = 0; r < Terrain.Rows; ++r) {
        for (int c = 0; c < Terrain.Columns; ++c) {
            // Each height is divided by HeightPerValue and truncated toward zero.
            ground.Values.push_back(static_cast<int>(CellAt(r, c).Height / HeightPerValue));
        }
    }
    // The global terrain and its textures are released only after the levels have been copied out.
    LoadTerrain(nullptr);
    for (int m = 0; m < Terrain.MaterialCount; ++m) Terrain.GroundTextures[m].FreeResource();
    TreeTexture.FreeResource();
    return ground;
}

Levels AsInputShows(const GroundLevels& ground) {
    Levels rows(static_cast<size_t>(ground.Rows), std::vector<int>(static_cast<size_t>(ground.Columns)));
    for (int r = 0; r < ground.Rows; ++r) {
        for (int c = 0; c < ground.Columns; ++c) {
            // For example, with 3 rows and 4 columns, level (0, 0) lands at rows[2][3] and level
            // (2, 3) at rows[0][0].
            rows[static_cast<size_t>(ground.Rows - 1 - r)][static_cast<size_t>(ground.Columns - 1 - c)] =
                ground.At(r, c);
        }
    }
    return rows;
}
