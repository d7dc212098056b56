#include "tools/worldgen/tree_billboard.h"

#include <algorithm>
#include <cmath>

#include "tools/worldgen/noise.h"
#include "tools/worldgen/painting.h"

namespace {

constexpr int TreeWidth = 128;
constexpr int TreeHeight = 256;

// A dark green close to the needles: the edges that the texture filters blend
// with the key then stay green instead of showing a coloured fringe.
constexpr Rgb TreeKey{20, 44, 24};

}  // namespace

// A fir in tiers of branches, its tip on the top row and its trunk reaching
// the bottom row, on the flat key colour.
FIBITMAP* TreeBillboard(uint64_t seed) {
    const uint64_t s = Stream(seed, 5);
    const int w = TreeWidth, h = TreeHeight;
    const double axis = (w - 1) * 0.5;
    const double canopyBottom = h * 0.87;
    const int tiers = 7;
    return Paint24(w, h, [&](int x, int y) {
        const double dx = x - axis;
        Rgb c = TreeKey;
        bool painted = false;
        const double trunkHalf = w * 0.05;
        if (y >= h * 0.6 && std::fabs(dx) <= trunkHalf) {
            const double bark = Hash01(s, x, y / 3);
            c = Scaled(Rgb{96, 66, 42}, 0.8 + 0.3 * bark - 0.25 * (dx / trunkHalf));
            painted = true;
        }
        if (y < canopyBottom) {
            const double depth = (y + 1.0) / canopyBottom;  // 0 at the tip, 1 at the lowest branches
            const double tierPos = depth * tiers - std::floor(depth * tiers);
            const double envelope = 1.0 + (w * 0.48 - 1.0) * depth;
            const double jag = 0.9 + 0.2 * Hash01(s + 1, y, 0) + 0.12 * (Hash01(s + 2, x, y) - 0.5);
            const double half = std::max(envelope * (0.55 + 0.45 * std::pow(tierPos, 0.7)) * jag, 1.0);
            if (std::fabs(dx) <= half) {
                const double side = dx / half;  // -1 left edge .. 1 right edge
                const double light = Clamp01(0.55 - 0.35 * side + 0.25 * tierPos - 0.2 * depth);
                const double needle = Hash01(s + 3, x, y);
                c = Scaled(Mixed(Rgb{24, 64, 32}, Rgb{70, 126, 58}, light), 0.85 + 0.3 * needle);
                painted = true;
            }
        }
        // No needle or bark may take the key colour and turn transparent.
        if (painted && ToByte(c.R) == ToByte(TreeKey.R) && ToByte(c.G) == ToByte(TreeKey.G) &&
            ToByte(c.B) == ToByte(TreeKey.B)) {
            c.G += 2.0;
        }
        return c;
    });
}
