// Which world the program walks: the one named, the one in the current
// folder, or the user's own copy of the installed default.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/world_location.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A folder that holds a world: a heightmap entry and a texture beside it.
void MakeWorld(const std::string& folder) {
    fs::create_directories(folder + "/MAP");
    fs::create_directories(folder + "/TEXTURES");
    WriteFileBytes(folder + "/MAP/map.bmp", "map of " + folder);
    WriteFileBytes(folder + "/TEXTURES/elka.bmp", "tree");
}

// An installed tree (prefix/bin/orvalle and prefix/share/orvalle/world),
// a user whose data folder is data, and a current folder with nothing in it.
class WorldLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(prefix.File("bin"));
        MakeWorld(prefix.File("share/orvalle/world"));
        fs::create_directories(here.Path());
    }

    std::string Installed() const { return prefix.File("bin/orvalle"); }
    std::string InPlace() const { return prefix.File("build/orvalle"); }
    std::string Mine() const { return data.File("orvalle/world"); }

    ScratchDirectory prefix;
    ScratchDirectory data;
    ScratchDirectory here;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data.Path()};
    CurrentDirectory inHere{here.Path()};
};

TEST_F(WorldLocationTest, WithoutANameTheWorldHereElseTheUsersOwnElseHereAsItIs) {
    EXPECT_EQ(InstalledDefaultWorld(InPlace()), "");
    EXPECT_EQ(InstalledDefaultWorld(Installed()), fs::path(prefix.File("share/orvalle/world")).string());

    // A run in place walks the current folder, whatever it holds.
    WorldLocation walk = LocateWorld(std::nullopt, InPlace());
    EXPECT_EQ(walk.Folder, "");
    EXPECT_EQ(walk.Error, "");
    EXPECT_FALSE(fs::exists(Mine()));

    // Installed, the first start copies the default world whole.
    walk = LocateWorld(std::nullopt, Installed());
    EXPECT_EQ(walk.Folder, Mine());
    EXPECT_EQ(walk.Note, "");
    EXPECT_EQ(ReadFileBytes(Mine() + "/MAP/map.bmp"), ReadFileBytes(prefix.File("share/orvalle/world/MAP/map.bmp")));
    EXPECT_EQ(ReadFileBytes(Mine() + "/TEXTURES/elka.bmp"), "tree");

    // Later starts walk that copy as the user left it.
    WriteFileBytes(Mine() + "/save.dat", "mine");
    EXPECT_EQ(LocateWorld(std::nullopt, Installed()).Folder, Mine());
    EXPECT_EQ(ReadFileBytes(Mine() + "/save.dat"), "mine");

    // A world here comes first, installed or not.
    MakeWorld(here.Path());
    EXPECT_EQ(LocateWorld(std::nullopt, Installed()).Folder, "");
}

TEST_F(WorldLocationTest, TheCopyIsPutInPlaceWholeAndNothingOfTheUsersIsReplaced) {
    // An interrupted first start left a half copy; the next one clears it.
    fs::create_directories(data.File("orvalle/.world.a1B2c3/MAP"));
    WorldLocation walk = LocateWorld(std::nullopt, Installed());
    EXPECT_EQ(walk.Folder, Mine());
    EXPECT_FALSE(fs::exists(data.File("orvalle/.world.a1B2c3")));
    EXPECT_EQ(std::distance(fs::directory_iterator(data.File("orvalle")), fs::directory_iterator()), 1);

    // Whatever else has the name stays: a link to where the user keeps the
    // world (gone for now), a file. The installed world is walked instead.
    fs::remove_all(Mine());
    fs::create_directory_symlink(data.File("unplugged-disk/world"), Mine());
    walk = LocateWorld(std::nullopt, Installed());
    EXPECT_EQ(walk.Folder, fs::path(prefix.File("share/orvalle/world")).string());
    EXPECT_NE(walk.Note.find("walking the installed one"), std::string::npos) << walk.Note;
    EXPECT_TRUE(fs::is_symlink(Mine()));
    EXPECT_FALSE(fs::exists(data.File("unplugged-disk")));

    fs::remove(Mine());
    WriteFileBytes(Mine(), "notes");
    EXPECT_EQ(LocateWorld(std::nullopt, Installed()).Folder, fs::path(prefix.File("share/orvalle/world")).string());
    EXPECT_EQ(ReadFileBytes(Mine()), "notes");
}

TEST_F(WorldLocationTest, ANamedWorldIsAFolderOrOneOfTheUsersWorlds) {
    MakeWorld(data.File("orvalle/hills"));
    MakeWorld(here.File("hills"));
    MakeWorld(here.File("vale"));
    MakeWorld(data.File("orvalle/alps"));
    fs::create_directories(here.File("notes"));

    struct Case {
        const char* argument;
        std::string folder;
        const char* error;  // a part of the message; empty where it is walked
    };
    const Case cases[] = {
        {"hills", "hills", ""},  // a folder here comes first
        {"vale", "vale", ""},
        {"alps", data.File("orvalle/alps"), ""},
        {"./alps", "", "no world folder ./alps"},
        {"nowhere", "", "no world folder nowhere"},
        {"notes", "", "holds no world (no MAP/map.bmp)"},
    };
    for (const Case& c : cases) {
        for (const std::string& exe : {Installed(), InPlace()}) {
            const WorldLocation walk = LocateWorld(std::string(c.argument), exe);
            EXPECT_EQ(walk.Folder, c.folder) << c.argument;
            if (*c.error == '\0') {
                EXPECT_EQ(walk.Error, "") << c.argument;
            } else {
                EXPECT_NE(walk.Error.find(c.error), std::string::npos) << c.argument << ": " << walk.Error;
            }
        }
    }
    EXPECT_FALSE(fs::exists(Mine())) << "a named world made the default one";
}

}  // namespace
