#include "app/world_location.h"

#include <filesystem>
#include <system_error>

#include "app/default_world_copy.h"
#include "platform/sys_utils.h"
#include "platform/user_folders.h"
#include "terrain/terrain.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* UserWorldName = "world";

// A world is a folder with a heightmap entry, of whatever kind: what it
// holds is the program's business once it is walked.
bool HoldsWorld(const fs::path& folder) {
    std::error_code error;
    return fs::exists(fs::symlink_status(folder / SystemPath(HeightmapPath), error));
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The world named on the command line.
WorldLocation Named(const std::string& argument) {
    const fs::path given = argument;
    fs::path folder = given;
    if (!IsFolder(given) && argument.find('/') == std::string::npos && argument != "." && argument != "..") {
        const std::string worlds = UserWorldsFolder();
        if (!worlds.empty()) folder = fs::path(worlds) / argument;
    }
    if (!IsFolder(folder)) return {"", "no world folder " + argument, ""};
    // A typing slip must not have the program write its save into a folder
    // of the user's that is no world.
    if (!HoldsWorld(folder)) return {"", folder.string() + " holds no world (no " + SystemPath(HeightmapPath) + ")", ""};
    return {folder.string(), "", ""};
}

}  // namespace

std::string InstalledDefaultWorld(const std::string& exeName) {
    const fs::path world = fs::path(exeName).parent_path() / ORVALLE_DATA_FROM_BIN / "world";
    return HoldsWorld(world) ? world.lexically_normal().string() : "";
}

std::string UserWorldsFolder() {
    const std::string data = UserDataFolder();
    return data.empty() ? "" : data + "/orvalle";
}

WorldLocation LocateWorld(const std::optional<std::string>& argument, const std::string& exeName) {
    if (argument) return Named(*argument);
    if (HoldsWorld(".")) return {};
    const std::string installed = InstalledDefaultWorld(exeName);
    if (installed.empty()) return {};  // run in place: the current folder, as it is

    const std::string worlds = UserWorldsFolder();
    if (worlds.empty()) return {installed, "", "no home folder to keep your world in: walking the installed one"};
    const fs::path mine = fs::path(worlds) / UserWorldName;
    if (HoldsWorld(mine)) return {mine.string(), "", ""};
    const auto walkInstalled = [&](const std::string& why) {
        return WorldLocation{installed, "", "cannot make your world " + mine.string() + " (" + why +
                                                "): walking the installed one"};
    };
    // Whatever the user keeps under that name stays as it is.
    std::error_code error;
    if (fs::exists(fs::symlink_status(mine, error))) return walkInstalled("something else has its name");
    std::string why;
    // Another start may have made it meanwhile.
    if (CopyDefaultWorld(installed, mine.string(), why) || HoldsWorld(mine)) return {mine.string(), "", ""};
    return walkInstalled(why);
}
