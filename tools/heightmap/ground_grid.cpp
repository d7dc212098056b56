#include "tools/heightmap/ground_grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tools/heightmap/gdal_support.h"
#include "tools/heightmap/import_error.h"

namespace {

// Counting cells that fit: a count short of a whole one by less than this is
// whole (the scales are measured to about a part in ten million).
constexpr double WholeCount = 1e-4;
// Samples of the coordinate system's scale across the data, per axis.
constexpr int ScaleSamples = 5;
// Points per edge where the footprint's edges are traced in the projection.
constexpr int EdgePoints = 64;

using Transform = std::unique_ptr<OGRCoordinateTransformation>;

struct Point {
    double X = 0.0, Y = 0.0;
};

// The source's coordinate system with the axes in x = east, y = north order.
OGRSpatialReference EastNorth(const OGRSpatialReference& system) {
    OGRSpatialReference copy(system);
    copy.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return copy;
}

// Longitude and latitude on the system's datum.
OGRSpatialReference DegreesOf(const OGRSpatialReference& system) {
    OGRSpatialReference degrees;
    const std::unique_ptr<OGRSpatialReference> geographic(system.CloneGeogCS());
    if (geographic) degrees = *geographic;
    degrees.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return degrees;
}

// Null where PROJ knows no way between the two.
Transform TransformBetween(const OGRSpatialReference& from, const OGRSpatialReference& to) {
    CPLErrorReset();
    return Transform(from.IsEmpty() || to.IsEmpty() ? nullptr : OGRCreateCoordinateTransformation(&from, &to));
}

std::optional<Point> Convert(const Transform& transform, Point p) {
    if (!transform || !transform->Transform(1, &p.X, &p.Y) || !std::isfinite(p.X) || !std::isfinite(p.Y)) {
        return std::nullopt;
    }
    return p;
}

struct SourceGeometry {
    int Width = 0, Height = 0;
    double Affine[6] = {0, 1, 0, 0, 0, 1};  // pixel to the source's coordinates

    Point At(double px, double py) const {
        return {Affine[0] + px * Affine[1] + py * Affine[2], Affine[3] + px * Affine[4] + py * Affine[5]};
    }

    // Point k of the EdgePoints + 1 traced along edge e (top, bottom, left,
    // right), in the source's coordinates.
    Point OnEdge(int e, int k) const {
        const double t = static_cast<double>(k) / EdgePoints;
        switch (e) {
            case 0: return At(Width * t, 0.0);
            case 1: return At(Width * t, Height);
            case 2: return At(0.0, Height * t);
            default: return At(Width, Height * t);
        }
    }
};

SourceGeometry GeometryOf(const ElevationSource& source) {
    SourceGeometry geometry;
    geometry.Width = source.Raster->GetRasterXSize();
    geometry.Height = source.Raster->GetRasterYSize();
    source.Raster->GetGeoTransform(geometry.Affine);
    return geometry;
}

// Metres east and north per source pixel along its row (x) and column (y),
// at a pixel position: a 2 x 2 matrix, row-major.
using Jacobian = std::array<double, 4>;

std::optional<Jacobian> JacobianAt(const Transform& toGround, const SourceGeometry& source, double px,
                                   double py) {
    const double step = 0.5;
    const auto east0 = Convert(toGround, source.At(px - step, py));
    const auto east1 = Convert(toGround, source.At(px + step, py));
    const auto south0 = Convert(toGround, source.At(px, py - step));
    const auto south1 = Convert(toGround, source.At(px, py + step));
    if (!east0 || !east1 || !south0 || !south1) return std::nullopt;
    return Jacobian{(east1->X - east0->X) / (2 * step), (south1->X - south0->X) / (2 * step),
                    (east1->Y - east0->Y) / (2 * step), (south1->Y - south0->Y) / (2 * step)};
}

// Whether the source's rows run east and its columns south everywhere as
// they do at the centre, within the tolerance.
bool StaysAligned(const Transform& toGround, const SourceGeometry& source, const Jacobian& centre) {
    const double alongRow = centre[0], alongColumn = -centre[3];
    if (!(alongRow > 0.0) || !(alongColumn > 0.0)) return false;
    for (int i = 0; i < ScaleSamples; ++i) {
        for (int j = 0; j < ScaleSamples; ++j) {
            const auto local = JacobianAt(toGround, source, source.Width * i / (ScaleSamples - 1.0),
                                          source.Height * j / (ScaleSamples - 1.0));
            if (!local) return false;
            const Jacobian& m = *local;
            if (std::fabs(m[0] / alongRow - 1.0) > AlignedTolerance ||
                std::fabs(-m[3] / alongColumn - 1.0) > AlignedTolerance ||
                std::fabs(m[1]) > AlignedTolerance * alongColumn || std::fabs(m[2]) > AlignedTolerance * alongRow) {
                return false;
            }
        }
    }
    return true;
}

// The largest north-up rectangle inside the source's footprint in the
// projection, traced along its four edges; the footprint's bounds where its
// edges do not face the four directions.
void FitExtent(const Transform& toGround, const SourceGeometry& source, GroundFrame& frame) {
    std::vector<Point> edges[4];  // top, bottom, left, right edge of the source
    for (int k = 0; k <= EdgePoints; ++k) {
        for (int e = 0; e < 4; ++e) {
            if (const auto p = Convert(toGround, source.OnEdge(e, k))) edges[e].push_back(*p);
        }
    }
    for (const auto& edge : edges) {
        if (edge.empty()) throw ImportError("lies where its coordinate system cannot be converted to metres");
    }
    auto mean = [](const std::vector<Point>& points, double Point::*axis) {
        double sum = 0.0;
        for (const Point& p : points) sum += p.*axis;
        return sum / static_cast<double>(points.size());
    };
    // Which edge faces which way.
    int west = 0, east = 0, south = 0, north = 0;
    for (int e = 1; e < 4; ++e) {
        if (mean(edges[e], &Point::X) < mean(edges[west], &Point::X)) west = e;
        if (mean(edges[e], &Point::X) > mean(edges[east], &Point::X)) east = e;
        if (mean(edges[e], &Point::Y) < mean(edges[south], &Point::Y)) south = e;
        if (mean(edges[e], &Point::Y) > mean(edges[north], &Point::Y)) north = e;
    }
    auto extreme = [&](int e, double Point::*axis, bool largest) {
        double value = largest ? -DBL_MAX : DBL_MAX;
        for (const Point& p : edges[e]) value = largest ? std::max(value, p.*axis) : std::min(value, p.*axis);
        return value;
    };
    double minX = extreme(west, &Point::X, true), maxX = extreme(east, &Point::X, false);
    double minY = extreme(south, &Point::Y, true), maxY = extreme(north, &Point::Y, false);
    const bool facing = west != east && south != north && west != south && west != north && east != south &&
                        east != north;
    if (!facing || !(minX < maxX) || !(minY < maxY)) {
        minX = minY = DBL_MAX;
        maxX = maxY = -DBL_MAX;
        for (const auto& edge : edges) {
            for (const Point& p : edge) {
                minX = std::min(minX, p.X);
                maxX = std::max(maxX, p.X);
                minY = std::min(minY, p.Y);
                maxY = std::max(maxY, p.Y);
            }
        }
    }
    frame.West = minX;
    frame.North = maxY;
    frame.Width = maxX - minX;
    frame.Height = maxY - minY;
    // The footprint's area: its outline runs along the top edge, down the
    // right one, back along the bottom and up the left.
    std::vector<Point> outline(edges[0]);
    outline.insert(outline.end(), edges[3].begin(), edges[3].end());
    outline.insert(outline.end(), edges[1].rbegin(), edges[1].rend());
    outline.insert(outline.end(), edges[2].rbegin(), edges[2].rend());
    double twice = 0.0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Point& a = outline[i];
        const Point& b = outline[(i + 1) % outline.size()];
        twice += a.X * b.Y - b.X * a.Y;
    }
    frame.FootprintArea = std::fabs(twice) / 2;
}

// The footprint's spans in longitude and latitude, traced along its edges;
// false where its edges cannot be converted to degrees.
bool SpansInDegrees(const Transform& toDegrees, const SourceGeometry& source, GroundFrame& frame) {
    double west = DBL_MAX, east = -DBL_MAX, south = DBL_MAX, north = -DBL_MAX;
    int converted = 0;
    for (int k = 0; k <= EdgePoints; ++k) {
        for (int e = 0; e < 4; ++e) {
            const auto p = Convert(toDegrees, source.OnEdge(e, k));
            if (!p) continue;
            ++converted;
            west = std::min(west, p->X);
            east = std::max(east, p->X);
            south = std::min(south, p->Y);
            north = std::max(north, p->Y);
        }
    }
    if (converted == 0) return false;
    frame.LongitudeSpan = east - west;
    frame.LatitudeSpan = north - south;
    frame.FarthestLatitude = std::max(std::fabs(north), std::fabs(south));
    return true;
}

// Where a point of the source, in pixels from its corner, lies among the
// points of a grid laid along the source's rows and columns.
std::array<double, 2> AlignedGridPosition(const MapGrid& grid, double px, double py) {
    return {(px - grid.SourceX) / grid.SourceWidth * grid.Columns - 0.5,
            (py - grid.SourceY) / grid.SourceHeight * grid.Rows - 0.5};
}

int FittingCount(double extent, double cell) {
    const double count = std::floor(extent / cell + WholeCount);
    return count >= 0.0 ? static_cast<int>(std::min(count, static_cast<double>(INT32_MAX))) : 0;
}

}  // namespace

GroundFrame FrameOf(const ElevationSource& source) {
    const SourceGeometry geometry = GeometryOf(source);
    GroundFrame frame;
    frame.Georeferenced = source.Georeferenced;
    if (!source.Georeferenced) {
        frame.Width = geometry.Width;
        frame.Height = geometry.Height;
        return frame;
    }
    const OGRSpatialReference system = EastNorth(*source.Raster->GetSpatialRef());
    const OGRSpatialReference degrees = DegreesOf(system);
    const bool inDegrees = system.IsGeographic() && geometry.Affine[2] == 0.0 && geometry.Affine[4] == 0.0;
    if (inDegrees) {
        const double lonSpan = geometry.Width * std::fabs(geometry.Affine[1]);
        const double latSpan = geometry.Height * std::fabs(geometry.Affine[5]);
        if (lonSpan > WholeWorldSpan || latSpan > WholeWorldSpan) {
            // A degree of longitude as long as one of latitude: the
            // source's own rows and columns.
            frame.LongitudeLatitude = true;
            frame.LongitudeSpan = lonSpan;
            frame.LatitudeSpan = latSpan;
            const double top = geometry.Affine[3], bottom = top + geometry.Height * geometry.Affine[5];
            frame.FarthestLatitude = std::min(90.0, std::max(std::fabs(top), std::fabs(bottom)));
            frame.PixelWidth = std::fabs(geometry.Affine[1]) * MetresPerDegree;
            frame.PixelHeight = std::fabs(geometry.Affine[5]) * MetresPerDegree;
            frame.OwnSpacing = std::sqrt(frame.PixelWidth * frame.PixelHeight);
            frame.Width = geometry.Width * frame.PixelWidth;
            frame.Height = geometry.Height * frame.PixelHeight;
            return frame;
        }
    } else if (SpansInDegrees(TransformBetween(system, degrees), geometry, frame) &&
               (frame.LongitudeSpan > WholeWorldSpan || frame.LatitudeSpan > WholeWorldSpan)) {
        frame.NearGlobal = true;
        return frame;
    }
    const Point middle = geometry.At(geometry.Width * 0.5, geometry.Height * 0.5);
    const std::optional<Point> centre = Convert(TransformBetween(system, degrees), middle);
    if (!centre) {
        throw ImportError("lies where its coordinate system (" + std::string(system.GetName() ? system.GetName() : "") +
                          ") cannot be converted to degrees: " + GdalReason("PROJ has no way"));
    }
    // A transverse Mercator projection centred on the data is true to scale
    // at its centre, and within a few parts in a million across a degree.
    frame.Projection.CopyGeogCSFrom(&degrees);
    frame.Projection.SetTM(centre->Y, centre->X, 1.0, 0.0, 0.0);
    frame.Projection.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const Transform toGround = TransformBetween(system, frame.Projection);
    const auto atCentre = JacobianAt(toGround, geometry, geometry.Width * 0.5, geometry.Height * 0.5);
    if (!atCentre) throw ImportError("lies where its coordinate system cannot be converted to metres");
    const Jacobian& m = *atCentre;
    frame.OwnSpacing = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
    if (!(frame.OwnSpacing > 0.0) || !std::isfinite(frame.OwnSpacing)) {
        throw ImportError("has no extent on the ground: its geotransform gives its pixels no size");
    }
    frame.Warped = !StaysAligned(toGround, geometry, m);
    if (frame.Warped) {
        FitExtent(toGround, geometry, frame);
    } else {
        // The ground along a row and down a column, however little they
        // turn from east and south.
        frame.PixelWidth = std::hypot(m[0], m[2]);
        frame.PixelHeight = std::hypot(m[1], m[3]);
        frame.Width = geometry.Width * frame.PixelWidth;
        frame.Height = geometry.Height * frame.PixelHeight;
    }
    return frame;
}

MapGrid GridWithCell(const GroundFrame& frame, double cell) {
    MapGrid grid;
    grid.Cell = cell;
    grid.Columns = FittingCount(frame.Width, cell);
    grid.Rows = FittingCount(frame.Height, cell);
    if (frame.Warped) {
        grid.MinX = frame.West + (frame.Width - grid.Columns * cell) * 0.5;
        grid.MaxY = frame.North - (frame.Height - grid.Rows * cell) * 0.5;
    } else {
        grid.SourceWidth = grid.Columns * cell / frame.PixelWidth;
        grid.SourceHeight = grid.Rows * cell / frame.PixelHeight;
        grid.SourceX = (frame.Width / frame.PixelWidth - grid.SourceWidth) * 0.5;
        grid.SourceY = (frame.Height / frame.PixelHeight - grid.SourceHeight) * 0.5;
    }
    return grid;
}

MapGrid GridOfOwnPoints(const GroundFrame& frame, int width, int height) {
    MapGrid grid;
    grid.Cell = frame.OwnSpacing;
    grid.Columns = width;
    grid.Rows = height;
    grid.SourceWidth = width;
    grid.SourceHeight = height;
    return grid;
}

MapGrid GridWithLongerSide(const GroundFrame& frame, int side) {
    const double longer = std::max(frame.Width, frame.Height);
    if (frame.Georeferenced) return GridWithCell(frame, longer / side);
    // A picture keeps all of itself: the shorter side is rounded.
    const double shorter = std::min(frame.Width, frame.Height);
    const int rounded = std::max(1, static_cast<int>(std::lround(shorter * side / longer)));
    MapGrid grid;
    grid.Cell = longer / side;
    grid.Columns = frame.Width >= frame.Height ? side : rounded;
    grid.Rows = frame.Width >= frame.Height ? rounded : side;
    grid.SourceWidth = frame.Width;
    grid.SourceHeight = frame.Height;
    return grid;
}

std::optional<std::array<double, 2>> GridPositionOf(const ElevationSource& source, const GroundFrame& frame,
                                                    const MapGrid& grid, double x, double y, Coordinates coordinates) {
    if (!(std::isfinite(x) && std::isfinite(y))) return std::nullopt;
    if (!frame.Georeferenced) {
        if (coordinates == Coordinates::Degrees) return std::nullopt;
        // A pixel's centre lies half a pixel in from its corner.
        return AlignedGridPosition(grid, x + 0.5, y + 0.5);
    }
    const OGRSpatialReference system = EastNorth(*source.Raster->GetSpatialRef());
    Point p{x, y};
    if (coordinates == Coordinates::Degrees) {
        const auto found = Convert(TransformBetween(DegreesOf(system), system), p);
        if (!found) return std::nullopt;
        p = *found;
    }
    if (frame.Warped) {
        const auto q = Convert(TransformBetween(system, frame.Projection), p);
        if (!q) return std::nullopt;
        return std::array<double, 2>{(q->X - grid.MinX) / grid.Cell - 0.5, (grid.MaxY - q->Y) / grid.Cell - 0.5};
    }
    const SourceGeometry geometry = GeometryOf(source);
    double inverse[6];
    if (!GDALInvGeoTransform(const_cast<double*>(geometry.Affine), inverse)) return std::nullopt;
    const double px = inverse[0] + p.X * inverse[1] + p.Y * inverse[2];
    const double py = inverse[3] + p.X * inverse[4] + p.Y * inverse[5];
    return AlignedGridPosition(grid, px, py);
}

std::optional<std::array<double, 2>> DegreesAt(const ElevationSource& source, const GroundFrame& frame,
                                               const MapGrid& grid, double column, double row) {
    if (!frame.Georeferenced) return std::nullopt;
    const OGRSpatialReference system = EastNorth(*source.Raster->GetSpatialRef());
    std::optional<Point> p;
    if (frame.Warped) {
        p = Convert(TransformBetween(frame.Projection, DegreesOf(system)),
                    {grid.MinX + (column + 0.5) * grid.Cell, grid.MaxY - (row + 0.5) * grid.Cell});
    } else {
        const SourceGeometry geometry = GeometryOf(source);
        const Point at = geometry.At(grid.SourceX + (column + 0.5) / grid.Columns * grid.SourceWidth,
                                     grid.SourceY + (row + 0.5) / grid.Rows * grid.SourceHeight);
        p = Convert(TransformBetween(system, DegreesOf(system)), at);
    }
    if (!p) return std::nullopt;
    return std::array<double, 2>{p->X, p->Y};
}
