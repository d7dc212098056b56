#include "texture/jpeg_frame.h"

#include <algorithm>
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
        // A length short of its own two bytes: the decoder reads no
        // payload and goes on to the next marker, and so does the walk.
        const int length = high << 8 | low;
        int64_t left = std::max(length - 2, 0);
        if (IsStartOfFrame(marker) && !frame.Found && left >= 6) {
            uint8_t fields[6];
            for (uint8_t& field : fields)
                if (!in.Next(&field)) return frame;
            left -= 6;
            frame.Progressive = IsProgressive(marker);
            frame.Height = static_cast<uint32_t>(fields[1] << 8 | fields[2]);
            frame.Width = static_cast<uint32_t>(fields[3] << 8 | fields[4]);
            // Each component: its identifier, its sampling factors (four bits
            // each), its quantisation table.
            for (int c = 0; c < fields[5] && left >= 3; ++c, left -= 3) {
                uint8_t component[3];
                for (uint8_t& field : component)
                    if (!in.Next(&field)) return frame;
                frame.Components.push_back({std::max(1, component[1] >> 4), std::max(1, component[1] & 0x0F)});
            }
            frame.Found = !frame.Components.empty();
        }
        if (marker == kStartOfScan && frame.Scans == 0 && left >= 1) {
            uint8_t components = 0;
            if (!in.Next(&components)) return frame;
            --left;
            frame.FirstScanComponents = components;
        }
        if (!in.Skip(left)) return frame;
        if (marker != kStartOfScan) continue;
        if (++frame.Scans > scanLimit) return frame;
        if (!NextMarker(in, &marker, true)) return frame;
        afterScan = true;
    }
}

bool JpegFrame::BuffersWholePicture() const {
    return Progressive || FirstScanComponents < static_cast<int>(Components.size());
}

uint64_t JpegFrame::CoefficientBytes() const {
    int most[2] = {1, 1};
    for (const Sampling& c : Components) {
        most[0] = std::max(most[0], c.Horizontal);
        most[1] = std::max(most[1], c.Vertical);
    }
    // A component's blocks across a side: its samples, in 8-sample blocks,
    // rounded up to whole units of its sampling factor.
    auto blocks = [](uint64_t side, int factor, int largest) {
        const uint64_t samples = (side * static_cast<uint64_t>(factor) + largest - 1) / static_cast<uint64_t>(largest);
        const uint64_t inBlocks = (samples + 7) / 8;
        return (inBlocks + factor - 1) / factor * factor;
    };
    uint64_t bytes = 0;
    for (const Sampling& c : Components) {
        bytes += blocks(Width, c.Horizontal, most[0]) * blocks(Height, c.Vertical, most[1]) * 64 * 2;
    }
    return bytes;
}
