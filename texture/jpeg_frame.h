#pragma once
// A JPEG's frame as its markers give it, read without decoding a pixel: its
// size, whether it is progressive and how many scans it holds. Each scan of
// a progressive JPEG is decoded over the whole picture, so a file of a few
// kilobytes with one scan repeated thousands of times takes minutes; and a
// progressive picture is held whole while it is decoded, at whatever scale.
// So is a baseline one whose first scan holds fewer components than the
// frame (the others follow in scans of their own): the decoder keeps every
// coefficient of the picture until the last scan.
#include <cstdint>
#include <vector>

#include "texture/picture_file.h"

struct JpegFrame {
    bool Found = false;  // a start of frame was read
    bool Progressive = false;
    uint32_t Width = 0;
    uint32_t Height = 0;
    // Each component's horizontal and vertical sampling factors (1 to 4).
    struct Sampling {
        int Horizontal = 1;
        int Vertical = 1;
    };
    std::vector<Sampling> Components;
    int FirstScanComponents = 0;  // of the first scan; 0 where none was read
    int Scans = 0;

    // Whether the decoder holds the whole picture's coefficients: a
    // progressive frame, or scans that each hold only some components.
    bool BuffersWholePicture() const;
    // The bytes of that buffer: 64 coefficients of 2 bytes for every 8 x 8
    // block of every component, rounded up to whole blocks as the decoder does.
    uint64_t CoefficientBytes() const;
};

// Reads markers up to the end of the picture, or until more than scanLimit
// scans have been counted.
JpegFrame ReadJpegFrame(const PictureFile& file, int scanLimit);
