#include "texture/bmp_extent.h"

#include <cstdint>
#include <vector>

#include "texture/bmp_fields.h"

namespace {

constexpr uint32_t BiRgb = 0;
constexpr uint32_t BiRle8 = 1;
constexpr uint32_t BiRle4 = 2;
constexpr uint32_t BiBitfields = 3;

// Where the first count rows end in the file; false where that lies beyond
// any file.
bool RowsEnd(const BmpLayout& layout, int64_t count, int64_t* end) {
    int64_t rows = 0;
    return !__builtin_mul_overflow(layout.RowBytes, count, &rows) &&
           !__builtin_add_overflow(layout.PixelOffset, rows, end);
}

bool Uncompressed(const BmpLayout& layout) {
    return layout.Valid && (layout.Compression == BiRgb || layout.Compression == BiBitfields) &&
           layout.RowBytes > 0;
}

}  // namespace

BmpLayout ReadBmpLayout(const PictureFile& file) {
    // The file header (14 bytes) and the 40-byte information header.
    const std::vector<uint8_t> header = file.Bytes(0, 54);
    BmpLayout layout;
    if (header.size() < 54 || header[0] != 'B' || header[1] != 'M' || Le32(header.data() + 14) < 40) return layout;

    const int64_t width = static_cast<int32_t>(Le32(header.data() + 18));
    const int64_t rawHeight = static_cast<int32_t>(Le32(header.data() + 22));
    const int64_t bitCount = header[28] | header[29] << 8;
    layout.Valid = true;
    layout.Compression = Le32(header.data() + 30);
    layout.PixelOffset = Le32(header.data() + 10);
    layout.Height = rawHeight < 0 ? -rawHeight : rawHeight;  // negative: top-down rows
    if (width > 0 && bitCount > 0) {
        // A side and the bit count fit in 32 bits, so neither overflows 64.
        layout.RowBytes = (width * bitCount + 31) / 32 * 4;
        layout.PixelBytes = (width * bitCount + 7) / 8;
    }
    return layout;
}

bool IsRunLengthCoded(const BmpLayout& layout) {
    return layout.Valid && (layout.Compression == BiRle8 || layout.Compression == BiRle4);
}

bool BmpRowsFit(const BmpLayout& layout, int64_t fileSize) {
    if (!Uncompressed(layout)) return true;
    if (layout.Height == 0) return true;
    // Some writers leave the last row's padding out, and nothing more.
    int64_t lastRowStart = 0;
    return RowsEnd(layout, layout.Height - 1, &lastRowStart) && lastRowStart <= fileSize - layout.PixelBytes;
}

bool BmpRowsFitFile(const std::string& path) {
    const PictureFile file(path);
    return BmpRowsFit(ReadBmpLayout(file), file.Size());
}

int64_t BmpMissingPadding(const BmpLayout& layout, int64_t fileSize) {
    int64_t whole = 0;
    if (!Uncompressed(layout) || layout.Height == 0 || !RowsEnd(layout, layout.Height, &whole)) return 0;
    const int64_t withoutPadding = whole - (layout.RowBytes - layout.PixelBytes);
    if (whole <= fileSize || withoutPadding > fileSize || whole > int64_t{UINT32_MAX}) return 0;
    return whole - fileSize;
}
