/*
 * Opens the path read-only, fsyncs it and retries interrupted calls; the descriptor closes when it
 * goes out of scope.
 */
#include "platform/disk_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/file_descriptor.h"
#include "platform/retry.h"

bool SyncToDisk(const std::string& path) {
    const FileDescriptor held(
        RetryInterrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    return held.Valid() && RetryInterrupted([&] { return fsync(held.Get()); }) == 0;
}
