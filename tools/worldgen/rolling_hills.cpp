#include "tools/worldgen/rolling_hills.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "terrain/ground_bands.h"
#include "tools/worldgen/noise.h"
#include "tools/worldgen/painting.h"

namespace {

// The value at which the band of the given material begins, as a boundary
// between two whole values: the relief's quantiles are laid on these.
constexpr double BandEdge(int material) { return GroundBands[material].LowestValue - 0.5; }

// The lowest and highest values the hills reach.
constexpr double ValleyFloor = 6.0;
constexpr double HighestPeak = 240.0;

}  // namespace

WorldMap RollingHills(uint64_t seed, int size) {
    static_assert(GroundBandCount == 3, "the hills are shaped for mud, rock and stone");
    const uint64_t hills = Stream(seed, 1);
    const double cellsAcross = 4.0;  // the largest hills: about a quarter of the map
    const double scale = cellsAcross / size;
    const double centre = (size - 1) * 0.5;
    const double basinRadius = size * 0.09;

    std::vector<double> raw(static_cast<size_t>(size) * size);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            double h = Fbm2(hills, c * scale + 0.37, r * scale + 0.61, 7);
            // A few sharper crests make the high ground read as peaks.
            const double ridge = 1.0 - std::fabs(2.0 * Fbm2(hills + 100, c * scale * 1.5, r * scale * 1.5, 4) - 1.0);
            h += 0.25 * ridge * ridge * SmoothStep(0.45, 0.7, h);
            raw[static_cast<size_t>(r) * size + c] = h;
        }
    }

    // Sink the centre to valley level, so the start looks out over a
    // meadow towards the hills instead of into a rock face.
    auto quantile = [](std::vector<double> values, double q) {
        const size_t k = std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
        return values[k];
    };
    double centreSum = 0.0, centreWeight = 0.0;
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const double d2 = ((r - centre) * (r - centre) + (c - centre) * (c - centre)) / (basinRadius * basinRadius);
            const double w = std::exp(-0.5 * d2);
            centreSum += w * raw[static_cast<size_t>(r) * size + c];
            centreWeight += w;
        }
    }
    const double centreLevel = centreSum / centreWeight;
    const double valleyLevel = quantile(raw, 0.30);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const double d2 = ((r - centre) * (r - centre) + (c - centre) * (c - centre)) / (basinRadius * basinRadius);
            double& h = raw[static_cast<size_t>(r) * size + c];
            const double sink = std::exp(-0.5 * d2);
            h += (valleyLevel - centreLevel) * sink;
            // Smooth out the small bumps right around the start.
            const double calm = std::exp(-0.5 * d2 * 6.0);
            h = Lerp(h, valleyLevel + (h - valleyLevel) * 0.3, calm);
        }
    }

    // Spread the values over the three material bands by rank: about 56 %
    // mud, 24 % rock and 20 % stone on every seed.
    const double low = *std::min_element(raw.begin(), raw.end());
    const double high = *std::max_element(raw.begin(), raw.end());
    const double rockFrom = quantile(raw, 0.56);
    const double stoneFrom = quantile(raw, 0.80);
    auto level = [&](double h) {
        if (h < rockFrom) return Lerp(ValleyFloor, BandEdge(1), (h - low) / std::max(rockFrom - low, 1e-12));
        if (h < stoneFrom) {
            return Lerp(BandEdge(1), BandEdge(2), (h - rockFrom) / std::max(stoneFrom - rockFrom, 1e-12));
        }
        return Lerp(BandEdge(2), HighestPeak, (h - stoneFrom) / std::max(high - stoneFrom, 1e-12));
    };

    // Row r is the map's row r: the near edge first.
    WorldMap map;
    map.Columns = map.Rows = size;
    map.Levels.resize(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) map.Levels[i] = ToByte(level(raw[i]));
    return map;
}
