// render_icon WORLD FOLDER NAME
//
// The application's icon, drawn by the program's own frame renderer: a
// view over WORLD's hills under its sky, in a rounded square, written as
// FOLDER/<n>x<n>/apps/NAME.png for each size of the icon theme.
#include <FreeImage.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/start_position.h"
#include "camera/camera.h"
#include "camera/mouse_look.h"
#include "camera/screen_size.h"
#include "render/frame_renderer.h"
#include "render/gl_context.h"
#include "render/settings.h"
#include "render/sky_box.h"
#include "terrain/terrain.h"
#include "tools/offscreen/offscreen_gl.h"
#include "tools/offscreen/offscreen_window.h"

namespace {

namespace fs = std::filesystem;

// Drawn at the largest size and scaled down, so that every size shows the
// same picture.
constexpr int Side = 512;
constexpr int Sizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
// The rounded square's corner, as a share of the side.
constexpr double CornerShare = 0.18;

// A view from above the start, looking a little down across the hills.
void LookOverTheHills() {
    PlaceCameraAtStart();
    Camera.Position.y = Camera.Position.y + 40.0f;
    Camera.Yaw = 0.0;
    Camera.Pitch = -0.18;
    LookAlongAngles();
}

// How much of the pixel whose centre is (x, y) lies inside the rounded
// square of the side given: the distance to the inner square of centres,
// less the corner, gives the coverage over a pixel's width.
double Coverage(double x, double y, int side) {
    const double radius = CornerShare * side;
    const double dx = std::max(std::fabs(x - side / 2.0) - (side / 2.0 - radius), 0.0);
    const double dy = std::max(std::fabs(y - side / 2.0) - (side / 2.0 - radius), 0.0);
    return std::clamp(radius - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
}

// The offscreen picture as a bitmap; both count rows from the bottom.
FIBITMAP* Picture(const OffscreenGl& gl) {
    FIBITMAP* picture = FreeImage_Allocate(Side, Side, 24);
    if (!picture) return nullptr;
    const std::vector<uint8_t> rgb = gl.Pixels();
    for (int y = 0; y < Side; ++y) {
        BYTE* row = FreeImage_GetScanLine(picture, y);
        for (int x = 0; x < Side; ++x) {
            const uint8_t* in = &rgb[(static_cast<size_t>(y) * Side + x) * 3];
            row[3 * x + FI_RGBA_RED] = in[0];
            row[3 * x + FI_RGBA_GREEN] = in[1];
            row[3 * x + FI_RGBA_BLUE] = in[2];
        }
    }
    return picture;
}

// The picture at one size, rounded off at that size, so that the corners
// of the small icons are as clear as the large one's.
FIBITMAP* IconOfSize(FIBITMAP* picture, int size) {
    FIBITMAP* scaled = size == Side ? FreeImage_Clone(picture) : FreeImage_Rescale(picture, size, size, FILTER_CATMULLROM);
    FIBITMAP* icon = scaled ? FreeImage_ConvertTo32Bits(scaled) : nullptr;
    FreeImage_Unload(scaled);
    if (!icon) return nullptr;
    for (int y = 0; y < size; ++y) {
        BYTE* row = FreeImage_GetScanLine(icon, y);
        for (int x = 0; x < size; ++x)
            row[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(std::lround(255.0 * Coverage(x + 0.5, y + 0.5, size)));
    }
    return icon;
}

bool WriteSizes(FIBITMAP* picture, const fs::path& folder, const std::string& name) {
    for (const int size : Sizes) {
        const fs::path path = folder / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / (name + ".png");
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        FIBITMAP* icon = IconOfSize(picture, size);
        const bool saved = icon && FreeImage_Save(FIF_PNG, icon, path.c_str(), PNG_Z_BEST_COMPRESSION);
        FreeImage_Unload(icon);
        if (!saved) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_icon WORLD FOLDER NAME\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[2]);
    OffscreenGl gl(Side, Side);
    if (!gl.Ok()) {
        std::fprintf(stderr, "render_icon: no offscreen OpenGL context (Mesa's EGL)\n");
        return 1;
    }
    if (chdir(argv[1]) != 0) {
        std::fprintf(stderr, "render_icon: cannot enter %s\n", argv[1]);
        return 1;
    }
    FreeImage_Initialise();
    UseOffscreenWindowSystem();
    GlContext.Create(nullptr);
    ScreenWidth = Side;
    ScreenHeight = Side;
    Settings.Fov = 90.0f;
    LoadTerrain(HeightmapPath);
    LoadSkyTextures();
    LookOverTheHills();
    RenderFrame();

    FIBITMAP* picture = Picture(gl);
    const bool ok = picture && WriteSizes(picture, folder, argv[3]);
    FreeImage_Unload(picture);
    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}
