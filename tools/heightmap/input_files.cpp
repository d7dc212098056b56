/*
 * Vets what GDAL will read for an input, before and after it is opened. CheckInputFiles stats the
 * file and the files beside it that share its name. When the file's content starts as a VRT, it
 * parses the XML and walks every element, checking each SourceFilename or SourceDataset as it
 * checked the top file and recursing into nested VRTs up to a depth limit. The folder of each
 * checked file goes into InputFolders, which CheckOpenedFiles later matches against GDAL's own
 * list of files read. OpenableDrivers builds, once, the driver list that opens use, leaving out
 * the refused network and memory drivers.
 */
#include "tools/heightmap/input_files.h"

#include <cpl_minixml.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/heightmap/import_error.h"

namespace {

namespace fs = std::filesystem;

// A VRT nests VRTs; more levels than this are no mosaic.
constexpr int MaxVrtDepth = 8;
// The largest VRT read: a mosaic of tens of thousands of tiles.
constexpr uint64_t MaxVrtBytes = uint64_t{32} << 20;

// Drivers that read from the network or from memory whatever file they are
// given names: a description file of a web service, or a name like
// "MEM:::DATAPOINTER=...".
constexpr const char* Refused[] = {"MEM",    "WMS",   "WMTS",    "WCS",    "EEDA",  "EEDAI",  "PLMOSAIC",
                                   "DAAS",   "OGCAPI", "STACIT", "STACTA", "NGW",   "PostGISRaster",
                                   "HTTP",   "WEBHDFS"};

using Xml = std::unique_ptr<CPLXMLNode, decltype(&CPLDestroyXMLNode)>;

// Lowercases byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// If fs::absolute fails, the path is used as given; lexically_normal only rewrites text, so
// "a/./b/../c" becomes "a/c" without following links.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}

// Folders are compared in this normalised form, so "dem.tif" and "./dem.tif" give the same key in
// InputFolders.
std::string FolderOf(const std::string& path) { return fs::path(Absolute(path)).parent_path().string(); }

// What a file is where it is not a regular file; empty where it is.
std::string NotRegular(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes; a failed stat, as for a
    // missing file or a dangling link, returns the system's error text, which callers treat as a
    // problem.
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISREG(info.st_mode)) return "";
    if (S_ISFIFO(info.st_mode)) return "a FIFO, not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device, not a file";
    if (S_ISSOCK(info.st_mode)) return "a socket, not a file";
    if (S_ISDIR(info.st_mode)) return "a folder, not a file";
    return "not a regular file";
}

// The files beside path that GDAL may read with it (those named after it:
// dem.tif.ovr, dem.tif.aux.xml, dem.prj, dem.TFW) must be regular files.
void CheckSidecars(const std::string& path, const std::string& shown) {
    // For "DEM.tif", name is "dem.tif" and stem is "dem.", so "dem.tif.ovr" and "Dem.prj" are
    // checked while "demo.tif" is skipped; the same test skips "." and "..".
    const fs::path file(Absolute(path));
    const std::string name = Lower(file.filename().string());
    const std::string stem = Lower(file.stem().string()) + ".";
    DIR* folder = opendir(file.parent_path().c_str());
    // A folder that cannot be listed yields no sidecar check here.
    if (!folder) return;
    std::string problem;
    while (const dirent* entry = readdir(folder)) {
        const std::string other = entry->d_name;
        const std::string lower = Lower(other);
        if (lower == name || (lower.rfind(name, 0) != 0 && lower.rfind(stem, 0) != 0)) continue;
        const std::string why = NotRegular((file.parent_path() / other).string());
        // A folder under the same name is let through; the scan stops at the first other entry
        // that is not a regular file.
        if (!why.empty() && why != "a folder, not a file") {
            problem = other + " beside it is " + why + ", which GDAL would read with it; remove it, or give a copy of " +
                      file.filename().string() + " from another folder";
            break;
        }
    }
    // Closed before the throw, so the handle is not left open by the exception.
    closedir(folder);
    if (!problem.empty()) throw ImportError(shown, problem);
}

// The VRT is recognised by its first 511 bytes, skipping leading whitespace and the listed bytes,
// whatever the file's extension; a file that cannot be opened counts as no VRT.
bool StartsAsVrt(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char head[512] = {};
    const size_t read = std::fread(head, 1, sizeof head - 1, file);
    std::fclose(file);
    const std::string text(head, read);
    const size_t start = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return start != std::string::npos && text.compare(start, 11, "<VRTDataset") == 0;
}

// A name GDAL takes for something other than a file: a virtual path
// (/vsicurl/..., /vsimem/...) or a driver's connection string
// ("NETCDF:...", "MEM:::...", "PG:...").
bool IsNoFileName(const std::string& name) {
    // "NETCDF:a.nc:z" counts because everything before its first colon is letters, digits or
    // underscores; "./a:b" does not, and neither does ":x", whose colon comes first.
    if (name.rfind("/vsi", 0) == 0) return true;
    const size_t colon = name.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](unsigned char ch) { return std::isalnum(ch) || ch == '_'; });
}

// Declared ahead because CheckSource and CheckVrt call each other for nested VRTs.
void CheckVrt(const std::string& path, const std::string& shown, int depth, InputFolders& folders);

// One source of a VRT: resolved as GDAL resolves it, a regular file whose
// sidecars are too; a VRT itself, checked the same way.
void CheckSource(const CPLXMLNode* node, const std::string& vrt, const std::string& shown, int depth,
                 InputFolders& folders) {
    // A null path asks for the node's own text; a source with an empty name is passed over without
    // error.
    const char* text = CPLGetXMLValue(node, nullptr, "");
    const std::string name = text ? text : "";
    if (name.empty()) return;
    if (name[0] == '<') throw ImportError(shown, "holds a VRT written inside a source's name; give it as a file");
    if (IsNoFileName(name)) {
        throw ImportError(shown, "reads " + name +
                                     ", which is no file (a GDAL connection string or virtual path); worldgen reads "
                                     "only files");
    }
    // With relativeToVRT="1", "t/1.tif" in /data/m.vrt becomes /data/t/1.tif; absolute names stay
    // as written, and unflagged relative names are resolved against the working directory.
    const bool relative = std::string(CPLGetXMLValue(node, "relativeToVRT", "0")) == "1";
    const std::string source =
        relative && !fs::path(name).is_absolute() ? (fs::path(FolderOf(vrt)) / name).string() : name;
    const std::string why = NotRegular(source);
    if (!why.empty()) throw ImportError(shown, "reads " + source + ", which is " + why);
    CheckSidecars(source, shown + " (its source " + source + ")");
    // The source's folder is added before any recursion, so CheckOpenedFiles later accepts the
    // files GDAL reads there.
    folders.Folders.insert(FolderOf(source));
    // A nested VRT is not opened here; it is walked one level deeper, with the message naming the
    // chain of sources.
    if (StartsAsVrt(source)) {
        CheckVrt(source, shown + " (its source " + source + ")", depth + 1, folders);
        return;
    }
    // A source is read only as a raster: a file no driver takes for one (a
    // note, a key) is refused here, by name, not met midway through a read.
    CPLErrorReset();
    // Opened only with the allowed drivers and only to test that one of them takes it; the dataset
    // is closed again at the end of the scope.
    const GDALDatasetUniquePtr raster(
        GDALDataset::Open(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, OpenableDrivers()));
    if (!raster) throw ImportError(shown, "reads " + source + ", which is no raster GDAL reads");
}

// Siblings are visited in the loop and children by recursion, so the band checks apply to elements
// at every depth; source elements are checked rather than descended into.
void Walk(const CPLXMLNode* node, const std::string& vrt, const std::string& shown, int depth, InputFolders& folders) {
    for (; node; node = node->psNext) {
        if (node->eType != CXT_Element) continue;
        const std::string element = node->pszValue ? node->pszValue : "";
        const std::string subClass = CPLGetXMLValue(node, "subClass", "");
        // subClass is read as an attribute or a child of the same name, so either form is caught.
        if (subClass == "VRTRawRasterBand") {
            throw ImportError(shown, "has a band that reads the raw bytes of " +
                                         std::string(CPLGetXMLValue(node, "SourceFilename", "a file")) +
                                         " as heights (a VRTRawRasterBand), which could be any file at all; worldgen "
                                         "reads a VRT's sources only as rasters");
        }
        if (Lower(CPLGetXMLValue(node, "PixelFunctionLanguage", "")) == "python") {
            throw ImportError(shown, "has a band computed by Python code of its own, which worldgen does not run");
        }
        if (element == "SourceFilename" || element == "SourceDataset") {
            CheckSource(node, vrt, shown, depth, folders);
            continue;
        }
        Walk(node->psChild, vrt, shown, depth, folders);
    }
}

// The top VRT is depth 0, so it may nest eight levels below it and the ninth throws.
void CheckVrt(const std::string& path, const std::string& shown, int depth, InputFolders& folders) {
    if (depth > MaxVrtDepth) throw ImportError(shown, "nests VRTs more than " + std::to_string(MaxVrtDepth) + " deep");
    struct stat info {};
    // MaxVrtBytes is 32 << 20, or 33554432 bytes; if stat fails, the size test is skipped and the
    // parse reports the error.
    if (stat(path.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_size) > MaxVrtBytes) {
        throw ImportError(shown, "is a VRT of " + std::to_string(info.st_size) + " bytes, more than a mosaic needs");
    }
    // Reset so the message read on failure comes from this parse and not from an earlier GDAL
    // error.
    CPLErrorReset();
    const Xml xml(CPLParseXMLFile(path.c_str()), CPLDestroyXMLNode);
    if (!xml) throw ImportError(shown, "is a VRT that cannot be read: " + std::string(CPLGetLastErrorMsg()));
    // The VRT's own path is passed on, so its relative sources resolve against its folder.
    Walk(xml.get(), path, shown, depth, folders);
}

}  // namespace

// The order matters: the file must be regular before its folder is listed or its content read as a
// possible VRT.
InputFolders CheckInputFiles(const std::string& path) {
    InputFolders folders;
    const std::string why = NotRegular(path);
    if (!why.empty()) throw ImportError(path, why);
    CheckSidecars(path, path);
    folders.Folders.insert(FolderOf(path));
    if (StartsAsVrt(path)) CheckVrt(path, path, 0, folders);
    return folders;
}

void CheckOpenedFiles(GDALDataset& raster, const std::string& path, const InputFolders& folders) {
    char** files = raster.GetFileList();
    std::string problem;
    // The loop stops at the first problem, so only that one is reported; a null list checks
    // nothing.
    for (char** file = files; file && *file && problem.empty(); ++file) {
        const std::string name = *file;
        if (IsNoFileName(name)) {
            problem = "reads " + name + ", which is no file (a GDAL connection string or virtual path)";
            continue;
        }
        const std::string why = NotRegular(name);
        if (!why.empty()) {
            problem = "reads " + name + ", which is " + why;
        } else if (!folders.Folders.count(FolderOf(name))) {
            problem = "reads " + name + ", a file outside its own folder (and its VRT's sources'); worldgen reads "
                      "only the input";
        }
    }
    // GetFileList hands over a list the caller frees with CSLDestroy.
    CSLDestroy(files);
    if (!problem.empty()) throw ImportError(path, problem);
}

char** OpenableDrivers() {
    // Built on the first call only, so GDAL's drivers must already be registered by then; drivers
    // registered later are never added.
    static const CPLStringList names = [] {
        CPLStringList list;
        GDALDriverManager* manager = GetGDALDriverManager();
        for (int i = 0; i < manager->GetDriverCount(); ++i) {
            GDALDriver* driver = manager->GetDriver(i);
            const std::string name = driver->GetDescription();
            // Refused names are matched without regard to case, and only drivers that declare
            // raster support are kept.
            const bool refused = std::any_of(std::begin(Refused), std::end(Refused),
                                             [&](const char* no) { return Lower(no) == Lower(name); });
            if (!refused && driver->GetMetadataItem(GDAL_DCAP_RASTER)) list.AddString(name.c_str());
        }
        return list;
    }();
    // GDAL's open takes a char**, so the cast drops const; the static list lives until the program
    // ends and must not be changed through it.
    return const_cast<char**>(names.List());
}
