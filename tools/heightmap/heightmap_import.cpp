#include "tools/heightmap/heightmap_import.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "terrain/terrain.h"
#include "tools/heightmap/elevation_source.h"
#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/ground_grid.h"
#include "tools/heightmap/import_error.h"
#include "tools/heightmap/progress.h"
#include "tools/heightmap/resample.h"
#include "tools/heightmap/void_fill.h"

namespace {

// Inputs from this many points on are worth telling progress about.
constexpr uint64_t LargeInputPoints = uint64_t{1} << 20;

std::string Number(double value, int digits = 4) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// value rounded down to three significant digits, so that what it is said
// to allow is allowed.
std::string NumberAtMost(double value) {
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(value)));
    return Number(std::floor(value * scale) / scale, 3);
}

std::string Degrees(const std::array<double, 2>& lonLat) {
    return Number(std::fabs(lonLat[1]), 7) + (lonLat[1] < 0 ? " S, " : " N, ") + Number(std::fabs(lonLat[0]), 7) +
           (lonLat[0] < 0 ? " W" : " E");
}

std::string InputName(const std::vector<std::string>& paths) {
    if (paths.size() == 1) return paths.front();
    return paths.front() + " and " + std::to_string(paths.size() - 1) + " more tile" + (paths.size() > 2 ? "s" : "");
}

// The map the program will be given must be one it takes.
void CheckMapSize(const MapGrid& grid) {
    const uint64_t columns = static_cast<uint64_t>(std::max(grid.Columns, 0));
    const uint64_t rows = static_cast<uint64_t>(std::max(grid.Rows, 0));
    if (columns < 2 || rows < 2) {
        throw ImportError("makes a map of " + SizeText(columns, rows) +
                          " points; a world needs at least 2 a side (a larger --size, or a smaller exaggeration, "
                          "gives more)");
    }
    if (columns * rows > static_cast<uint64_t>(MaxTerrainPoints)) {
        throw ImportError("makes a map of " + SizeText(columns, rows) + " points, more than the program's " +
                          std::to_string(MaxTerrainPoints) + " (16384 x 16384); --size makes it smaller");
    }
}

// The source's lowest and highest heights in metres, from every point it holds.
HeightRange SourceRelief(const ElevationSource& source) {
    double extremes[2];
    CPLErrorReset();
    if (source.Band->ComputeRasterMinMax(FALSE, extremes) != CE_None || !std::isfinite(extremes[0]) ||
        !std::isfinite(extremes[1])) {
        throw ImportError("holds no heights: " + GdalReason("every point is void"));
    }
    const double a = extremes[0] * source.MetresPerValue + source.MetresOffset;
    const double b = extremes[1] * source.MetresPerValue + source.MetresOffset;
    return {std::min(a, b), std::max(a, b)};
}

struct CellChoice {
    MapGrid Grid;
    std::string Why;  // what set the cell's size
};

CellChoice ChooseGrid(const HeightmapImport& import, const ElevationSource& source, const GroundFrame& frame,
                      double exaggeration) {
    const double longer = std::max(frame.Width, frame.Height);
    if (import.LongerSide) {
        return {GridWithLongerSide(frame, *import.LongerSide), "--size " + std::to_string(*import.LongerSide)};
    }
    if (!frame.Georeferenced) {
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
    if (longer / DefaultImportSide > cell) {
        cell = longer / DefaultImportSide;
        why = "the longer side kept within " + std::to_string(DefaultImportSide) + " points; --size sets it";
    }
    if (!import.Heights) {
        const HeightRange relief = SourceRelief(source);
        const double height = relief.High - relief.Low;
        const double reliefCell = CellForRelief(height, exaggeration);
        if (reliefCell > cell) {
            const MapGrid grid = GridWithCell(frame, reliefCell);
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
    return {GridWithCell(frame, cell), why};
}

// The relief made must fit the levels at the scale asked for; where it
// does not, what would.
void CheckReliefFits(const HeightRange& relief, const GroundFrame& frame, const MapGrid& grid, double exaggeration) {
    const double metresPerLevel = MetresPerLevel(grid.Cell, exaggeration);
    const double height = relief.High - relief.Low;
    if (height <= metresPerLevel * TopLevel) return;
    std::string fits;
    const double longer = std::max(frame.Width, frame.Height);
    const double side = std::floor(longer / CellForRelief(height, exaggeration));
    if (side >= 2) fits += "--size " + Number(side, 9) + " or fewer, ";
    fits += "--exaggeration " + NumberAtMost(exaggeration * metresPerLevel * TopLevel / height) +
            " or less, or --heights LOW:HIGH";
    throw ImportError("has a relief of " + Number(height) + " m, too tall for " + SizeText(grid.Columns, grid.Rows) +
                      " points at exaggeration " + Number(exaggeration) + ": cells of " + Number(grid.Cell) +
                      " m make a level " + Number(metresPerLevel) + " m, and the " + std::to_string(TopLevel + 1) +
                      " levels reach " + Number(metresPerLevel * TopLevel) + " m. What fits: " + fits);
}

bool InsideGrid(const std::optional<std::array<double, 2>>& position, const MapGrid& grid) {
    // A point on the outermost points' edge, up to rounding, is inside.
    const double slack = 1e-6;
    return position && (*position)[0] >= -slack && (*position)[0] <= grid.Columns - 1 + slack &&
           (*position)[1] >= -slack && (*position)[1] <= grid.Rows - 1 + slack;
}

WorldPoint StartOf(const HeightmapImport& import, const ElevationSource& source, const GroundFrame& frame,
                   const MapGrid& grid) {
    if (!import.Start) return MiddleOf(grid.Columns, grid.Rows);
    const auto [x, y] = *import.Start;
    std::optional<std::array<double, 2>> position = GridPositionOf(source, frame, grid, x, y, Coordinates::Source);
    if (!InsideGrid(position, grid) && frame.Georeferenced) {
        position = GridPositionOf(source, frame, grid, x, y, Coordinates::Degrees);
    }
    if (!InsideGrid(position, grid)) {
        std::string spans;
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
    const double column = std::clamp((*position)[0], 0.0, grid.Columns - 1.0);
    const double row = std::clamp((*position)[1], 0.0, grid.Rows - 1.0);
    return WorldPointOf(column, row, grid.Columns, grid.Rows);
}

struct ScaledHeights {
    std::vector<uint8_t> Levels;  // one pixel value a point, in the grid's order
    std::string Scale;            // metres a unit across and up; none for a picture
    std::string Range;            // the heights and the levels they became
};

// The map's pixel values: at true scale times the exaggeration from the
// lowest point, or spread over the range --heights gives (a picture's over
// its own range unless it gives one).
ScaledHeights ScaleHeights(const HeightmapImport& import, const GroundFrame& frame, const MapGrid& grid,
                           const ElevationGrid& heights, double exaggeration) {
    ScaledHeights scaled;
    const HeightRange range = RangeOf(heights);
    if (frame.Georeferenced) {
        double metresPerLevel = MetresPerLevel(grid.Cell, exaggeration);
        if (import.Heights) {
            metresPerLevel = (import.Heights->High - import.Heights->Low) / TopLevel;
            scaled.Levels = LevelsInRange(heights, *import.Heights);
        } else {
            CheckReliefFits(range, frame, grid, exaggeration);
            scaled.Levels = LevelsAtScale(heights, range.Low, metresPerLevel);
        }
        const double acrossPerUnit = grid.Cell / CellUnits, upPerUnit = metresPerLevel / HeightPerValue;
        scaled.Scale = "a cell is " + Number(grid.Cell) + " m (" + Number(CellUnits) + " units): 1 unit is " +
                       Number(acrossPerUnit) + " m across and " + Number(upPerUnit) + " m up, exaggeration " +
                       Number(acrossPerUnit / upPerUnit);
    } else {
        scaled.Levels = LevelsInRange(heights, import.Heights.value_or(range));
    }
    const auto [lowest, highest] = std::minmax_element(scaled.Levels.begin(), scaled.Levels.end());
    const std::string unit = frame.Georeferenced ? " m" : "";
    scaled.Range = (frame.Georeferenced ? "heights " : "values ") + Number(range.Low, 6) + unit + " to " +
                   Number(range.High, 6) + unit + " are levels " + std::to_string(*lowest) + " to " +
                   std::to_string(*highest) + (import.Heights ? " (--heights)" : "");
    return scaled;
}

ImportedMap Import(const HeightmapImport& import) {
    const ElevationSource source = OpenElevations(import.Paths);
    const uint64_t inputPoints =
        uint64_t(source.Raster->GetRasterXSize()) * uint64_t(source.Raster->GetRasterYSize());
    const Progress progress(inputPoints >= LargeInputPoints);
    progress.Step("reading " + SizeText(source.Raster->GetRasterXSize(), source.Raster->GetRasterYSize()) + " points");

    const GroundFrame frame = FrameOf(source);
    if (import.Exaggeration && !frame.Georeferenced) {
        throw ImportError("has no place on the ground (no coordinate system), so its heights have no metres to "
                          "exaggerate; --heights LOW:HIGH spreads them over the levels");
    }
    const double exaggeration = import.Exaggeration.value_or(1.0);
    const CellChoice choice = ChooseGrid(import, source, frame, exaggeration);
    const MapGrid& grid = choice.Grid;
    CheckMapSize(grid);

    progress.Step("resampling to " + SizeText(grid.Columns, grid.Rows) + " points" +
                  (frame.Warped ? " through a transverse Mercator projection" : ""));
    ElevationGrid heights = Resample(source, frame, grid);
    const size_t voids = static_cast<size_t>(std::count_if(heights.Values.begin(), heights.Values.end(), IsVoid));
    if (voids == heights.Values.size()) throw ImportError("holds no heights: every point is void");
    if (voids != 0) {
        progress.Step("filling " + std::to_string(voids) + " void points from the ground around them");
        FillVoids(heights);
    }

    ScaledHeights scaled = ScaleHeights(import, frame, grid, heights, exaggeration);
    heights = ElevationGrid();  // its memory, for the map's
    ImportedMap made;
    made.Map = PlaceInWorld(scaled.Levels, grid.Columns, grid.Rows);
    made.Start = StartOf(import, source, frame, grid);

    made.Summary.push_back(SizeText(grid.Columns, grid.Rows) + " points from " + InputName(import.Paths) +
                           (frame.Georeferenced
                                ? (frame.Warped ? ", laid on the ground through a transverse Mercator projection" : "")
                                : ", a picture with no place on the ground"));
    if (!scaled.Scale.empty()) made.Summary.push_back(scaled.Scale);
    made.Summary.push_back("the cell size: " + choice.Why);
    made.Summary.push_back(scaled.Range);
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
