#pragma once
// A picture file, opened once for everything that is checked and decoded of
// it, so that what was checked is what is decoded. Only a regular file is
// opened: a FIFO or a device of a picture's name could hold the program for
// good.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"

class PictureFile {
public:
    // The path in the file system's own form.
    explicit PictureFile(const std::string& path);

    bool IsOpen() const { return file_.Valid(); }
    int64_t Size() const { return size_; }
    // Up to count bytes from offset on: fewer where the file ends first,
    // none where it cannot be read.
    std::vector<uint8_t> Bytes(int64_t offset, size_t count) const;
    // FreeImage's decoder for format run on the file, with these load flags;
    // null where it fails.
    FIBITMAP* Decode(FREE_IMAGE_FORMAT format, int flags) const;

private:
    FileDescriptor file_;
    int64_t size_ = 0;
};
