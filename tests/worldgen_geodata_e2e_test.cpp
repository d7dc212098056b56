// Worlds made from elevation models with a place on the ground: GeoTIFFs
// written here through GDAL in a metric and a geographic coordinate system,
// and SRTM tiles, run through the real world generator and read back
// through the program's own loader and "save.dat"; and the program walking
// such a world, as a user meets it.
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terrain/terrain.h"
#include "tests/support/geo_rasters.h"
#include "tests/support/gl_test.h"
#include "tests/support/saved_record.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/world_reading.h"
#include "tests/support/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Metres east and north in a transverse Mercator projection whose origin is
// the north-west corner of every metric raster here, true to scale there
// (UTM's own scale, 0.9996 at its central meridian, would make a 30 m pixel
// 30.012 m of ground).
constexpr const char* Metric =
    "+proj=tmerc +lat_0=46 +lon_0=9 +k=1 +x_0=500000 +y_0=5100000 +ellps=WGS84 +units=m +no_defs";
constexpr double OriginEast = 500000.0;
constexpr double OriginNorth = 5100000.0;

GeoRaster MetricRaster(int width, int height, double spacing, std::function<double(int, int)> value) {
    GeoRaster raster;
    raster.Width = width;
    raster.Height = height;
    raster.System = Metric;
    raster.Affine = {OriginEast, spacing, 0, OriginNorth, 0, -spacing};
    raster.Value = std::move(value);
    return raster;
}

GeoRaster LatLonRaster(int width, int height, double west, double north, double step,
                       std::function<double(int, int)> value) {
    GeoRaster raster;
    raster.Width = width;
    raster.Height = height;
    raster.System = "EPSG:4326";
    raster.Affine = {west, step, 0, north, 0, -step};
    raster.Value = std::move(value);
    return raster;
}

// The metres one pixel value rises for cells of cell metres, true to scale:
// a unit is cell / 20 metres, a value 0.78125 units.
double MetresPerLevel(double cell) { return 0.78125 * cell / 20.0; }

std::string Text(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

class GeoWorldTest : public GlTest {
protected:
    std::string File(const std::string& name) const { return dir.File(name); }

    // Makes a world of the arguments after its folder; fails the test where
    // the world generator refuses.
    GroundLevels Make(const std::string& world, const std::vector<std::string>& arguments,
                      WorldgenRun* said = nullptr) {
        std::vector<std::string> all{File(world)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const WorldgenRun run = RunWorldgen(all);
        if (said) *said = run;
        EXPECT_EQ(run.Code, 0) << run.Stderr;
        if (run.Code != 0) return {};
        return LoadGroundLevels(File(world));
    }

    ScratchDirectory dir;
};

// The input's north-west corner, the top-left of a picture, must lie ahead
// and on the left as the walk starts facing north: the far edge (the grid's
// last row) and +x (its last column). The other corners stay low.
TEST_F(GeoWorldTest, NorthWestCornerLiesAheadOnTheLeft) {
    auto block = [](int column, int row) { return column < 20 && row < 16 ? 200.0 : 100.0; };
    WriteGeoTiff(File("metric.tif"), MetricRaster(100, 80, 30.0, block));
    // 3 arc-seconds at 46 degrees north: cells longer than they are wide.
    WriteGeoTiff(File("degrees.tif"), LatLonRaster(100, 80, 7.0, 46.0, 1.0 / 1200, block));
    std::string pgm = "P2\n100 80\n255\n";
    for (int r = 0; r < 80; ++r) {
        for (int c = 0; c < 100; ++c) pgm += block(c, r) > 150 ? "200 " : "0 ";
        pgm += "\n";
    }
    WriteFileBytes(File("picture.pgm"), pgm);

    for (const char* input : {"metric.tif", "degrees.tif", "picture.pgm"}) {
        SCOPED_TRACE(input);
        const GroundLevels ground = Make(std::string("world-") + input, {"--heightmap", File(input)});
        ASSERT_GT(ground.Rows, 10);
        const int lastRow = ground.Rows - 1, lastColumn = ground.Columns - 1;
        EXPECT_GT(ground.At(lastRow, lastColumn), 0) << "the north-west corner is not ahead on the left";
        EXPECT_EQ(ground.At(lastRow, 0), 0);
        EXPECT_EQ(ground.At(0, lastColumn), 0);
        EXPECT_EQ(ground.At(0, 0), 0);
        // The block is a fifth of the input's width and of its height.
        int wide = 0, deep = 0;
        while (wide < ground.Columns && ground.At(lastRow, lastColumn - wide) > 0) ++wide;
        while (deep < ground.Rows && ground.At(lastRow - deep, lastColumn) > 0) ++deep;
        EXPECT_NEAR(wide, 0.2 * ground.Columns, 2.0);
        EXPECT_NEAR(deep, 0.2 * ground.Rows, 2.0);
    }
}

// A grid in degrees at 46 degrees north has its points 64 m apart east to
// west and 93 m north to south: its cells are the square between the two
// (the geometric mean, 77 m), which keeps its number of points, not the
// shorter spacing, which would only interpolate.
TEST_F(GeoWorldTest, AGridInDegreesKeepsItsNumberOfPoints) {
    constexpr double Step = 1.0 / 1200, Middle = 46.0 - 40 * Step;
    WriteGeoTiff(File("degrees.tif"),
                 LatLonRaster(100, 80, 7.0, 46.0, Step, [](int c, int r) { return 100.0 + (c + r) % 7; }));
    WorldgenRun said;
    const GroundLevels ground = Make("degrees", {"--heightmap", File("degrees.tif")}, &said);
    const auto perDegree = MetresPerDegree(Middle);
    const double across = perDegree[0] * Step, along = perDegree[1] * Step, cell = std::sqrt(across * along);
    EXPECT_NE(said.Stdout.find("the cell size: the data's own spacing"), std::string::npos) << said.Stdout;
    EXPECT_NE(said.Stdout.find("a cell is " + Text(std::round(cell * 100) / 100)), std::string::npos) << said.Stdout;
    EXPECT_EQ(ground.Columns, static_cast<int>(100 * across / cell));  // 83
    EXPECT_EQ(ground.Rows, static_cast<int>(80 * along / cell));       // 95
}

// At 60 degrees north a degree of longitude is half as long on the ground as
// a degree of latitude: a round hill on the ground must come out round, not
// twice as wide.
TEST_F(GeoWorldTest, RoundHillStaysRoundAtHighLatitude) {
    const double lon0 = 10.5, lat0 = 60.5, radius = 20000.0, step = 1.0 / 240;
    const auto perDegree = MetresPerDegree(lat0);
    WriteGeoTiff(File("north.tif"), LatLonRaster(240, 240, 10.0, 61.0, step, [&](int c, int r) {
                     const double east = (10.0 + (c + 0.5) * step - lon0) * perDegree[0];
                     const double north = (61.0 - (r + 0.5) * step - lat0) * perDegree[1];
                     return std::hypot(east, north) < radius ? 500.0 : 0.0;
                 }));
    // At the default size, and at one whose cells are many points of the
    // data wide, which the warper takes from a copy averaged down first.
    for (const std::vector<std::string>& size : {std::vector<std::string>{}, {"--size", "60"}}) {
        SCOPED_TRACE(size.empty() ? "default size" : "--size 60");
        std::vector<std::string> arguments{"--heightmap", File("north.tif")};
        arguments.insert(arguments.end(), size.begin(), size.end());
        WorldgenRun said;
        const GroundLevels ground = Make("north" + std::to_string(size.size()), arguments, &said);
        ASSERT_GT(ground.Rows, 50);
        auto hillCells = [&](bool alongRow) {
            int count = 0;
            const int length = alongRow ? ground.Columns : ground.Rows;
            for (int k = 0; k < length; ++k) {
                const int level = alongRow ? ground.At(ground.Rows / 2, k) : ground.At(k, ground.Columns / 2);
                count += level > ground.At(0, 0);
            }
            return count;
        };
        EXPECT_NEAR(hillCells(true), hillCells(false), 2.0) << said.Stdout;
        // The map is half as wide as it is long, as the degree square is.
        EXPECT_NEAR(static_cast<double>(ground.Columns) / ground.Rows, perDegree[0] / perDegree[1], 0.02);
    }
}

// True to scale: a cell of 30 m is 20 units, so a unit is 1.5 m across and
// up, and a pixel value rises 0.78125 x 1.5 m. Heights rising one value a
// point from 500 m land on those values, counted from the lowest.
TEST_F(GeoWorldTest, KnownReliefLandsOnItsLevelsAtTrueScale) {
    GeoRaster raster = MetricRaster(60, 40, 30.0, [](int c, int r) { return 500.0 + MetresPerLevel(30.0) * (c + r); });
    raster.Type = GDT_Float32;
    WriteGeoTiff(File("plane.tif"), raster);
    struct Case {
        std::vector<std::string> Arguments;
        int LevelsAPoint;
        const char* Says;
    };
    const Case cases[] = {
        {{}, 1, "a cell is 30 m (20 units): 1 unit is 1.5 m across and 1.5 m up, exaggeration 1"},
        {{"--exaggeration", "2"}, 2, "a cell is 30 m (20 units): 1 unit is 1.5 m across and 0.75 m up, exaggeration 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        std::vector<std::string> arguments{"--heightmap", File("plane.tif")};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        WorldgenRun said;
        const Levels levels = AsInputShows(Make("plane" + std::to_string(c.LevelsAPoint), arguments, &said));
        EXPECT_NE(said.Stdout.find(c.Says), std::string::npos) << said.Stdout;
        ASSERT_EQ(levels.size(), 40u);
        ASSERT_EQ(levels[0].size(), 60u);
        for (int r = 0; r < 40; ++r) {
            for (int col = 0; col < 60; ++col) {
                ASSERT_EQ(levels[static_cast<size_t>(r)][static_cast<size_t>(col)], c.LevelsAPoint * (col + r))
                    << "row " << r << ", column " << col;
            }
        }
    }
}

// The same ground, 500 m rising one level (at 30 m cells) a point east and
// south, as surveys store it: in metres, in feet, in decimetres with a
// scale of 0.1, in tenths of a foot above 1300 ft (a scale and an offset);
// as one raster and as two tiles side by side, joined. Every one is the
// same world in metres: at true scale its levels count from the lowest
// point, and --heights 520:640 spreads those metres over the 256 levels,
// clamping beyond.
TEST_F(GeoWorldTest, HeightsInFeetOrScaledValuesBecomeMetresAloneAndJoined) {
    constexpr int Width = 120, Height = 40, TileWidth = 60;
    constexpr double Spacing = 30.0, Foot = 0.3048;
    const auto metres = [](int c, int r) { return 500.0 + MetresPerLevel(Spacing) * (c + r); };
    struct Encoding {
        const char* Name;
        GDALDataType Type;
        std::string Unit;
        std::optional<double> Scale, Offset;
        std::function<double(double metres)> Stored;  // what the file holds for a height
        std::function<double(double stored)> Metres;  // and what that is in metres
    };
    const Encoding encodings[] = {
        {"metres", GDT_Float32, "m", std::nullopt, std::nullopt, [](double m) { return m; },
         [](double v) { return v; }},
        {"feet", GDT_Float32, "ft", std::nullopt, std::nullopt, [&](double m) { return m / Foot; },
         [&](double v) { return v * Foot; }},
        {"decimetres with a scale", GDT_Int16, "", 0.1, std::nullopt, [](double m) { return std::round(m * 10); },
         [](double v) { return v * 0.1; }},
        {"tenths of a foot above 1300 ft", GDT_Int16, "ft", 0.1, 1300.0,
         [&](double m) { return std::round((m / Foot - 1300) * 10); }, [&](double v) { return (v * 0.1 + 1300) * Foot; }},
    };
    for (const Encoding& e : encodings) {
        // What the file holds, as GDAL writes it, read back in metres.
        const auto stored = [&](int c, int r) {
            const double value = e.Stored(metres(c, r));
            return e.Type == GDT_Float32 ? double{static_cast<float>(value)} : value;
        };
        const auto raster = [&](int west, int width) {
            GeoRaster made = MetricRaster(width, Height, Spacing, [=](int c, int r) { return stored(west + c, r); });
            made.Affine[0] += west * Spacing;
            made.Type = e.Type;
            made.Unit = e.Unit;
            made.Scale = e.Scale;
            made.Offset = e.Offset;
            return made;
        };
        const std::string name = std::string(e.Name);
        WriteGeoTiff(File(name + ".tif"), raster(0, Width));
        WriteGeoTiff(File(name + " west.tif"), raster(0, TileWidth));
        WriteGeoTiff(File(name + " east.tif"), raster(TileWidth, Width - TileWidth));
        const double lowest = e.Metres(stored(0, 0));
        for (const bool joined : {false, true}) {
            for (const bool ranged : {false, true}) {
                const std::string world = name + (joined ? ", joined" : "") + (ranged ? ", --heights 520:640" : "");
                SCOPED_TRACE(world);
                std::vector<std::string> arguments{"--heightmap"};
                if (joined) {
                    arguments.insert(arguments.end(), {File(name + " west.tif"), File(name + " east.tif")});
                } else {
                    arguments.push_back(File(name + ".tif"));
                }
                if (ranged) arguments.insert(arguments.end(), {"--heights", "520:640"});
                const Levels levels = AsInputShows(Make(world, arguments));
                ASSERT_EQ(levels.size(), static_cast<size_t>(Height));
                ASSERT_EQ(levels[0].size(), static_cast<size_t>(Width));
                for (int r = 0; r < Height; ++r) {
                    for (int c = 0; c < Width; ++c) {
                        const double height = e.Metres(stored(c, r));
                        const double level = ranged ? std::clamp((height - 520) * 255 / 120, 0.0, 255.0)
                                                    : (height - lowest) / MetresPerLevel(Spacing);
                        ASSERT_NEAR(levels[static_cast<size_t>(r)][static_cast<size_t>(c)], level, 0.5001)
                            << "row " << r << ", column " << c << ": " << height << " m";
                    }
                }
            }
        }
    }
}

// 3000 m of relief needs cells of 3000 x 20 / (0.78125 x 255) = 301.2 m to
// fit the 256 levels at true scale: the default cells grow to that (six of
// them fit in the 2 km wall, centred on it), and to twice that at an
// exaggeration of 2; a size that cannot hold it is refused with what would
// fit, which then does.
TEST_F(GeoWorldTest, ReliefTooTallForTheDefaultCellsGetsLargerCells) {
    WriteGeoTiff(File("wall.tif"), MetricRaster(200, 200, 10.0, [](int c, int) { return 3000.0 * c / 199; }));
    WorldgenRun said;
    const GroundLevels ground = Make("wall", {"--heightmap", File("wall.tif")}, &said);
    EXPECT_NE(said.Stdout.find("a cell is 301.2 m"), std::string::npos) << said.Stdout;
    EXPECT_EQ(ground.Columns, 6);  // 2000 m / 301.2 m
    EXPECT_EQ(ground.Rows, 6);
    // The first and last cells' centres lie five cells apart on the slope.
    const double cell = 3000.0 * 20 / (0.78125 * 255), slope = 3000.0 / (199 * 10.0);
    const Levels levels = AsInputShows(ground);
    for (const auto& row : levels) {
        for (size_t c = 1; c < row.size(); ++c) EXPECT_GT(row[c], row[c - 1]) << "clipped or flattened";
        EXPECT_EQ(row.front(), 0);
        EXPECT_NEAR(row.back(), 5 * cell * slope / MetresPerLevel(cell), 1.0);
    }

    // Exaggerated twice, the relief needs cells twice as large: three of
    // them, whose first and last centres lie two cells apart.
    const GroundLevels doubled = Make("wall2", {"--heightmap", File("wall.tif"), "--exaggeration", "2"}, &said);
    EXPECT_NE(said.Stdout.find("a cell is 602.4 m"), std::string::npos) << said.Stdout;
    EXPECT_EQ(doubled.Columns, 3);  // 2000 m / 602.4 m
    for (const auto& row : AsInputShows(doubled)) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row.front(), 0);
        EXPECT_NEAR(row.back(), 2 * (2 * cell) * slope * 2 / MetresPerLevel(2 * cell), 1.0);
    }

    const WorldgenRun refused = RunWorldgen({File("refused"), "--heightmap", File("wall.tif"), "--size", "100"});
    EXPECT_NE(refused.Code, 0);
    EXPECT_FALSE(fs::exists(File("refused")));
    EXPECT_NE(refused.Stderr.find("too tall for 100 x 100 points at exaggeration 1"), std::string::npos)
        << refused.Stderr;
    const size_t fits = refused.Stderr.find("What fits: --size 6 or fewer, --exaggeration ");
    ASSERT_NE(fits, std::string::npos) << refused.Stderr;
    const std::string exaggeration =
        refused.Stderr.substr(fits + 45, refused.Stderr.find(' ', fits + 45) - (fits + 45));
    for (const std::vector<std::string>& fitting :
         {std::vector<std::string>{"--size", "6"}, {"--size", "100", "--exaggeration", exaggeration},
          {"--size", "100", "--heights", "0:3000"}}) {
        SCOPED_TRACE(fitting.back());
        std::vector<std::string> arguments{"--heightmap", File("wall.tif")};
        arguments.insert(arguments.end(), fitting.begin(), fitting.end());
        const Levels fitted = AsInputShows(Make("fits-" + fitting.back(), arguments));
        ASSERT_FALSE(fitted.empty());
        EXPECT_LE(fitted[0].front(), 1);
        EXPECT_GT(fitted[0].back(), 180);
        for (size_t c = 1; c < fitted[0].size(); ++c) EXPECT_GE(fitted[0][c], fitted[0][c - 1]);
    }
}

// A BigTIFF whose voids carry GDAL's no-data value: a hole in the middle of
// flat ground, one in its corner too large for the fill to reach across,
// and scattered single points. Every void becomes ground at the height of
// the known ground around it, from the points that exist and are known
// only: no pits, no slope towards the map's edge, the relief not squeezed.
TEST_F(GeoWorldTest, BigTiffVoidsBecomeTheGroundAroundThem) {
    constexpr double NoData = -9999.0;
    GeoRaster raster = MetricRaster(300, 200, 30.0, [&](int c, int r) {
        const bool middle = c >= 60 && c < 100 && r >= 80 && r < 120, corner = c < 120 && r < 100;
        const bool hole = middle || corner || (c * 7 + r * 13) % 37 == 0;
        if (hole) return NoData;
        const double d2 = (c - 220.0) * (c - 220.0) + (r - 100.0) * (r - 100.0);
        return 400.0 + 200.0 * std::exp(-d2 / (2 * 15.0 * 15.0));
    });
    raster.Type = GDT_Float32;
    raster.NoData = NoData;
    raster.BigTiff = true;
    WriteGeoTiff(File("voids.tif"), raster);
    ASSERT_EQ(ReadFileBytes(File("voids.tif")).substr(0, 4), std::string("II+\0", 4));  // a BigTIFF

    const Levels levels = AsInputShows(Make("voids", {"--heightmap", File("voids.tif")}));
    ASSERT_EQ(levels.size(), 200u);
    ASSERT_EQ(levels[0].size(), 300u);
    int top = 0;
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 300; ++c) {
            const int level = levels[static_cast<size_t>(r)][static_cast<size_t>(c)];
            top = std::max(top, level);
            // Away from the hill the ground is flat at 400 m, the lowest: level 0.
            if (std::hypot(c - 220.0, r - 100.0) > 70.0) {
                ASSERT_EQ(level, 0) << "row " << r << ", column " << c;
            }
        }
    }
    EXPECT_NEAR(top, 200.0 / MetresPerLevel(30.0), 2.0);
}

std::string SrtmName(int latitude, int longitude) {
    char name[16];
    std::snprintf(name, sizeof name, "N%02dE%03d.hgt", latitude, longitude);
    return name;
}

// Two SRTM tiles side by side join into one world twice as wide, with no
// seam where they meet: the ground rises evenly eastwards across both, and
// a void across the seam is filled like any other. (Two degrees of longitude
// at 45 degrees north turn by more than the aligned resize allows, so this
// world comes through the warper, its edges cut straight inside the
// converging meridians.)
TEST_F(GeoWorldTest, AdjacentHgtTilesJoinWithoutASeam) {
    constexpr int side = 1201;
    for (const int longitude : {6, 7}) {
        WriteSrtmTile(File(SrtmName(45, longitude)), side, [&](int c, int r) {
            const bool void_ = r >= 500 && r < 560 && (longitude == 6 ? c >= 1150 : c < 50);
            return void_ ? SrtmVoid : static_cast<int>(std::lround(100 + 400.0 * (longitude - 6 + c / 1200.0)));
        });
    }
    WorldgenRun said;
    const GroundLevels ground =
        Make("joined", {"--heightmap", File(SrtmName(45, 6)), File(SrtmName(45, 7))}, &said);
    // Two degrees east to west, one north to south: the longer side across.
    const auto perDegree = MetresPerDegree(45.5);
    EXPECT_EQ(ground.Columns, 512) << said.Stdout;
    EXPECT_NEAR(ground.Rows, 512 * perDegree[1] / (2 * perDegree[0]), 1.5);

    const Levels levels = AsInputShows(ground);
    ASSERT_FALSE(levels.empty());
    const double cell = 2 * perDegree[0] / 512;
    int top = 0;
    for (const auto& row : levels) {
        EXPECT_LE(row.front(), 1);
        for (size_t c = 1; c < row.size(); ++c) {
            ASSERT_GE(row[c], row[c - 1]) << "column " << c;
            ASSERT_LE(row[c], row[c - 1] + 1) << "column " << c;
        }
        top = std::max(top, row.back());
    }
    EXPECT_NEAR(top, 800.0 / MetresPerLevel(cell), 2.0);
}

// A 1-arc-second tile (3601 points a side, about 31 x 21 m at 46.5 degrees
// north) becomes a world of at most 512 points a side: 512 north to south,
// and as many east to west as the ground is wide.
TEST_F(GeoWorldTest, OneSecondTileIsWalkableAtItsDefaultSize) {
    WriteSrtmTile(File(SrtmName(46, 7)), 3601, [](int c, int r) { return 1000 + (c / 100 + r / 100) % 5; });
    const GroundLevels ground = Make("tile", {"--heightmap", File(SrtmName(46, 7))});
    const auto perDegree = MetresPerDegree(46.5);
    EXPECT_EQ(ground.Rows, 512);
    EXPECT_NEAR(ground.Columns, 512 * perDegree[0] / perDegree[1], 1.5);
}

// The ground under a point as the program samples it, from the world's map.
float GroundAt(const std::string& world, float x, float z) {
    {
        CurrentDirectory inside(world);
        LoadTerrain(HeightmapPath);
    }
    const float ground = GetHeight(x, z);
    LoadTerrain(nullptr);
    for (int m = 0; m < Terrain.MaterialCount; ++m) Terrain.GroundTextures[m].FreeResource();
    TreeTexture.FreeResource();
    return ground;
}

// The walk starts from the new world's "save.dat": between the grid points
// at its middle (not inside a tree), 1.8 above the ground as the program
// samples it, facing north; or where --start says, in the input's
// coordinates, in degrees, or at a picture's pixel.
TEST_F(GeoWorldTest, NewWorldStartsWhereItSays) {
    GeoRaster raster =
        MetricRaster(90, 70, 30.0, [](int c, int r) { return 300.0 + 40.0 * std::sin(c / 7.0) * std::cos(r / 5.0); });
    raster.Type = GDT_Float32;
    WriteGeoTiff(File("hills.tif"), raster);
    std::string pgm = "P2\n9 7\n255\n";
    for (int k = 0; k < 63; ++k) pgm += std::to_string(k * 4) + (k % 9 == 8 ? "\n" : " ");
    WriteFileBytes(File("small.pgm"), pgm);

    // A world walked before: its old viewpoint gives way to the new start.
    fs::create_directories(File("middle"));
    WriteFileBytes(File("middle/save.dat"), std::string(28, '\x41'));
    Make("middle", {"--heightmap", File("hills.tif")});
    const SavedRecord middle = ReadSavedRecord(File("middle") + "/save.dat");
    EXPECT_EQ(std::fmod(middle.X, 20.0f), 10.0f);
    EXPECT_EQ(std::fmod(middle.Z, 20.0f), 10.0f);
    EXPECT_NEAR(middle.X, 89 * 20 / 2.0, 10.0);
    EXPECT_NEAR(middle.Z, 69 * 20 / 2.0, 10.0);
    EXPECT_EQ(middle.Y, static_cast<float>(double{GroundAt(File("middle"), middle.X, middle.Z)} + 1.8));
    EXPECT_EQ(middle.Yaw, 0.0);
    EXPECT_EQ(middle.Pitch, 0.0);

    // The centre of pixel column 20, row 10: the map's point in its column
    // 89 - 20 (west is +x) and row 69 - 10 (north is +z).
    const double east = OriginEast + 20.5 * 30.0, north = OriginNorth - 10.5 * 30.0;
    const auto degrees = DegreesOf(Metric, east, north);
    struct Case {
        const char* Name;
        std::string Input, Start;
        float X, Z;
    };
    const Case cases[] = {
        {"metres", File("hills.tif"), Text(east) + "," + Text(north), 69 * 20.0f, 59 * 20.0f},
        {"degrees", File("hills.tif"), Text(degrees[0]) + "," + Text(degrees[1]), 69 * 20.0f, 59 * 20.0f},
        {"pixel", File("small.pgm"), "3,2", 5 * 20.0f, 4 * 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(c.Name, {"--heightmap", c.Input, "--start", c.Start});
        const SavedRecord start = ReadSavedRecord(File(c.Name) + "/save.dat");
        EXPECT_NEAR(start.X, c.X, 0.01);
        EXPECT_NEAR(start.Z, c.Z, 0.01);
        EXPECT_EQ(start.Y, static_cast<float>(double{GroundAt(File(c.Name), start.X, start.Z)} + 1.8));
        EXPECT_EQ(start.Yaw, 0.0);
    }
}

// Rasters that go through the warper (a grid in degrees over a degree at
// 60 degrees north; Web Mercator, not true to scale there), each with a
// peak off their middle: --start at the peak, in degrees or in the raster's
// own metres, starts on the map's highest point, and worldgen says where.
TEST_F(GeoWorldTest, AStartOnAWarpedRasterLandsWhereItSays) {
    constexpr double Lon = 10.3, Lat = 60.7, Radius = 3000.0;
    const auto perDegree = MetresPerDegree(Lat);
    // A cone 300 m high on a plain at 100 m, by the ground's distance.
    const auto cone = [&](double lon, double lat) {
        const double east = (lon - Lon) * perDegree[0], north = (lat - Lat) * perDegree[1];
        return 100.0 + 300.0 * std::max(0.0, 1.0 - std::hypot(east, north) / Radius);
    };
    constexpr double Step = 1.0 / 240;
    WriteGeoTiff(File("degrees.tif"), LatLonRaster(240, 240, 10.0, 61.0, Step, [&](int c, int r) {
                     return cone(10.0 + (c + 0.5) * Step, 61.0 - (r + 0.5) * Step);
                 }));
    // Web Mercator on its sphere; 400 m pixels are about 200 m of ground.
    constexpr double R = 6378137.0, Pi = 3.14159265358979323846, Pixel = 400.0;
    const auto mercatorX = [&](double lon) { return R * lon * Pi / 180; };
    const auto mercatorY = [&](double lat) { return R * std::log(std::tan(Pi / 4 + lat * Pi / 360)); };
    GeoRaster mercator;
    mercator.Width = 280;
    mercator.Height = 560;
    mercator.System = "EPSG:3857";
    mercator.Affine = {mercatorX(10.0), Pixel, 0, mercatorY(61.0), 0, -Pixel};
    mercator.Value = [&](int c, int r) {
        const double x = mercator.Affine[0] + (c + 0.5) * Pixel, y = mercator.Affine[3] - (r + 0.5) * Pixel;
        return cone(x / R * 180 / Pi, (2 * std::atan(std::exp(y / R)) - Pi / 2) * 180 / Pi);
    };
    WriteGeoTiff(File("mercator.tif"), mercator);

    struct Case {
        const char* Name;
        const char* Input;
        std::string Start;
    };
    const Case cases[] = {
        {"degrees", "degrees.tif", Text(Lon) + "," + Text(Lat)},
        {"Web Mercator, in degrees", "mercator.tif", Text(Lon) + "," + Text(Lat)},
        {"Web Mercator, in its metres", "mercator.tif", Text(mercatorX(Lon)) + "," + Text(mercatorY(Lat))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WorldgenRun said;
        const GroundLevels ground = Make(c.Name, {"--heightmap", File(c.Input), "--start", c.Start}, &said);
        ASSERT_GT(ground.Rows, 10);
        EXPECT_NE(said.Stdout.find("through a transverse Mercator projection"), std::string::npos) << said.Stdout;
        EXPECT_NE(said.Stdout.find("(60.7 N, 10.3 E), facing north"), std::string::npos) << said.Stdout;
        // The peak's point on the map, in world units.
        int top = 0;
        float peakX = 0, peakZ = 0;
        for (int r = 0; r < ground.Rows; ++r) {
            for (int col = 0; col < ground.Columns; ++col) {
                if (ground.At(r, col) > top) {
                    top = ground.At(r, col);
                    peakX = col * 20.0f;
                    peakZ = r * 20.0f;
                }
            }
        }
        const SavedRecord start = ReadSavedRecord(File(c.Name) + "/save.dat");
        EXPECT_NEAR(start.X, peakX, 20.0f) << said.Stdout;
        EXPECT_NEAR(start.Z, peakZ, 20.0f) << said.Stdout;
    }
}

// Inputs and choices that make no world: each says why, and nothing is
// written. A folder that existed before is left as it was, viewpoint and
// all, whether the input fails or a file cannot be written.
TEST_F(GeoWorldTest, FailuresSayWhyAndLeaveFoldersAsTheyWere) {
    WriteGeoTiff(File("metric.tif"), MetricRaster(20, 20, 30.0, [](int c, int) { return 10.0 * c; }));
    WriteGeoTiff(File("degrees.tif"), LatLonRaster(20, 20, 7.0, 46.0, 1.0 / 1200, [](int, int) { return 1.0; }));
    GeoRaster picture = MetricRaster(20, 20, 30.0, [](int c, int) { return 10.0 * c; });
    picture.System.clear();
    WriteGeoTiff(File("picture.tif"), picture);
    // One point 8000 m above the rest of a 600 m square: cells of 803 m
    // would fit its relief in the levels, and none fits the square.
    GeoRaster spike = MetricRaster(20, 20, 30.0, [](int c, int r) { return c == 5 && r == 5 ? 8010.0 : 10.0; });
    spike.Type = GDT_Float32;
    WriteGeoTiff(File("spike.tif"), spike);

    struct Case {
        std::vector<std::string> Arguments;
        const char* Says;
    };
    const Case cases[] = {
        {{"--heightmap", File("metric.tif"), File("picture.tif")},
         "picture.tif: has no place on the ground (no coordinate system); only georeferenced tiles join"},
        {{"--heightmap", File("metric.tif"), File("degrees.tif")},
         "degrees.tif: is in another coordinate system than"},
        {{"--heightmap", File("metric.tif"), File("missing.tif")}, "missing.tif: No such file"},
        {{"--heightmap", File("metric.tif"), "--start", "0,0"}, "metric.tif: has no point 0,0 on the map"},
        {{"--heightmap", File("spike.tif")},
         "spike.tif: has a relief of 8000 m, too tall for any map at exaggeration 1: it needs cells of"},
        {{"--heightmap", File("metric.tif"), "--start", "7.5,46.0"}, "its corner points lie at 45.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        std::vector<std::string> arguments{File("never")};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const WorldgenRun run = RunWorldgen(arguments);
        EXPECT_NE(run.Code, 0);
        EXPECT_NE(run.Stderr.find(c.Says), std::string::npos) << run.Stderr;
        EXPECT_FALSE(fs::exists(File("never")));
    }

    // An existing folder, with a viewpoint of its own, after a failed run.
    struct Failure {
        const char* Name;
        std::vector<std::string> Arguments;
        bool MapBlocked;  // a file where the map's folder goes
    };
    const Failure failures[] = {
        {"bad input", {"--heightmap", File("missing.tif")}, false},
        {"map not written", {"--heightmap", File("metric.tif")}, true},
        {"generated map not written", {}, true},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.Name);
        const std::string world = File(std::string("kept ") + f.Name);
        fs::create_directories(world);
        WriteFileBytes(world + "/keep.txt", "mine");
        WriteFileBytes(world + "/save.dat", std::string(28, '\x42'));
        if (f.MapBlocked) WriteFileBytes(world + "/MAP", "not a folder");
        std::vector<std::string> arguments{world};
        arguments.insert(arguments.end(), f.Arguments.begin(), f.Arguments.end());
        EXPECT_NE(RunWorldgen(arguments).Code, 0);
        EXPECT_EQ(ReadFileBytes(world + "/keep.txt"), "mine");
        EXPECT_EQ(ReadFileBytes(world + "/save.dat"), std::string(28, '\x42'));
    }
}

// The smallest world has 2 points a side, generated or imported.
TEST_F(GeoWorldTest, TwoPointsASideIsTheSmallestWorld) {
    WriteGeoTiff(File("metric.tif"), MetricRaster(20, 20, 30.0, [](int c, int) { return 10.0 * c; }));
    WriteFileBytes(File("picture.pgm"), "P2\n4 4\n255\n0 1 2 3\n4 5 6 7\n8 9 10 11\n12 13 14 15\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--size", "2"}, {"--size", "2", "--heightmap", File("picture.pgm")},
          {"--size", "2", "--heightmap", File("metric.tif")}}) {
        SCOPED_TRACE(arguments.back());
        const GroundLevels ground = Make("tiny" + std::to_string(arguments.size()), arguments);
        EXPECT_EQ(ground.Columns, 2);
        EXPECT_EQ(ground.Rows, 2);
    }
}

// The share of pixels in a block of the screen that show sky or cloud:
// blue their strongest channel, which no ground, rock or tree has.
double SkyShare(const XScreenshot& shot, int x0, int x1, int y0, int y1) {
    int sky = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x, ++all) {
            const auto p = shot.Pixel(x, y);
            sky += p[2] >= p[0] && p[2] >= p[1];
        }
    }
    return all ? static_cast<double>(sky) / all : 0.0;
}

// The program, on its own X server, in a world made from a GeoTIFF: a high
// ridge covers the west half, the east half rises gently northwards. From
// a start in the east half near the ridge's foot, facing north, the ridge
// fills the left of the screen and the sky the right; holding W walks
// north on the ground.
TEST_F(GeoWorldTest, WalkingNorthTheWestRidgeIsOnTheLeft) {
    const double spacing = 30.0;
    WriteGeoTiff(File("ridge.tif"), MetricRaster(200, 200, spacing, [](int c, int r) {
                     return c < 100 ? 300.0 : 60.0 * (199 - r) / 199;
                 }));
    const double east = OriginEast + 110.5 * spacing, north = OriginNorth - 150.5 * spacing;
    const std::string world = File("ridge");
    Make("ridge", {"--heightmap", File("ridge.tif"), "--start", Text(east) + "," + Text(north)});
    const SavedRecord start = ReadSavedRecord(world + "/save.dat");

    XvfbSession x;
    ASSERT_TRUE(x.Ok()) << x.Error();
    LaunchOptions run;
    run.workingDirectory = world;
    ASSERT_TRUE(x.Launch(run)) << x.Error();
    const XWindowId window = x.WaitForWindow("Orvalle", 120s);
    ASSERT_NE(window, 0u) << x.Program().Stderr();
    XFrameWatch frames(x, window);
    ASSERT_TRUE(frames.Ok());
    // The start view once two frames show it alike: a busy machine may
    // still be laying out the first.
    const XScreenshot shot = frames.SettledPicture(120s);
    ASSERT_GT(shot.width, 0) << "no two frames alike";
    // A band above the horizon, which lies across the middle of the screen.
    const int third = shot.width / 3, horizon = shot.height / 2;
    const double left = SkyShare(shot, 0, third, horizon - 150, horizon - 60);
    const double right = SkyShare(shot, 2 * third, shot.width, horizon - 150, horizon - 60);
    EXPECT_LT(left, 0.25) << "the west ridge is not on the left";
    EXPECT_GT(right, 0.5);

    // W held while the program ticks fifteen times, each tick a frame: the
    // ticks between walk at least 13 x 0.1 s at 7 units a second, however
    // slowly they come.
    ASSERT_TRUE(x.PressKey("w"));
    frames.Wait(frames.CatchUp() + 15, 120s);
    ASSERT_TRUE(x.ReleaseKey("w"));
    ASSERT_TRUE(x.PressKey("Escape"));
    EXPECT_EQ(x.Program().WaitForExit(120s), 0) << x.Program().Stderr();
    x.ReleaseKey("Escape");
    const SavedRecord walked = ReadSavedRecord(world + "/save.dat");
    EXPECT_EQ(walked.X, start.X);
    EXPECT_GT(walked.Z, start.Z + 5.0f);  // north
    EXPECT_GT(walked.Y, start.Y);         // uphill
    EXPECT_EQ(walked.Y, static_cast<float>(double{GroundAt(world, walked.X, walked.Z)} + 1.8));
}

}  // namespace
