/*
 * Turns heights into pixel values from 0 to TopLevel in one of two ways. At true scale, each value
 * stands for MetresPerLevel metres above a low height. Otherwise, a HeightRange is spread across
 * all the values. RangeOf gives such a range from the grid itself.
 */
#include "tools/heightmap/vertical_scale.h"

#include <algorithm>
#include <cmath>

// Doubling the cell doubles the metres a value stands for; doubling the exaggeration halves them.
double MetresPerLevel(double cell, double exaggeration) { return HeightPerValue * (cell / CellUnits) / exaggeration; }

// The inverse of MetresPerLevel: at this cell, TopLevel values times MetresPerLevel gives back
// exactly relief.
double CellForRelief(double relief, double exaggeration) {
    return relief * exaggeration * CellUnits / (HeightPerValue * TopLevel);
}

HeightRange RangeOf(const ElevationGrid& grid) {
    // An empty grid gives the default range, 0 to 0.
    if (grid.Values.empty()) return {};
    float low = grid.Values.front(), high = low;
    for (const float v : grid.Values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return {low, high};
}

namespace {

// The nearest whole value to a level within 0..TopLevel (NaN, which a
// filled grid never holds, as 0).
uint8_t Nearest(double level) { return level >= 0.0 ? static_cast<uint8_t>(level + 0.5) : 0; }

}  // namespace

std::vector<uint8_t> LevelsAtScale(const ElevationGrid& grid, double low, double metresPerLevel) {
    std::vector<uint8_t> levels(grid.Values.size(), 0);
    for (size_t i = 0; i < levels.size(); ++i) {
        // With low at 100 and 2 metres a value, a height of 151 gives 25.5, which rounds to 26.
        // Heights below low clamp to 0.
        const double level = (grid.Values[i] - low) / metresPerLevel;
        levels[i] = Nearest(std::clamp(level, 0.0, static_cast<double>(TopLevel)));
    }
    return levels;
}

std::vector<uint8_t> LevelsInRange(const ElevationGrid& grid, const HeightRange& range) {
    std::vector<uint8_t> levels(grid.Values.size(), 0);
    const double span = range.High - range.Low;
    // A zero span, a negative one or a NaN one all fail this test and give zeros.
    if (!(span > 0.0)) return levels;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double h = std::clamp(static_cast<double>(grid.Values[i]), range.Low, range.High);
        // Multiplying before dividing keeps whole grey levels over 0..255 exact.
        levels[i] = Nearest(std::clamp((h - range.Low) * TopLevel / span, 0.0, static_cast<double>(TopLevel)));
    }
    return levels;
}
