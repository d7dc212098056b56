// What a power cut leaves of a world folder written whole: the world
// generator's world, and the first start's copy of the installed default
// world. Both are made in a fresh folder beside their place and renamed
// into it, which a crash cannot tear only where the system is told in this
// order: every file written, then synced; every folder synced; then the
// rename; then the folder that holds the world synced. Otherwise a power
// cut soon after can leave the world in place with empty files.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/default_world_copy.h"
#include "tests/support/call_log.h"
#include "tests/support/scratch_directory.h"
#include "tools/heightmap/world_placement.h"
#include "tools/worldgen/rolling_hills.h"
#include "tools/worldgen/world_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int MapSide = 17;

WorldContent Content(uint64_t seed) {
    WorldContent content;
    content.Seed = seed;
    content.Map = RollingHills(seed, MapSide);
    content.Start = MiddleOf(MapSide, MapSide);  // the world gets a save.dat too
    return content;
}

std::vector<std::string> Words(const std::string& call) {
    std::istringstream in(call);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool Within(const std::string& path, const std::string& folder) {
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

std::optional<SyncNoted> LastSyncOf(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return std::nullopt;
    const auto sync = LastSyncs.find({info.st_dev, info.st_ino});
    if (sync == LastSyncs.end()) return std::nullopt;
    return sync->second;
}

// Holds the calls recorded while the world was put at target (a name in
// the current folder) to the order a crash cannot tear.
void ExpectACrashCannotTear(const std::string& target) {
    ASSERT_TRUE(fs::is_regular_file(fs::path(target) / "MAP/map.bmp")) << "no world at " << target;

    // The renames that put a folder at the target (an attempt that fails
    // may be followed by another), from a folder the write made beside it.
    std::set<std::string> made;
    std::optional<size_t> firstRename;
    size_t lastRename = 0;
    std::string fresh;
    for (size_t i = 0; i < Calls.size(); ++i) {
        const std::vector<std::string> words = Words(Calls[i]);
        if (words[0] == "mkdir" || words[0] == "mkdtemp") {
            made.insert(words[1]);
            EXPECT_FALSE(Within(words[1], target)) << "made in the target itself: " << Calls[i];
        } else if (words[0] == "rename" || words[0] == "renameat2") {
            if (words[2] != target) {
                EXPECT_FALSE(Within(words[1], target) || Within(words[2], target)) << Calls[i];
                continue;
            }
            if (!firstRename) fresh = words[1];
            EXPECT_EQ(words[1], fresh) << Calls[i];
            firstRename = firstRename.value_or(i);
            lastRename = i;
        }
    }
    ASSERT_TRUE(firstRename) << "nothing was renamed to " << target;
    EXPECT_NE(fresh, target) << "the world was written in its place";
    EXPECT_EQ(fs::path(fresh).parent_path(), fs::path(target).parent_path()) << fresh << " is not beside " << target;
    EXPECT_TRUE(made.count(fresh)) << fresh << " was not made by the write";

    // Every file of the world is synced whole before the rename, and every
    // folder after the files.
    std::vector<fs::path> folders = {target};
    size_t lastFileSync = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(target)) {
        const std::string name = entry.path().lexically_relative(target).string();
        if (entry.is_directory()) {
            folders.push_back(entry.path());
            continue;
        }
        const std::optional<SyncNoted> sync = LastSyncOf(entry.path());
        if (!sync) {
            ADD_FAILURE() << name << " was never synced";
            continue;
        }
        EXPECT_LT(sync->Call, *firstRename) << name << " was synced only after the rename";
        EXPECT_EQ(sync->Size, static_cast<off_t>(entry.file_size())) << name << " was synced before it was written";
        lastFileSync = std::max(lastFileSync, sync->Call);
    }
    for (const fs::path& folder : folders) {
        const std::string name = folder.lexically_relative(target).string();
        const std::optional<SyncNoted> sync = LastSyncOf(folder);
        if (!sync) {
            ADD_FAILURE() << "folder " << name << " was never synced";
            continue;
        }
        EXPECT_GT(sync->Call, lastFileSync) << "folder " << name << " was synced before the world's files";
        EXPECT_LT(sync->Call, *firstRename) << "folder " << name << " was synced only after the rename";
    }

    const std::optional<SyncNoted> holder = LastSyncOf(".");
    EXPECT_TRUE(holder && holder->Call > lastRename)
        << "the folder that holds the world was not synced after the rename";
}

class DurableWorldTest : public ::testing::Test {
protected:
    ScratchDirectory dir_;
    CurrentDirectory here_{dir_.Path()};
};

TEST_F(DurableWorldTest, AWorldReachesTheDiskInAnOrderACrashCannotTear) {
    // The installed default world, read-only as a package installs it.
    const std::string installed = "share/orvalle/world";
    ASSERT_TRUE(WriteWorld(installed, Content(7)));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(installed)) {
        fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }

    const std::string target = "world";
    struct Case {
        const char* name;
        bool oldWorld;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"the world generator's world", false, [&] { return WriteWorld(target, Content(1)); }},
        {"the world generator's world over an old one", true, [&] { return WriteWorld(target, Content(2)); }},
        {"the first start's copy of the installed world", false, [&] {
             std::string error;
             const bool copied = CopyDefaultWorld(installed, (fs::current_path() / target).string(), error);
             EXPECT_EQ(error, "");
             return copied;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target);
        if (c.oldWorld) {
            ASSERT_TRUE(WriteWorld(target, Content(3)));
        }
        ForgetCalls();
        Recording = true;
        const bool written = c.write();
        Recording = false;
        ASSERT_TRUE(written);
        ExpectACrashCannotTear(target);
    }
}

}  // namespace
