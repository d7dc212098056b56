#pragma once
// A pass-through record of the calls that decide what a crash leaves of a
// write: what is made where, written, synced, renamed and cut. The code
// under test calls these and finds them in the test binary first, so
// call_log.cpp is built into each test that reads the record (see
// tests/CMakeLists.txt), and into no other.
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Whether calls are noted now.
extern bool Recording;

// The calls noted, in the order made, one a line:
//   fsync NAME, write NAME BYTES, pwrite NAME BYTES at OFFSET,
//   ftruncate NAME LENGTH, rename FROM TO, renameat2 FROM TO NOREPLACE|EXCHANGE,
//   mkdir NAME, mkdtemp NAME (the folder it made).
// A name is the path from the current folder where it lies below it ("."
// for the folder itself), a save's new version's random tag written "*".
extern std::vector<std::string> Calls;

// The last fsync noted of each file or folder, by the file itself (device
// and inode, which a rename keeps): its size then, and where it stands in
// Calls.
struct SyncNoted {
    off_t Size = 0;
    std::size_t Call = 0;
};
using FileIdentity = std::pair<dev_t, ino_t>;
extern std::map<FileIdentity, SyncNoted> LastSyncs;

// Empties Calls and LastSyncs.
void ForgetCalls();

// The write(2) of the C library itself, recorded by nothing.
ssize_t UnrecordedWrite(int fd, const void* bytes, size_t count);
