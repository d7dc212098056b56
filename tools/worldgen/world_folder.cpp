#include "tools/worldgen/world_folder.h"

#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/saved_viewpoint.h"
#include "platform/sys_utils.h"
#include "render/sky_box.h"
#include "terrain/ground_bands.h"
#include "terrain/terrain.h"
#include "tools/worldgen/ground_textures.h"
#include "tools/worldgen/sky_faces.h"
#include "tools/worldgen/start_viewpoint.h"
#include "tools/worldgen/tree_billboard.h"

namespace {

namespace fs = std::filesystem;

constexpr int SkyJpegQuality = 95;

// Makes the folder and those above it; false, with a message, where it
// cannot.
bool MakeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        std::fprintf(stderr, "worldgen: cannot create folder %s: %s\n", folder.c_str(),
                     error ? error.message().c_str() : "not a directory");
        return false;
    }
    return true;
}

// Saves and frees image under the program's name for it (written with
// "\"), making its folders; false, with a message, where it cannot.
bool Save(FIBITMAP* image, FREE_IMAGE_FORMAT format, int flags, const fs::path& root, const std::string& name) {
    const fs::path path = root / SystemPath(name);
    if (!MakeFolder(path.parent_path())) {
        FreeImage_Unload(image);
        return false;
    }
    const bool ok = image && FreeImage_Save(format, image, path.c_str(), flags);
    FreeImage_Unload(image);
    if (!ok) std::fprintf(stderr, "worldgen: cannot write %s\n", path.c_str());
    return ok;
}

bool WriteFiles(const fs::path& root, const WorldContent& content) {
    if (!Save(MapPicture(content.Map), FIF_BMP, BMP_DEFAULT, root, HeightmapPath)) return false;
    for (int m = 0; m < GroundBandCount; ++m) {
        if (!Save(GroundTexture(content.Seed, m), FIF_BMP, BMP_DEFAULT, root, GroundBands[m].TexturePath)) return false;
    }
    if (!Save(TreeBillboard(content.Seed), FIF_BMP, BMP_DEFAULT, root, TreeTexturePath)) return false;
    for (int f = 0; f < SkyFaceCount; ++f) {
        if (!Save(SkyFace(content.Seed, f), FIF_JPEG, SkyJpegQuality | JPEG_SUBSAMPLING_444, root, SkyFacePath(f))) {
            return false;
        }
    }
    if (content.Start) {
        std::string error;
        if (!WriteStartViewpoint(root.string(), content.Map, *content.Start, error)) {
            std::fprintf(stderr, "worldgen: cannot write %s: %s\n", (root / SaveFileName).c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteWorld(const std::string& folder, const WorldContent& content) {
    const fs::path root = folder;
    std::error_code existsError;
    const bool rootIsNew = !fs::exists(root, existsError) && !existsError;
    if (!MakeFolder(root)) return false;
    const bool ok = WriteFiles(root, content);
    std::error_code error;
    if (!ok && rootIsNew) fs::remove_all(root, error);
    return ok;
}
