#pragma once
// The sky box's faces: a blue sky with a soft sun glow and layered clouds,
// painted so that the faces meet without seams.
#include <FreeImage.h>

#include <cstdint>

// Face f in the order of the program's sky box (SkyVertices); null where
// there is no memory for it.
FIBITMAP* SkyFace(uint64_t seed, int face);
