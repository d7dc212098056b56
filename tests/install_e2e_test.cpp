// The program as people install it: `cmake --install` into a scratch root
// (as a package's /usr, through DESTDIR), started as the menu starts it,
// with a home folder of its own; and the Debian package made of the same
// install.
#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/saved_record.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/world_reading.h"
#include "tests/support/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* AppId = "org.orvalle.orvalle";
constexpr const char* Version = "1.0.0";

struct CommandRun {
    std::optional<int> Code;
    std::string Stdout;
    std::string Stderr;
};

// A command to its end; fails the test where it cannot start or runs on.
CommandRun RunCommand(const std::string& executable, const std::vector<std::string>& arguments,
               std::map<std::string, std::optional<std::string>> environment = {},
               const std::string& workingDirectory = "", std::chrono::seconds timeout = 120s) {
    ChildProcess child;
    LaunchOptions options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = std::move(environment);
    options.workingDirectory = workingDirectory;
    EXPECT_TRUE(child.Start(options)) << executable << ": " << child.Error();
    CommandRun run;
    run.Code = child.WaitForExit(timeout);
    EXPECT_TRUE(run.Code) << executable << " still runs after " << timeout.count() << " s";
    run.Stdout = child.Stdout();
    run.Stderr = child.Stderr();
    return run;
}

// Every file below root, by its path from root ("usr/bin/orvalle").
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// The files an install must hold, below its prefix.
std::set<std::string> ExpectedFiles() {
    std::set<std::string> files = {
        "bin/orvalle",
        "bin/orvalle-worldgen",
        "share/applications/" + std::string(AppId) + ".desktop",
        "share/metainfo/" + std::string(AppId) + ".metainfo.xml",
        "share/man/man1/orvalle.1.gz",
        "share/man/man1/orvalle-worldgen.1.gz",
        "share/doc/orvalle/copyright",
        "share/doc/orvalle/changelog.gz",
        "share/orvalle/world/MAP/map.bmp",
        "share/orvalle/world/TEXTURES/Floor/mud.bmp",
        "share/orvalle/world/TEXTURES/Floor/rock.bmp",
        "share/orvalle/world/TEXTURES/Floor/stone.bmp",
        "share/orvalle/world/TEXTURES/elka.bmp",
    };
    for (const char* face : {"fr", "rt", "bk", "lf", "up"})
        files.insert("share/orvalle/world/TEXTURES/Sky/day_" + std::string(face) + ".jpg");
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string side = std::to_string(size);
        files.insert("share/icons/hicolor/" + side + "x" + side + "/apps/" + AppId + ".png");
    }
    return files;
}

// The value of a key of a desktop entry's main group.
std::string DesktopEntryValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// Of the pixels that differ by more than a little between two pictures of
// one view: the share of the picture they make, and the share of them that
// the second picture shows darker.
struct Darkening {
    double changed = 0;
    double darker = 0;
};

Darkening DarkeningBetween(const XScreenshot& before, const XScreenshot& after) {
    Darkening result;
    if (before.rgb.size() != after.rgb.size() || before.rgb.empty()) return result;
    size_t changed = 0, darker = 0;
    for (size_t i = 0; i + 2 < before.rgb.size(); i += 3) {
        int difference = 0, largest = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int d = int{before.rgb[i + c]} - int{after.rgb[i + c]};
            difference += d;
            largest = std::max(largest, std::abs(d));
        }
        if (largest <= 12) continue;
        ++changed;
        if (difference > 0) ++darker;
    }
    result.changed = static_cast<double>(changed) / (before.rgb.size() / 3);
    result.darker = changed == 0 ? 0.0 : static_cast<double>(darker) / changed;
    return result;
}

// One install for the whole suite, into root as a package installs into /.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new ScratchDirectory;
        const CommandRun install = RunCommand(ORVALLE_CMAKE, {"--install", ORVALLE_BUILD_DIR, "--prefix", "/usr"},
                                       {{"DESTDIR", root_->Path()}});
        installed_ = install.Code == 0;
        EXPECT_TRUE(installed_) << install.Stdout << install.Stderr;
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_); }

    static std::string Usr(const std::string& path) { return root_->Path() + "/usr/" + path; }

    // The environment of a user who has never run the program: a home of
    // their own, and the XDG folders as given (std::nullopt: unset).
    std::map<std::string, std::optional<std::string>> UserEnvironment(const std::optional<std::string>& config,
                                                                      const std::optional<std::string>& data) {
        return {{"HOME", home.Path()}, {"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", data}};
    }

    // The installed program started as its menu entry starts it, in cwd,
    // until its first frame shows the ground.
    XWindowId StartFromTheMenu(XvfbSession& x, std::map<std::string, std::optional<std::string>> environment,
                               const std::vector<std::string>& arguments = {}) {
        const std::string exec = DesktopEntryValue(Usr("share/applications/") + AppId + ".desktop", "Exec");
        EXPECT_EQ(exec, "orvalle");
        LaunchOptions run;
        run.executable = Usr("bin/") + exec;
        run.arguments = arguments;
        run.workingDirectory = cwd.Path();
        run.environment = std::move(environment);
        EXPECT_TRUE(x.Launch(run)) << x.Error();
        const XWindowId window = x.WaitForWindow("Orvalle");
        EXPECT_NE(window, 0u) << x.Program().Stderr();
        EXPECT_TRUE(WaitUntil([&] { return GroundShare(x.Capture()) > 0.3; }, 30s))
            << "no ground drawn\n" << x.Program().Stderr();
        return window;
    }

    // Escape, and the exit it must make.
    void QuitWithEscape(XvfbSession& x) {
        x.PressKey("Escape");
        EXPECT_TRUE(WaitUntil([&] { return !x.Program().Running(); }, 20s));
        x.ReleaseKey("Escape");
        EXPECT_EQ(x.Program().WaitForExit(10s), 0) << x.Program().Stderr();
    }

    static ScratchDirectory* root_;
    static bool installed_;
    ScratchDirectory home;
    ScratchDirectory cwd;  // a folder with no world, as the menu's home folder is
};

ScratchDirectory* InstallTest::root_ = nullptr;
bool InstallTest::installed_ = false;

TEST_F(InstallTest, TheInstallHoldsThePrograms_TheWorldAndTheDesktopsFilesAndTheyValidate) {
    std::set<std::string> installed = FilesBelow(root_->Path() + "/usr");
    EXPECT_EQ(installed, ExpectedFiles());

    const CommandRun desktop = RunCommand("/usr/bin/desktop-file-validate", {Usr("share/applications/") + AppId + ".desktop"});
    EXPECT_EQ(desktop.Code, 0);
    EXPECT_EQ(desktop.Stdout + desktop.Stderr, "");
    const CommandRun metainfo = RunCommand("/usr/bin/appstreamcli", {"validate", "--no-net", "--pedantic", "--no-color",
                                                             Usr("share/metainfo/") + AppId + ".metainfo.xml"});
    EXPECT_EQ(metainfo.Code, 0) << metainfo.Stdout << metainfo.Stderr;
    EXPECT_NE(metainfo.Stdout.find("Validation was successful."), std::string::npos) << metainfo.Stdout;
    EXPECT_EQ(metainfo.Stdout.find(": "), std::string::npos) << "a remark\n" << metainfo.Stdout;
    for (const char* page : {"orvalle.1.gz", "orvalle-worldgen.1.gz"}) {
        const CommandRun man = RunCommand("/usr/bin/man", {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                                    Usr("share/man/man1/") + page},
                                   {{"MANROFFSEQ", ""}, {"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(man.Code, 0) << page;
        EXPECT_EQ(man.Stderr, "") << page;
    }
    // Each size of the icon is that size, with corners one sees through.
    for (const int size : {16, 48, 256}) {
        const std::string side = std::to_string(size);
        const std::string path = Usr("share/icons/hicolor/") + side + "x" + side + "/apps/" + AppId + ".png";
        FIBITMAP* icon = FreeImage_Load(FIF_PNG, path.c_str());
        ASSERT_NE(icon, nullptr) << path;
        EXPECT_EQ(FreeImage_GetWidth(icon), static_cast<unsigned>(size));
        EXPECT_EQ(FreeImage_GetHeight(icon), static_cast<unsigned>(size));
        RGBQUAD corner{}, centre{};
        FreeImage_GetPixelColor(icon, 0, 0, &corner);
        FreeImage_GetPixelColor(icon, size / 2, size / 2, &centre);
        EXPECT_LT(corner.rgbReserved, 16) << path;
        EXPECT_EQ(centre.rgbReserved, 255) << path;
        FreeImage_Unload(icon);
    }
}

TEST_F(InstallTest, EveryCommandAnswersHelpAndVersion) {
    const auto environment = UserEnvironment(home.File("config"), std::nullopt);
    for (const std::string command : {"orvalle", "orvalle-worldgen"}) {
        const CommandRun version = RunCommand(Usr("bin/") + command, {"--version"}, environment);
        EXPECT_EQ(version.Code, 0) << command;
        EXPECT_EQ(version.Stdout, command + " " + Version + "\n");
        const CommandRun help = RunCommand(Usr("bin/") + command, {"--help"}, environment);
        EXPECT_EQ(help.Code, 0) << command;
        EXPECT_NE(help.Stdout.find("sage: " + command), std::string::npos) << help.Stdout;
        EXPECT_EQ(help.Stderr, "");
    }
    // The settings the installed program reads are the user's.
    const CommandRun help = RunCommand(Usr("bin/orvalle"), {"--help"}, environment);
    EXPECT_NE(help.Stdout.find("Settings: " + home.File("config") + "/orvalle/orvalle.ini (not there"),
              std::string::npos)
        << help.Stdout;
    const CommandRun wrong = RunCommand(Usr("bin/orvalle"), {"--fly"}, environment);
    EXPECT_EQ(wrong.Code, 2);
    EXPECT_NE(wrong.Stderr.find("unknown option --fly"), std::string::npos) << wrong.Stderr;
}

// Where the user's worlds and settings are: the XDG variables unset, and set.
struct UserFolders {
    const char* name;
    bool set;
};

class FirstStartTest : public InstallTest, public ::testing::WithParamInterface<UserFolders> {};

TEST_P(FirstStartTest, StartedFromTheMenuTheUsersOwnCopyOfTheDefaultWorldIsWalkedAndSaved) {
    const std::string data = GetParam().set ? home.File("data-elsewhere") : home.File(".local/share");
    const auto environment = GetParam().set ? UserEnvironment(home.File("config-elsewhere"), data)
                                            : UserEnvironment(std::nullopt, std::nullopt);
    const std::string world = data + "/orvalle/world";
    {
        XvfbSession x;
        ASSERT_TRUE(x.Ok()) << x.Error();
        StartFromTheMenu(x, environment);
        // The copy is whole and the user's own: the save goes into it.
        EXPECT_EQ(FilesBelow(world), FilesBelow(Usr("share/orvalle/world")));
        EXPECT_EQ(ReadFileBytes(world + "/MAP/map.bmp"), ReadFileBytes(Usr("share/orvalle/world/MAP/map.bmp")));
        QuitWithEscape(x);
    }
    EXPECT_EQ(fs::file_size(world + "/save.dat"), 28u);
    const SavedRecord saved = ReadSavedRecord(world + "/save.dat");
    EXPECT_EQ(saved.X, 2560.0f);  // the middle of the default 256-point map
    EXPECT_EQ(saved.Z, 2560.0f);
    EXPECT_TRUE(fs::is_empty(cwd.Path())) << "written where the menu started it";
    EXPECT_FALSE(fs::exists(Usr("share/orvalle/world/save.dat")));

    // The next start walks the same copy, from where the last one stopped.
    WriteFileBytes(world + "/TEXTURES/marker", "kept");
    {
        XvfbSession x;
        ASSERT_TRUE(x.Ok()) << x.Error();
        StartFromTheMenu(x, environment);
        QuitWithEscape(x);
    }
    EXPECT_EQ(ReadFileBytes(world + "/TEXTURES/marker"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Xdg, FirstStartTest,
                         ::testing::Values(UserFolders{"FoldersUnset", false}, UserFolders{"FoldersSet", true}),
                         [](const ::testing::TestParamInfo<UserFolders>& folders) { return std::string(folders.param.name); });

TEST_F(InstallTest, SettingsInTheUsersConfigFolderTakeEffect) {
    const auto environment = UserEnvironment(home.File("config"), home.File("data"));
    XScreenshot plain, fogged;
    {
        XvfbSession x;
        ASSERT_TRUE(x.Ok()) << x.Error();
        StartFromTheMenu(x, environment);
        plain = x.Capture();
        QuitWithEscape(x);
    }
    fs::remove(home.File("data/orvalle/world/save.dat"));
    fs::create_directories(home.File("config/orvalle"));
    WriteFileBytes(home.File("config/orvalle/orvalle.ini"), "[setup]\nfog=1\n");
    {
        XvfbSession x;
        ASSERT_TRUE(x.Ok()) << x.Error();
        StartFromTheMenu(x, environment);
        fogged = x.Capture();
        QuitWithEscape(x);
    }
    // The far hills fade to the fog's dark grey; the near ground and the
    // sky, drawn close around the eye, stay as they were.
    const Darkening fog = DarkeningBetween(plain, fogged);
    EXPECT_GT(fog.changed, 0.01);
    EXPECT_LT(fog.changed, 0.2);
    EXPECT_GT(fog.darker, 0.9);
}

TEST_F(InstallTest, AWorldIsWalkedWhereItLiesByPathOrByName) {
    const auto environment = UserEnvironment(home.File("config"), home.File("data"));
    // A bare name makes one of the user's worlds, and says how to walk it.
    const CommandRun made = RunCommand(Usr("bin/orvalle-worldgen"), {"hills", "--size", "33", "--seed", "7"}, environment,
                                cwd.Path());
    ASSERT_EQ(made.Code, 0) << made.Stderr;
    EXPECT_NE(made.Stdout.find("walk it with: orvalle hills\n"), std::string::npos) << made.Stdout;
    ASSERT_TRUE(fs::exists(home.File("data/orvalle/hills/MAP/map.bmp")));
    EXPECT_TRUE(fs::is_empty(cwd.Path()));

    ScratchDirectory elsewhere;
    ASSERT_TRUE(MakeGeneratedWorld(elsewhere.File("mine"), 17));
    for (const std::string& argument : {std::string("hills"), elsewhere.File("mine")}) {
        XvfbSession x;
        ASSERT_TRUE(x.Ok()) << x.Error();
        StartFromTheMenu(x, environment, {argument});
        QuitWithEscape(x);
    }
    EXPECT_EQ(fs::file_size(home.File("data/orvalle/hills/save.dat")), 28u);
    EXPECT_EQ(fs::file_size(elsewhere.File("mine/save.dat")), 28u);
    EXPECT_FALSE(fs::exists(home.File("data/orvalle/world"))) << "the default world made for a named one";

    // A folder that holds no world is not walked, and nothing is written.
    const CommandRun refused = RunCommand(Usr("bin/orvalle"), {elsewhere.Path()}, environment, cwd.Path());
    EXPECT_EQ(refused.Code, 2);
    EXPECT_NE(refused.Stderr.find("holds no world"), std::string::npos) << refused.Stderr;
    EXPECT_FALSE(fs::exists(elsewhere.File("save.dat")));
}

// The Debian package: what the binaries need, and the install, nothing else.
TEST(PackageTest, TheDebianPackageHoldsTheInstallAndDependsOnWhatItsBinariesUse) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "packages are made from the release build";
#endif
    ScratchDirectory out;
    const CommandRun pack = RunCommand(ORVALLE_CPACK, {"--config", std::string(ORVALLE_BUILD_DIR) + "/CPackConfig.cmake",
                                                "-B", out.Path()});
    ASSERT_EQ(pack.Code, 0) << pack.Stdout << pack.Stderr;
    const std::string deb = out.File(std::string("orvalle_") + Version + "_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << pack.Stdout;

    const CommandRun info = RunCommand("/usr/bin/dpkg-deb", {"-f", deb, "Depends"});
    // libgl1 is no binary's link: SDL opens it for the window's context on X.
    for (const char* library : {"libsdl2-2.0-0", "libfreeimage3", "libgdal", "libglu1-mesa", "libopengl0", "libglx0",
                                "libegl1", "libgl1,", "libstdc++6"})
        EXPECT_NE(info.Stdout.find(library), std::string::npos) << library << " in " << info.Stdout;

    ScratchDirectory unpacked;
    const CommandRun unpack = RunCommand("/usr/bin/dpkg-deb", {"-x", deb, unpacked.Path()});
    ASSERT_EQ(unpack.Code, 0) << unpack.Stderr;
    EXPECT_EQ(FilesBelow(unpacked.Path() + "/usr"), ExpectedFiles());
    EXPECT_EQ(FilesBelow(unpacked.Path()).size(), ExpectedFiles().size()) << "files outside /usr";

    const CommandRun lintian = RunCommand("/usr/bin/lintian", {"--info", "--pedantic", deb});
    EXPECT_EQ(lintian.Code, 0) << lintian.Stdout;
    EXPECT_EQ(lintian.Stdout, "") << lintian.Stdout;
}

}  // namespace
