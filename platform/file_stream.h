#pragma once
// Exclusive binary file streams.
//
// A stream made with fmCreate writes a new version of a file, never the
// file itself: what is written goes to a file of its own beside it, which
// takes the file's place, whole and on disk, only when the stream is
// committed. So a write that fails (a full disk, a killed process) leaves
// the old version as it was, and a symbolic link of that name is replaced
// by the new file instead of being written through. Where the folder takes
// no new file (one installed read-only) but the old file may be written,
// the commit writes the new bytes over the old ones in one call instead.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"

enum TFileMode : uint32_t {
    fmOpenRead = 0x0000,  // an existing regular file, for reading
    fmCreate = 0xFFFF,    // a new version of the file, for writing
};

class TFileStream {
public:
    // Raises EFOpenError "Cannot open file %s" or EFCreateError "Cannot
    // create file %s", with fileName as given in place of %s. A regular file
    // is held exclusively while the stream is open: no other stream, of this
    // process or another, opens it meanwhile, and a file another program
    // holds so is not opened.
    TFileStream(const std::string& fileName, uint32_t mode);
    // An uncommitted new version is thrown away.
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // The number of bytes actually moved.
    int32_t Read(void* buffer, int32_t count);
    int32_t Write(const void* buffer, int32_t count);
    // Puts everything written in the file's place, synced to disk, and
    // removes new versions that earlier streams left unfinished. Raises
    // EFCreateError where any of it failed; the old file is then as it was.
    void Commit();

private:
    void Fail();
    void WriteOverOldVersion();
    void ReplaceWithNewVersion();

    std::string fileName_;  // as given, for messages
    std::string path_;      // the file system's form
    FileDescriptor file_;   // the file read, or the new version written
    FileDescriptor old_;    // fmCreate: the version being replaced, held
    std::string newPath_;   // fmCreate: the new version's own name
    bool inPlace_ = false;  // fmCreate: written over the old version at Commit
    std::vector<uint8_t> pending_;
    bool failed_ = false;  // a write or the commit went wrong
};
