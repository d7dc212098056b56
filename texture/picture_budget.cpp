#include "texture/picture_budget.h"

#include <algorithm>
#include <cmath>

#include "texture/bmp_extent.h"
#include "texture/image_load.h"
#include "texture/jpeg_frame.h"
#include "texture/picture_file.h"

namespace {

bool Fits(uint64_t width, uint64_t height, const PictureBudget& budget) {
    return width > 0 && height > 0 && width <= static_cast<uint64_t>(budget.MaxSide) &&
           height <= static_cast<uint64_t>(budget.MaxSide) && width * height <= budget.MaxPixels;
}

// The size the picture claims, read from its header alone where the format
// allows; false where it cannot be told. A JPEG's comes from its frame: the
// image library's header-only load of a JPEG allocates for its pixels.
bool ClaimedSize(const PictureFile& file, FREE_IMAGE_FORMAT format, const JpegFrame& jpeg, uint64_t* width,
                 uint64_t* height) {
    if (format == FIF_JPEG) {
        *width = jpeg.Width;
        *height = jpeg.Height;
        return jpeg.Found;
    }
    if (!FreeImage_FIFSupportsNoPixels(format)) return false;
    FIBITMAP* header = DecodePicture(file, format, FIF_LOAD_NOPIXELS);
    if (!header) return false;
    *width = FreeImage_GetWidth(header);
    *height = FreeImage_GetHeight(header);
    FreeImage_Unload(header);
    return true;
}

// The JPEG decoder's smallest reduction (2, 4 or 8) that brings the picture
// within the budget; 0 where none does.
int JpegReduction(uint64_t width, uint64_t height, const PictureBudget& budget) {
    for (int scale : {2, 4, 8}) {
        if (Fits((width + scale - 1) / scale, (height + scale - 1) / scale, budget)) return scale;
    }
    return 0;
}

// The picture scaled down, each side by the same factor, to the most pixels
// the budget allows; the original is unloaded.
FIBITMAP* ScaledWithin(FIBITMAP* image, const PictureBudget& budget) {
    const double width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
    double factor = std::sqrt(static_cast<double>(budget.MaxPixels) / (width * height));
    factor = std::min({factor, static_cast<double>(budget.MaxSide) / width, static_cast<double>(budget.MaxSide) / height});
    const int scaledWidth = std::max(1, static_cast<int>(width * factor));
    const int scaledHeight = std::max(1, static_cast<int>(height * factor));
    FIBITMAP* scaled = FreeImage_Rescale(image, scaledWidth, scaledHeight, FILTER_BOX);
    FreeImage_Unload(image);
    return scaled;
}

}  // namespace

FIBITMAP* LoadPictureWithin(FREE_IMAGE_FORMAT format, const std::string& path, const PictureBudget& budget) {
    const PictureFile file(path);
    if (!file.IsOpen() || format == FIF_UNKNOWN) return nullptr;

    JpegFrame jpeg;
    if (format == FIF_BMP) {
        const BmpLayout layout = ReadBmpLayout(file);
        if (IsRunLengthCoded(layout) || !BmpRowsFit(layout, file.Size())) return nullptr;
    } else if (format == FIF_JPEG) {
        // A JPEG is decoded only once its markers have told its size, and
        // what its decoder holds whole must fit: a frame the walk cannot find
        // is one the decoder may find elsewhere, at any size.
        jpeg = ReadJpegFrame(file, MaxJpegScans);
        if (!jpeg.Found || jpeg.Scans > MaxJpegScans) return nullptr;
        if (jpeg.BuffersWholePicture() && jpeg.CoefficientBytes() > budget.MaxPixels * MaxCoefficientBytesAPixel) {
            return nullptr;
        }
    }

    uint64_t width = 0, height = 0;
    int flags = 0;
    bool rescale = false;
    if (ClaimedSize(file, format, jpeg, &width, &height) && !Fits(width, height, budget)) {
        if (!budget.Reduce) return nullptr;
        if (format == FIF_JPEG) {
            // The decoder scales a JPEG down as it goes (one whose
            // coefficients it holds whole was measured by those above).
            const int scale = JpegReduction(width, height, budget);
            if (scale == 0) return nullptr;
            // The decoder picks the largest reduction that keeps the longer
            // side at least this long: exactly scale.
            flags = static_cast<int>(std::max(width, height) / static_cast<uint64_t>(scale)) << 16;
        } else if (format == FIF_BMP && width * height <= MaxPixelsDecodedToReduce) {
            rescale = true;  // its rows are in the file, checked above
        } else {
            return nullptr;
        }
    }
    FIBITMAP* image = DecodePicture(file, format, flags);
    if (image && rescale) image = ScaledWithin(image, budget);
    // What the decoder made is measured too: for formats without a header
    // of their own, and in case it read the size otherwise.
    if (image && !Fits(FreeImage_GetWidth(image), FreeImage_GetHeight(image), budget)) {
        FreeImage_Unload(image);
        return nullptr;
    }
    return image;
}
