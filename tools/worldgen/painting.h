#pragma once
// Pictures painted a pixel at a time from a colour function, for the
// generated textures and sky.
#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

struct Rgb {
    double R, G, B;
};

inline Rgb Mixed(Rgb a, Rgb b, double t) {
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}
inline Rgb Scaled(Rgb c, double k) { return {c.R * k, c.G * k, c.B * k}; }

// The nearest byte, clamped to 0..255.
inline BYTE ToByte(double v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 255.0))); }

// A 24-bit picture filled from colour(x, y), with y = 0 the top row; null
// where there is no memory for it.
template <typename ColourAt>
FIBITMAP* Paint24(int width, int height, ColourAt colour) {
    FIBITMAP* image = FreeImage_Allocate(width, height, 24);
    if (!image) return nullptr;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(image, height - 1 - y);  // scan line 0 is the bottom row
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            line[3 * x + FI_RGBA_RED] = ToByte(c.R);
            line[3 * x + FI_RGBA_GREEN] = ToByte(c.G);
            line[3 * x + FI_RGBA_BLUE] = ToByte(c.B);
        }
    }
    return image;
}
