/*
 * Decodes the 28-byte save record by copying each field byte for byte from a fixed offset, in host
 * byte order; reading from a file also checks the file's length.
 */
#include "tests/support/saved_record.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/scratch_directory.h"

SavedRecord ParseSavedRecord(const std::string& bytes) {
    char raw[28] = {};
    // Input shorter than 28 bytes leaves the remaining fields zero, and bytes past 28 are ignored.
    std::memcpy(raw, bytes.data(), std::min<size_t>(bytes.size(), sizeof raw));
    SavedRecord record;
    std::memcpy(&record.X, raw, 4);
    std::memcpy(&record.Y, raw + 4, 4);
    std::memcpy(&record.Z, raw + 8, 4);
    std::memcpy(&record.Yaw, raw + 12, 8);
    std::memcpy(&record.Pitch, raw + 20, 8);
    return record;
}

SavedRecord ReadSavedRecord(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), 28u) << path;
    return ParseSavedRecord(bytes);
}
