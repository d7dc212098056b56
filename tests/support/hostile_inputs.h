#pragma once
// Files written byte for byte, for the tests and fuzz targets of the
// program's readers: small valid ones and damaged ones. Nothing here needs a
// test framework, so the fuzz targets build it too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The grey level of the picture's pixel in column x and row y, rows counted
// from the bottom of the picture (the BMP's first scan line).
using GreyLevels = std::function<uint8_t(int x, int y)>;

// A Windows BMP with a 40-byte info header. Pixels of up to 8 bits are
// palette indices into a grey ramp (index i of 2^bits is grey
// i * 255 / (2^bits - 1)); grey levels are scaled down to the index range.
// 16 bits is 5-5-5 RGB (5-6-5 bit fields with Rgb565), 24 and 32 bits
// BGR(X). Rle8 stores an 8-bit picture run-length encoded, Rle4 a 4-bit
// one; TopDown stores
// the rows top first (negative height). Raw, where set, gives each pixel's
// stored value at 16 bits and more instead of a grey level.
struct BmpPicture {
    int32_t Width = 1;
    int32_t Height = 1;
    int BitsPerPixel = 8;
    bool Rle8 = false;
    bool Rle4 = false;
    bool TopDown = false;
    bool Rgb565 = false;
    GreyLevels Grey = [](int, int) { return uint8_t{0}; };
    std::function<uint32_t(int x, int y)> Raw;
};
std::string BmpFile(const BmpPicture& picture);

// The same BMP with an information header of infoSize bytes (52, 56, 108
// or 124), laid out as those longer versions are: the colour masks of bit
// field pixels stay where version 3 keeps them, the fields after them
// (colour space, gamma, intent, profile) hold other bytes.
std::string WithLongBmpHeader(const std::string& v3File, uint32_t infoSize);

// A BMP header (with a grey palette up to 8 bits a pixel) claiming width x
// height pixels, followed by only pixelBytes bytes of pixels.
std::string BmpClaiming(int32_t width, int32_t height, size_t pixelBytes, int bitsPerPixel = 8);

// The 24-bit colour (or 32-bit colour with alpha) of pixel (x, y), y counted
// from the top row.
using Colours = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB
enum class PictureFormat { Bmp, Jpeg, ProgressiveJpeg, Png };
// A picture encoded by FreeImage: bitsPerPixel 8 (grey, the green channel
// taken), 24 or 32; empty where FreeImage cannot write it.
std::string EncodedPicture(PictureFormat format, int width, int height, int bitsPerPixel, const Colours& colours);

// The same picture file claiming width x height pixels: a BMP's header or a
// JPEG's start of frame changed, nothing else. The decoders fill whatever the
// file's data does not reach, so a few kilobytes claim any size.
std::string WithClaimedSize(const std::string& file, uint16_t width, uint16_t height);

// A baseline JPEG of three components in three scans, one component each
// (what an encoder given such a scan script writes): its decoder holds
// every coefficient of the picture until the last scan, whatever the scale
// it decodes at.
std::string JpegOfSeparateScans(int width, int height, const Colours& colours);

// The same JPEG with a comment of a bogus length (0) before its frame: its
// decoder reads past it, a marker walk that trusts the length does not.
std::string WithBogusLengthComment(const std::string& jpeg);

// A progressive JPEG with its shortest scan repeated at its end: every
// repeat costs a few bytes and is decoded over the whole picture again.
std::string WithShortestScanRepeated(const std::string& progressiveJpeg, int repeats);

// The 28-byte "save.dat" record.
std::string SaveRecord(float x, float y, float z, double yaw, double pitch);

// Deterministic junk: count bytes from a seed.
std::string JunkBytes(size_t count, uint64_t seed);
