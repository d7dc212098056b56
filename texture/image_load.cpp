#include "texture/image_load.h"

#include <cstdint>
#include <vector>

#include "texture/bmp_extent.h"
#include "texture/bmp_fields.h"
#include "texture/bmp_v3_header.h"

FIBITMAP* DecodePicture(const PictureFile& file, FREE_IMAGE_FORMAT format, int flags) {
    if (format != FIF_BMP) return file.Decode(format, flags);
    const std::vector<uint8_t> start = file.Bytes(0, BmpSniffBytes);
    const bool longHeader = HasLongBmpHeader(start.data(), start.size());
    const bool headerOnly = (flags & FIF_LOAD_NOPIXELS) != 0;
    // The image library refuses a file that ends before the last row's
    // padding (at some bit depths); the padding is never shown, so zeros
    // stand in for it.
    const int64_t missing = headerOnly ? 0 : BmpMissingPadding(ReadBmpLayout(file), file.Size());
    if (!longHeader && missing == 0) return file.Decode(format, flags);

    // A header-only load needs the bytes up to the pixels and no further.
    const int64_t end = headerOnly ? int64_t{Le32(start.data() + 10)} : file.Size();
    // A BMP's own size fields are 32 bits, and so is FreeImage's memory size.
    if (end + missing > int64_t{UINT32_MAX}) return nullptr;
    std::vector<uint8_t> bytes = file.Bytes(0, static_cast<size_t>(end));
    if (bytes.empty()) return nullptr;
    bytes.resize(bytes.size() + static_cast<size_t>(missing), 0);
    if (longHeader && !RewriteBmpHeaderAsV3(bytes)) return nullptr;
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    if (!memory) return nullptr;
    FIBITMAP* image = FreeImage_LoadFromMemory(format, memory, flags);
    FreeImage_CloseMemory(memory);
    return image;
}

FIBITMAP* LoadImageFile(FREE_IMAGE_FORMAT format, const std::string& path, int flags) {
    const PictureFile file(path);
    return file.IsOpen() ? DecodePicture(file, format, flags) : nullptr;
}
