#include "platform/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

FileDescriptor OpenRegularFileForReading(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO return at once, so that fstat can
    // tell what it is; it is taken off again for a regular file's reads.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.Valid()) return file;
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) return FileDescriptor();
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return FileDescriptor();
    }
    const int flags = fcntl(file.Get(), F_GETFL);
    if (flags < 0 || fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return FileDescriptor();
    return file;
}
