/*
 * Replaces the C library's fsync, rename, renameat2, mkdir, mkdtemp, write, pwrite and ftruncate
 * with versions that, while Recording is set, append one line per call to Calls and then pass the
 * call on to the next definition the dynamic linker finds. Descriptors are turned back into names
 * through /proc/self/fd. Paths are shortened to the current folder and a save's random tag is
 * replaced, so that the lines compare equal from run to run. fsync also keeps the file's size and
 * the index of its line in Calls, per device and inode.
 */
#include "tests/support/call_log.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// Off until a test sets it; notes stop as soon as it is cleared again.
bool Recording = false;
std::vector<std::string> Calls;
std::map<FileIdentity, SyncNoted> LastSyncs;

void ForgetCalls() {
    Calls.clear();
    LastSyncs.clear();
}

namespace {

// A path as the calls name it: from the current folder where it lies below it.
std::string FromHere(const std::string& path) {
    // Only absolute paths are shortened, and only when the current folder can be read. With the
    // current folder /w, /w gives ".", /w/MAP/a gives MAP/a, and /wx stays as it is because the
    // match needs the trailing slash.
    char here[4096];
    if (path.empty() || path[0] != '/' || !getcwd(here, sizeof here)) return path;
    const std::string folder = here;
    if (path == folder) return ".";
    if (path.rfind(folder + "/", 0) == 0) return path.substr(folder.size() + 1);
    return path;
}

// The file an open descriptor stands for.
std::string NameOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink writes no terminating zero, so the returned length bounds the string, with one byte
    // kept spare; a descriptor with no link gives "?".
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return "?";
    return FromHere(std::string(target, static_cast<size_t>(length)));
}

// Replaces whatever lies between "save.dat." and a final ".new" with "*", but only when at least
// four characters lie between them. save.dat.ab12.new is 17 characters with the tag found at 0,
// and becomes save.dat.*.new; save.dat.new is left alone.
std::string Tagless(std::string name) {
    const size_t tag = name.find("save.dat.");
    if (tag != std::string::npos && name.size() >= tag + 17 && name.compare(name.size() - 4, 4, ".new") == 0)
        name.replace(tag + 9, name.size() - 4 - (tag + 9), "*");
    return name;
}

std::string Named(const char* path) { return Tagless(FromHere(path)); }

void Note(const std::string& call) {
    if (Recording) Calls.push_back(call);
}

template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT finds the next definition of name after this one in lookup order, so each wrapper
    // reaches the function it replaces instead of itself; the lookup is repeated on every call.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

ssize_t UnrecordedWrite(int fd, const void* bytes, size_t count) {
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, count);
}

extern "C" int fsync(int fd) {
    struct stat info {};
    // The stored index is Calls.size() before the fsync line is appended, which is the index that
    // line takes, since both need Recording. A failing fstat leaves LastSyncs as it was, but the
    // call is still noted.
    if (Recording && fstat(fd, &info) == 0) LastSyncs[{info.st_dev, info.st_ino}] = {info.st_size, Calls.size()};
    Note("fsync " + Tagless(NameOfDescriptor(fd)));
    return Next<int (*)(int)>("fsync")(fd);
}

extern "C" int rename(const char* from, const char* to) {
    // Noted before the call is made, so a rename that fails is recorded too.
    Note("rename " + Named(from) + " " + Named(to));
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    // Names relative to another folder than the current one are not ours to resolve.
    const auto name = [](int folder, const char* path) {
        return folder == AT_FDCWD ? Named(path) : "?/" + Named(path);
    };
    // Flags other than the two named, 0 included, are written as their number.
    const std::string how = flags == RENAME_NOREPLACE ? "NOREPLACE"
                            : flags == RENAME_EXCHANGE ? "EXCHANGE"
                                                       : std::to_string(flags);
    Note("renameat2 " + name(fromFolder, from) + " " + name(toFolder, to) + " " + how);
    return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                   flags);
}

extern "C" int mkdir(const char* path, mode_t mode) {
    Note("mkdir " + Named(path));
    return Next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

extern "C" char* mkdtemp(char* pattern) {
    char* made = Next<char* (*)(char*)>("mkdtemp")(pattern);
    // Noted only when a folder was made, under the name filled into the pattern.
    if (made) Note("mkdtemp " + Named(made));
    return made;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    Note("write " + Tagless(NameOfDescriptor(fd)) + " " + std::to_string(count));
    // The call is noted first, then the bytes go out through UnrecordedWrite, the same lookup of
    // the next write.
    return UnrecordedWrite(fd, bytes, count);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
    Note("pwrite " + Tagless(NameOfDescriptor(fd)) + " " + std::to_string(count) + " at " + std::to_string(at));
    return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, bytes, count, at);
}

extern "C" int ftruncate(int fd, off_t length) {
    Note("ftruncate " + Tagless(NameOfDescriptor(fd)) + " " + std::to_string(length));
    return Next<int (*)(int, off_t)>("ftruncate")(fd, length);
}
