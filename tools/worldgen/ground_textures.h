#pragma once
// The ground's textures, one for each band of the terrain: brown mud, cracked
// grey-brown rock and light stone blocks. Each tiles seamlessly.
#include <FreeImage.h>

#include <cstdint>

// The texture of the given material (the index of its band in GroundBands);
// null where there is no memory for it.
FIBITMAP* GroundTexture(uint64_t seed, int material);
