/*
 * Times start-up and its parts, each entry meant for a child process: it enters the world folder,
 * makes the offscreen context and prints one "result" line of key=value fields for the parent's
 * RunChild. StartUp times the context, terrain, sky, the remaining set-up and the first frame in
 * that order. RunTerrainTextures and RunGrid time the two shares of the terrain load apart.
 * WriteLargestMap writes the largest map as a BMP where none exists, and RunLargestMap loads it
 * and times start-up short of the first frame.
 */
#include "tools/bench/startup_timing.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/saved_viewpoint.h"
#include "app/start_position.h"
#include "camera/clock.h"
#include "camera/key_state.h"
#include "camera/mouse_look.h"
#include "camera/screen_size.h"
#include "render/frame_renderer.h"
#include "render/sky_box.h"
#include "terrain/terrain.h"
#include "tools/bench/harness.h"

namespace bench {

StartupTimes StartUp(std::unique_ptr<OffscreenGl>& gl) {
    StartupTimes t;
    // Taken before MakeContext, so Total includes making the context.
    const Clock::time_point start = Clock::now();
    if (!MakeContext(gl)) {
        std::fprintf(stderr, "bench_frame: no offscreen OpenGL context\n");
        // Exiting rather than returning leaves no result line and a non-zero status, so the
        // parent's RunChild fails.
        std::exit(1);
    }
    t.Context = MillisSince(start);

    Clock::time_point step = Clock::now();
    // The path is relative, so the caller must already be in the world folder.
    LoadTerrain("MAP\\map.bmp");
    t.Terrain = MillisSince(step);

    step = Clock::now();
    LoadSkyTextures();
    t.Sky = MillisSince(step);

    step = Clock::now();
    PlaceCameraAtStart();
    RestoreViewpoint();
    ClearKeyState();
    // The screen size is set to the picture's before CenterCursor, so the cursor is centred in the
    // offscreen picture.
    ScreenWidth = Width;
    ScreenHeight = Height;
    CenterCursor();
    LastTime = static_cast<float>(GetTimeSeconds());
    t.Rest = MillisSince(step);

    // Read before the frame, so the result line holds both peaks and their difference is what the
    // first frame adds.
    t.PeakBeforeFrameKb = PeakResidentKb();
    step = Clock::now();
    RenderFrame();
    // glFinish waits until the driver has drawn the frame; without it the time would cover only
    // queueing the calls.
    glFinish();
    t.FirstFrame = MillisSince(step);
    t.Total = MillisSince(start);
    return t;
}

int RunStartup(const char* world) {
    if (chdir(world) != 0) {
        std::fprintf(stderr, "bench_frame: cannot enter %s\n", world);
        return 1;
    }
    std::unique_ptr<OffscreenGl> gl;
    const StartupTimes t = StartUp(gl);
    std::printf("result startup total=%.3f terrain=%.3f sky=%.3f context=%.3f rest=%.3f first_frame=%.3f "
                "peak_kb=%ld peak_before_frame_kb=%ld\n",
                t.Total, t.Terrain, t.Sky, t.Context, t.Rest, t.FirstFrame, PeakResidentKb(), t.PeakBeforeFrameKb);
    return 0;
}

// LoadTerrain is the grid and then the four terrain textures; each share is
// timed on its own, as the first loads of a fresh process whose context has
// just been made.
int RunTerrainTextures(const char* world) {
    std::unique_ptr<OffscreenGl> gl;
    // The context is made before the clock starts, so only the texture loads are timed.
    if (chdir(world) != 0 || !MakeContext(gl)) return 1;
    const Clock::time_point start = Clock::now();
    LoadTerrainTextures();
    std::printf("result textures terrain_textures=%.3f\n", MillisSince(start));
    return 0;
}

// The grid: LoadTerrain in a folder that holds the heightmap alone, where
// each texture load finds no file and costs next to nothing.
int RunGrid(const char* world) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path map = fs::absolute(fs::path(world) / "MAP" / "map.bmp", error);
    // The process id keeps concurrent runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path(error) / ("bench_frame_grid_" + std::to_string(getpid()));
    fs::create_directories(folder / "MAP", error);
    // A symbolic link puts the heightmap alone in the folder without copying it.
    fs::create_symlink(map, folder / "MAP" / "map.bmp", error);
    std::unique_ptr<OffscreenGl> gl;
    int status = 1;
    if (!error && chdir(folder.c_str()) == 0 && MakeContext(gl)) {
        const Clock::time_point start = Clock::now();
        LoadTerrain("MAP\\map.bmp");
        const double grid = MillisSince(start);
        // A grid of no rows means the load failed; no line is printed and status stays 1.
        if (Terrain.Rows > 0) {
            std::printf("result grid grid=%.3f\n", grid);
            status = 0;
        }
    }
    // Runs whatever the outcome; remove_all deletes the link, not the map it points to.
    fs::remove_all(folder, error);
    return status;
}

bool WriteLargestMap(const std::string& world) {
    namespace fs = std::filesystem;
    const int32_t side = 16384;
    static_assert(int64_t{16384} * 16384 == MaxTerrainPoints);
    const fs::path map = fs::path(world) / "MAP" / "map.bmp";
    std::error_code error;
    // An existing file is reused as it stands, which spares writing about 256 MiB on each run.
    if (fs::exists(map, error)) return true;
    fs::create_directories(map.parent_path(), error);
    FILE* out = std::fopen(map.c_str(), "wb");
    if (!out) return false;
    // The file and information headers, a grey palette, then the rows: a
    // plain with a ridge across it.
    const uint32_t offset = 14 + 40 + 1024;
    // 1078 + 16384 x 16384 = 268436534 bytes; a row of 16384 bytes is a multiple of 4, so no row
    // padding.
    const uint32_t size = offset + static_cast<uint32_t>(side) * side;
    unsigned char header[54] = {'B', 'M'};
    // Writes value little-endian into the header at byte at.
    const auto put = [&header](int at, uint32_t value) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(2, size);
    put(10, offset);
    put(14, 40);
    put(18, side);
    // A positive height makes the rows run bottom-up.
    put(22, side);
    header[26] = 1;
    header[28] = 8;
    put(46, 256);
    bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
    for (int i = 0; i < 256 && ok; ++i) {
        const unsigned char entry[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                        static_cast<unsigned char>(i), 0};
        ok = std::fwrite(entry, 1, 4, out) == 4;
    }
    std::vector<unsigned char> row(static_cast<size_t>(side));
    for (int32_t y = 0; y < side && ok; ++y) {
        // Points within 255 of the diagonal are grey 160, the rest 60: x = 300, y = 100 gives
        // |200| < 256, so 160.
        for (int32_t x = 0; x < side; ++x) row[static_cast<size_t>(x)] = static_cast<unsigned char>(std::abs(x - y) < 256 ? 160 : 60);
        ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    // fclose is checked because buffered writes can fail there; a failed file is removed so the
    // exists check does not take it for a finished map.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) fs::remove(map, error);
    return ok;
}

int RunLargestMap(const char* world) {
    if (chdir(world) != 0) return 1;
    std::unique_ptr<OffscreenGl> gl;
    // Taken before the context, so before_frame covers the context, terrain, sky and camera
    // placing.
    const Clock::time_point start = Clock::now();
    if (!MakeContext(gl)) return 1;
    const Clock::time_point step = Clock::now();
    LoadTerrain("MAP\\map.bmp");
    const double terrain = MillisSince(step);
    LoadSkyTextures();
    PlaceCameraAtStart();
    RestoreViewpoint();
    // No rows means the map did not load; no result line is printed.
    if (Terrain.Rows == 0) return 1;
    std::printf("result largest points=%.0f terrain=%.3f before_frame=%.3f peak_kb=%ld\n",
                static_cast<double>(Terrain.Rows) * Terrain.Columns, terrain, MillisSince(start), PeakResidentKb());
    return 0;
}

}  // namespace bench
