/*
 * Provides deterministic hashing and noise built on one 64-bit mixer. Hash01 turns a stream and up
 * to three integer coordinates into a value in [0, 1). Value noise interpolates those hashes at
 * lattice corners with a quintic fade, and FractalSum adds octaves into fBm. Worley2 finds the
 * nearest and second-nearest jittered feature points. Stream derives a stream from a seed and a
 * purpose, and the fBm functions give octave o the stream plus o. A period wraps lattice indices,
 * so 2-D noise tiles.
 */
#include "tools/worldgen/noise.h"

#include <algorithm>
#include <cmath>

namespace {

uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// The fade is 6t^5 - 15t^4 + 10t^3: 0 at 0 and 1 at 1, with zero first and second derivatives at
// both ends, so lattice cells join without creases.
double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

int64_t Wrap(int64_t i, int64_t period) {
    if (period <= 0) return i;
    // C++'s % keeps the dividend's sign. Wrap(-1, 4) gets -1 and adds 4 to give 3.
    const int64_t m = i % period;
    return m < 0 ? m + period : m;
}

// Value noise on the unit lattice, repeating every period units where one
// is given.
double ValueNoise2(uint64_t stream, double x, double y, int64_t period = 0) {
    const double fx = std::floor(x), fy = std::floor(y);
    // Flooring before the cast sends negative coordinates to the lower lattice point: -0.5 goes to
    // -1, where truncation would give 0.
    const int64_t x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
    const double tx = Fade(x - fx), ty = Fade(y - fy);
    // Only the hash indices are wrapped, not x0, so the interpolation weights stay continuous
    // across a period.
    auto at = [&](int64_t i, int64_t j) { return Hash01(stream, Wrap(i, period), Wrap(j, period)); };
    const double a = Lerp(at(x0, y0), at(x0 + 1, y0), tx);
    const double b = Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
    return Lerp(a, b, ty);
}

double ValueNoise3(uint64_t stream, double x, double y, double z) {
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int64_t x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy), z0 = static_cast<int64_t>(fz);
    const double tx = Fade(x - fx), ty = Fade(y - fy), tz = Fade(z - fz);
    // Does bilinear interpolation in each of the two z planes, then interpolates between them.
    // This 3-D noise takes no period.
    double plane[2];
    for (int k = 0; k < 2; ++k) {
        const double a = Lerp(Hash01(stream, x0, y0, z0 + k), Hash01(stream, x0 + 1, y0, z0 + k), tx);
        const double b = Lerp(Hash01(stream, x0, y0 + 1, z0 + k), Hash01(stream, x0 + 1, y0 + 1, z0 + k), tx);
        plane[k] = Lerp(a, b, ty);
    }
    return Lerp(plane[0], plane[1], tz);
}

}  // namespace

double Hash01(uint64_t stream, int64_t x, int64_t y, int64_t z) {
    // Each coordinate is xored in and then remixed, so swapping x and y gives a different value.
    uint64_t h = Mix(stream + 0x9e3779b97f4a7c15ULL);
    h = Mix(h ^ static_cast<uint64_t>(x));
    h = Mix(h ^ static_cast<uint64_t>(y));
    h = Mix(h ^ static_cast<uint64_t>(z));
    // The top 53 bits times 2^-53 give an exactly representable double in [0, 1).
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

uint64_t Stream(uint64_t seed, uint64_t purpose) { return Mix(seed * 0x100000001b3ULL + purpose); }

double Lerp(double a, double b, double t) { return a + (b - a) * t; }
double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }
double SmoothStep(double e0, double e1, double x) {
    // The input is clamped to the edges, then eased by 3t^2 - 2t^3. SmoothStep(0.5, 0.7, 0.6)
    // gives 0.5.
    const double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

namespace {

// The octaves' sum, normalised: octave o at 2^o times the frequency and
// gain^o times the amplitude of the first. A coordinate scaled by a power
// of two is exact, so the sum is the same however the scaling is reached.
template <class Octave>
double FractalSum(int octaves, double gain, Octave octave) {
    double sum = 0.0, amplitude = 1.0, total = 0.0;
    for (int o = 0; o < octaves; ++o) {
        // ldexp(1, o) is exactly 2^o.
        sum += amplitude * octave(static_cast<uint64_t>(o), std::ldexp(1.0, o));
        total += amplitude;
        amplitude *= gain;
    }
    // Dividing by the amplitudes' total keeps the sum in the octaves' range. With gain 0.5 and 3
    // octaves, the total is 1.75.
    return sum / total;
}

}  // namespace

double Fbm2(uint64_t stream, double x, double y, int octaves, int64_t period, double gain) {
    return FractalSum(octaves, gain, [&](uint64_t o, double scale) {
        // The period doubles with the frequency, so every octave repeats at the same place. A
        // period of 0 stays 0 and does not tile.
        return ValueNoise2(stream + o, x * scale, y * scale, period << o);
    });
}

double Fbm3(uint64_t stream, double x, double y, double z, int octaves, double gain) {
    return FractalSum(octaves, gain,
                      [&](uint64_t o, double scale) { return ValueNoise3(stream + o, x * scale, y * scale, z * scale); });
}

Cellular Worley2(uint64_t stream, double x, double y, int64_t period) {
    const int64_t cx = static_cast<int64_t>(std::floor(x)), cy = static_cast<int64_t>(std::floor(y));
    // Both distances start far above any distance found in the 3x3 neighbourhood.
    Cellular result{1e9, 1e9, 0.0};
    for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
            const int64_t i = Wrap(cx + dx, period), j = Wrap(cy + dy, period);
            // Each feature point lies in its cell between 0.1 and 0.9 of the way across. Its
            // position uses the unwrapped cell, so distances stay geometric while the hashed
            // jitter repeats with the period.
            const double px = static_cast<double>(cx + dx) + 0.1 + 0.8 * Hash01(stream, i, j, 1);
            const double py = static_cast<double>(cy + dy) + 0.1 + 0.8 * Hash01(stream, i, j, 2);
            const double d = std::hypot(px - x, py - y);
            if (d < result.F1) {
                // A new nearest point moves the old nearest to second place. CellId always belongs
                // to the nearest point.
                result.F2 = result.F1;
                result.F1 = d;
                result.CellId = Hash01(stream, i, j, 3);
            } else if (d < result.F2) {
                result.F2 = d;
            }
        }
    }
    return result;
}
