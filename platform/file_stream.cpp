#include "platform/file_stream.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/disk_sync.h"
#include "platform/exception.h"
#include "platform/regular_file.h"
#include "platform/retry.h"
#include "platform/sys_utils.h"

namespace {

// A new version is named after its file, a tag and ".new": "save.dat" gets
// "save.dat.1a2b3c4d.new".
constexpr size_t kTagDigits = 8;
constexpr const char* kNewSuffix = ".new";

// Takes the file for one stream alone; a second stream on the same file,
// from this process or another, fails until the first is closed.
bool LockExclusive(int fd) {
    return RetryInterrupted([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsNewVersionOf(const std::string& entry, const std::string& name) {
    const size_t suffix = std::char_traits<char>::length(kNewSuffix);
    if (entry.size() != name.size() + 1 + kTagDigits + suffix) return false;
    if (entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.') return false;
    for (size_t i = name.size() + 1; i < name.size() + 1 + kTagDigits; ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return entry.compare(entry.size() - suffix, suffix, kNewSuffix) == 0;
}

// A new file beside path, under a name nothing else uses, so that no file
// or folder left there by anything else can stand in the way. Held
// exclusively while it is written, which tells it from one left unfinished.
FileDescriptor CreateNewVersion(const std::string& path, std::string* name) {
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char tag[kTagDigits + 2];
        std::snprintf(tag, sizeof tag, ".%08x", static_cast<unsigned>(random()));
        *name = path + tag + kNewSuffix;
        FileDescriptor file(
            RetryInterrupted([&] { return open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666); }));
        if (file.Valid()) {
            LockExclusive(file.Get());
            return file;
        }
        if (errno != EEXIST) break;
    }
    name->clear();
    return FileDescriptor();
}

// New versions that a stream killed before its commit left behind; those
// still held belong to a stream at work and stay.
void RemoveUnfinishedVersions(const std::string& path) {
    const std::string name = NameOf(path);
    DIR* folder = opendir(FolderOf(path).c_str());
    if (!folder) return;
    const int at = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        if (!IsNewVersionOf(entry->d_name, name)) continue;
        const FileDescriptor stale(
            openat(at, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        if (stale.Valid() && fstat(stale.Get(), &info) == 0 && S_ISREG(info.st_mode) && LockExclusive(stale.Get()))
            unlinkat(at, entry->d_name, 0);
    }
    closedir(folder);
}


// Repeats transfer(done, left), a read or a write of the left bytes after
// the done ones, until count bytes are moved, a call fails or one moves
// nothing; interrupted calls are retried. Returns the bytes moved; where
// fewer than count, errno says why (EIO where a call moved nothing).
template <typename Transfer>
int32_t TransferAll(int32_t count, Transfer&& transfer) {
    int32_t done = 0;
    while (done < count) {
        const ssize_t moved =
            RetryInterrupted([&] { return transfer(done, static_cast<std::size_t>(count - done)); });
        if (moved < 0) break;
        if (moved == 0) {
            errno = EIO;
            break;
        }
        done += static_cast<int32_t>(moved);
    }
    return done;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint32_t mode)
    : fileName_(fileName), path_(SystemPath(fileName)) {
    if (mode != fmCreate) {
        file_ = OpenRegularFileForReading(path_);
        if (!file_.Valid() || !LockExclusive(file_.Get())) throw EFOpenError("Cannot open file " + fileName_);
        return;
    }

    const auto refuse = [this] { throw EFCreateError("Cannot create file " + fileName_); };
    struct stat old {};
    const bool exists = lstat(path_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) refuse();
    // Only a regular file is an old version to hold; anything else of the
    // name (a symbolic link, a FIFO, a device) is replaced, never written
    // through.
    if (exists && S_ISREG(old.st_mode)) {
        // A rename would replace even a read-only file, which a truncating
        // create could not; its mode bits refuse it, for the super-user too.
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) refuse();
        // Opened for writing, so that the system says whether this user may.
        old_ = FileDescriptor(open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        if (!old_.Valid()) refuse();
        struct stat opened {};
        if (fstat(old_.Get(), &opened) != 0) refuse();
        if (!S_ISREG(opened.st_mode)) refuse();
        if (!LockExclusive(old_.Get())) refuse();
    }
    file_ = CreateNewVersion(path_, &newPath_);
    if (!file_.Valid()) {
        // The folder takes no new file, but the old one may be written.
        if (old_.Valid() && (errno == EACCES || errno == EPERM)) {
            inPlace_ = true;
            return;
        }
        refuse();
    }
    if (old_.Valid()) fchmod(file_.Get(), old.st_mode & 07777);
}

TFileStream::~TFileStream() {
    if (!newPath_.empty()) unlink(newPath_.c_str());
}

void TFileStream::Fail() { failed_ = true; }

int32_t TFileStream::Read(void* buffer, int32_t count) {
    char* bytes = static_cast<char*>(buffer);
    return TransferAll(count, [&](int32_t done, std::size_t left) { return read(file_.Get(), bytes + done, left); });
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    if (inPlace_) {
        pending_.insert(pending_.end(), bytes, bytes + count);
        return count;
    }
    const int32_t done =
        TransferAll(count, [&](int32_t sent, std::size_t left) { return write(file_.Get(), bytes + sent, left); });
    if (done < count) Fail();
    return done;
}

void TFileStream::WriteOverOldVersion() {
    // One write of the whole record over the old one, which a kill cannot
    // tear; only then is the file cut to its new length.
    const ssize_t size = static_cast<ssize_t>(pending_.size());
    const ssize_t put = RetryInterrupted([&] { return pwrite(old_.Get(), pending_.data(), pending_.size(), 0); });
    if (put != size) return Fail();
    if (RetryInterrupted([&] { return fsync(old_.Get()); }) != 0) return Fail();
    struct stat now {};
    if (fstat(old_.Get(), &now) == 0 && now.st_size > size &&
        (ftruncate(old_.Get(), size) != 0 || RetryInterrupted([&] { return fsync(old_.Get()); }) != 0))
        Fail();
}

void TFileStream::ReplaceWithNewVersion() {
    if (RetryInterrupted([&] { return fsync(file_.Get()); }) != 0 || rename(newPath_.c_str(), path_.c_str()) != 0)
        return Fail();
    newPath_.clear();
    SyncToDisk(FolderOf(path_));  // makes the rename last through a crash; best effort
}

void TFileStream::Commit() {
    if (newPath_.empty() && !inPlace_) return;  // nothing of ours to put in place
    if (!failed_) {
        if (inPlace_)
            WriteOverOldVersion();
        else
            ReplaceWithNewVersion();
    }
    if (failed_) throw EFCreateError("Cannot create file " + fileName_);
    inPlace_ = false;
    pending_.clear();
    RemoveUnfinishedVersions(path_);
}
