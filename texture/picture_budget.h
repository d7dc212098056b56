#pragma once
// Pictures cost memory and time by what their files hold, not by what their
// headers claim: a few kilobytes of JPEG, PNG or run-length coded BMP can
// claim a picture of gigabytes, and a progressive JPEG of a few hundred
// kilobytes can repeat a scan until its decoding takes minutes. A picture is
// measured against its budget before its pixels are decoded.
#include <FreeImage.h>

#include <cstdint>
#include <string>

struct PictureBudget {
    uint64_t MaxPixels;
    int64_t MaxSide;
    // Whether a picture beyond the budget is brought within it where its file
    // allows; else it is refused.
    bool Reduce = false;
};

// The largest uncompressed picture that is decoded whole to be reduced: its
// file holds every pixel, so it costs no more than the file.
constexpr uint64_t MaxPixelsDecodedToReduce = uint64_t{1} << 26;

// A JPEG whose decoder holds all its coefficients (progressive, or of
// scans that each hold some of its components) may hold this many bytes of
// them for each pixel the budget allows, whatever scale it is decoded at:
// four full components' 2-byte coefficients.
constexpr uint64_t MaxCoefficientBytesAPixel = 8;

// No encoder writes more scans than this; the common progressive scripts
// write ten or fewer.
constexpr int MaxJpegScans = 100;

// The picture at path (the file system's form), decoded as format, or null:
// where the file is no regular file or cannot be decoded; for a run-length
// coded BMP, whose size no file size bounds; for a BMP whose rows do not fit
// in its file; for a JPEG whose frame its markers do not give, of more than
// MaxJpegScans scans, or whose decoder would hold more coefficients than
// MaxCoefficientBytesAPixel for each pixel of the budget; and for a picture
// beyond the budget. A budget that reduces takes a JPEG at a half,
// a quarter or an eighth of its size, as its decoder scales it down, and an
// uncompressed BMP of up to MaxPixelsDecodedToReduce pixels scaled down
// after decoding, where that fits.
FIBITMAP* LoadPictureWithin(FREE_IMAGE_FORMAT format, const std::string& path, const PictureBudget& budget);
