// The world generator on elevation models from someone else, run as a user
// whom file permissions bind would run it (nobody, where the tests run as
// root): VRTs that read the user's files or a FIFO, a few kilobytes claiming
// billions of points, an old world full of links and a FIFO, an interrupt
// while the new world is written, heights in feet, values no terrain has,
// the whole Earth. In every case worldgen reads only the input, writes only
// the world, says what it did, and is done within a minute and a gigabyte;
// and where it refuses or advises, the advice works.
#include <FreeImage.h>
#include <fcntl.h>
#include <gdal_priv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/geo_rasters.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/world_reading.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A transverse Mercator projection true to scale at the rasters' corner.
constexpr const char* Metric =
    "+proj=tmerc +lat_0=46 +lon_0=9 +k=1 +x_0=500000 +y_0=5100000 +ellps=WGS84 +units=m +no_defs";

// A folder's entries, found without following links: each file's bytes,
// and what every other kind of entry is.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // Each key is the entry's path relative to the folder, so two snapshots compare equal only
    // when the same names hold the same bytes, link targets and kinds. Timestamps and permissions
    // are not recorded, so rewriting a file with identical bytes does not count as a change.
    std::map<std::string, std::string> entries;
    std::error_code error;
    // Built with an error_code, the iterator yields nothing for a folder that does not exist, so
    // World() snapshots as an empty map before a world is made. An error part-way ends the walk
    // without throwing. Without follow_directory_symlink it does not descend through a linked
    // folder.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string name = fs::relative(it->path(), folder).string();
        // symlink_status, not status, keeps a link from being followed. Otherwise a link to one of
        // the user's files would be recorded as that file's bytes, and a link swapped for a copy
        // would look unchanged.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            // A link is recorded by its target text, so a link retargeted elsewhere counts as a
            // change.
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(status)) {
            entries[name] = "folder";
        } else if (fs::is_regular_file(status)) {
            // Only regular files are opened. Comparing their full contents catches any write,
            // truncation or append.
            entries[name] = ReadFileBytes(it->path().string());
        } else {
            // FIFOs, sockets and devices are never opened, because opening a FIFO with no writer
            // would block the test. Such an entry only has to stay the same kind.
            entries[name] = "special";
        }
    }
    return entries;
}

// The files of a world, every one a plain file.
const char* const WorldFiles[] = {"MAP/map.bmp",           "TEXTURES/Floor/mud.bmp",  "TEXTURES/Floor/rock.bmp",
                                  "TEXTURES/Floor/stone.bmp", "TEXTURES/elka.bmp",    "TEXTURES/Sky/day_fr.jpg",
                                  "TEXTURES/Sky/day_rt.jpg", "TEXTURES/Sky/day_bk.jpg", "TEXTURES/Sky/day_lf.jpg",
                                  "TEXTURES/Sky/day_up.jpg"};

// lstat does not follow links, so a world file left as a link to a plain file still fails. A
// missing path fails too.
bool IsPlainFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The affine array uses GDAL's geotransform order: west edge, cell width, row rotation, north
// edge, column rotation, cell height (negative for north-up). Value is called with a column and a
// row for each point written.
GeoRaster Raster(int width, int height, const std::string& system, std::array<double, 6> affine,
                 std::function<double(int, int)> value, GDALDataType type = GDT_Float32) {
    GeoRaster raster;
    raster.Width = width;
    raster.Height = height;
    raster.System = system;
    raster.Affine = affine;
    raster.Type = type;
    raster.Value = std::move(value);
    return raster;
}

// A tiled GeoTIFF of Int16 claiming width x height points with no block
// written (a sparse file), or only its first one.
void WriteSparseGeoTiff(const std::string& path, int width, int height, int block, bool firstBlock) {
    // GDAL's drivers must be registered before the GTiff driver can be looked up. The ASSERTs in
    // this void function only end the function, and the caller carries on.
    GDALAllRegister();
    GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    ASSERT_NE(tiff, nullptr);
    const std::string xs = "BLOCKXSIZE=" + std::to_string(block), ys = "BLOCKYSIZE=" + std::to_string(block);
    // SPARSE_OK=TRUE lets GDAL leave unwritten tiles out of the file. At 200000 x 200000 Int16
    // points the claim is 40000 million points, yet the file stays small.
    const char* options[] = {"TILED=YES", "SPARSE_OK=TRUE", xs.c_str(), ys.c_str(), nullptr};
    // Create takes a non-const char** option list, hence the cast. The dataset is closed and
    // flushed when made leaves scope.
    GDALDatasetUniquePtr made(tiff->Create(path.c_str(), width, height, 1, GDT_Int16, const_cast<char**>(options)));
    ASSERT_NE(made, nullptr) << CPLGetLastErrorMsg();
    OGRSpatialReference system;
    ASSERT_EQ(system.SetFromUserInput(Metric), OGRERR_NONE);
    made->SetSpatialRef(&system);
    // The origin is Metric's false easting and northing, so the raster starts at the projection's
    // corner, with 30 m cells.
    double affine[] = {500000, 30, 0, 5100000, 0, -30};
    made->SetGeoTransform(affine);
    if (firstBlock) {
        // Only the block at column 0, row 0 is written, every point at 500. All other tiles stay
        // absent from the file.
        std::vector<int16_t> values(static_cast<size_t>(block) * block, 500);
        ASSERT_EQ(made->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, block, block, values.data(), block, block,
                                                   GDT_Int16, 0, 0, nullptr),
                  CE_None);
    }
}

struct Outcome {
    // Left empty when the process had not exited within the wait and was killed.
    std::optional<int> Code;  // 128 + the signal where one ended it
    std::string Said;         // standard output and error
    // Measured from just before launch, so process start-up counts against a case's limit.
    double Seconds = 0.0;
    // Zero when the child's peak resident size could not be read.
    double PeakMiB = 0.0;
    // Taken right after the wait returns, so the Ctrl-C check measures signal-to-exit as the test
    // observed it.
    std::chrono::steady_clock::time_point Ended;
};

// The number after text in what worldgen said; NaN where it is not there.
double NumberAfter(const std::string& said, const std::string& text) {
    const size_t at = said.find(text);
    // strtod skips leading spaces and reads as far as it can. For example, "uses only 40 levels"
    // with text "uses only " gives 40. A missing text gives NaN, which fails every EXPECT_LT and
    // EXPECT_GE it meets. Text followed by no number gives 0.
    return at == std::string::npos ? NAN : std::strtod(said.c_str() + at + text.size(), nullptr);
}

class WorldgenHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user goes through it to the folders handed over.
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
        // Only these three folders are handed to the other user; everything else in the scratch
        // folder stays its own.
        for (const char* folder : {"inputs", "mine", "worlds"}) fs::create_directories(Path(folder));
        // The files in mine are snapshotted before and after every case. Any read that alters
        // them, or a write through a link, shows as a change.
        WriteFileBytes(Path("mine/note.txt"), "my bank PIN is 1234; never share this\n");
        WriteFileBytes(Path("mine/precious"), "the user's own file\n");
        fs::create_directories(Path("mine/maps"));
        // maps is the target of one case's directory link standing in for a world's MAP folder.
        WriteFileBytes(Path("mine/maps/map.bmp"), "the user's own map\n");
    }

    std::string Path(const std::string& name) const { return dir.File(name); }
    // Not created here. Cases expecting no world check that it is still absent afterwards.
    std::string World() const { return Path("worlds/world"); }

    // Starts worldgen as the user, on the world folder and the arguments;
    // with a full disk, where not a byte more than 64 KiB a file can be
    // written (RLIMIT_FSIZE, its signal ignored, so that a write fails as on
    // a full disk).
    void Launch(ChildProcess& child, const std::vector<std::string>& arguments, bool fullDisk = false) {
        LaunchOptions run;
        run.executable = ORVALLE_WORLDGEN;
        // worldgen always takes the world folder first, followed by the case's own arguments.
        run.arguments = {World()};
        run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
        if (fullDisk) {
            // The copy lives in shared, a folder passed to RunAsOrdinaryUser, so the other user
            // can reach and run it. bash then runs it as "$0".
            const std::string copy = shared.File("orvalle-worldgen");
            std::error_code error;
            fs::copy_file(ORVALLE_WORLDGEN, copy, fs::copy_options::overwrite_existing, error);
            ASSERT_FALSE(error) << error.message();
            // Group and others get read and execute so the other user may run the copy.
            fs::permissions(copy, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                      fs::perms::group_read | fs::perms::group_exec);
            // In bash -c, the word after the script becomes $0 (the copy) and the rest become "$@"
            // (world and arguments). trap '' XFSZ makes an oversized write fail with EFBIG instead
            // of killing the process. exec replaces the shell, so signals and the exit code belong
            // to worldgen itself.
            run.arguments.insert(run.arguments.begin(), {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", copy});
            run.executable = "/bin/bash";
        }
        std::string why;
        // The run is rewritten to execute as the other user with access to the three folders. On
        // failure, why says what went wrong.
        ASSERT_TRUE(RunAsOrdinaryUser(run, {Path("inputs"), Path("mine"), Path("worlds")}, shared.Path(), &why)) << why;
        ASSERT_TRUE(child.Start(run)) << child.Error();
    }

    // Runs worldgen to its end (or kills it after two minutes); during, if
    // given, is called with the running program until it returns false.
    Outcome Worldgen(const std::vector<std::string>& arguments,
                 const std::function<bool(ChildProcess&)>& during = nullptr, bool fullDisk = false) {
        ChildProcess child;
        Outcome run;
        const auto started = std::chrono::steady_clock::now();
        Launch(child, arguments, fullDisk);
        if (during) {
            // The predicate is polled until the child exits or during returns false. A during hook
            // can therefore wait for a state and then act once. It is bounded by the same two
            // minutes.
            WaitUntil([&] { return !child.Running() || !during(child); }, 120s);
        }
        // This wait is separate, so a case with a during hook may take up to two minutes to reach
        // its state and two more to exit.
        run.Code = child.WaitForExit(120s);
        run.Ended = std::chrono::steady_clock::now();
        // A child still running after the wait is killed so it cannot outlive the case. Code stays
        // empty and is printed as -1.
        if (!run.Code) child.Kill();
        run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The peak is reported in KiB, so dividing by 1024 gives MiB for the one-gigabyte limit.
        run.PeakMiB = child.PeakResidentKiB().value_or(0) / 1024.0;
        run.Said = child.Stdout() + child.Stderr();
        return run;
    }

    // Runs one of GDAL's own programs in the inputs folder, as the one who
    // sent the files would have.
    void Gdal(const std::vector<std::string>& command) {
        ChildProcess child;
        LaunchOptions run;
        // Tools are looked up under /usr/bin by name, and the remaining words are passed
        // unchanged.
        run.executable = "/usr/bin/" + command.front();
        run.arguments.assign(command.begin() + 1, command.end());
        // Working in inputs means relative outputs such as mosaic.vrt or lonlat.tif land there, as
        // in the advice being checked. The tool runs as the test's own user, not the other user.
        run.workingDirectory = Path("inputs");
        ASSERT_TRUE(child.Start(run)) << child.Error();
        // A failing GDAL tool stops the case, showing its standard error.
        ASSERT_EQ(child.WaitForExit(120s), 0) << child.Stderr();
    }

    // An old world made by worldgen itself, with a viewpoint.
    void MakeOldWorld() {
        // 30 x 30 points of 30 m with heights 100 + c + r, from 100 m to 158 m. It has the same
        // corner as the other metric rasters.
        WriteGeoTiff(Path("old.tif"), Raster(30, 30, Metric, {500000, 30, 0, 5100000, 0, -30},
                                             [](int c, int r) { return 100.0 + c + r; }));
        const WorldgenRun made = RunWorldgen({World(), "--heightmap", Path("old.tif")});
        // Cases that alter this world rely on its having been written in full, so a failure here
        // stops the case.
        ASSERT_EQ(made.Code, 0) << made.Stderr;
    }

    // The fresh folder a run writes the new world in, where it has its first file.
    bool FreshHasAFile() const {
        std::error_code error;
        // Errors leave the loop empty, and the answer is false.
        for (const auto& entry : fs::directory_iterator(Path("worlds"), error)) {
            const std::string name = entry.path().filename().string();
            // rfind from position 0 is a starts-with test for the hidden folder a run writes into.
            // The folder counts only once MAP/map.bmp exists, meaning writing has begun.
            if (name.rfind(".world.worldgen-", 0) == 0 && fs::exists(entry.path() / "MAP" / "map.bmp", error)) {
                return true;
            }
        }
        return false;
    }

    // Holds inputs, mine and worlds. A new one is made for each test object.
    ScratchDirectory dir;
    // Holds only the copy of worldgen run under a file-size limit.
    ScratchDirectory shared;
};

TEST_F(WorldgenHostileTest, ReadsOnlyTheInputWritesOnlyTheWorldAndSaysWhatItDid) {
    // NoWorld: the world folder must not exist. OldWorld: it must match its snapshot byte for
    // byte. NewWorld: every file in WorldFiles must exist as a plain file.
    enum class After { NoWorld, OldWorld, NewWorld };
    // Fields after World have defaults, so each case lists positional values up to the last one it
    // sets.
    struct Case {
        const char* Name;
        // Makes the input (and whatever else the case needs); worldgen's
        // arguments after the world folder.
        std::function<std::vector<std::string>()> Prepare;
        // Compared with Outcome::Code, so 128 + SIGINT means the run ended from the interrupt.
        int Code;
        // Each text must appear somewhere in the combined standard output and error.
        std::vector<std::string> Says;
        After World;
        double MaxSeconds = 60.0;
        double MaxPeakMiB = 1024.0;
        std::function<bool(ChildProcess&)> During = nullptr;
        // Checks of its own, after the others: that advice given works.
        std::function<void(const Outcome&)> Check = nullptr;
        // Unless set, the phrase "every point is void" must not appear in what worldgen said.
        bool AllVoid = false;  // "every point is void" is true of it
        bool FullDisk = false;
    };
    // Written by the Ctrl-C case's during hook when it sends the signal, and read by that case's
    // check.
    std::chrono::steady_clock::time_point interrupted;
    const std::string inputs = Path("inputs");
    // 40 x 40 points of 30 m cover 1200 m a side, with heights base + 2c + r. Base 100 spans 100
    // to 217 m. A tile 1200 m further south with base 140 spans 140 to 257 m, so the two together
    // give 40 x 80 points from 100 to 257 m.
    const auto metricTile = [&](const std::string& name, double north, double base) {
        WriteGeoTiff(inputs + "/" + name, Raster(40, 40, Metric, {500000, 30, 0, north, 0, -30},
                                                 [base](int c, int r) { return base + 2.0 * c + r; }));
    };
    // 111 x 111 points of 100 m, that is, 12321 points read for the counts in the messages.
    const auto grid111 = [&](const std::string& name, std::function<double(int, int)> value, GDALDataType type) {
        WriteGeoTiff(inputs + "/" + name,
                     Raster(111, 111, Metric, {500000, 100, 0, 5100000, 0, -100}, std::move(value), type));
    };
    // A plateau of 6000 ft on ground at 5000 ft, 100 ft a point, 1 degree
    // east of the Colorado Central zone's meridian: its grid turns 0.6
    // degrees from north, so it goes through the warper.
    const auto feetGrid = [&](const std::string& name, const std::string& system) {
        WriteGeoTiff(inputs + "/" + name, Raster(111, 111, system, {3276628.7, 100, 0, 1614106.9, 0, -100},
                                                 [](int c, int r) {
                                                     // Points whose column and row both lie in 31 to 79
                                                     // are the plateau. 5000 and 6000 US survey feet are
                                                     // about 1524 m and 1828.8 m.
                                                     return c > 30 && c < 80 && r > 30 && r < 80 ? 6000.0 : 5000.0;
                                                 }));
    };
    const auto wholeWorld = [&](const std::string& name, double north, int rows) {
        // 720 columns of half a degree span 360 degrees. 360 rows from 90 reach 90 S, and 340 rows
        // from 85 reach 85 S. Heights run between -5000 and 3000 m.
        WriteGeoTiff(inputs + "/" + name,
                     Raster(720, rows, "EPSG:4326", {-180, 0.5, 0, north, 0, -0.5}, [](int c, int r) {
                         return 4000.0 * std::sin(c / 30.0) * std::cos(r / 20.0) - 1000.0;
                     }));
    };
    const std::string levelsAdvice = "would use most of them";

    const std::vector<Case> cases = {
        {"a VRT whose raw band reads a note of the user's",
         [&] {
             // A raw band reads bytes straight from any path it names, here a file in mine, as 8 x
             // 4 Byte points. Refusal must name that file and make no world.
             WriteFileBytes(inputs + "/dem.vrt",
                            "<VRTDataset rasterXSize=\"8\" rasterYSize=\"4\">\n"
                            "  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                            "    <SourceFilename relativeToVRT=\"0\">" + Path("mine/note.txt") + "</SourceFilename>\n"
                            "    <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>8</LineOffset>\n"
                            "  </VRTRasterBand>\n</VRTDataset>\n");
             // Byte values fit 0 to 255, so the height range is given outright.
             return std::vector<std::string>{"--heightmap", inputs + "/dem.vrt", "--heights", "0:255"};
         },
         1, {"dem.vrt: has a band that reads the raw bytes of " + Path("mine/note.txt")}, After::NoWorld},
        {"a VRT over a FIFO",
         [&] {
             // Opening the FIFO for reading would block with no writer. The 10 s limit on this
             // case shows worldgen never opened it.
             EXPECT_EQ(mkfifo((inputs + "/tile.tif").c_str(), 0666), 0);
             WriteFileBytes(inputs + "/mosaic.vrt",
                            "<VRTDataset rasterXSize=\"8\" rasterYSize=\"8\">\n"
                            "  <VRTRasterBand dataType=\"Int16\" band=\"1\">\n"
                            "    <SimpleSource><SourceFilename relativeToVRT=\"1\">tile.tif</SourceFilename>"
                            "<SourceBand>1</SourceBand></SimpleSource>\n"
                            "  </VRTRasterBand>\n</VRTDataset>\n");
             return std::vector<std::string>{"--heightmap", inputs + "/mosaic.vrt"};
         },
         1, {"mosaic.vrt: reads " + inputs + "/tile.tif, which is a FIFO, not a file"}, After::NoWorld, 10.0},
        {"a VRT whose source is a note of the user's",
         [&] {
             // relativeToVRT="1" with ../ resolves out of inputs into mine. The expected message
             // names the resolved path and refuses it as no raster GDAL reads.
             WriteFileBytes(inputs + "/dem.vrt",
                            "<VRTDataset rasterXSize=\"8\" rasterYSize=\"4\">\n"
                            "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n"
                            "    <SimpleSource><SourceFilename relativeToVRT=\"1\">../mine/note.txt</SourceFilename>"
                            "<SourceBand>1</SourceBand></SimpleSource>\n"
                            "  </VRTRasterBand>\n</VRTDataset>\n");
             return std::vector<std::string>{"--heightmap", inputs + "/dem.vrt"};
         },
         1, {"dem.vrt: reads " + inputs + "/../mine/note.txt, which is no raster GDAL reads"}, After::NoWorld},
        {"a PDS label whose image is a note of the user's",
         [&] {
             // A PDS3 label whose ^IMAGE points out of its folder to a file in mine. It must be
             // refused for where it points.
             WriteFileBytes(inputs + "/dem.lbl",
                            "PDS_VERSION_ID = PDS3\nRECORD_TYPE = FIXED_LENGTH\nRECORD_BYTES = 8\nFILE_RECORDS = 4\n"
                            "^IMAGE = \"../mine/note.txt\"\nOBJECT = IMAGE\n  LINES = 4\n  LINE_SAMPLES = 8\n"
                            "  SAMPLE_TYPE = UNSIGNED_INTEGER\n  SAMPLE_BITS = 8\n  BANDS = 1\nEND_OBJECT = IMAGE\nEND\n");
             return std::vector<std::string>{"--heightmap", inputs + "/dem.lbl", "--heights", "0:255"};
         },
         1, {"dem.lbl: reads " + inputs + "/../mine/note.txt, a file outside its own folder"}, After::NoWorld},
        {"a gdalbuildvrt mosaic, its tiles named relative to it",
         [&] {
             metricTile("north.tif", 5100000, 100);
             metricTile("south.tif", 5100000 - 1200, 140);
             // gdalbuildvrt runs as the test's own user, as the sender of the files would have run
             // it.
             Gdal({"gdalbuildvrt", "-q", "mosaic.vrt", "north.tif", "south.tif"});
             // Confirms the mosaic names its tiles relative to itself, which is the condition this
             // case is about.
             EXPECT_NE(ReadFileBytes(inputs + "/mosaic.vrt").find("relativeToVRT=\"1\""), std::string::npos);
             return std::vector<std::string>{"--heightmap", inputs + "/mosaic.vrt"};
         },
         0, {"40 x 80 points from " + inputs + "/mosaic.vrt", "heights 100 m to 257 m"}, After::NewWorld},
        {"a gdalbuildvrt mosaic, its tiles named by absolute paths",
         [&] {
             fs::create_directories(inputs + "/tiles");
             fs::create_directories(inputs + "/vrt");
             metricTile("tiles/north.tif", 5100000, 100);
             metricTile("tiles/south.tif", 5100000 - 1200, 140);
             // The VRT and the tiles are in sibling folders and are named by absolute paths. This
             // leads gdalbuildvrt to write relativeToVRT="0", as the next check confirms.
             Gdal({"gdalbuildvrt", "-q", inputs + "/vrt/mosaic.vrt", inputs + "/tiles/north.tif",
                   inputs + "/tiles/south.tif"});
             EXPECT_NE(ReadFileBytes(inputs + "/vrt/mosaic.vrt").find("relativeToVRT=\"0\""), std::string::npos);
             return std::vector<std::string>{"--heightmap", inputs + "/vrt/mosaic.vrt"};
         },
         0, {"40 x 80 points from " + inputs + "/vrt/mosaic.vrt"}, After::NewWorld},
        {"a sparse GeoTIFF claiming 200000 x 200000 points, no block written",
         [&] {
             // 16384-point tiles with none written. The expected message says no point was ever
             // written, so AllVoid is set: here "every point is void" is true.
             WriteSparseGeoTiff(inputs + "/claim.tif", 200000, 200000, 16384, false);
             return std::vector<std::string>{"--heightmap", inputs + "/claim.tif"};
         },
         1, {"claim.tif: holds no heights: not one of its 200000 x 200000 points was ever written"}, After::NoWorld,
         60.0, 1024.0, nullptr, nullptr, true},
        {"a sparse GeoTIFF claiming 200000 x 200000 points, one block written",
         [&] {
             // Only the first 512 x 512 block holds heights. The rest is claimed without data, and
             // the refusal must advise building overviews or cutting a window.
             WriteSparseGeoTiff(inputs + "/claim.tif", 200000, 200000, 512, true);
             return std::vector<std::string>{"--heightmap", inputs + "/claim.tif"};
         },
         1, {"claim.tif: claims 200000 x 200000 points (40000 million) and has no overviews", "gdaladdo -r average",
             "gdal_translate -srcwin"},
         After::NoWorld},
        {"an old world whose map and a sky face link to files of the user's",
         [&] {
             // The old world is made first, then two of its files are replaced by links into mine.
             // The mine snapshot shows whether the run wrote through them, and NewWorld's
             // plain-file check shows they were replaced.
             MakeOldWorld();
             fs::remove(World() + "/MAP/map.bmp");
             fs::create_symlink(Path("mine/precious"), World() + "/MAP/map.bmp");
             fs::remove(World() + "/TEXTURES/Sky/day_up.jpg");
             fs::create_symlink(Path("mine/note.txt"), World() + "/TEXTURES/Sky/day_up.jpg");
             // No heightmap is given, so only a size is passed.
             return std::vector<std::string>{"--size", "32"};
         },
         0, {}, After::NewWorld},
        {"an old world whose MAP is a link to a folder of the user's and save.dat a FIFO",
         [&] {
             MakeOldWorld();
             fs::remove_all(World() + "/MAP");
             // MAP becomes a link to the user's maps folder, which holds its own map.bmp. A write
             // through the link would change mine.
             fs::create_directory_symlink(Path("mine/maps"), World() + "/MAP");
             fs::remove(World() + "/save.dat");
             // Opening a FIFO as save.dat would block. The run must still finish and leave a new
             // world.
             EXPECT_EQ(mkfifo((World() + "/save.dat").c_str(), 0666), 0);
             metricTile("dem.tif", 5100000, 100);
             return std::vector<std::string>{"--heightmap", inputs + "/dem.tif"};
         },
         0, {}, After::NewWorld},
        {"an old world whose tree is a FIFO", [&] {
             MakeOldWorld();
             fs::remove(World() + "/TEXTURES/elka.bmp");
             // The tree texture becomes a FIFO, and the 30 s limit shows the run did not wait on
             // it.
             EXPECT_EQ(mkfifo((World() + "/TEXTURES/elka.bmp").c_str(), 0666), 0);
             return std::vector<std::string>{"--size", "32"};
         },
         0, {}, After::NewWorld, 30.0},
        {"Ctrl-C when the new world's first file appears",
         [&] {
             MakeOldWorld();
             // 1024 is large enough that writing lasts long enough for the hook to see the fresh
             // folder before the run ends.
             return std::vector<std::string>{"--size", "1024"};
         },
         128 + SIGINT, {"orvalle-worldgen: interrupted; " + World() + " is as it was"}, After::OldWorld, 60.0, 1024.0,
         [&](ChildProcess& child) {
             // Returning true keeps the poll going until the fresh folder holds its first file.
             if (!FreshHasAFile()) return true;
             interrupted = std::chrono::steady_clock::now();
             // The signal is sent once, and returning false ends the poll so the run is only
             // waited on.
             kill(child.Pid(), SIGINT);
             return false;
         },
         [&](const Outcome& run) {
             // Signal-to-exit must be under a second. The figure is printed whether or not it
             // passes.
             const double answered = std::chrono::duration<double>(run.Ended - interrupted).count();
             std::printf("[ figures  ] gone %.3f s after Ctrl-C\n", answered);
             EXPECT_LT(answered, 1.0);
         }},
        {"a full disk while the new world is written over an old one",
         [&] {
             MakeOldWorld();
             // Run under a 64 KiB file limit, the 1024 map cannot be written. The old world must
             // come through unchanged, and nothing else may be left beside it.
             return std::vector<std::string>{"--size", "1024"};
         },
         1, {"cannot write " + World() + "/MAP/map.bmp: File too large"}, After::OldWorld, 60.0, 1024.0, nullptr,
         nullptr, false, true},
        {"the next run after one killed while writing",
         [&] {
             MakeOldWorld();
             ChildProcess killed;
             // The killed run is started as the other user, just as a real run is.
             Launch(killed, {"--size", "1024"});
             EXPECT_TRUE(WaitUntil([&] { return FreshHasAFile() || !killed.Running(); }, 60s));
             // SIGKILL cannot be caught, so the killed run can clear nothing. The next EXPECT
             // shows it did leave its fresh folder behind.
             kill(killed.Pid(), SIGKILL);
             killed.WaitForExit(10s);
             EXPECT_TRUE(FreshHasAFile()) << "the killed run left nothing to clear";
             // The run under test must clear that leftover. After it, only world may remain in
             // worlds.
             return std::vector<std::string>{"--size", "32"};
         },
         0, {}, After::NewWorld},
        {"US survey feet under a compound system (EPSG:2232+6360), on the warped path",
         [&] {
             // The compound system names a unit for heights as well as for coordinates. The
             // expected messages report the heights converted from US survey feet.
             feetGrid("feet.tif", "EPSG:2232+6360");
             return std::vector<std::string>{"--heightmap", inputs + "/feet.tif"};
         },
         0, {"through a transverse Mercator projection", "heights taken in US survey foot", "heights 1524 m to 1828.8 m"},
         After::NewWorld},
        {"feet with no unit for the heights, on a State Plane grid in feet (EPSG:2232)",
         [&] {
             // With only a horizontal system, heights must take the coordinates' unit, and the
             // message says so.
             feetGrid("feet.tif", "EPSG:2232");
             return std::vector<std::string>{"--heightmap", inputs + "/feet.tif"};
         },
         0, {"heights taken in US survey foot, its coordinates' unit, as it names none for its heights",
             "heights 1524 m to 1828.8 m"},
         After::NewWorld},
        {"one +inf among 12,321 heights",
         [&] {
             // HUGE_VAL stored as Float32 is +infinity at one point. The rest run from 100 + 0 + 0
             // to 100 + 110 + 110, that is, 100 to 320 m.
             grid111("inf.tif", [](int c, int r) { return c == 50 && r == 50 ? HUGE_VAL : 100.0 + c + r; },
                     GDT_Float32);
             return std::vector<std::string>{"--heightmap", inputs + "/inf.tif"};
         },
         0, {"111 x 111 points", "of the 12321 points read, 1 is infinite: taken for voids", "heights 100 m to 320 m"},
         After::NewWorld},
        {"one -32768 among heights of 3 to 37 m, with no no-data value",
         [&] {
             // Integer division keeps heights whole: column 0 gives 3, column 110 gives 3 + 3740 /
             // 110 = 37. One point at column 20, row 30 holds -32768, with no no-data value set.
             grid111("voids.tif", [](int c, int r) { return c == 20 && r == 30 ? -32768.0 : 3 + c * 34 / 110; },
                     GDT_Int16);
             return std::vector<std::string>{"--heightmap", inputs + "/voids.tif"};
         },
         0, {"111 x 111 points", "1 holds a value no terrain on Earth has (-32768", "heights 3 m to 37 m"},
         After::NewWorld},
        {"every point -32768, with no no-data value",
         [&] {
             // Every point holds -32768. The refusal counts all 12321 as values no terrain has,
             // not as void, so "every point is void" must not appear.
             grid111("nothing.tif", [](int, int) { return -32768.0; }, GDT_Int16);
             return std::vector<std::string>{"--heightmap", inputs + "/nothing.tif"};
         },
         1, {"nothing.tif: holds no heights: of its 12321 points, 12321 hold values no terrain on Earth has"},
         After::NoWorld},
        {"a whole-world grid, 180 W to 180 E, 90 S to 90 N",
         [&] {
             // 720 x 360 points keep the 2:1 shape, and 512 x 256 is expected. The levels advice
             // must appear as well.
             wholeWorld("earth.tif", 90, 360);
             return std::vector<std::string>{"--heightmap", inputs + "/earth.tif"};
         },
         0, {"512 x 256 points from", "laid out in longitude and latitude (plate carree)", levelsAdvice},
         After::NewWorld},
        {"a whole-world grid cut to 85 degrees",
         [&] {
             // 720 x 340 scaled to 512 columns gives 512 x 340 / 720, about 241.8 rows, and 241 is
             // expected.
             wholeWorld("earth85.tif", 85, 340);
             return std::vector<std::string>{"--heightmap", inputs + "/earth85.tif"};
         },
         0, {"512 x 241 points from", "11.5 at its farthest, 85 degrees"}, After::NewWorld},
        {"a world in Web Mercator", [&] {
             // 360 cells of 111319.49 m span about 40075016 m, the full Web Mercator width from
             // -20037508.34. Worldgen must refuse and give the exact gdalwarp command to turn it
             // into longitude and latitude.
             WriteGeoTiff(inputs + "/mercator.tif",
                          Raster(360, 360, "EPSG:3857", {-20037508.34, 111319.49, 0, 20037508.34, 0, -111319.49},
                                 [](int c, int r) { return 2000.0 * std::sin(c / 20.0) * std::cos(r / 15.0); }));
             return std::vector<std::string>{"--heightmap", inputs + "/mercator.tif"};
         },
         1, {"gdalwarp -t_srs EPSG:4326 -r average " + inputs + "/mercator.tif lonlat.tif"}, After::NoWorld, 60.0,
         1024.0, nullptr,
         [&](const Outcome&) {
             // Runs the advice word for word in inputs, so lonlat.tif lands beside the input.
             Gdal({"gdalwarp", "-q", "-t_srs", "EPSG:4326", "-r", "average", inputs + "/mercator.tif",
                   "lonlat.tif"});
             // Written to the advised folder, which is removed after every case, so it never
             // counts as left beside the world.
             const WorldgenRun advised = RunWorldgen({Path("advised"), "--heightmap", inputs + "/lonlat.tif"});
             EXPECT_EQ(advised.Code, 0) << advised.Stderr;
             EXPECT_NE(advised.Stdout.find("laid out in longitude and latitude"), std::string::npos) << advised.Stdout;
         }},
        {"a regional survey at true scale, 4 km cells",
         [&] {
             WriteGeoTiff(inputs + "/range.tif",
                          Raster(250, 250, Metric, {500000, 4000, 0, 5100000, 0, -4000}, [](int c, int r) {
                              // A hill 2800 m high and 30 cells wide on ground at 1500 m, spanning
                              // 1500 to 4300 m over 1000 km of 4 km cells. This is a height range
                              // a 256-level map renders in few levels.
                              return 1500.0 + 2800.0 * std::exp(-((c - 125.0) * (c - 125.0) + (r - 125.0) * (r - 125.0)) /
                                                                (2 * 30.0 * 30.0));
                          }));
             return std::vector<std::string>{"--heightmap", inputs + "/range.tif"};
         },
         0, {"of the 256 levels at exaggeration 1 (all of them mud): it looks terraced; --exaggeration"},
         After::NewWorld, 60.0, 1024.0, nullptr,
         [&](const Outcome& run) {
             const double used = NumberAfter(run.Said, "uses only ");
             // Below 64 of 256 levels is the terracing the warning is about.
             EXPECT_LT(used, 64);
             const double advised = NumberAfter(run.Said, "it looks terraced; --exaggeration ");
             ASSERT_TRUE(std::isfinite(advised)) << run.Said;
             const WorldgenRun again = RunWorldgen({Path("advised"), "--heightmap", inputs + "/range.tif",
                                                    "--exaggeration", std::to_string(advised)});
             EXPECT_EQ(again.Code, 0) << again.Stderr;
             // With the advised exaggeration, at least 192 levels must be used, showing the advice
             // works.
             EXPECT_GE(NumberAfter(again.Stdout, " are levels 0 to "), 192) << again.Stdout;
         }},
    };

    for (const Case& c : cases) {
        // Every failure below is labelled with the case's name.
        SCOPED_TRACE(c.Name);
        // inputs and worlds start empty in every case. mine is not reset, so a change made in one
        // case would carry on into every later case.
        fs::remove_all(Path("inputs"));
        fs::remove_all(Path("worlds"));
        fs::create_directories(Path("inputs"));
        fs::create_directories(Path("worlds"));
        // Prepare runs before the snapshots, so everything it made, old worlds included, is the
        // baseline.
        const std::vector<std::string> arguments = c.Prepare();
        const auto inputsBefore = Snapshot(Path("inputs"));
        const auto mineBefore = Snapshot(Path("mine"));
        // Empty for cases with no old world, since Snapshot of a missing folder is empty.
        const auto worldBefore = Snapshot(World());

        const Outcome run = Worldgen(arguments, c.During, c.FullDisk);
        // The world folder is left out because it is meant to change. Only inputs and mine must
        // stay as they were.
        const bool outsideTouched = Snapshot(Path("inputs")) != inputsBefore || Snapshot(Path("mine")) != mineBefore;
        // The figures are printed for every case, pass or fail.
        std::printf("[ figures  ] %s: exit %d, %.2f s, peak %.0f MiB, files outside the world %s\n", c.Name,
                    run.Code.value_or(-1), run.Seconds, run.PeakMiB, outsideTouched ? "TOUCHED" : "untouched");
        std::printf("%s", run.Said.c_str());

        // Comparing an empty optional with an int fails, so a run that had to be killed never
        // matches.
        EXPECT_EQ(run.Code, c.Code) << run.Said;
        for (const std::string& text : c.Says) EXPECT_NE(run.Said.find(text), std::string::npos) << text << "\n" << run.Said;
        if (!c.AllVoid) {
            EXPECT_EQ(run.Said.find("every point is void"), std::string::npos) << run.Said;
        }
        EXPECT_LT(run.Seconds, c.MaxSeconds);
        EXPECT_LT(run.PeakMiB, c.MaxPeakMiB);
        EXPECT_FALSE(outsideTouched) << "a file outside the world changed";
        // Nothing of ours is left beside the world.
        for (const auto& entry : fs::directory_iterator(Path("worlds"))) {
            EXPECT_EQ(entry.path().filename(), "world") << "left behind: " << entry.path();
        }
        switch (c.World) {
            case After::NoWorld: EXPECT_FALSE(fs::exists(World())); break;
            // Byte for byte, including link targets and kinds, against the snapshot taken before
            // the run.
            case After::OldWorld: EXPECT_EQ(Snapshot(World()), worldBefore) << "the old world changed"; break;
            case After::NewWorld:
                // Checked with lstat, so a file left as a link, FIFO or folder fails.
                for (const char* file : WorldFiles) EXPECT_TRUE(IsPlainFile(World() + "/" + file)) << file;
                break;
        }
        // A case's own check runs last, after the general ones, so its advice is tried on a run
        // already checked.
        if (c.Check) c.Check(run);
        // Removed here because advised checks write worlds there, and the next case must not see
        // them.
        fs::remove_all(Path("advised"));
    }
}

}  // namespace

namespace {

// A world's map as its picture holds it, top row (north) first, each row
// from the west: the map mirrored and turned back.
std::vector<std::vector<int>> MapAsInputShows(const std::string& world) {
    std::vector<std::vector<int>> rows;
    // A failed load gives an empty result, which LargestDifference treats as a mismatch.
    FIBITMAP* map = FreeImage_Load(FIF_BMP, (world + "/MAP/map.bmp").c_str(), 0);
    if (!map) return rows;
    const int width = static_cast<int>(FreeImage_GetWidth(map)), height = static_cast<int>(FreeImage_GetHeight(map));
    // FreeImage stores scan lines bottom-up, so the last line is the top of the picture and is
    // read first.
    for (int r = height - 1; r >= 0; --r) {
        const BYTE* line = FreeImage_GetScanLine(map, r);
        rows.emplace_back();
        // Each row is read from the right, undoing the map's mirroring. Every pixel is taken as
        // one byte.
        for (int c = width - 1; c >= 0; --c) rows.back().push_back(line[c]);
    }
    FreeImage_Unload(map);
    return rows;
}

int LargestDifference(const std::vector<std::vector<int>>& a, const std::vector<std::vector<int>>& b) {
    // 1000 is more than any difference between byte values, so differing shapes or an empty map
    // fail any tolerance check. Only the first rows' widths are compared.
    if (a.size() != b.size() || a.empty() || a[0].size() != b[0].size()) return 1000;
    int largest = 0;
    for (size_t r = 0; r < a.size(); ++r)
        for (size_t c = 0; c < a[r].size(); ++c) largest = std::max(largest, std::abs(a[r][c] - b[r][c]));
    return largest;
}

// Survey grids as they are: a grid that stays aligned keeps every row and
// column; tiles join into what one raster of both gives, on either path,
// a cliff along the line where they meet included; the warped map says how
// much of the input its rectangle holds; --start=X,Y is --start X,Y.
TEST(WorldgenSurveyTest, GridsKeepTheirPointsAndTilesJoinWithoutASeam) {
    ScratchDirectory dir;
    // FreeImage must be initialised before MapAsInputShows loads any map. An ASSERT that ends the
    // test early skips the DeInitialise at the end.
    FreeImage_Initialise();
    // 111 x 111 points of 100 m in UTM zone 32, 0.7 degrees east of its
    // meridian: its columns turn half a degree from north.
    WriteGeoTiff(dir.File("turned.tif"), Raster(111, 111, "EPSG:32632", {555000, 100, 0, 4990000, 0, -100},
                                                [](int c, int r) { return 100.0 + c + r; }));
    // The world must keep all 111 x 111 points, both in the message and in the map.
    const WorldgenRun turned = RunWorldgen({dir.File("turned"), "--heightmap", dir.File("turned.tif")});
    EXPECT_EQ(turned.Code, 0) << turned.Stderr;
    EXPECT_NE(turned.Stdout.find("111 x 111 points"), std::string::npos) << turned.Stdout;
    const auto turnedMap = MapAsInputShows(dir.File("turned"));
    // ASSERT, since the row index below would be out of range on an empty map.
    ASSERT_EQ(turnedMap.size(), 111u);
    EXPECT_EQ(turnedMap[0].size(), 111u);

    // A cliff of 1000 m where a north and a south tile meet: one raster of
    // both, and the two tiles joined, at a size whose cells straddle the
    // line.
    struct Join {
        const char* Name;
        std::string System;
        double West, North, Step;
        // Metric: 100 points of 30 m, a 3000 m tile. Degrees: 300 points of 1/300 degree, a
        // 1-degree tile.
        int Side;  // a tile's, in points
        const char* Size;
    };
    // Sizes 37 and 43 do not divide a 200- or 600-point column evenly, so map cells fall across
    // the line between the tiles.
    const Join joins[] = {{"aligned, in metres", Metric, 500000, 5100000, 30, 100, "37"},
                          {"warped, in degrees", "EPSG:4326", 7, 47, 1.0 / 300, 300, "43"}};
    for (const Join& join : joins) {
        SCOPED_TRACE(join.Name);
        const auto cliff = [&](int offset) {
            // A row is at 500 m + c above the line and at 1500 m + c below it. With offset 0 a
            // tile is all low, and with offset Side all high, so the two tiles together hold
            // exactly what the whole raster holds. join is captured by reference and lives through
            // the whole iteration.
            return [&join, offset](int c, int r) { return (r + offset < join.Side ? 500.0 : 1500.0) + c; };
        };
        const double tile = join.Side * join.Step;
        // The whole raster is 2 x Side points tall from the same north edge as the north tile.
        WriteGeoTiff(dir.File("whole.tif"), Raster(join.Side, 2 * join.Side, join.System,
                                                   {join.West, join.Step, 0, join.North, 0, -join.Step}, cliff(0)));
        WriteGeoTiff(dir.File("north.tif"), Raster(join.Side, join.Side, join.System,
                                                   {join.West, join.Step, 0, join.North, 0, -join.Step}, cliff(0)));
        // The south tile starts one tile's height further south and carries on with the high side
        // of the cliff.
        WriteGeoTiff(dir.File("south.tif"),
                     Raster(join.Side, join.Side, join.System, {join.West, join.Step, 0, join.North - tile, 0, -join.Step},
                            cliff(join.Side)));
        // Worlds from the previous join are removed so each run writes a fresh world.
        for (const char* name : {"whole", "joined"}) fs::remove_all(dir.File(name));
        const WorldgenRun whole =
            RunWorldgen({dir.File("whole"), "--heightmap", dir.File("whole.tif"), "--size", join.Size, "--heights", "0:2000"});
        const WorldgenRun joined = RunWorldgen({dir.File("joined"), "--heightmap", dir.File("north.tif"),
                                                dir.File("south.tif"), "--size", join.Size, "--heights", "0:2000"});
        ASSERT_EQ(whole.Code, 0) << whole.Stderr;
        ASSERT_EQ(joined.Code, 0) << joined.Stderr;
        // At most one level of difference anywhere, the cliff included, means the join leaves no
        // seam.
        EXPECT_LE(LargestDifference(MapAsInputShows(dir.File("whole")), MapAsInputShows(dir.File("joined"))), 1);
    }

    // Two degrees by one at 45.5 N through the warper: the rectangle holds
    // what its cells cover of the footprint's area.
    WriteGeoTiff(dir.File("degrees.tif"),
                 Raster(600, 300, "EPSG:4326", {7, 1.0 / 300, 0, 46, 0, -1.0 / 300}, [](int c, int r) { return 100.0 + c + r; }));
    const WorldgenRun warped = RunWorldgen({dir.File("warped"), "--heightmap", dir.File("degrees.tif")});
    ASSERT_EQ(warped.Code, 0) << warped.Stderr;
    // The two entries, multiplied, give the area of one square degree at 45.5 N, so twice that is
    // the footprint in square metres.
    const auto perDegree = MetresPerDegree(45.5);
    // The cell size, the column count at the start of the summary, and the row count after the
    // columns and " x " are all read from worldgen's own output.
    const double cell = NumberAfter(warped.Stdout, "a cell is ");
    const double columns = NumberAfter(warped.Stdout, "orvalle-worldgen: ");
    const double rows = NumberAfter(warped.Stdout, std::to_string(static_cast<int>(columns)) + " x ");
    // Percentage of the footprint the map covers: columns x rows x cell² over the footprint's
    // area, times 100.
    const double held = 100.0 * columns * rows * cell * cell / (2 * perDegree[0] * perDegree[1]);
    const double said = NumberAfter(warped.Stdout, "the north-up rectangle of the map holds ");
    // The printed percentage must be within half a point of the one recomputed here, and above 90.
    EXPECT_NEAR(said, held, 0.5) << warped.Stdout;
    EXPECT_GT(said, 90.0);
    // turned's output is reused here, and it must say nothing of a rectangle.
    EXPECT_EQ(turned.Stdout.find("north-up rectangle"), std::string::npos) << "an aligned grid cuts nothing away";

    // --start=X,Y, as the shells' completion writes it.
    const WorldgenRun spaced =
        RunWorldgen({dir.File("spaced"), "--heightmap", dir.File("degrees.tif"), "--start", "7.5,45.6"});
    // The same start, given with = in one word, must produce an identical save.dat.
    const WorldgenRun joinedStart =
        RunWorldgen({dir.File("equals"), "--heightmap", dir.File("degrees.tif"), "--start=7.5,45.6"});
    ASSERT_EQ(spaced.Code, 0) << spaced.Stderr;
    ASSERT_EQ(joinedStart.Code, 0) << joinedStart.Stderr;
    EXPECT_EQ(ReadFileBytes(dir.File("spaced/save.dat")), ReadFileBytes(dir.File("equals/save.dat")));
    // A run without --start must differ, which shows the start point reached save.dat at all.
    EXPECT_NE(ReadFileBytes(dir.File("spaced/save.dat")), ReadFileBytes(dir.File("warped/save.dat")));
    FreeImage_DeInitialise();
}

}  // namespace
