#pragma once
// Opening a file the program only reads (a picture, the settings, the saved
// viewpoint) so that nothing a world folder holds can make it wait: a FIFO
// without a writer holds the open for good, one with a writer every read,
// and a device may never end.
#include <string>

#include "platform/file_descriptor.h"

// An existing regular file (symbolic links followed), opened for reading; an
// invalid descriptor, with errno set, for a folder, FIFO, device or socket
// and where the file cannot be opened. The path is the file system's own.
FileDescriptor OpenRegularFileForReading(const std::string& path);
