#pragma once
// The ground's bands of heightmap pixel value, lowest first: a grid point
// whose value lies in band m has material m and is drawn with band m's
// texture. The world generator writes its textures under these names and
// shapes its relief around these thresholds, so they are written here once.
#include <cstdint>

struct GroundBand {
    unsigned LowestValue;     // the first pixel value of the band
    const char* TexturePath;  // relative to the world folder
};

inline constexpr GroundBand GroundBands[] = {
    {0, "TEXTURES\\Floor\\mud.bmp"},
    {120, "TEXTURES\\Floor\\rock.bmp"},
    {150, "TEXTURES\\Floor\\stone.bmp"},
};
inline constexpr int32_t GroundBandCount = sizeof GroundBands / sizeof GroundBands[0];

// The tree billboard's picture; its top-left pixel's colour is transparent.
inline constexpr const char* TreeTexturePath = "TEXTURES\\elka.bmp";

// The material of a pixel value: the last band that begins at or below it.
constexpr int32_t MaterialOfValue(unsigned value) {
    int32_t material = 0;
    for (int32_t m = 1; m < GroundBandCount; ++m)
        if (value >= GroundBands[m].LowestValue) material = m;
    return material;
}
