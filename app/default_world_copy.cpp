#include "app/default_world_copy.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/disk_sync.h"

namespace fs = std::filesystem;

namespace {

// The fresh folders are named ".<name>.XXXXXX" beside the destination.
std::string CopyPrefix(const fs::path& to) { return "." + to.filename().string() + "."; }
constexpr size_t UniquePartLength = 6;

void RemoveUnfinishedCopies(const fs::path& to) {
    std::error_code error;
    const std::string prefix = CopyPrefix(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(to.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + UniquePartLength && name.starts_with(prefix) && entry.is_directory(error) &&
            !entry.is_symlink(error))
            fs::remove_all(entry.path(), error);
    }
}

// Puts the whole copy on disk before it is renamed into place, so that a
// power cut soon after the first start cannot leave the user's world in
// place with empty or torn files (which, being there, would never be
// copied again): every file, then every folder, the fresh one last.
void SyncCopy(const fs::path& fresh, std::error_code& failure) {
    std::vector<fs::path> folders = {fresh};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fresh, failure)) {
        const bool folder = entry.is_directory(failure);
        if (!failure && !folder && !SyncToDisk(entry.path())) failure.assign(errno, std::generic_category());
        if (failure) return;
        if (folder) folders.push_back(entry.path());
    }
    for (auto folder = folders.rbegin(); !failure && folder != folders.rend(); ++folder) {
        if (!SyncToDisk(*folder)) failure.assign(errno, std::generic_category());
    }
}

}  // namespace

bool CopyDefaultWorld(const std::string& from, const std::string& to, std::string& error) {
    const fs::path target = fs::path(to).lexically_normal();
    std::error_code failure;
    fs::create_directories(target.parent_path(), failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    RemoveUnfinishedCopies(target);

    std::string pattern = (target.parent_path() / (CopyPrefix(target) + std::string(UniquePartLength, 'X'))).string();
    if (!mkdtemp(pattern.data())) {
        error = std::strerror(errno);
        return false;
    }
    const fs::path fresh = pattern;
    fs::copy(from, fresh, fs::copy_options::recursive, failure);
    // The installed files are read-only to the user; their copies are the
    // user's own, to write the save into.
    if (!failure) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fresh, failure)) {
            const fs::perms writable =
                entry.is_directory() ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
            fs::permissions(entry.path(), writable, fs::perm_options::add, failure);
            if (failure) break;
        }
    }
    if (!failure) fs::permissions(fresh, fs::perms::owner_all, fs::perm_options::add, failure);
    if (!failure) SyncCopy(fresh, failure);
    if (!failure) fs::rename(fresh, target, failure);
    if (failure) {
        error = failure.message();
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        return false;
    }
    // The rename lasts through a crash once the folder that holds it is on
    // disk; best effort, as for a save: the copy is whole in place either way.
    SyncToDisk(target.parent_path());
    return true;
}
