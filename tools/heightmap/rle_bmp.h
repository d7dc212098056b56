#pragma once
// Run-length coded BMPs (8 and 4 bits a pixel), which ImageMagick writes for
// pictures of few colours and which the FreeImage of some systems refuses
// altogether, even those it wrote itself. They are expanded here into the
// same picture uncompressed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A run-length coded picture may claim at most this many points for each
// byte of its codes (a run paints 255 points for 2 bytes), and any picture
// up to SmallRlePicture points: a few bytes cannot claim gigabytes.
inline constexpr uint64_t MaxRlePointsPerByte = 128;
inline constexpr uint64_t SmallRlePicture = uint64_t{1} << 16;

// The file as an uncompressed version 3 BMP, or nothing where it is no
// run-length coded BMP. Throws ImportError for one whose header does not add
// up, whose picture is larger than the import takes, or which claims more
// points than its codes can paint. Codes that reach past
// a row's end or the picture's top are dropped, as the format's readers do.
std::optional<std::vector<uint8_t>> ExpandRleBmp(const std::string& path);
