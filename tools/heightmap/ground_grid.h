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

struct GroundFrame {
    bool Georeferenced = false;
    bool Warped = false;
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
