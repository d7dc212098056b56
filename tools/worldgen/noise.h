#pragma once
// Deterministic noise for the generated world: every value follows from the
// seed alone, so the same seed always gives the same bytes.
#include <cstdint>

// A value in [0, 1) for the lattice point (x, y, z) of one noise stream.
double Hash01(uint64_t stream, int64_t x, int64_t y, int64_t z = 0);
// A separate stream for every use of noise, derived from the seed.
uint64_t Stream(uint64_t seed, uint64_t purpose);

double Lerp(double a, double b, double t);
double Clamp01(double t);
double SmoothStep(double e0, double e1, double x);

// Fractal sum of value-noise octaves, normalised to [0, 1]. Each octave
// doubles the frequency; with a period the pattern repeats every period
// lattice units (doubled with the frequency), which makes textures tile.
double Fbm2(uint64_t stream, double x, double y, int octaves, int64_t period = 0, double gain = 0.5);
double Fbm3(uint64_t stream, double x, double y, double z, int octaves, double gain = 0.5);

// Periodic cellular noise: one jittered feature point per lattice cell.
struct Cellular {
    double F1 = 0.0;      // distance to the nearest feature point
    double F2 = 0.0;      // distance to the second nearest
    double CellId = 0.0;  // a value in [0, 1) naming the nearest point's cell
};
Cellular Worley2(uint64_t stream, double x, double y, int64_t period);
