#pragma once
// Where the source's points lie on the ground, and the grid of square cells
// the map is drawn on: the map's rows run west to east, its top row is
// north, and a cell is as wide as it is long on the ground.
#include <ogr_spatialref.h>

#include <array>
#include <optional>

#include "tools/heightmap/elevation_source.h"

// Two ways to square cells. A picture, or a raster whose coordinate system
// stays within AlignedTolerance of true scale and of north along its rows and
// columns all over the data, is resized along its own rows and columns, each
// axis by its own factor (GDAL's RasterIO, the cost of a plain resize). Any
// other raster goes through GDAL's warper into a transverse Mercator
// projection centred on the data.
inline constexpr double AlignedTolerance = 0.01;

// A grid in degrees spanning more than this much longitude or latitude (a
// continent, the whole Earth) is laid out in longitude and latitude: no
// projection of one flat map keeps it true to scale, and a transverse
// Mercator one, beyond a few tens of degrees from its centre, bends its
// edges so that little of it fits a north-up rectangle, or fails.
inline constexpr double WholeWorldSpan = 60.0;
// Metres in a degree of latitude, on a sphere of the Earth's mean radius.
inline constexpr double MetresPerDegree = 6371008.8 * 3.14159265358979323846 / 180.0;

struct GroundFrame {
    bool Georeferenced = false;
    bool Warped = false;
    // Laid out in longitude and latitude, a degree of either the same
    // length (plate carree), true to scale north to south; east to west
    // stretched by 1 / cos(latitude). Aligned.
    bool LongitudeLatitude = false;
    double FarthestLatitude = 0.0;  // the latitude farthest from the equator, in degrees
    // A raster in a projection whose footprint spans more than WholeWorldSpan
    // degrees: no frame (laid out only in longitude and latitude).
    bool NearGlobal = false;
    double LongitudeSpan = 0.0, LatitudeSpan = 0.0;  // of the footprint, in degrees
    // Warped: the area of the input's footprint in the projection, of which
    // the north-up rectangle holds Width x Height.
    double FootprintArea = 0.0;
    // The extent the map is made of, west to east and south to north, and the
    // data's own spacing: the cell that keeps its number of points. Metres,
    // or pixels for a picture.
    double Width = 0.0;
    double Height = 0.0;
    double OwnSpacing = 1.0;
    // Aligned: the ground one source pixel covers along its row and column.
    double PixelWidth = 1.0;
    double PixelHeight = 1.0;
    // Warped: the projection, and the extent's west and north edges in it.
    OGRSpatialReference Projection;
    double West = 0.0;
    double North = 0.0;
};

// Throws ImportError where the raster's place cannot be worked out.
GroundFrame FrameOf(const ElevationSource& source);

// Columns x Rows points, each standing for a cell of Cell (metres, or
// pixels) around it.
struct MapGrid {
    int Columns = 0;
    int Rows = 0;
    double Cell = 0.0;
    // Aligned: the window of source pixels the grid covers.
    double SourceX = 0.0, SourceY = 0.0, SourceWidth = 0.0, SourceHeight = 0.0;
    // Warped: the grid's north-west corner in the projection.
    double MinX = 0.0, MaxY = 0.0;
};

// The grid of cells of the given size that fits in the extent, centred on it.
MapGrid GridWithCell(const GroundFrame& frame, double cell);
// The grid of the source's own points, one for each (an aligned frame).
MapGrid GridOfOwnPoints(const GroundFrame& frame, int width, int height);
// The grid whose longer side has side points. A picture keeps all of
// itself, its shorter side rounded; a raster on the ground gets square cells.
MapGrid GridWithLongerSide(const GroundFrame& frame, int side);

// Where a point lies among the grid's points: (column, row), 0 at the west
// and north points, fractions between them. The point is in the source's
// coordinate system or in degrees (longitude, latitude) of its datum; for a
// picture, its pixel column and row (0, 0 the top-left pixel). Nothing where
// the coordinates cannot be converted.
enum class Coordinates { Source, Degrees };
std::optional<std::array<double, 2>> GridPositionOf(const ElevationSource& source, const GroundFrame& frame,
                                                    const MapGrid& grid, double x, double y,
                                                    Coordinates coordinates = Coordinates::Source);
// The longitude and latitude of a grid position; nothing for a picture.
std::optional<std::array<double, 2>> DegreesAt(const ElevationSource& source, const GroundFrame& frame,
                                               const MapGrid& grid, double column, double row);
