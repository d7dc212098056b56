#pragma once
// Puts what the system holds of a file or a folder on disk: a file's bytes,
// a folder's names (which a rename into it changes). A write that must
// outlast a power cut syncs what it wrote before it renames it into place,
// and the folder that holds it after.
#include <string>

// False, with errno set, where path cannot be opened or synced. A link is
// followed, as a folder reached through one is the folder; a FIFO fails at
// once rather than wait for a writer.
bool SyncToDisk(const std::string& path);
