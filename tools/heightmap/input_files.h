#pragma once
// The files an input is read from, and which of them worldgen may read: an
// elevation model someone else made may be a VRT that reads any file of the
// user's as raw heights (the password file, a note), or a source that is a
// FIFO (read for good) or a device; a format's label may name a file
// anywhere. Only regular files are read, a VRT's sources only as rasters,
// and a label's files only beside it.
#include <gdal_priv.h>

#include <set>
#include <string>

// The folders whose files an input may read: its own, and those of a VRT's
// sources.
struct InputFolders {
    std::set<std::string> Folders;
};

// Checks what the input at path will make GDAL read, before GDAL opens it:
// the file itself and the files beside it under its name (sidecars: .ovr,
// .aux.xml, .prj, ...) must be regular files; a VRT (recognised by its
// content, whatever its name) may not read raw bytes or run code, and each
// of its sources, resolved as GDAL resolves them, must be a regular file (a
// VRT of its own is checked the same way), not a connection string or a
// virtual path. Throws ImportError naming the file and what is wrong; the
// folders the input may read from otherwise.
InputFolders CheckInputFiles(const std::string& path);

// After GDAL has opened the input: every file GDAL says it reads must be a
// regular file in one of the folders. Throws ImportError naming the first
// one that is not.
void CheckOpenedFiles(GDALDataset& raster, const std::string& path, const InputFolders& folders);

// GDAL's raster drivers that may open an input: all but those that read
// from the network or from memory by the name they are given.
char** OpenableDrivers();
