#include "app/saved_viewpoint.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "camera/camera.h"
#include "platform/file_stream.h"
#include "platform/sys_utils.h"

namespace {

// The record travels in three transfers, one per field group, each laid out
// little-endian whatever the machine.
constexpr int32_t kPositionSize = 12;
constexpr int32_t kAngleSize = 8;

void PutLittleEndian(unsigned char* out, uint64_t bits, int size) {
    for (int i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

uint64_t GetLittleEndian(const unsigned char* in, int size) {
    uint64_t bits = 0;
    for (int i = 0; i < size; ++i) bits |= uint64_t{in[i]} << (8 * i);
    return bits;
}

struct Record {
    unsigned char position[kPositionSize];
    unsigned char yaw[kAngleSize];
    unsigned char pitch[kAngleSize];
};

Record Encode(const CVector3& position, double yaw, double pitch) {
    Record record{};
    PutLittleEndian(record.position + 0, std::bit_cast<uint32_t>(position.x), 4);
    PutLittleEndian(record.position + 4, std::bit_cast<uint32_t>(position.y), 4);
    PutLittleEndian(record.position + 8, std::bit_cast<uint32_t>(position.z), 4);
    PutLittleEndian(record.yaw, std::bit_cast<uint64_t>(yaw), 8);
    PutLittleEndian(record.pitch, std::bit_cast<uint64_t>(pitch), 8);
    return record;
}

float GetFloat(const unsigned char* in) {
    return std::bit_cast<float>(static_cast<uint32_t>(GetLittleEndian(in, 4)));
}

double GetDouble(const unsigned char* in) { return std::bit_cast<double>(GetLittleEndian(in, 8)); }

}  // namespace

bool RestoreViewpoint() {
    // Only a plain file counts. Through a symbolic link a world could have any
    // file the user may read taken for a viewpoint, and handed on by the next
    // save; a FIFO or a device could hold start-up for good. The next save
    // puts a plain file in the place of either.
    if (!FileExists(SaveFileName)) return false;
    TFileStream file(SaveFileName, fmOpenRead);
    // A short file overwrites only the bytes it holds; the rest of each field
    // keeps the current value.
    Record record = Encode(Camera.Position, Camera.Yaw, Camera.Pitch);
    file.Read(record.position, kPositionSize);
    file.Read(record.yaw, kAngleSize);
    file.Read(record.pitch, kAngleSize);

    const CVector3 position(GetFloat(record.position), GetFloat(record.position + 4),
                            GetFloat(record.position + 8));
    const double yaw = GetDouble(record.yaw);
    const double pitch = GetDouble(record.pitch);
    // NaNs or infinities would poison every later step of the walk.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
        !std::isfinite(yaw) || !std::isfinite(pitch)) {
        return false;
    }
    Camera.Position = position;
    Camera.Yaw = yaw;
    Camera.Pitch = pitch;
    return true;
}

void SaveViewpoint() {
    const Record record = Encode(Camera.Position, Camera.Yaw, Camera.Pitch);
    TFileStream file(SaveFileName, fmCreate);
    file.Write(record.position, kPositionSize);
    file.Write(record.yaw, kAngleSize);
    file.Write(record.pitch, kAngleSize);
    file.Commit();
}
