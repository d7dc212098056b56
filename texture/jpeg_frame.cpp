#include "texture/jpeg_frame.h"

#include <cstddef>
#include <vector>

namespace {

// The file read forwards, a block at a time.
class ByteReader {
public:
    explicit ByteReader(const PictureFile& file) : file_(file) {}

    // The next byte; false at the end of the file.
    bool Next(uint8_t* byte) {
        if (at_ == block_.size()) {
            offset_ += static_cast<int64_t>(block_.size());
            block_ = file_.Bytes(offset_, 64 * 1024);
            at_ = 0;
            if (block_.empty()) return false;
        }
        *byte = block_[at_++];
        return true;
    }

    bool Skip(int64_t count) {
        uint8_t byte = 0;
        for (int64_t i = 0; i < count; ++i)
            if (!Next(&byte)) return false;
        return true;
    }

private:
    const PictureFile& file_;
    std::vector<uint8_t> block_;
    size_t at_ = 0;
    int64_t offset_ = 0;
};

constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

// Start of frame markers: C0 to CF but for the Huffman and arithmetic
// table definitions (C4, CC) and the reserved C8.
bool IsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}
bool IsProgressive(uint8_t marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }
// Markers that stand alone, without a length: restarts and TEM.
bool StandsAlone(uint8_t marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

// The code of the next marker: the decoder, too, passes over stray bytes
// to the next 0xFF and over fill bytes of 0xFF. In coded scan data an 0xFF
// followed by a stuffed 0x00 or a restart marker is data, not a marker.
bool NextMarker(ByteReader& in, uint8_t* marker, bool inScanData) {
    uint8_t byte = 0;
    for (;;) {
        if (!in.Next(&byte)) return false;
        if (byte != 0xFF) continue;
        do {
            if (!in.Next(&byte)) return false;
        } while (byte == 0xFF);
        if (byte == 0x00) continue;
        if (inScanData && byte >= 0xD0 && byte <= 0xD7) continue;
        *marker = byte;
        return true;
    }
}

}  // namespace

JpegFrame ReadJpegFrame(const PictureFile& file, int scanLimit) {
    JpegFrame frame;
    ByteReader in(file);
    uint8_t byte = 0, marker = 0;
    if (!in.Next(&byte) || byte != 0xFF || !in.Next(&marker) || marker != kStartOfImage) return frame;
    bool afterScan = false;  // the marker that ended the last scan's data is read
    for (;;) {
        if (!afterScan && !NextMarker(in, &marker, false)) return frame;
        afterScan = false;
        if (marker == kEndOfImage) return frame;
        if (StandsAlone(marker)) continue;
        uint8_t high = 0, low = 0;
        if (!in.Next(&high) || !in.Next(&low)) return frame;
        const int length = high << 8 | low;
        if (length < 2) return frame;
        int64_t left = length - 2;
        if (IsStartOfFrame(marker) && !frame.Found && left >= 5) {
            uint8_t fields[5];
            for (uint8_t& field : fields)
                if (!in.Next(&field)) return frame;
            left -= 5;
            frame.Found = true;
            frame.Progressive = IsProgressive(marker);
            frame.Height = static_cast<uint32_t>(fields[1] << 8 | fields[2]);
            frame.Width = static_cast<uint32_t>(fields[3] << 8 | fields[4]);
        }
        if (!in.Skip(left)) return frame;
        if (marker != kStartOfScan) continue;
        if (++frame.Scans > scanLimit) return frame;
        if (!NextMarker(in, &marker, true)) return frame;
        afterScan = true;
    }
}
