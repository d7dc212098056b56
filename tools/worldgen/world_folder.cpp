#include "tools/worldgen/world_folder.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/saved_viewpoint.h"
#include "platform/disk_sync.h"
#include "platform/sys_utils.h"
#include "render/sky_box.h"
#include "terrain/ground_bands.h"
#include "terrain/terrain.h"
#include "tools/heightmap/tool_name.h"
#include "tools/worldgen/ground_textures.h"
#include "tools/worldgen/sky_faces.h"
#include "tools/worldgen/start_viewpoint.h"
#include "tools/worldgen/tree_billboard.h"

namespace {

namespace fs = std::filesystem;

constexpr int SkyJpegQuality = 95;
// What marks a folder or lock file beside a world as this program's own.
constexpr const char* OurMark = ".worldgen-";
constexpr const char* LockSuffix = ".lock";
constexpr const char* OldSuffix = ".old";

// The world's files, by the names the program opens them with (its "\"
// written "/").
std::vector<std::string> WorldFileNames() {
    std::vector<std::string> names = {SystemPath(HeightmapPath), SystemPath(TreeTexturePath)};
    for (int m = 0; m < GroundBandCount; ++m) names.push_back(SystemPath(GroundBands[m].TexturePath));
    for (int f = 0; f < SkyFaceCount; ++f) names.push_back(SystemPath(SkyFacePath(f)));
    return names;
}

// What a world folder may hold: the world's files, the folders above them,
// save.dat, and the new versions of save.dat a killed save leaves behind
// (save.dat.XXXXXXXX.new). Whatever kind of entry holds such a name (a link,
// a FIFO, a folder): it goes with the old world, unopened.
bool IsWorldEntry(const std::string& relative) {
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (const std::string& file : WorldFileNames()) {
            all.insert(file);
            for (fs::path up = fs::path(file).parent_path(); !up.empty(); up = up.parent_path()) all.insert(up);
        }
        all.insert(SaveFileName);
        return all;
    }();
    if (names.count(relative)) return true;
    const std::string prefix = std::string(SaveFileName) + ".", suffix = ".new";
    if (relative.size() != prefix.size() + 8 + suffix.size() || relative.compare(0, prefix.size(), prefix) != 0 ||
        relative.compare(relative.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < prefix.size() + 8; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(relative[i]))) return false;
    }
    return true;
}

// The entries of an existing folder that no world has, a few of them, found
// without following a link.
std::vector<std::string> ForeignEntries(const fs::path& folder) {
    std::vector<std::string> foreign;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end;
    for (; !error && it != end && foreign.size() < 4; it.increment(error)) {
        const std::string relative = fs::path(it->path()).lexically_relative(folder).string();
        if (!IsWorldEntry(relative)) {
            foreign.push_back(relative + (it->is_directory() && !it->is_symlink() ? "/" : ""));
            it.disable_recursion_pending();
        } else if (it->is_symlink()) {
            it.disable_recursion_pending();
        }
    }
    if (error) foreign.push_back("(" + error.message() + ")");
    return foreign;
}

// Where the world goes: the folder's parent and its name, absolute; a
// folder given as a link is the folder it links to.
struct Place {
    fs::path Parent;
    std::string Name;
    fs::path Path() const { return Parent / Name; }
};

bool Fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", ToolName, message.c_str());
    return false;
}

bool PlaceOf(const std::string& folder, Place& place) {
    std::error_code error;
    fs::path path = fs::absolute(folder, error).lexically_normal();
    if (error) return Fail("cannot find " + folder + ": " + error.message());
    if (path.filename().empty() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        const fs::path target = fs::canonical(path, error);
        if (error) return Fail(folder + " is a link to nothing usable: " + error.message());
        path = target;
    }
    if (path == path.root_path() || path.filename().empty() || path.filename() == "..") {
        return Fail(folder + " cannot be replaced by a world: give a folder of its own");
    }
    place.Parent = path.parent_path();
    place.Name = path.filename().string();
    return true;
}

// Whether the place may take a world: nothing there yet, or a folder of
// world files only.
bool PlaceTakesWorld(const Place& place, const std::string& folder) {
    struct stat info {};
    if (lstat(place.Path().c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        return Fail("cannot examine " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) return Fail(folder + " is a file, not a folder; a world is a folder");
    const std::vector<std::string> foreign = ForeignEntries(place.Path());
    if (foreign.empty()) return true;
    std::string list;
    for (const std::string& name : foreign) list += (list.empty() ? "" : ", ") + name;
    return Fail(folder + " holds files no world has (" + list +
                "); a world folder is replaced whole, so give a new folder, or move those out first");
}

// Our folders and lock files beside the place: ".<name>.worldgen-XXXXXX"
// (the folder being written, or an old world it was exchanged with),
// ".old" (an old world moved aside where the file system cannot exchange
// two names) and ".lock".
std::string StemPrefix(const Place& place) { return "." + place.Name + OurMark; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Removes what a run that is no more left beside the place (its lock file
// is free): folders of ours it was writing, and old worlds it had moved
// aside, which go back where they were when the world's name is free.
void CleanUpAfterDeadRuns(const Place& place) {
    const std::string prefix = StemPrefix(place);
    std::set<std::string> stems;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(place.Parent, error)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        for (const char* suffix : {LockSuffix, OldSuffix}) {
            if (EndsWith(name, suffix)) name.resize(name.size() - std::strlen(suffix));
        }
        stems.insert(name);
    }
    for (const std::string& stem : stems) {
        const fs::path base = place.Parent / stem;
        const std::string lockPath = base.string() + LockSuffix;
        const int lock = open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) != 0) {
            close(lock);  // a run that still goes on
            continue;
        }
        const auto ours = [](const fs::path& path) {
            struct stat info {};
            return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
        };
        const fs::path old = base.string() + OldSuffix;
        if (ours(old)) {
            struct stat info {};
            if (lstat(place.Path().c_str(), &info) != 0 && errno == ENOENT) {
                fs::rename(old, place.Path(), error);
            } else {
                fs::remove_all(old, error);
            }
        }
        if (ours(base)) fs::remove_all(base, error);
        if (lock >= 0) {
            unlink(lockPath.c_str());
            close(lock);
        }
    }
}

// The write under way, shared with an interrupt's thread: the gate is held
// while anything is made in the fresh folder and while it is put in place,
// so that an interrupt finds either no world of ours in place or the whole
// new one.
struct WriteState {
    std::mutex Gate;
    bool Abandoned = false;
    bool Committed = false;
    std::string Shown;   // the folder as the user named it
    fs::path Fresh;      // the folder being written (after the exchange: the old world)
    fs::path Lock;
    int LockFd = -1;
};

WriteState& State() {
    static WriteState state;
    return state;
}

// Removes the fresh folder and the lock; the gate is held.
void RemoveOurs(WriteState& state) {
    std::error_code error;
    if (!state.Fresh.empty()) fs::remove_all(state.Fresh, error);
    if (!state.Lock.empty()) unlink(state.Lock.c_str());
    if (state.LockFd >= 0) close(state.LockFd);
    state.Fresh.clear();
    state.Lock.clear();
    state.LockFd = -1;
}

// Makes the fresh folder and its lock beside the place; false, with a
// message, where it cannot.
bool StartFresh(const Place& place, const std::string& shown) {
    WriteState& state = State();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string lock = (place.Parent / (StemPrefix(place) + "XXXXXX" + LockSuffix)).string();
        const int fd = mkostemps(lock.data(), static_cast<int>(std::strlen(LockSuffix)), O_CLOEXEC);
        if (fd < 0) {
            return Fail("cannot write beside " + shown + " (a world is made in a folder of its own there, then put in "
                        "place whole): " + std::strerror(errno));
        }
        flock(fd, LOCK_EX | LOCK_NB);
        const fs::path fresh = lock.substr(0, lock.size() - std::strlen(LockSuffix));
        if (mkdir(fresh.c_str(), 0700) == 0) {
            const std::lock_guard<std::mutex> hold(state.Gate);
            state.Shown = shown;
            state.Fresh = fresh;
            state.Lock = lock;
            state.LockFd = fd;
            state.Committed = state.Abandoned = false;
            return true;
        }
        const int why = errno;
        unlink(lock.c_str());
        close(fd);
        if (why != EEXIST) return Fail("cannot write beside " + shown + ": " + std::strerror(why));
    }
    return Fail("cannot find a free name beside " + shown);
}

// A file of the world, made new in the fresh folder with its folders: never
// one that exists, never through a link. Null, with errno set, where not.
FILE* CreateFresh(const std::string& name) {
    WriteState& state = State();
    const std::lock_guard<std::mutex> hold(state.Gate);
    if (state.Abandoned || state.Fresh.empty()) {
        errno = EINTR;
        return nullptr;
    }
    fs::path folder = state.Fresh;
    for (const fs::path& part : fs::path(name).parent_path()) {
        folder /= part;
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return nullptr;
    }
    const int fd = open((state.Fresh / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}

unsigned ReadBytes(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
}
unsigned WriteBytes(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fwrite(buffer, size, count, static_cast<FILE*>(handle)));
}
int SeekTo(fi_handle handle, long offset, int origin) { return std::fseek(static_cast<FILE*>(handle), offset, origin); }
long TellAt(fi_handle handle) { return std::ftell(static_cast<FILE*>(handle)); }

// Saves and frees image as the world's file name (written with "\"), on
// disk before this returns; false, with a message, where it cannot.
bool Save(FIBITMAP* image, FREE_IMAGE_FORMAT format, int flags, const std::string& name) {
    const std::string file = SystemPath(name);
    FILE* out = image ? CreateFresh(file) : nullptr;
    bool ok = out != nullptr;
    int why = image ? errno : ENOMEM;
    if (ok) {
        FreeImageIO io{ReadBytes, WriteBytes, SeekTo, TellAt};
        ok = FreeImage_SaveToHandle(format, image, &io, out, flags) && std::fflush(out) == 0 && !std::ferror(out) &&
             fsync(fileno(out)) == 0;
        why = errno;
        if (std::fclose(out) != 0 && ok) {
            ok = false;
            why = errno;
        }
    }
    FreeImage_Unload(image);
    if (!ok) {
        const std::string reason = why == EINTR ? "interrupted" : why ? std::strerror(why) : "the encoder failed";
        Fail("cannot write " + (fs::path(State().Shown) / file).string() + ": " + reason);
    }
    return ok;
}

bool WriteFiles(const WorldContent& content) {
    if (!Save(MapPicture(content.Map), FIF_BMP, BMP_DEFAULT, HeightmapPath)) return false;
    for (int m = 0; m < GroundBandCount; ++m) {
        if (!Save(GroundTexture(content.Seed, m), FIF_BMP, BMP_DEFAULT, GroundBands[m].TexturePath)) return false;
    }
    if (!Save(TreeBillboard(content.Seed), FIF_BMP, BMP_DEFAULT, TreeTexturePath)) return false;
    for (int f = 0; f < SkyFaceCount; ++f) {
        if (!Save(SkyFace(content.Seed, f), FIF_JPEG, SkyJpegQuality | JPEG_SUBSAMPLING_444, SkyFacePath(f))) {
            return false;
        }
    }
    if (content.Start) {
        WriteState& state = State();
        const std::lock_guard<std::mutex> hold(state.Gate);
        std::string error = "interrupted";
        if (state.Abandoned || !WriteStartViewpoint(state.Fresh.string(), content.Map, *content.Start, error)) {
            return Fail("cannot write " + (fs::path(state.Shown) / SaveFileName).string() + ": " + error);
        }
    }
    return true;
}

// Puts every folder of the fresh world on disk, and gives the world
// folder the mode a folder made there would have (or the old one's).
bool Settle(const fs::path& fresh, const Place& place) {
    bool ok = true;
    std::error_code error;
    std::vector<fs::path> folders = {fresh};
    for (const auto& entry : fs::recursive_directory_iterator(fresh, error)) {
        if (entry.is_directory() && !entry.is_symlink()) folders.push_back(entry.path());
    }
    for (const fs::path& folder : folders) ok = ok && SyncToDisk(folder);
    struct stat old {};
    mode_t mode = 0;
    if (stat(place.Path().c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0777 & ~mask;
    }
    return ok && !error && chmod(fresh.c_str(), mode) == 0;
}

// Puts the fresh folder in the place: a rename where nothing is there, an
// exchange with the old world where one is (a file system that cannot
// exchange two names gets the old world moved aside first). The gate is
// held. False, with a message, where it cannot; the place is then as it was.
bool Commit(WriteState& state, const Place& place) {
    const fs::path target = place.Path();
    if (renameat2(AT_FDCWD, state.Fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        state.Committed = true;
        state.Fresh.clear();
        return true;
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
        return Fail("cannot put the world in place as " + state.Shown + ": " + std::strerror(errno));
    }
    if (!PlaceTakesWorld(place, state.Shown)) return false;
    if (renameat2(AT_FDCWD, state.Fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        state.Committed = true;  // the fresh name now holds the old world
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Fail("cannot put the world in place of " + state.Shown + ": " + std::strerror(errno));
    }
    // No exchange here: the old world aside under our name, then the new
    // one in. A kill between the two leaves the old world where the next
    // run puts it back.
    const fs::path old = state.Fresh.string() + OldSuffix;
    struct stat info {};
    const bool hadOld = lstat(target.c_str(), &info) == 0;
    if (hadOld && rename(target.c_str(), old.c_str()) != 0) {
        return Fail("cannot move the old world of " + state.Shown + " aside: " + std::strerror(errno));
    }
    if (rename(state.Fresh.c_str(), target.c_str()) != 0) {
        const int why = errno;
        if (hadOld) rename(old.c_str(), target.c_str());
        return Fail("cannot put the world in place as " + state.Shown + ": " + std::strerror(why));
    }
    state.Committed = true;
    state.Fresh = hadOld ? old : fs::path();
    return true;
}

// The parent folders that do not exist yet, made; the first of them, to
// remove again where the world is not made, or empty.
fs::path MakeParents(const Place& place, bool& ok) {
    fs::path first;
    for (fs::path up = place.Parent; !up.empty() && up != up.root_path(); up = up.parent_path()) {
        std::error_code error;
        if (fs::exists(up, error)) break;
        first = up;
    }
    std::error_code error;
    fs::create_directories(place.Parent, error);
    ok = !error && fs::is_directory(place.Parent);
    if (!ok) Fail("cannot create folder " + place.Parent.string() + ": " + (error ? error.message() : "not a folder"));
    return first;
}

}  // namespace

bool CheckWorldFolder(const std::string& folder) {
    Place place;
    return PlaceOf(folder, place) && PlaceTakesWorld(place, folder);
}

bool WriteWorld(const std::string& folder, const WorldContent& content) {
    Place place;
    if (!PlaceOf(folder, place)) return false;
    bool parentsOk = true;
    const fs::path madeParents = MakeParents(place, parentsOk);
    if (!parentsOk) return false;
    CleanUpAfterDeadRuns(place);
    bool ok = PlaceTakesWorld(place, folder) && StartFresh(place, folder);
    WriteState& state = State();
    if (ok) {
        ok = WriteFiles(content);
        std::lock_guard<std::mutex> hold(state.Gate);
        if (ok && state.Abandoned) ok = false;
        if (ok && !Settle(state.Fresh, place)) ok = Fail("cannot write " + folder + ": " + std::strerror(errno));
        if (ok) ok = Commit(state, place);
        if (ok) SyncToDisk(place.Parent);
        // What stays under our name is the old world, or a world not made.
        RemoveOurs(state);
    }
    if (!ok && !madeParents.empty()) {
        std::error_code error;
        for (fs::path up = place.Parent; up.string().size() >= madeParents.string().size(); up = up.parent_path()) {
            if (!fs::remove(up, error)) break;
        }
    }
    return ok;
}

std::string AbandonWorldWrite() {
    WriteState& state = State();
    const std::lock_guard<std::mutex> hold(state.Gate);
    state.Abandoned = true;
    const bool underWay = !state.Lock.empty();
    const bool committed = state.Committed;
    const std::string shown = state.Shown;
    RemoveOurs(state);
    if (!underWay) return "";
    return committed ? shown + " holds the new world" : shown + " is as it was";
}
