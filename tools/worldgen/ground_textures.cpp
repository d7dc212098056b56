/*
 * Paints the three 256x256 ground textures pixel by pixel from seeded noise. Each material takes
 * its own stream from the seed, then mixes and scales base colours by fractal and cellular noise.
 * Every Fbm2 and Worley2 call is given a period equal to its frequency across the texture, so
 * values repeat at the edges. For example, u*4 comes with period 4 and u*64 with period 64.
 * GroundTexture maps a band index to its painter and returns null for any other index.
 */
#include "tools/worldgen/ground_textures.h"

#include <cmath>

#include "terrain/ground_bands.h"
#include "tools/worldgen/noise.h"
#include "tools/worldgen/painting.h"

namespace {

constexpr int TextureSize = 256;

// Brown, smooth mud with darker damp patches.
FIBITMAP* Mud(uint64_t seed) {
    // Purposes 2, 3 and 4 give each material its own stream. Within a texture, layers are offset
    // by 10 because Fbm2 uses stream plus octave and no layer here has more than 5 octaves, so
    // layers never share a stream.
    const uint64_t s = Stream(seed, 2);
    const int n = TextureSize;
    return Paint24(n, n, [&](int x, int y) {
        const double u = static_cast<double>(x) / n, v = static_cast<double>(y) / n;
        const double broad = Fbm2(s, u * 4, v * 4, 5, 4);
        // Damp patches appear only where the noise passes 0.5 and reach full strength above 0.7.
        const double damp = SmoothStep(0.5, 0.7, Fbm2(s + 10, u * 3, v * 3, 4, 3));
        const double grain = Fbm2(s + 20, u * 64, v * 64, 2, 64);
        Rgb c = Mixed(Rgb{112, 83, 55}, Rgb{84, 60, 40}, 0.8 * broad);
        c = Mixed(c, Rgb{62, 45, 31}, 0.6 * damp);
        // The grain varies brightness between 0.94 and 1.06 of the colour.
        return Scaled(c, 0.94 + 0.12 * grain);
    });
}

// Grey-brown rough rock broken by wandering dark cracks.
FIBITMAP* Rock(uint64_t seed) {
    const uint64_t s = Stream(seed, 3);
    const int n = TextureSize;
    return Paint24(n, n, [&](int x, int y) {
        const double u = static_cast<double>(x) / n, v = static_cast<double>(y) / n;
        const double mottle = Fbm2(s, u * 8, v * 8, 5, 8);
        // Folding the noise gives 1 where it is 0.5 and 0 where it is 0 or 1, which makes ridges.
        const double rough = 1.0 - std::fabs(2.0 * Fbm2(s + 30, u * 16, v * 16, 3, 16) - 1.0);
        // Warped cells give cracks that wander, and only some cell borders
        // crack at all.
        const double wu = u * 5 + 0.35 * (Fbm2(s + 40, u * 4, v * 4, 3, 4) - 0.5) * 2.0;
        const double wv = v * 5 + 0.35 * (Fbm2(s + 50, u * 4, v * 4, 3, 4) - 0.5) * 2.0;
        // The warp stays periodic, so the warped cells still tile.
        const Cellular plate = Worley2(s + 10, wu, wv, 5);
        const double open = SmoothStep(0.35, 0.55, Fbm2(s + 60, u * 6, v * 6, 3, 6));
        // F2-F1 is near 0 along the border between the two nearest feature points. Points within
        // 0.06 of a border crack, scaled by open, so closed regions show no crack.
        const double crack = (1.0 - SmoothStep(0.0, 0.06, plate.F2 - plate.F1)) * open;
        // Thin lines appear where the noise crosses 0.5.
        const double fine = 1.0 - SmoothStep(0.0, 0.04, std::fabs(Fbm2(s + 70, u * 12, v * 12, 3, 12) - 0.5));
        Rgb c = Mixed(Rgb{138, 126, 110}, Rgb{98, 90, 80}, mottle);
        c = Mixed(c, Rgb{124, 104, 82}, 0.35 * plate.CellId);
        c = Scaled(c, 0.86 + 0.22 * rough);
        // A crack darkens by up to 60 percent. Fine lines darken by up to 12 percent and fade out
        // inside cracks.
        return Scaled(c, 1.0 - 0.6 * crack - 0.12 * fine * (1.0 - crack));
    });
}

// Light grey stone blocks with darker joints and flecks.
FIBITMAP* Stone(uint64_t seed) {
    const uint64_t s = Stream(seed, 4);
    const int n = TextureSize;
    return Paint24(n, n, [&](int x, int y) {
        const double u = static_cast<double>(x) / n, v = static_cast<double>(y) / n;
        const Cellular block = Worley2(s, u * 8, v * 8, 8);
        // The hash is taken per texel, so flecks are single pixels. About 4 percent of them fall
        // below 0.04 and are darkened further.
        const double fleck = Hash01(s + 10, x, y);
        const double wash = Fbm2(s + 20, u * 16, v * 16, 3, 16);
        Rgb c = Scaled(Rgb{186, 184, 178}, 0.88 + 0.2 * block.CellId);
        c = Scaled(c, 0.95 + 0.1 * wash);
        c = Scaled(c, 0.93 + 0.14 * fleck);
        if (fleck < 0.04) c = Scaled(c, 0.7);
        // Joints are darkest within 0.02 of a block border and gone by 0.09.
        const double joint = 1.0 - SmoothStep(0.02, 0.09, block.F2 - block.F1);
        return Mixed(c, Rgb{112, 110, 106}, joint);
    });
}

}  // namespace

FIBITMAP* GroundTexture(uint64_t seed, int material) {
    // Breaks the build if the band count changes, so every band has a case.
    static_assert(GroundBandCount == 3, "a texture for each of mud, rock and stone");
    switch (material) {
        case 0: return Mud(seed);
        case 1: return Rock(seed);
        case 2: return Stone(seed);
        default: return nullptr;
    }
}
