#pragma once
// What a BMP's headers say of its pixels, against the file that carries
// them: a few bytes can claim a picture of millions of rows, which the image
// library would allocate and fill before noticing the file ends; and a file
// that lacks only its last row's padding, which the library refuses, is
// still a whole picture.
#include <cstdint>
#include <string>

#include "texture/picture_file.h"

struct BmpLayout {
    bool Valid = false;        // a BMP with at least a version 3 header
    uint32_t Compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, ...
    int64_t PixelOffset = 0;   // where the rows begin
    int64_t RowBytes = 0;      // one row with its padding to whole 32-bit words
    int64_t PixelBytes = 0;    // one row without its padding
    int64_t Height = 0;
};
BmpLayout ReadBmpLayout(const PictureFile& file);

// Whether the pixels are run-length coded: their size is then no measure of
// the picture's, and a few bytes can claim any.
bool IsRunLengthCoded(const BmpLayout& layout);

// False for an uncompressed BMP whose rows cannot all be in the file; true
// for everything else (other formats and compressed BMPs are the decoder's
// to judge).
bool BmpRowsFit(const BmpLayout& layout, int64_t fileSize);
bool BmpRowsFitFile(const std::string& path);

// How many bytes an uncompressed BMP whose writer left out the padding of
// its last row lacks; 0 for a whole file and for everything else.
int64_t BmpMissingPadding(const BmpLayout& layout, int64_t fileSize);
