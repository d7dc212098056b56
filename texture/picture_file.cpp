/*
 * Opens a picture only as a regular file, measures its size once by fstat, and serves from that
 * one descriptor both the checks' byte reads (Bytes) and FreeImage's decoders (Decode). Decode
 * hands FreeImage read-only callbacks over a ReadCursor made for that call alone, so each decode
 * begins at offset 0 with an empty buffer, whatever an earlier read or decode did. All reads go
 * through pread, so no shared file offset is moved between them.
 */
#include "texture/picture_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "platform/regular_file.h"
#include "platform/retry.h"

namespace {

// FreeImage's reads come through this: a position of our own over pread, so
// that every decode of the file starts afresh, and a buffer, since some
// decoders read a few bytes at a time.
struct ReadCursor {
    ReadCursor(int fd, int64_t size) : Fd(fd), Size(size) {}
    int Fd;
    int64_t Size;
    int64_t Position = 0;
    // Buffer holds the file's bytes from BufferStart to BufferStart + BufferFill; a fill of 0 is
    // an empty window that matches no position.
    int64_t BufferStart = 0;
    size_t BufferFill = 0;
    uint8_t Buffer[64 * 1024];
};

// Keeps calling pread until count bytes are in, or it returns 0 (end of file) or a negative value
// (error), retrying interrupted calls. It returns the bytes that arrived, so a short result means
// the file ended or failed there.
size_t ReadAt(int fd, int64_t offset, uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = RetryInterrupted([&] { return pread(fd, out + done, count - done, offset + static_cast<int64_t>(done)); });
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Serves bytes from the buffer when the position falls inside its window. Otherwise it reads a
// large request straight into the caller's memory, or refills the buffer for a small one. It
// reports whole items: with size 4 and 10 bytes delivered it returns 2.
unsigned DLL_CALLCONV CursorRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto& cursor = *static_cast<ReadCursor*>(handle);
    if (size == 0 || count == 0) return 0;
    const uint64_t wanted = uint64_t{size} * count;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < wanted && cursor.Position < cursor.Size) {
        const int64_t inBuffer = cursor.Position - cursor.BufferStart;
        if (inBuffer >= 0 && static_cast<uint64_t>(inBuffer) < cursor.BufferFill) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(wanted - done, cursor.BufferFill - static_cast<uint64_t>(inBuffer)));
            std::memcpy(out + done, cursor.Buffer + inBuffer, take);
            done += take;
            cursor.Position += static_cast<int64_t>(take);
        } else if (wanted - done >= sizeof cursor.Buffer) {
            // Large reads (whole rows of pixels) go straight to the caller.
            const size_t got = ReadAt(cursor.Fd, cursor.Position, out + done, static_cast<size_t>(wanted - done));
            done += got;
            cursor.Position += static_cast<int64_t>(got);
            if (got == 0) break;
        } else {
            // A refill moves the window to the current position. A refill of 0 bytes ends the read
            // short instead of looping forever.
            cursor.BufferStart = cursor.Position;
            cursor.BufferFill = ReadAt(cursor.Fd, cursor.Position, cursor.Buffer, sizeof cursor.Buffer);
            if (cursor.BufferFill == 0) break;
        }
    }
    return static_cast<unsigned>(done / size);
}

// Decoders get a read-only stream: every write reports that nothing was written.
unsigned DLL_CALLCONV CursorWrite(void*, unsigned, unsigned, fi_handle) { return 0; }

// Seeking only moves the position, after checking for overflow and for a target before the start.
// A target past the end is accepted and makes the next read return nothing. Any origin other than
// SEEK_CUR or SEEK_END counts from 0.
int DLL_CALLCONV CursorSeek(fi_handle handle, long offset, int origin) {
    auto& cursor = *static_cast<ReadCursor*>(handle);
    int64_t base = 0;
    if (origin == SEEK_CUR) base = cursor.Position;
    if (origin == SEEK_END) base = cursor.Size;
    int64_t target = 0;
    if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target) || target < 0) return -1;
    cursor.Position = target;
    return 0;
}

long DLL_CALLCONV CursorTell(fi_handle handle) {
    return static_cast<long>(static_cast<ReadCursor*>(handle)->Position);
}

}  // namespace

// A file that fails to open, or to stat, keeps size 0. Bytes then returns nothing, and a decode's
// reads stop at once.
PictureFile::PictureFile(const std::string& path) : file_(OpenRegularFileForReading(path)) {
    struct stat info {};
    if (file_.Valid() && fstat(file_.Get(), &info) == 0) size_ = info.st_size;
}

// The count is clipped to the bytes left after offset, and the vector is then shrunk to what pread
// delivered. For example, offset 90 of a 100-byte file asking for 64 bytes yields at most 10.
std::vector<uint8_t> PictureFile::Bytes(int64_t offset, size_t count) const {
    std::vector<uint8_t> bytes;
    if (!IsOpen() || offset < 0 || offset >= size_) return bytes;
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(size_ - offset))));
    bytes.resize(ReadAt(file_.Get(), offset, bytes.data(), bytes.size()));
    return bytes;
}

FIBITMAP* PictureFile::Decode(FREE_IMAGE_FORMAT format, int flags) const {
    if (!IsOpen() || format == FIF_UNKNOWN) return nullptr;
    FreeImageIO io{CursorRead, CursorWrite, CursorSeek, CursorTell};
    // The cursor lives only for this call, so a decode never sees a position or buffer left behind
    // by another.
    auto cursor = std::make_unique<ReadCursor>(file_.Get(), size_);
    return FreeImage_LoadFromHandle(format, &io, cursor.get(), flags);
}
