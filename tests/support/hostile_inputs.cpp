/*
 * Builds image files and byte strings for tests of the program's readers: well-formed BMPs in many
 * pixel layouts, and variants whose headers, sizes or markers claim what their data does not.
 * BmpFile assembles a file from BmpHeaders, an optional RGB565 mask block, a grey palette, and
 * pixels from ScanLine or RlePixels. The With… functions take a finished file and rewrite fields
 * or splice in bytes. JPEG, PNG and BMP encodings come from FreeImage or straight from libjpeg.
 * SaveRecord and JunkBytes produce little-endian records and repeatable noise.
 */
#include "tests/support/hostile_inputs.h"

#include <FreeImage.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Writes the value little-endian, lowest byte first, as BMP headers and save records store
// integers; Put(out, 54, 4) appends 36 00 00 00.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The 14-byte file header and the 40-byte info header, for pixels after
// the colour masks (masks bytes) and the palette.
std::string BmpHeaders(int32_t width, int32_t height, int bitsPerPixel, uint32_t compression, uint32_t paletteEntries,
                       uint32_t pixelBytes, uint32_t masks = 0) {
    // Pixels start after both headers, the masks and 4 bytes per palette entry; an 8-bit file with
    // 256 entries gives 14 + 40 + 1024 = 1078.
    const uint32_t offset = 14 + 40 + masks + 4 * paletteEntries;
    std::string out = "BM";
    Put(out, offset + pixelBytes, 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    // A size field of 40 marks the version 3 info header; WithLongBmpHeader later enlarges it.
    Put(out, 40, 4);
    Put(out, static_cast<uint32_t>(width), 4);
    // A negative height is stored as its two's complement, which BMP readers take as a top-down
    // picture.
    Put(out, static_cast<uint32_t>(height), 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(bitsPerPixel), 2);
    Put(out, compression, 4);
    Put(out, pixelBytes, 4);
    Put(out, 2835, 4);  // 72 dpi
    Put(out, 2835, 4);
    Put(out, paletteEntries, 4);
    Put(out, 0, 4);
    return out;
}

std::string GreyPalette(int bitsPerPixel) {
    std::string out;
    const int entries = 1 << bitsPerPixel;
    for (int i = 0; i < entries; ++i) {
        // Spreads the indices evenly from black to white; with 2 bits the greys are 0, 85, 170 and
        // 255.
        const auto grey = static_cast<uint8_t>(i * 255 / (entries - 1));
        out += {static_cast<char>(grey), static_cast<char>(grey), static_cast<char>(grey), '\0'};
    }
    return out;
}

// One scan line, padded to a multiple of four bytes.
std::string ScanLine(const BmpPicture& picture, int y) {
    const int bits = picture.BitsPerPixel;
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, padded to 96, so
    // 12 bytes.
    const size_t rowBytes = (static_cast<size_t>(picture.Width) * bits + 31) / 32 * 4;
    std::string row(rowBytes, '\0');
    for (int x = 0; x < picture.Width; ++x) {
        // When Raw is set at 16 bits or more, its value is stored directly, its low bits/8 bytes
        // little-endian, with no grey conversion.
        if (picture.Raw && bits >= 16) {
            const uint32_t value = picture.Raw(x, y);
            for (int k = 0; k < bits / 8; ++k) row[static_cast<size_t>(x * (bits / 8) + k)] = static_cast<char>(value >> (8 * k));
            continue;
        }
        const uint8_t grey = picture.Grey(x, y);
        if (bits <= 8) {
            const int maxIndex = (1 << bits) - 1;
            // Picks the nearest palette index for the grey; with 4 bits, grey 128 gives (128*15 +
            // 127)/255 = 8.
            const int index = (grey * maxIndex + 127) / 255;
            const size_t bit = static_cast<size_t>(x) * bits;
            // The leftmost pixel sits in the byte's highest bits.
            const int shift = 8 - bits - static_cast<int>(bit % 8);
            // At 4 bits, x = 1 starts at bit 4 with shift 0, so it fills the low nibble of byte 0;
            // OR-ing is enough because the row starts zeroed.
            row[bit / 8] = static_cast<char>(static_cast<uint8_t>(row[bit / 8]) | (index << shift));
        } else if (bits == 16) {
            // Without masks, 16 bits is read as 5-5-5, so the grey's top five bits go to all three
            // channels; grey 255 gives 31 and value 0x7FFF, stored low byte first.
            const unsigned five = grey >> 3;
            const unsigned value = (five << 10) | (five << 5) | five;
            row[2 * x] = static_cast<char>(value & 0xFF);
            row[2 * x + 1] = static_cast<char>(value >> 8);
        } else {
            // At 24 and 32 bits the grey fills the first three bytes, and a fourth byte stays 0.
            const size_t bytes = static_cast<size_t>(bits / 8);
            for (size_t k = 0; k < bytes; ++k) row[x * bytes + k] = static_cast<char>(k < 3 ? grey : 0);
        }
    }
    return row;
}

// Runs of one value a line (a palette index of 4 bits twice in the byte
// for Rle4).
std::string RlePixels(const BmpPicture& picture) {
    std::string out;
    const auto value = [&](int x, int y) {
        const uint8_t grey = picture.Grey(x, y);
        // For Rle4, the 4-bit index is doubled into both nibbles (index 8 becomes 0x88), so each
        // run paints every pixel the same.
        return picture.Rle4 ? static_cast<uint8_t>((grey * 15 + 127) / 255 * 0x11) : grey;
    };
    for (int y = 0; y < picture.Height; ++y) {
        int x = 0;
        while (x < picture.Width) {
            const uint8_t runValue = value(x, y);
            int run = 1;
            while (x + run < picture.Width && run < 255 && value(x + run, y) == runValue) ++run;
            out += {static_cast<char>(run), static_cast<char>(runValue)};
            x += run;
        }
        // The last line ends with the picture (FreeImage refuses a line
        // ended past the last one).
        out += {'\0', static_cast<char>(y + 1 < picture.Height ? 0 : 1)};
    }
    return out;
}

}  // namespace

std::string BmpFile(const BmpPicture& picture) {
    const int bits = picture.BitsPerPixel;
    // Only depths of 8 bits or fewer carry a palette, always the full 1 << bits grey entries.
    const uint32_t paletteEntries = bits <= 8 ? (1u << bits) : 0u;
    std::string pixels;
    if (picture.Rle8 || picture.Rle4) {
        pixels = RlePixels(picture);
    } else {
        // Both orders decode to the same image, with y 0 as the bottom row: a bottom-up file
        // stores y 0 first, and a top-down file (negative height) stores y Height - 1 first.
        for (int r = 0; r < picture.Height; ++r)
            pixels += ScanLine(picture, picture.TopDown ? picture.Height - 1 - r : r);
    }
    // Rgb565 at 16 bits needs compression 3 (bit fields) and three 4-byte masks right after the
    // info header; otherwise 16 bits stays 5-5-5.
    const bool masks = bits == 16 && picture.Rgb565;
    const uint32_t compression = picture.Rle8 ? 1u : picture.Rle4 ? 2u : masks ? 3u : 0u;
    std::string out = BmpHeaders(picture.Width, picture.TopDown ? -picture.Height : picture.Height, bits, compression,
                                 paletteEntries, static_cast<uint32_t>(pixels.size()), masks ? 12 : 0);
    if (masks) {
        Put(out, 0xF800, 4);
        Put(out, 0x07E0, 4);
        Put(out, 0x001F, 4);
    }
    if (paletteEntries) out += GreyPalette(bits);
    return out + pixels;
}

std::string WithLongBmpHeader(const std::string& v3File, uint32_t infoSize) {
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(v3File[at + i])} << (8 * i);
        return v;
    };
    // A file too short to hold both headers comes back unchanged.
    if (v3File.size() < 54) return v3File;
    // Byte 30 is the compression field. With bit fields, the 12 mask bytes stay right after the
    // 40-byte header, at the header offsets 40 to 51 where a longer header holds them, and the
    // 0xA5 filler follows them.
    const size_t keep = 14 + 40 + (le32(30) == 3 ? 12 : 0);
    const uint32_t added = infoSize - static_cast<uint32_t>(keep - 14);
    std::string out = v3File.substr(0, keep) + std::string(added, '\xA5') + v3File.substr(keep);
    auto put32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(2, static_cast<uint32_t>(out.size()));
    // The new pixel offset is the old one plus the added bytes; an 8-bit file grown to a 124-byte
    // header goes from 1078 to 1078 + 84 = 1162.
    put32(10, le32(10) + added);
    put32(14, infoSize);
    return out;
}

std::string BmpClaiming(int32_t width, int32_t height, size_t pixelBytes, int bitsPerPixel) {
    const uint32_t paletteEntries = bitsPerPixel <= 8 ? (1u << bitsPerPixel) : 0u;
    // The headers claim width x height at this depth with a size field of 0. Exactly pixelBytes
    // bytes follow, so the claimed size and the real data can disagree.
    std::string out = BmpHeaders(width, height, bitsPerPixel, 0, paletteEntries, 0);
    if (paletteEntries) out += GreyPalette(bitsPerPixel);
    for (size_t i = 0; i < pixelBytes; ++i) out.push_back(static_cast<char>(i * 37));
    return out;
}

std::string EncodedPicture(PictureFormat format, int width, int height, int bitsPerPixel, const Colours& colours) {
    FIBITMAP* image = FreeImage_Allocate(width, height, bitsPerPixel);
    if (!image) return {};
    if (bitsPerPixel == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(image);
        for (int i = 0; i < 256; ++i) {
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
            palette[i].rgbReserved = 0;
        }
    }
    for (int y = 0; y < height; ++y) {
        // Colours gives 0xAARRGGBB with y 0 as the top row. FreeImage numbers its lines from the
        // bottom, hence line height - 1 - y.
        BYTE* line = FreeImage_GetScanLine(image, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours(x, y);
            if (bitsPerPixel == 8) {
                // 8-bit pictures use the green byte as the index into the linear grey palette set
                // up above.
                line[x] = static_cast<BYTE>(c >> 8);
                continue;
            }
            BYTE* pixel = line + x * (bitsPerPixel / 8);
            pixel[FI_RGBA_RED] = static_cast<BYTE>(c >> 16);
            pixel[FI_RGBA_GREEN] = static_cast<BYTE>(c >> 8);
            pixel[FI_RGBA_BLUE] = static_cast<BYTE>(c);
            if (bitsPerPixel == 32) pixel[FI_RGBA_ALPHA] = static_cast<BYTE>(c >> 24);
        }
    }
    const bool jpeg = format == PictureFormat::Jpeg || format == PictureFormat::ProgressiveJpeg;
    const FREE_IMAGE_FORMAT fif = jpeg ? FIF_JPEG : format == PictureFormat::Png ? FIF_PNG : FIF_BMP;
    const int flags = format == PictureFormat::ProgressiveJpeg ? JPEG_PROGRESSIVE : 0;
    std::string out;
    FIMEMORY* memory = FreeImage_OpenMemory();
    // Returns an empty string when allocation or saving fails; the encoded bytes are copied out
    // before the memory stream is closed.
    if (memory && FreeImage_SaveToMemory(fif, image, memory, flags)) {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (FreeImage_AcquireMemory(memory, &data, &size) && data) out.assign(reinterpret_cast<char*>(data), size);
    }
    if (memory) FreeImage_CloseMemory(memory);
    FreeImage_Unload(image);
    return out;
}

std::string WithClaimedSize(const std::string& file, uint16_t width, uint16_t height) {
    std::string out = file;
    // For a BMP, width and height sit at offsets 18 and 22 as 32-bit little-endian values; 16-bit
    // inputs leave their top two bytes 0.
    if (out.size() >= 26 && out.compare(0, 2, "BM") == 0) {
        for (int i = 0; i < 4; ++i) {
            out[18 + i] = static_cast<char>(uint32_t{width} >> (8 * i));
            out[22 + i] = static_cast<char>(uint32_t{height} >> (8 * i));
        }
        return out;
    }
    // A JPEG's first start of frame (baseline C0 or progressive C2): length,
    // precision, then height and width, big-endian.
    for (size_t at = 2; at + 9 <= out.size(); ++at) {
        const auto marker = static_cast<uint8_t>(out[at + 1]);
        if (static_cast<uint8_t>(out[at]) != 0xFF || (marker != 0xC0 && marker != 0xC2)) continue;
        // at + 5 skips the marker (2 bytes), the length (2) and the precision (1). Only the first
        // frame header found from byte 2 onward is changed.
        out[at + 5] = static_cast<char>(height >> 8);
        out[at + 6] = static_cast<char>(height & 0xFF);
        out[at + 7] = static_cast<char>(width >> 8);
        out[at + 8] = static_cast<char>(width & 0xFF);
        break;
    }
    return out;
}

std::string WithShortestScanRepeated(const std::string& progressiveJpeg, int repeats) {
    const std::string& jpeg = progressiveJpeg;
    const auto byteAt = [&jpeg](size_t at) { return static_cast<uint8_t>(jpeg[at]); };
    // Each scan runs from its marker to the next marker that is neither a
    // stuffed 0xFF 0x00 nor a restart.
    std::string shortest;
    for (size_t scan = jpeg.find("\xFF\xDA"); scan != std::string::npos; scan = jpeg.find("\xFF\xDA", scan + 2)) {
        size_t end = scan + 2;
        while (end + 1 < jpeg.size() &&
               !(byteAt(end) == 0xFF && byteAt(end + 1) != 0x00 && !(byteAt(end + 1) >= 0xD0 && byteAt(end + 1) <= 0xD7)))
            ++end;
        // A strictly shorter scan replaces the one kept, so on a tie the earlier scan wins.
        if (shortest.empty() || end - scan < shortest.size()) shortest = jpeg.substr(scan, end - scan);
    }
    // The copies go just before the last end-of-image marker, FF D9. With no scan or no such
    // marker, the input comes back unchanged.
    const size_t end = jpeg.rfind("\xFF\xD9");
    if (shortest.empty() || end == std::string::npos) return jpeg;
    std::string out = jpeg.substr(0, end);
    for (int i = 0; i < repeats; ++i) out += shortest;
    return out + jpeg.substr(end);
}

std::string SaveRecord(float x, float y, float z, double yaw, double pitch) {
    std::string out;
    // Three floats and then two doubles, each written by its bit pattern little-endian: 3*4 + 2*8
    // = 28 bytes.
    for (float v : {x, y, z}) Put(out, std::bit_cast<uint32_t>(v), 4);
    for (double v : {yaw, pitch}) Put(out, std::bit_cast<uint64_t>(v), 8);
    return out;
}

std::string JunkBytes(size_t count, uint64_t seed) {
    std::string out;
    out.reserve(count);
    uint64_t state = seed * 0x9e3779b97f4a7c15ULL + 1;
    for (size_t i = 0; i < count; ++i) {
        // An xorshift step with shifts 13, 7 and 17. Each byte is bits 24 to 31 of the state, so
        // one seed always yields the same bytes.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out.push_back(static_cast<char>(state >> 24));
    }
    return out;
}

std::string JpegOfSeparateScans(int width, int height, const Colours& colours) {
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the buffer and sets size as compression goes on; the bytes are
    // copied into out and then the buffer is freed with std::free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Full-size chroma, and one sequential scan (all 64 coefficients) for
    // each component.
    for (int c = 0; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    static jpeg_scan_info scans[3];
    // Each entry means one component (index c), coefficients 0 to 63 and no successive
    // approximation, which gives three non-interleaved sequential scans, one each for Y, Cb and
    // Cr.
    for (int c = 0; c < 3; ++c) scans[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
    info.scan_info = scans;
    info.num_scans = 3;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours(x, y);
            row[static_cast<size_t>(x) * 3] = static_cast<JSAMPLE>(c >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(c >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(c);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

std::string WithBogusLengthComment(const std::string& jpeg) {
    if (jpeg.size() < 2) return jpeg;
    // Inserts a comment marker, FF FE, just after start-of-image, with a length of 0, less than
    // the 2 bytes the length field itself takes; inputs under 2 bytes come back unchanged.
    return jpeg.substr(0, 2) + std::string("\xFF\xFE\x00\x00", 4) + jpeg.substr(2);
}
