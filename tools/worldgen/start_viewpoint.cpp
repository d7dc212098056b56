#include "tools/worldgen/start_viewpoint.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/saved_viewpoint.h"
#include "app/start_position.h"
#include "camera/camera.h"
#include "platform/exception.h"
#include "platform/large_block.h"
#include "terrain/terrain.h"
#include "tools/heightmap/vertical_scale.h"

namespace {

// The map as the program's terrain grid, for the program's own sampler at
// one point, for as long as it lives. Only the grid points around the point
// are filled in: the sampler reads no others, and the rest of the grid's
// memory is never touched.
class GroundAround {
public:
    GroundAround(const WorldMap& map, WorldPoint point)
        : cells_(static_cast<TerrainCell*>(AllocateLargeBlock(map.Levels.size() * sizeof(TerrainCell)))) {
        if (!cells_) return;
        const int column = static_cast<int>(std::clamp(point.X / CellUnits, 0.0, map.Columns - 1.0));
        const int row = static_cast<int>(std::clamp(point.Z / CellUnits, 0.0, map.Rows - 1.0));
        for (int r = std::max(row - 1, 0); r <= std::min(row + 2, map.Rows - 1); ++r) {
            for (int c = std::max(column - 1, 0); c <= std::min(column + 2, map.Columns - 1); ++c) {
                const unsigned v = map.At(r, c);
                cells_[static_cast<size_t>(r) * map.Columns + c] =
                    TerrainCell{static_cast<float>(v * HeightPerValue), MaterialOfValue(v), 1};
            }
        }
        Cells = cells_;
        Terrain.Columns = map.Columns;
        Terrain.Rows = map.Rows;
    }
    ~GroundAround() {
        Cells = nullptr;
        Terrain.Columns = Terrain.Rows = 0;
        FreeLargeBlock(cells_);
    }
    GroundAround(const GroundAround&) = delete;
    GroundAround& operator=(const GroundAround&) = delete;

    bool Ok() const { return cells_ != nullptr; }

private:
    TerrainCell* cells_;
};

}  // namespace

bool WriteStartViewpoint(const std::string& folder, const WorldMap& map, WorldPoint start, std::string& error) {
    {
        const GroundAround ground(map, start);
        if (!ground.Ok()) {
            error = "no memory for the ground under the eye";
            return false;
        }
        Camera.Position.x = static_cast<float>(start.X);
        Camera.Position.z = static_cast<float>(start.Z);
        Camera.Position.y = EyeElevationAt(Camera.Position.x, Camera.Position.z);
        Camera.Yaw = 0.0;  // along +z: north
        Camera.Pitch = 0.0;
    }
    // The program's writer saves into the current folder.
    std::error_code failed;
    const std::filesystem::path previous = std::filesystem::current_path(failed);
    if (failed) {
        error = failed.message();
        return false;
    }
    if (chdir(folder.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    bool saved = true;
    try {
        SaveViewpoint();
    } catch (const EFCreateError& save) {
        error = save.what();
        saved = false;
    }
    if (chdir(previous.c_str()) != 0 && saved) {
        error = std::strerror(errno);
        saved = false;
    }
    return saved;
}
