/*
 * Reads a picture through FreeImage into a grid of heights, top row first. ReadPictureHeights
 * picks the format from the file's content, or else from its name. Where it can, it checks the
 * picture's size from the header alone, then loads the pixels: run-length coded BMPs are expanded
 * in memory by ExpandRleBmp first. Each point then becomes a height in one of three ways: typed
 * samples through HeightAt, 8-bit pixels through their palette's luminance, and 24/32-bit colour
 * through its luminance. FreeImage's complaints reach the error message through KeepMessage, which
 * fills the shared lastMessage.
 */
#include "tools/heightmap/picture_heights.h"

#include <FreeImage.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "texture/bmp_extent.h"
#include "texture/image_load.h"
#include "tools/heightmap/import_error.h"
#include "tools/heightmap/luminance.h"
#include "tools/heightmap/rle_bmp.h"

namespace {

// Unloads the bitmap when the Image goes out of scope, including when an ImportError leaves the
// read midway, and when reset puts a converted copy in its place.
struct ImageDeleter {
    void operator()(FIBITMAP* image) const { FreeImage_Unload(image); }
};
using Image = std::unique_ptr<FIBITMAP, ImageDeleter>;

// FreeImage's last complaint, for the message when a load fails.
std::string lastMessage;
// Installed as FreeImage's message handler on every read; a null message is kept as empty text.
void KeepMessage(FREE_IMAGE_FORMAT, const char* message) { lastMessage = message ? message : ""; }

// Copies the bytes rather than casting the pointer, so a sample is read at any byte address
// without alignment demands. index counts samples, not bytes: uint16_t sample 5 starts at byte 10.
template <typename Sample>
Sample SampleAt(const BYTE* line, size_t index) {
    Sample value;
    std::memcpy(&value, line + index * sizeof(Sample), sizeof(Sample));
    return value;
}

// Width and height are 64-bit here, so 65536 x 65536 gives 4294967296 > 2^28 and throws rather
// than wrapping round.
void CheckPoints(uint64_t width, uint64_t height) {
    if (width * height > MaxPicturePoints) {
        throw ImportError("is " + SizeText(width, height) + " points; at most " + std::to_string(MaxPicturePoints) +
                          " are read");
    }
}

// The height of column c in a scan line of the image's type; channels of
// several samples count by their luminance.
double HeightAt(FREE_IMAGE_TYPE type, const BYTE* line, unsigned c) {
    // A plain sample type is read as sample c. For colour types, column c's channels start at
    // sample c*3 or c*4 and alpha is skipped: RGBA16 column 2 reads samples 8, 9 and 10.
    switch (type) {
        case FIT_UINT16: return SampleAt<uint16_t>(line, c);
        case FIT_INT16: return SampleAt<int16_t>(line, c);
        case FIT_UINT32: return SampleAt<uint32_t>(line, c);
        case FIT_INT32: return SampleAt<int32_t>(line, c);
        case FIT_FLOAT: return SampleAt<float>(line, c);
        case FIT_DOUBLE: return SampleAt<double>(line, c);
        case FIT_RGB16:
        case FIT_RGBA16: {
            const size_t channels = type == FIT_RGB16 ? 3 : 4;
            return Luminance(SampleAt<uint16_t>(line, c * channels), SampleAt<uint16_t>(line, c * channels + 1),
                             SampleAt<uint16_t>(line, c * channels + 2));
        }
        case FIT_RGBF:
        case FIT_RGBAF: {
            const size_t channels = type == FIT_RGBF ? 3 : 4;
            return Luminance(SampleAt<float>(line, c * channels), SampleAt<float>(line, c * channels + 1),
                             SampleAt<float>(line, c * channels + 2));
        }
        default: return 0.0;
    }
}

}  // namespace

ElevationGrid ReadPictureHeights(const std::string& path) {
    FreeImage_SetOutputMessage(KeepMessage);
    // The content decides first; only a file whose content FreeImage does not recognise falls back
    // to its name's extension.
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        throw ImportError("is no raster GDAL reads, nor a picture FreeImage reads, nor a .raw or .r16 heightmap");
    }
    const std::string formatName = FreeImage_GetFormatFromFIF(format);

    // A few bytes of header can claim millions of rows that the file lacks,
    // or a picture far beyond memory: the header alone first, where the
    // format has one to read.
    if (format == FIF_BMP && !BmpRowsFitFile(path)) throw ImportError("is cut short: its rows do not fit in the file");
    // A header that cannot be loaded is not an error here: the full load below reports it.
    if (FreeImage_FIFSupportsNoPixels(format)) {
        const Image header(LoadImageFile(format, path, FIF_LOAD_NOPIXELS));
        if (header) CheckPoints(FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()));
    }

    // Heights are data, not light: a PNG's gamma must not bend them.
    const int flags = format == FIF_PNG ? PNG_IGNOREGAMMA : 0;
    // Cleared so that a message left by the header load, or by an earlier file, is not blamed on
    // this load.
    lastMessage.clear();
    Image image;
    // Only a run-length coded BMP comes back expanded; any other BMP gives nothing and loads from
    // its file as usual.
    std::optional<std::vector<uint8_t>> expanded = format == FIF_BMP ? ExpandRleBmp(path) : std::nullopt;
    if (expanded) {
        FIMEMORY* memory = FreeImage_OpenMemory(expanded->data(), static_cast<DWORD>(expanded->size()));
        if (memory) image.reset(FreeImage_LoadFromMemory(FIF_BMP, memory, 0));
        FreeImage_CloseMemory(memory);
    } else {
        image.reset(LoadImageFile(format, path, flags));
    }
    if (!image || !FreeImage_HasPixels(image.get())) {
        throw ImportError("could not be read as " + formatName + (lastMessage.empty() ? "" : " (" + lastMessage + ")"));
    }
    const unsigned width = FreeImage_GetWidth(image.get()), height = FreeImage_GetHeight(image.get());
    // Checked again for the formats that have no header-only load, and for those whose header
    // would not load.
    CheckPoints(width, height);

    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(image.get());
    if (type == FIT_COMPLEX || type == FIT_UNKNOWN) {
        const std::string what = type == FIT_COMPLEX ? "complex numbers" : "samples of an unknown kind";
        throw ImportError("holds " + what + ", no heights");
    }
    // Standard pictures become 8-bit (through their palette) or 24/32-bit
    // colour; the other depths are turned into 24-bit first.
    const unsigned bpp = FreeImage_GetBPP(image.get());
    // A 1-bit, 4-bit or 16-bit picture becomes 24-bit colour, so only depths 8, 24 and 32 reach
    // the loop.
    if (type == FIT_BITMAP && bpp != 8 && bpp != 24 && bpp != 32) {
        image.reset(FreeImage_ConvertTo24Bits(image.get()));
        if (!image) throw ImportError("could not be turned into colour pixels");
    }
    const unsigned depth = FreeImage_GetBPP(image.get());
    const RGBQUAD* palette = FreeImage_GetPalette(image.get());
    if (type == FIT_BITMAP && depth == 8 && !palette) throw ImportError("has no palette for its 8-bit pixels");

    // At most MaxPicturePoints points in all, so each side fits an int.
    ElevationGrid grid = ElevationGrid::Sized(static_cast<int>(width), static_cast<int>(height));
    for (unsigned r = 0; r < height; ++r) {
        // Scan line 0 is the picture's bottom row; the grid starts at the top.
        const BYTE* line = FreeImage_GetScanLine(image.get(), static_cast<int>(height - 1 - r));
        float* out = &grid.At(static_cast<int>(r), 0);
        for (unsigned c = 0; c < width; ++c) {
            double value;
            if (type != FIT_BITMAP) {
                value = HeightAt(type, line, c);
            } else if (depth == 8) {
                const RGBQUAD& colour = palette[line[c]];
                value = Luminance(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
            } else {
                // A 24-bit pixel takes 3 bytes and a 32-bit one takes 4: column 10 of a 32-bit
                // line starts at byte 40.
                const BYTE* pixel = line + static_cast<size_t>(c) * (depth / 8);
                value = Luminance(pixel[FI_RGBA_RED], pixel[FI_RGBA_GREEN], pixel[FI_RGBA_BLUE]);
            }
            // Values no float holds, and NaN, are voids.
            out[c] = std::fabs(value) <= FLT_MAX ? static_cast<float>(value) : std::numeric_limits<float>::quiet_NaN();
        }
    }
    return grid;
}
