#pragma once
// The tree billboard: a fir on a flat background of the colour the program
// keys out (the top-left pixel's).
#include <FreeImage.h>

#include <cstdint>

// Null where there is no memory for it.
FIBITMAP* TreeBillboard(uint64_t seed);
