#pragma once
// A JPEG's frame as its markers give it, read without decoding a pixel: its
// size, whether it is progressive and how many scans it holds. Each scan of
// a progressive JPEG is decoded over the whole picture, so a file of a few
// kilobytes with one scan repeated thousands of times takes minutes; and a
// progressive picture is held whole while it is decoded, at whatever scale.
#include <cstdint>

#include "texture/picture_file.h"

struct JpegFrame {
    bool Found = false;  // a start of frame was read
    bool Progressive = false;
    uint32_t Width = 0;
    uint32_t Height = 0;
    int Scans = 0;
};

// Reads markers up to the end of the picture, or until more than scanLimit
// scans have been counted.
JpegFrame ReadJpegFrame(const PictureFile& file, int scanLimit);
