#include "tools/worldgen/sky_faces.h"

#include <algorithm>
#include <cmath>

#include "render/sky_box.h"
#include "tools/worldgen/noise.h"
#include "tools/worldgen/painting.h"

namespace {

constexpr int FaceSize = 512;

// The sky seen along the unit direction (dx, dy, dz).
Rgb SkyColour(uint64_t seed, double dx, double dy, double dz) {
    const Rgb zenith{52, 110, 200};
    const Rgb horizon{188, 210, 232};
    const Rgb haze{160, 174, 188};
    Rgb c = dy >= 0.0 ? Mixed(horizon, zenith, std::pow(dy, 0.55)) : Mixed(horizon, haze, SmoothStep(0.0, 0.35, -dy));

    // A soft sun glow, high over the front right.
    const double sx = 0.45, sy = 0.55, sz = 0.70;
    const double sunLength = std::sqrt(sx * sx + sy * sy + sz * sz);
    const double toSun = std::max(0.0, (dx * sx + dy * sy + dz * sz) / sunLength);
    c = Mixed(c, Rgb{255, 246, 224}, 0.35 * std::pow(toSun, 12.0) + 0.65 * std::pow(toSun, 400.0));

    // Clouds: 3D noise on the direction, flattened vertically so they lie in
    // layers, thinning out towards the horizon.
    const uint64_t s = Stream(seed, 6);
    const double density = Fbm3(s, dx * 2.6 + 11.3, dy * 6.0 + 3.7, dz * 2.6 + 5.9, 6);
    const double cover = SmoothStep(0.5, 0.68, density) * SmoothStep(0.02, 0.2, dy);
    const double thickness = SmoothStep(0.62, 0.85, density);
    const Rgb cloud = Mixed(Rgb{252, 252, 253}, Rgb{206, 212, 222}, 0.7 * thickness);
    return Mixed(c, cloud, cover);
}

}  // namespace

// Each pixel centre's texture coordinate is traced back through the face's
// corners to a direction.
FIBITMAP* SkyFace(uint64_t seed, int face) {
    const int n = FaceSize;
    const double span = static_cast<double>(SkyTexHigh) - SkyTexLow;
    const float* p0 = SkyVertices[face][0];
    const float* p1 = SkyVertices[face][1];
    const float* p3 = SkyVertices[face][3];
    return Paint24(n, n, [&](int x, int y) {
        const double a = ((x + 0.5) / n - SkyTexLow) / span;
        const double b = ((y + 0.5) / n - SkyTexLow) / span;
        double d[3];
        for (int k = 0; k < 3; ++k) {
            const double q0 = p0[k], q1 = p1[k], q3 = p3[k];
            d[k] = q0 + a * (q1 - q0) + b * (q3 - q0);
        }
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return SkyColour(seed, d[0] / length, d[1] / length, d[2] / length);
    });
}
