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
};

// No encoder writes more scans than this; the common progressive scripts
// write ten or fewer.
constexpr int MaxJpegScans = 100;

// The picture at path (the file system's form), decoded as format, or null:
// where the file is no regular file or cannot be decoded; for a run-length
// coded BMP, whose size no file size bounds; for a BMP whose rows do not fit
// in its file; for a JPEG of more than MaxJpegScans scans; and for a picture
// beyond the budget, except a baseline JPEG, which is then decoded at a
// half, a quarter or an eighth of its size where that fits.
FIBITMAP* LoadPictureWithin(FREE_IMAGE_FORMAT format, const std::string& path, const PictureBudget& budget);
