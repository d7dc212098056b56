/*
 * Turns one or more elevation inputs into a terrain map, its start point and the summary lines
 * shown with it. Import runs the stages in an order each later one relies on. It opens the source
 * and works out its ground frame, then picks an overview and refuses inputs too large to read. It
 * scans the heights and turns unearthly values into voids, then chooses the grid from that scan.
 * It resamples, fills voids, scales the heights to levels and places them in the world.
 * ImportHeightmap wraps Import so that every error names the input.
 */
#include "tools/heightmap/heightmap_import.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "terrain/ground_bands.h"
#include "terrain/terrain.h"
#include "tools/heightmap/elevation_source.h"
#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/ground_grid.h"
#include "tools/heightmap/height_scan.h"
#include "tools/heightmap/import_error.h"
#include "tools/heightmap/input_level.h"
#include "tools/heightmap/progress.h"
#include "tools/heightmap/resample.h"
#include "tools/heightmap/void_fill.h"

namespace {

// Inputs from this many points on are worth telling progress about.
constexpr uint64_t LargeInputPoints = uint64_t{1} << 20;

// Formats with %g at the given significant digits: Number(1234.567) gives "1235", Number(0.5, 3)
// gives "0.5".
std::string Number(double value, int digits = 4) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// value rounded down to three significant digits, so that what it is said
// to allow is allowed.
std::string NumberAtMost(double value) {
    // Scales the value so three digits sit before the point, floors, then scales back: 0.4567
    // gives scale 1000, floor(456.7) / 1000 = 0.456; 12.38 gives scale 10, so 12.3.
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(value)));
    return Number(std::floor(value * scale) / scale, 3);
}

// Latitude first, then longitude, each as an absolute value with its hemisphere: {-3.5, 40.25}
// gives "40.25 N, 3.5 W".
std::string Degrees(const std::array<double, 2>& lonLat) {
    return Number(std::fabs(lonLat[1]), 7) + (lonLat[1] < 0 ? " S, " : " N, ") + Number(std::fabs(lonLat[0]), 7) +
           (lonLat[0] < 0 ? " W" : " E");
}

// Two paths give "a.tif and 1 more tile", three give "a.tif and 2 more tiles".
std::string InputName(const std::vector<std::string>& paths) {
    if (paths.size() == 1) return paths.front();
    return paths.front() + " and " + std::to_string(paths.size() - 1) + " more tile" + (paths.size() > 2 ? "s" : "");
}

// The map the program will be given must be one it takes.
void CheckMapSize(const MapGrid& grid) {
    // Negative counts are clamped to 0 before the unsigned conversion, so they report as 0 rather
    // than wrapping to huge values.
    const uint64_t columns = static_cast<uint64_t>(std::max(grid.Columns, 0));
    const uint64_t rows = static_cast<uint64_t>(std::max(grid.Rows, 0));
    if (columns < 2 || rows < 2) {
        throw ImportError("makes a map of " + SizeText(columns, rows) +
                          " points; a world needs at least 2 a side (a larger --size, or a smaller exaggeration, "
                          "gives more)");
    }
    // The product is taken in 64 bits, so a large grid cannot overflow int before it is compared.
    if (columns * rows > static_cast<uint64_t>(MaxTerrainPoints)) {
        throw ImportError("makes a map of " + SizeText(columns, rows) + " points, more than the program's " +
                          std::to_string(MaxTerrainPoints) + " (16384 x 16384); --size makes it smaller");
    }
}

// The reason text ends up in the summary as "the cell size: ...".
struct CellChoice {
    MapGrid Grid;
    std::string Why;  // what set the cell's size
};

// Whether the frame's own points are within the aligned tolerance of
// square cells of its own spacing: then the map keeps every one of them.
bool OwnPointsAreSquare(const GroundFrame& frame) {
    // Georeferenced, unwarped frames only. A pixel of 30.2 m against a spacing of 30 m gives a
    // ratio of 1.0067, within the 0.01 tolerance.
    return !frame.Warped && frame.Georeferenced &&
           std::fabs(frame.PixelWidth / frame.OwnSpacing - 1.0) <= AlignedTolerance &&
           std::fabs(frame.PixelHeight / frame.OwnSpacing - 1.0) <= AlignedTolerance;
}

// Picks the grid by priority. --size wins outright. A picture keeps one point a pixel up to
// DefaultImportSide. A georeferenced input takes the larger of its own spacing and the cell that
// caps the longer side, then grows to the relief cell unless --heights is given. The relief comes
// from the scan, in metres, before any resampling.
CellChoice ChooseGrid(const HeightmapImport& import, const ElevationSource& source, const GroundFrame& frame,
                      double exaggeration, const HeightScan& scan) {
    const double longer = std::max(frame.Width, frame.Height);
    if (import.LongerSide) {
        return {GridWithLongerSide(frame, *import.LongerSide), "--size " + std::to_string(*import.LongerSide)};
    }
    if (!frame.Georeferenced) {
        // The longer side is rounded to whole points and capped at the default; for a 600 x 400
        // pixel picture under a larger default, side is 600, one point a pixel.
        const int side = std::min(DefaultImportSide, static_cast<int>(std::lround(longer)));
        const bool capped = side < longer;
        return {GridWithLongerSide(frame, side),
                capped ? "the longer side kept within " + std::to_string(DefaultImportSide) + " points; --size sets it"
                       : "one point a pixel"};
    }
    // The largest of: the data's own spacing, the cell that keeps the
    // longer side within the default, and the one the relief fits in.
    double cell = frame.OwnSpacing;
    std::string why = "the data's own spacing";
    // With a default of 1000 points, say, a 120 km longer side needs 120 m cells, which beat a 30
    // m spacing.
    if (longer / DefaultImportSide > cell) {
        cell = longer / DefaultImportSide;
        why = "the longer side kept within " + std::to_string(DefaultImportSide) + " points; --size sets it";
    }
    if (!import.Heights) {
        const double height = scan.High - scan.Low;
        // A relief cell larger than the current one means the relief, at this exaggeration,
        // overflows the levels unless the cells grow.
        const double reliefCell = CellForRelief(height, exaggeration);
        if (reliefCell > cell) {
            const MapGrid grid = GridWithCell(frame, reliefCell);
            // The suggested exaggeration shrinks by the ratio of the cell the map would otherwise
            // have to the relief's cell: exaggeration 2, cell 30 m, relief cell 120 m suggests
            // 0.5.
            if (grid.Columns < 2 || grid.Rows < 2) {
                // A spike far beyond the rest (a no-data value GDAL was
                // not told of, say) leaves no map at all at true scale.
                throw ImportError("has a relief of " + Number(height) + " m, too tall for any map at exaggeration " +
                                  Number(exaggeration) + ": it needs cells of " + Number(reliefCell) +
                                  " m, which leave " + SizeText(std::max(grid.Columns, 0), std::max(grid.Rows, 0)) +
                                  " points. What fits: --exaggeration " +
                                  NumberAtMost(exaggeration * cell / reliefCell) + " or less, or --heights LOW:HIGH");
            }
            return {grid, "the smallest in which the relief of " + Number(height) + " m fits the " +
                              std::to_string(TopLevel + 1) + " levels at exaggeration " + Number(exaggeration) +
                              "; --exaggeration or --heights choose otherwise"};
        }
    }
    // The exact comparison holds only when neither the default cap nor the relief raised the cell;
    // then each source pixel becomes a map point.
    if (cell == frame.OwnSpacing && OwnPointsAreSquare(frame)) {
        return {GridOfOwnPoints(frame, source.Band->GetXSize(), source.Band->GetYSize()), why};
    }
    return {GridWithCell(frame, cell), why};
}

// The relief made must fit the levels at the scale asked for; where it
// does not, what would.
void CheckReliefFits(const HeightRange& relief, const GroundFrame& frame, const MapGrid& grid, double exaggeration) {
    // Levels reach metresPerLevel * TopLevel metres. The 1e-6 relative slack lets a float-averaged
    // relief exceed that by rounding without a refusal.
    const double metresPerLevel = MetresPerLevel(grid.Cell, exaggeration);
    const double height = relief.High - relief.Low;
    // The cell was chosen for the relief read from the input; the map's
    // heights, averaged in single precision, may overshoot it by a rounding.
    if (height <= metresPerLevel * TopLevel * (1.0 + 1e-6)) return;
    std::string fits;
    const double longer = std::max(frame.Width, frame.Height);
    // The largest --size whose cells fit the relief: a 60 km longer side over 40 m relief cells
    // gives 1500.
    const double side = std::floor(longer / CellForRelief(height, exaggeration));
    if (side >= 2) fits += "--size " + Number(side, 9) + " or fewer, ";
    // Scales the exaggeration by the share of the relief that fits: levels reaching 800 m over a
    // 1000 m relief suggest 0.8 times the current one.
    fits += "--exaggeration " + NumberAtMost(exaggeration * metresPerLevel * TopLevel / height) +
            " or less, or --heights LOW:HIGH";
    throw ImportError("has a relief of " + Number(height) + " m, too tall for " + SizeText(grid.Columns, grid.Rows) +
                      " points at exaggeration " + Number(exaggeration) + ": cells of " + Number(grid.Cell) +
                      " m make a level " + Number(metresPerLevel) + " m, and the " + std::to_string(TopLevel + 1) +
                      " levels reach " + Number(metresPerLevel * TopLevel) + " m. What fits: " + fits);
}

// An empty position, where conversion failed, counts as outside.
bool InsideGrid(const std::optional<std::array<double, 2>>& position, const MapGrid& grid) {
    // A point on the outermost points' edge, up to rounding, is inside.
    const double slack = 1e-6;
    return position && (*position)[0] >= -slack && (*position)[0] <= grid.Columns - 1 + slack &&
           (*position)[1] >= -slack && (*position)[1] <= grid.Rows - 1 + slack;
}

// Without --start the walk begins at the middle of the grid.
WorldPoint StartOf(const HeightmapImport& import, const ElevationSource& source, const GroundFrame& frame,
                   const MapGrid& grid) {
    if (!import.Start) return MiddleOf(grid.Columns, grid.Rows);
    const auto [x, y] = *import.Start;
    // Source coordinates are tried first, so a point valid both ways is read in the input's own
    // system; degrees are tried only for a georeferenced input.
    std::optional<std::array<double, 2>> position = GridPositionOf(source, frame, grid, x, y, Coordinates::Source);
    if (!InsideGrid(position, grid) && frame.Georeferenced) {
        position = GridPositionOf(source, frame, grid, x, y, Coordinates::Degrees);
    }
    if (!InsideGrid(position, grid)) {
        std::string spans;
        // The error names the corners in degrees where they convert, or the picture's size in
        // pixels.
        if (frame.Georeferenced) {
            const auto northWest = DegreesAt(source, frame, grid, 0, 0);
            const auto southEast = DegreesAt(source, frame, grid, grid.Columns - 1, grid.Rows - 1);
            if (northWest && southEast) {
                spans = "its corner points lie at " + Degrees(*northWest) + " and " + Degrees(*southEast);
            }
        } else {
            spans = "the picture is " + SizeText(source.Raster->GetRasterXSize(), source.Raster->GetRasterYSize()) +
                    " pixels, (0, 0) the top-left one";
        }
        throw ImportError("has no point " + Number(x, 10) + "," + Number(y, 10) +
                          " on the map (--start, in the input's coordinates or in degrees east and north): " + spans);
    }
    // Pulls positions within the slack back onto the grid's edge points.
    const double column = std::clamp((*position)[0], 0.0, grid.Columns - 1.0);
    const double row = std::clamp((*position)[1], 0.0, grid.Rows - 1.0);
    return WorldPointOf(column, row, grid.Columns, grid.Rows);
}

struct ScaledHeights {
    std::vector<uint8_t> Levels;  // one pixel value a point, in the grid's order
    std::string Scale;            // metres a unit across and up; none for a picture
    std::string Range;            // the heights and the levels they became
    double Relief = 0.0;          // the highest height less the lowest
};

// The map's pixel values: at true scale times the exaggeration from the
// lowest point, or spread over the range --heights gives (a picture's over
// its own range unless it gives one).
ScaledHeights ScaleHeights(const HeightmapImport& import, const GroundFrame& frame, const MapGrid& grid,
                           const ElevationGrid& heights, double exaggeration) {
    // The range is that of the resampled, void-filled heights, not the scan's.
    ScaledHeights scaled;
    const HeightRange range = RangeOf(heights);
    scaled.Relief = range.High - range.Low;
    if (frame.Georeferenced) {
        double metresPerLevel = MetresPerLevel(grid.Cell, exaggeration);
        if (import.Heights) {
            // With --heights, a level's metres come from the given range spread over TopLevel;
            // this value feeds only the scale line.
            metresPerLevel = (import.Heights->High - import.Heights->Low) / TopLevel;
            scaled.Levels = LevelsInRange(heights, *import.Heights);
        } else {
            // The fit is checked only at true scale; --heights maps its range onto the levels
            // whatever the relief.
            CheckReliefFits(range, frame, grid, exaggeration);
            scaled.Levels = LevelsAtScale(heights, range.Low, metresPerLevel);
        }
        // The exaggeration reported is metres across a unit over metres up a unit, so it reflects
        // --heights when that sets the vertical scale.
        const double acrossPerUnit = grid.Cell / CellUnits, upPerUnit = metresPerLevel / HeightPerValue;
        scaled.Scale = "a cell is " + Number(grid.Cell) + " m (" + Number(CellUnits) + " units): 1 unit is " +
                       Number(acrossPerUnit) + " m across and " + Number(upPerUnit) + " m up, exaggeration " +
                       Number(acrossPerUnit / upPerUnit);
    } else {
        // A picture spreads its own value range over the levels unless --heights gives one.
        scaled.Levels = LevelsInRange(heights, import.Heights.value_or(range));
    }
    // Levels is not empty here: CheckMapSize has already passed, so the grid has at least 2 x 2
    // points.
    const auto [lowest, highest] = std::minmax_element(scaled.Levels.begin(), scaled.Levels.end());
    const std::string unit = frame.Georeferenced ? " m" : "";
    scaled.Range = (frame.Georeferenced ? "heights " : "values ") + Number(range.Low, 6) + unit + " to " +
                   Number(range.High, 6) + unit + " are levels " + std::to_string(*lowest) + " to " +
                   std::to_string(*highest) + (import.Heights ? " (--heights)" : "");
    return scaled;
}

// The smallest cell the map may have: cells only grow from there (to fit
// the relief). In the input's pixels for a picture.
double SmallestCell(const HeightmapImport& import, const GroundFrame& frame) {
    // Mirrors ChooseGrid's lower bound without the relief, since the relief is not yet known when
    // the overview is picked. For a picture the result is at least 1 pixel.
    const double longer = std::max(frame.Width, frame.Height);
    if (import.LongerSide) return longer / *import.LongerSide;
    if (!frame.Georeferenced) return longer / std::min<double>(DefaultImportSide, longer);
    return std::max(frame.OwnSpacing, longer / DefaultImportSide);
}

// An input whose reading would take more than a minute or more memory than
// there is to spare: what to do instead.
[[noreturn]] void RefuseWork(const HeightmapImport& import, GDALRasterBand& full, const ElevationSource& source,
                             const GroundFrame& frame, int overview) {
    // Never returns; it explains which limit was passed and what would avoid it.
    const std::string file = import.Paths.front();
    const uint64_t points = uint64_t(full.GetXSize()) * uint64_t(full.GetYSize());
    std::string reason =
        "claims " + SizeText(full.GetXSize(), full.GetYSize()) + " points (" + Number(points / 1e6, 6) + " million)";
    // When the point count is within the limit, the refusal came from the block check, so only
    // tiling is suggested.
    if (PointsToRead(source) <= MaxPointsRead) {
        int width = 0, height = 0;
        source.Band->GetBlockSize(&width, &height);
        throw ImportError(reason + " in blocks of " + SizeText(width, height) +
                          " points, each read whole, more than worldgen reads at once (" +
                          std::to_string(MaxBlockPoints) + " points); rewrite it in tiles first: gdal_translate -co "
                          "TILED=YES " + file + " tiled.tif");
    }
    // Three cases: an overview was used but is still too large, overviews exist but none is coarse
    // enough, or there are none.
    reason += overview > 0 ? ", and its overview that fits the map still has " + std::to_string(PointsToRead(source))
                           : full.GetOverviewCount() > 0 ? ", and none of its overviews is coarse enough"
                                                         : " and has no overviews";
    reason += ": reading more than " + std::to_string(MaxPointsRead) +
              " points takes worldgen more than about a minute. Make overviews once, which worldgen then reads: "
              "gdaladdo -r average " + file + "; or cut the part you want: gdal_translate -srcwin XOFF YOFF XSIZE YSIZE " +
              file + " part.tif";
    // A map with fewer points reads a coarser overview, where one fits.
    int side = 0;
    // GetOverview counts from 0 while OverviewFactor is given k, counting from 1.
    for (int k = 1; k <= full.GetOverviewCount(); ++k) {
        GDALRasterBand* level = full.GetOverview(k - 1);
        if (!level || uint64_t(level->GetXSize()) * uint64_t(level->GetYSize()) > MaxPointsRead) continue;
        const double longer = std::max(frame.Width, frame.Height);
        // Cells twice the overview's spacing: factor 8 and 10 m spacing give 160 m cells, so a 400
        // km side suggests --size 2500.
        const double cell = 2.0 * OverviewFactor(full, k) * frame.OwnSpacing;
        side = std::max(side, static_cast<int>(std::floor(longer / cell)));
    }
    if (side >= 2) reason += "; or ask for a smaller map, whose overview fits: --size " + std::to_string(side) + " or less";
    throw ImportError(reason);
}

// The refusal of an input with no heights at all: what its points hold.
[[noreturn]] void RefuseNoHeights(const HeightScan& scan) {
    // When every point is marked, the short message suffices; otherwise each nonzero kind is
    // listed.
    if (scan.Marked == scan.Points) throw ImportError("holds no heights: every point is void");
    std::string parts;
    // Zero counts are skipped, so the parts read like "60 are marked as no data, 40 are infinite".
    const auto add = [&parts](uint64_t count, const std::string& what) {
        if (count == 0) return;
        parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(scan.Marked, "are marked as no data");
    add(scan.Infinite, "are infinite");
    add(scan.Unearthly, "hold values no terrain on Earth has (below " + Number(LowestHeight, 6) + " m or above " +
                            Number(HighestHeight, 6) + " m, and it names no no-data value)");
    throw ImportError("holds no heights: of its " + std::to_string(scan.Points) + " points, " + parts);
}

// What became of the points that are no heights, where some are not marked
// as voids by the input itself.
std::string VoidsTaken(const HeightScan& scan) {
    // Called only when Infinite or Unearthly is nonzero, so parts is never empty.
    std::string parts;
    if (scan.Unearthly) {
        std::string values;
        for (const double v : scan.UnearthlyValues) values += (values.empty() ? "" : ", ") + Number(v, 8);
        parts += std::to_string(scan.Unearthly) + (scan.Unearthly == 1 ? " holds a value" : " hold values") +
                 " no terrain on Earth has (" + values +
                 (scan.Unearthly > scan.UnearthlyValues.size() ? ", ..." : "") + ": below " +
                 Number(LowestHeight, 6) + " m or above " + Number(HighestHeight, 6) +
                 " m) and it names no no-data value";
    }
    if (scan.Infinite) {
        parts += (parts.empty() ? "" : "; ") + std::to_string(scan.Infinite) +
                 (scan.Infinite == 1 ? " is infinite" : " are infinite");
    }
    return "of the " + std::to_string(scan.Points) + " points read, " + parts +
           ": taken for voids, and filled from the ground around them";
}

// The layout of a grid in longitude and latitude, and its distortion.
std::string LongitudeLatitudeLayout(const GroundFrame& frame) {
    const auto stretch = [](double latitude) { return 1.0 / std::cos(latitude * 3.14159265358979323846 / 180.0); };
    std::string text = "laid out in longitude and latitude (plate carree), a degree of either " +
                       Number(MetresPerDegree / 1000.0) + " km: true to scale north to south; east to west "
                       "stretched by 1 / cos(latitude): 1.15 times at 30 degrees, 2 at 60";
    // At 89.5 degrees or more the edges are taken to reach the poles. Above 60.5 degrees the
    // actual stretch is added, since the text already covers 60; at 70 degrees it is 1 / cos 70 =
    // 2.92.
    if (frame.FarthestLatitude >= 89.5) {
        text += ", and without bound towards the poles, which its edges reach";
    } else if (frame.FarthestLatitude > 60.5) {
        text += " and " + Number(stretch(frame.FarthestLatitude), 3) + " at its farthest, " +
                Number(frame.FarthestLatitude, 3) + " degrees";
    }
    return text + "; no flat map holds " + Number(frame.LongitudeSpan, 4) + " x " + Number(frame.LatitudeSpan, 4) +
           " degrees true to scale";
}

// At true scale a relief that uses few of the levels looks terraced: the
// exaggeration that would use most of them.
std::string FewLevels(int highest, double relief, double metresPerLevel, double exaggeration) {
    // Says nothing when at least a quarter of the levels are used, or when the relief is not
    // positive (NaN included).
    const int used = highest + 1;
    if (used * 4 >= TopLevel + 1 || !(relief > 0.0)) return "";
    // The exaggeration that makes the relief reach the top level: a 100 m relief with levels
    // reaching 800 m at exaggeration 1 suggests 8.
    const double fitting = exaggeration * metresPerLevel * TopLevel / relief;
    return "the relief of " + Number(relief) + " m uses only " + std::to_string(used) + " of the " +
           std::to_string(TopLevel + 1) + " levels at exaggeration " + Number(exaggeration) +
           (MaterialOfValue(static_cast<unsigned>(highest)) == 0 ? " (all of them mud)" : "") +
           ": it looks terraced; --exaggeration " + NumberAtMost(fitting) + " would use most of them";
}

ImportedMap Import(const HeightmapImport& import) {
    ElevationSource source = OpenElevations(import.Paths);
    const int width = source.Raster->GetRasterXSize(), height = source.Raster->GetRasterYSize();
    // Progress is shown only from 2^20 points, a 1024 x 1024 input, on.
    const Progress progress(uint64_t(width) * uint64_t(height) >= LargeInputPoints);
    // Refused before any reading when no block of the input was ever written.
    if (!HoldsAnyData(source)) {
        throw ImportError("holds no heights: not one of its " + SizeText(width, height) +
                          " points was ever written (its blocks are empty), so every point is void");
    }
    GroundFrame frame = FrameOf(source);
    // Such a raster has no frame to resample into, so it is refused with commands that give one.
    if (frame.NearGlobal) {
        const std::string file = import.Paths.front();
        throw ImportError("spans " + Number(frame.LongitudeSpan, 4) + " degrees of longitude and " +
                          Number(frame.LatitudeSpan, 4) +
                          " of latitude in a projection: worldgen lays out a grid that large only in longitude and "
                          "latitude. Warp it to those first: gdalwarp -t_srs EPSG:4326 -r average " + file +
                          " lonlat.tif; or cut the region you want: gdal_translate -projwin_srs EPSG:4326 -projwin "
                          "WEST NORTH EAST SOUTH " + file + " region.tif");
    }
    // An exaggeration needs metres, which only a georeferenced input has.
    if (import.Exaggeration && !frame.Georeferenced) {
        throw ImportError("has no place on the ground (no coordinate system), so its heights have no metres to "
                          "exaggerate; --heights LOW:HIGH spreads them over the levels");
    }
    const double exaggeration = import.Exaggeration.value_or(1.0);

    // Cells several of the input's points wide: read through an overview
    // that still has points to spare for them, where the input has one.
    GDALRasterBand& full = *source.Band;  // open as long as the source
    // The full frame is kept because frame is recomputed for the overview; RefuseWork sizes its
    // suggestions from the full data.
    const GroundFrame fullFrame = frame;
    // The ratio is how many of the input's own points the smallest possible cell spans, which
    // bounds how coarse an overview may be.
    const int overview = OverviewFor(full, SmallestCell(import, frame) / frame.OwnSpacing);
    if (overview > 0) {
        // The frame must be recomputed after the overview is read, since its pixel sizes and
        // spacing change.
        ReadOverview(source, overview);
        frame = FrameOf(source);
    }
    if (PointsToRead(source) > MaxPointsRead || !BlocksFit(source)) {
        RefuseWork(import, full, source, fullFrame, overview);
    }

    progress.Step("reading " + SizeText(source.Band->GetXSize(), source.Band->GetYSize()) + " points" +
                  (overview > 0 ? " (its overview " + std::to_string(overview) + ")" : ""));
    // The scan must come before the marking: MarkUnearthlyAsVoids keeps only values within the
    // scan's RawLow..RawHigh.
    const HeightScan scan = ScanHeights(source, progress);
    if (scan.Heights() == 0) RefuseNoHeights(scan);
    if (scan.Infinite || scan.Unearthly) MarkUnearthlyAsVoids(source, scan);

    // The grid is chosen from the frame of whatever is read, overview or full band.
    const CellChoice choice = ChooseGrid(import, source, frame, exaggeration, scan);
    const MapGrid& grid = choice.Grid;
    CheckMapSize(grid);

    progress.Step("resampling to " + SizeText(grid.Columns, grid.Rows) + " points" +
                  (frame.Warped ? " through a transverse Mercator projection" : ""));
    ElevationGrid heights = Resample(source, frame, grid, progress);
    // A grid that is all void is refused; otherwise the voids are filled from their neighbours
    // before scaling.
    const size_t voids = static_cast<size_t>(std::count_if(heights.Values.begin(), heights.Values.end(), IsVoid));
    if (voids == heights.Values.size()) {
        throw ImportError("holds no heights where the map lies: every point of its " + SizeText(grid.Columns, grid.Rows) +
                          " is void");
    }
    if (voids != 0) {
        progress.Step("filling " + std::to_string(voids) + " void points from the ground around them");
        FillVoids(heights, &progress);
    }

    ScaledHeights scaled = ScaleHeights(import, frame, grid, heights, exaggeration);
    // The heights are released once scaled, so that they and the placed map are not both held at
    // once.
    heights = ElevationGrid();  // its memory, for the map's
    ImportedMap made;
    made.Map = PlaceInWorld(scaled.Levels, grid.Columns, grid.Rows);
    // The start is placed after the map so that its grid position is converted with the same grid.
    made.Start = StartOf(import, source, frame, grid);

    made.Summary.push_back(SizeText(grid.Columns, grid.Rows) + " points from " + InputName(import.Paths) +
                           (frame.Georeferenced
                                ? (frame.Warped ? ", laid on the ground through a transverse Mercator projection"
                                                : frame.LongitudeLatitude ? ", laid out in longitude and latitude" : "")
                                : ", a picture with no place on the ground"));
    if (overview > 0) {
        made.Summary.push_back("read through its overview of " +
                               SizeText(source.Band->GetXSize(), source.Band->GetYSize()) + " points, 1/" +
                               Number(static_cast<double>(width) / source.Band->GetXSize(), 3) + " of its own a side");
    }
    if (frame.LongitudeLatitude) made.Summary.push_back(LongitudeLatitudeLayout(frame));
    if (frame.Warped && frame.FootprintArea > 0.0) {
        // The share of the footprint the rectangle keeps, capped at 1: 1000 x 800 cells of 50 m
        // cover 2e9 m², against a 2.5e9 m² footprint, which is 80 %.
        const double kept = std::min(1.0, grid.Columns * grid.Cell * grid.Rows * grid.Cell / frame.FootprintArea);
        made.Summary.push_back("the north-up rectangle of the map holds " + Number(100.0 * kept, 3) +
                               " % of the input's ground: " + Number(100.0 * (1.0 - kept), 3) +
                               " % along its slanted edges is cut away");
    }
    if (!source.HeightUnit.empty()) made.Summary.push_back("heights taken in " + source.HeightUnit);
    if (scan.Infinite || scan.Unearthly) made.Summary.push_back(VoidsTaken(scan));
    if (!scaled.Scale.empty()) made.Summary.push_back(scaled.Scale);
    made.Summary.push_back("the cell size: " + choice.Why);
    made.Summary.push_back(scaled.Range);
    // The terracing warning applies only at true scale; --heights and pictures spread their range
    // over the levels anyway.
    if (frame.Georeferenced && !import.Heights) {
        const std::string few = FewLevels(*std::max_element(scaled.Levels.begin(), scaled.Levels.end()),
                                          scaled.Relief, MetresPerLevel(grid.Cell, exaggeration), exaggeration);
        if (!few.empty()) made.Summary.push_back(few);
    }
    // The walk begins facing +z, the map's north.
    const double column = grid.Columns - 1 - made.Start.X / CellUnits;
    const double row = grid.Rows - 1 - made.Start.Z / CellUnits;
    const auto where = DegreesAt(source, frame, grid, column, row);
    made.Summary.push_back("the walk starts at x " + Number(made.Start.X, 8) + ", z " + Number(made.Start.Z, 8) +
                           (where ? " (" + Degrees(*where) + ")" : "") + ", facing " +
                           (frame.Georeferenced ? "north" : "the picture's top"));
    return made;
}

}  // namespace

// Errors that already name their input pass unchanged; any other ImportError, or an allocation
// failure, is rethrown under the name of the input.
ImportedMap ImportHeightmap(const HeightmapImport& import) {
    try {
        return Import(import);
    } catch (const ImportError& error) {
        if (error.Named) throw;
        throw ImportError(InputName(import.Paths), error.what());
    } catch (const std::bad_alloc&) {
        throw ImportError(InputName(import.Paths), "needs more memory than there is");
    }
}
