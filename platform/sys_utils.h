#pragma once
// File-name helpers. Names in the program are written with "\" as the
// separator; SystemPath turns them into the "/" form the file system takes.
#include <string>

// "MAP\map.bmp" -> "MAP/map.bmp".
std::string SystemPath(const std::string& path);

// True for an existing regular file of that name. A folder does not count,
// nor does a symbolic link, a FIFO or a device: what the program finds
// there is nothing it may read as a file of its own.
bool FileExists(const std::string& path);

// Replaces the extension (from the last "." after the last "/") with ext, or
// appends ext where the name has none.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
