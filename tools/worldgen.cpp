// orvalle-worldgen WORLD [--seed N] [--size N]
// orvalle-worldgen WORLD --heightmap FILE... [--size N] [--exaggeration X | --heights LOW:HIGH] [--start X,Y]
//
// Writes a complete world folder: the heightmap, the three ground textures,
// the tree billboard and the five sky faces, under the names the program
// opens. The same seed and size always give the same bytes. With --heightmap
// the map comes from the user's picture or elevation model instead
// (tools/heightmap/), and the folder also gets the viewpoint the walk starts
// from.
#include <FreeImage.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/heightmap/heightmap_import.h"
#include "tools/heightmap/import_error.h"
#include "tools/heightmap/tool_name.h"
#include "tools/worldgen/interrupts.h"
#include "tools/worldgen/options.h"
#include "tools/worldgen/rolling_hills.h"
#include "tools/worldgen/world_destination.h"
#include "tools/worldgen/world_folder.h"

namespace {

// The user's map, made before anything is written: an input that cannot be
// used leaves the folder as it was. False after a message where it cannot
// be made; what was made goes to summary, a line each.
bool Import(const Options& options, WorldContent& content, std::vector<std::string>& summary) {
    HeightmapImport import;
    import.Paths = options.Heightmaps;
    import.LongerSide = options.Size;
    import.Heights = options.Heights;
    import.Exaggeration = options.Exaggeration;
    import.Start = options.Start;
    try {
        ImportedMap made = ImportHeightmap(import);
        content.Map = std::move(made.Map);
        content.Start = made.Start;
        summary = std::move(made.Summary);
        return true;
    } catch (const ImportError& error) {
        std::fprintf(stderr, "%s: %s\n", ToolName, error.what());
    }
    return false;
}

int Run(const Options& options) {
    const WorldDestination destination = DestinationOf(options.Folder);
    if (!destination.Error.empty()) {
        std::fprintf(stderr, "%s: %s\n", ToolName, destination.Error.c_str());
        return 1;
    }
    WorldContent content;
    content.Seed = options.Seed;
    std::vector<std::string> summary;
    // A folder that cannot take the world is said before the work of making it.
    if (!CheckWorldFolder(destination.Folder)) return 1;
    if (!options.Heightmaps.empty()) {
        if (!Import(options, content, summary)) return 1;
    } else {
        content.Map = RollingHills(options.Seed, options.Size.value_or(DefaultMapSize));
    }
    if (!WriteWorld(destination.Folder, content)) return 1;
    for (const std::string& line : summary) std::printf("%s: %s\n", ToolName, line.c_str());
    std::printf("%s: walk it with: %s\n", ToolName, destination.WalkWith.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    AnswerInterrupts();
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        PrintUsage(stderr);
        return 2;
    }
    if (options->Help) {
        PrintUsage(stdout);
        return 0;
    }
    if (options->Version) {
        PrintVersion();
        return 0;
    }
    FreeImage_Initialise();
    int status = 1;
    try {
        status = Run(*options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: needs more memory than there is\n", ToolName);
    }
    FreeImage_DeInitialise();
    return status;
}
