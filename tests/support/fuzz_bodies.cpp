/*
 * Checks the program's loaders against arbitrary bytes. Each body writes the input to a file in
 * the current folder and runs a loader on it, working through the program's shared state:
 * Settings, Camera, Terrain and Cells, and the current GL context. It returns an empty string when
 * the result keeps the rules checked, or a message naming the first rule broken. RunFuzzInput
 * picks the body by target, and FuzzSeeds gives the starting inputs. Texture and worldgen inputs
 * begin with a byte of flags, which TextureFuzzInput and WorldgenFuzzInput put in front of a
 * file's bytes. Bodies that compare against prior state set it first, and the GL bodies drain
 * glGetError afterwards.
 */
#include "tests/support/fuzz_bodies.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "app/saved_viewpoint.h"
#include "app/settings_file.h"
#include "camera/camera.h"
#include "render/settings.h"
#include "terrain/ground_bands.h"
#include "terrain/terrain.h"
#include "tests/support/hostile_inputs.h"
#include "texture/bmp_fields.h"
#include "texture/texture.h"
#include "tools/heightmap/elevation_source.h"
#include "tools/heightmap/import_error.h"
#include "tools/heightmap/rle_bmp.h"

namespace {

// An empty input still makes an empty file, and a failed fclose counts as a failed write.
bool WriteWhole(const char* path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

std::string FuzzSettings(const uint8_t* data, size_t size) {
    if (!WriteWhole("fuzz.ini", data, size)) return "cannot write fuzz.ini";
    // Settings and StereoBase are reset before each read, so nothing carries over from an earlier
    // input. Whatever the file holds, StereoBase must come out finite, and Fov, Speed and
    // Wireframe must stay at 120, 7 and 0.
    Settings = TSettings{};
    StereoBase = 0.0f;
    ReadSettings("fuzz.ini");
    if (!std::isfinite(StereoBase)) return "StereoBase is not finite";
    if (Settings.Fov != 120.0f || Settings.Speed != 7.0f || Settings.Wireframe != 0)
        return "the file changed Fov, Speed or Wireframe";
    return {};
}

// The camera before the restore: every field distinct and non-zero, so
// that a short file's untouched bytes are visible.
void PlaceStartCamera() {
    Camera.Position = CVector3(640.0f, 79.925f, 650.0f);
    Camera.Direction = CVector3(0.0f, 0.0f, 1.0f);
    Camera.Up = CVector3(0.0f, 1.0f, 0.0f);
    Camera.Yaw = 0.75;
    Camera.Pitch = -0.25;
}

float FloatAt(const std::string& record, size_t at) {
    uint32_t bits = 0;
    // Builds the value from its bytes least significant first, whatever the host's byte order:
    // bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
    for (size_t i = 0; i < 4; ++i) bits |= uint32_t{static_cast<uint8_t>(record[at + i])} << (8 * i);
    return std::bit_cast<float>(bits);
}

double DoubleAt(const std::string& record, size_t at) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits |= uint64_t{static_cast<uint8_t>(record[at + i])} << (8 * i);
    return std::bit_cast<double>(bits);
}

bool Finite(const CVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Compares bits, so -0.0 differs from 0.0 and a restore must reproduce the value exactly.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

std::string FuzzViewpoint(const uint8_t* data, size_t size) {
    if (!WriteWhole(SaveFileName, data, size)) return "cannot write save.dat";
    PlaceStartCamera();
    // What the file says: its bytes over the start values, as far as it reaches.
    std::string record = SaveRecord(Camera.Position.x, Camera.Position.y, Camera.Position.z, Camera.Yaw, Camera.Pitch);
    std::memcpy(record.data(), data, std::min<size_t>(size, record.size()));
    const CVector3 position(FloatAt(record, 0), FloatAt(record, 4), FloatAt(record, 8));
    const double yaw = DoubleAt(record, 12), pitch = DoubleAt(record, 20);

    RestoreViewpoint();

    // Any file must leave the camera finite and Direction and Up as placed. Only when all five
    // values the file gives are finite must they come back bit for bit.
    if (!Finite(Camera.Position) || !std::isfinite(Camera.Yaw) || !std::isfinite(Camera.Pitch))
        return "the restored camera is not finite";
    if (Camera.Direction.x != 0.0f || Camera.Direction.y != 0.0f || Camera.Direction.z != 1.0f ||
        Camera.Up.x != 0.0f || Camera.Up.y != 1.0f || Camera.Up.z != 0.0f)
        return "the restore changed Direction or Up";
    if (Finite(position) && std::isfinite(yaw) && std::isfinite(pitch) &&
        !(SameBits(Camera.Position.x, position.x) && SameBits(Camera.Position.y, position.y) &&
          SameBits(Camera.Position.z, position.z) && SameBits(Camera.Yaw, yaw) && SameBits(Camera.Pitch, pitch)))
        return "a finite record was not restored as written";
    return {};
}

// Each pixel value step is 0.78125 in height, so value 255 gives 199.21875.
constexpr float HighestGround = 255 * 0.78125f;

std::string CheckGrid() {
    const int64_t columns = Terrain.Columns, rows = Terrain.Rows;
    // Columns and rows must be both zero or both positive, and a 0 x 0 grid must come with Cells
    // null, any other grid with Cells set.
    if (columns < 0 || rows < 0 || (columns == 0) != (rows == 0)) return "a grid of negative or half-empty size";
    if (columns * rows > MaxTerrainPoints) return "a grid beyond MaxTerrainPoints";
    if ((Cells == nullptr) != (columns == 0)) return "Cells does not match the grid size";
    if (GetTerrainSize() != static_cast<float>(columns * 20.0)) return "GetTerrainSize is not Columns x 20";
    // Every cell is one pixel value's; a bounded share of them is looked at.
    const int64_t checked = std::min<int64_t>(columns * rows, 1 << 16);
    for (int64_t k = 0; k < checked; ++k) {
        const TerrainCell& cell = Cells[k];
        const float v = cell.Height / 0.78125f;
        if (!(v >= 0.0f && v <= 255.0f) || v != std::floor(v)) return "a cell height that no pixel value gives";
        if (cell.Material != MaterialOfValue(static_cast<unsigned>(v))) return "a cell material that does not follow its height";
        if (cell.HasTree != 1) return "a cell without its tree";
    }
    return {};
}

std::string CheckHeights() {
    const float width = Terrain.Columns * 20.0f, depth = Terrain.Rows * 20.0f;
    const float lastX = (Terrain.Columns - 1) * 20.0f, lastZ = (Terrain.Rows - 1) * 20.0f;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    // Probes on each axis include the edges, points just inside, one step beyond, the band below
    // zero, huge values, the infinities and NaN: 18 x 18 calls of GetHeight.
    const float along[] = {0.0f,  10.0f, lastX * 0.5f, std::nextafter(lastX, 0.0f), lastX, lastX + 10.0f,
                           std::nextafter(width, 0.0f), width, -10.0f, -19.99f, -20.0f, 1e30f, -1e30f,
                           big, -big, inf, -inf, nan};
    const float across[] = {0.0f,  10.0f, lastZ * 0.5f, std::nextafter(lastZ, 0.0f), lastZ, lastZ + 10.0f,
                            std::nextafter(depth, 0.0f), depth, -10.0f, -19.99f, -20.0f, 1e30f, -1e30f,
                            big, -big, inf, -inf, nan};
    for (float x : along) {
        for (float z : across) {
            const float h = GetHeight(x, z);
            if (!std::isfinite(h)) return "GetHeight is not finite";
            // A point that lies between -20 and 0 on either low side, without passing the far
            // sides, may give any finite height; any other point off the grid must give 0, and
            // NaN, which fails every comparison, falls there. On a 5 x 3 grid (100 by 60), (-10,
            // 10) is in the band and (100, 10) must give 0.
            const bool inGrid = x >= 0.0f && x < width && z >= 0.0f && z < depth;
            const bool belowLowEdge = x > -20.0f && x < width && z > -20.0f && z < depth && !inGrid;
            if (inGrid && !(h >= 0.0f && h <= HighestGround)) return "GetHeight beyond every grid height";
            if (!inGrid && !belowLowEdge && h != 0.0f) return "GetHeight is not 0 off the grid";
        }
    }
    return {};
}

std::string FuzzHeightmap(const uint8_t* data, size_t size) {
    // The result is not checked: from the second input on, the folder already exists.
    mkdir("MAP", 0755);
    if (!WriteWhole("MAP/map.bmp", data, size)) return "cannot write MAP/map.bmp";
    LoadTerrain("MAP\\map.bmp");
    std::string failure = CheckGrid();
    if (failure.empty()) failure = CheckHeights();
    // Errors the load raised are dropped, so they neither carry into the next input nor count as a
    // failure here.
    while (glGetError() != GL_NO_ERROR) {
    }
    return failure;
}

// With the colour key and no mipmaps level 0 is the picture itself, top row
// first: alpha is 0 exactly on the top-left pixel's colour, 255 elsewhere.
std::string CheckColourKey(const CTexture& texture) {
    texture.Bind();
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::string failure;
    // Only textures of up to 1 << 20 texels are read back. With GL_PACK_ALIGNMENT 1 the rows come
    // tightly packed, so width x height x 4 bytes is exactly what glGetTexImage writes.
    if (width > 0 && height > 0 && int64_t{width} * height <= (1 << 20)) {
        std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        for (size_t i = 0; i < texels.size() && failure.empty(); i += 4) {
            // Red, green and blue are compared with the first texel's; alpha is not part of the
            // key.
            const bool key = std::memcmp(&texels[i], &texels[0], 3) == 0;
            if (texels[i + 3] != (key ? 0 : 255)) failure = "alpha does not follow the colour key";
        }
    }
    CTexture::Unbind();
    return failure;
}

std::string FuzzTexture(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    // flags & 3 picks the extension: 0 and 3 both give .bmp, 1 gives .jpg and 2 gives .png. The
    // same byte also carries the colour key, mipmap and enabled-before flags.
    const uint8_t flags = data[0];
    static const char* const names[] = {"fuzz.bmp", "fuzz.jpg", "fuzz.png", "fuzz.bmp"};
    const char* path = names[flags & 3];
    if (!WriteWhole(path, data + 1, size - 1)) return std::string("cannot write ") + path;
    const bool colourKey = flags & TextureColourKey, mipmaps = flags & TextureMipmaps;
    const bool enabled = flags & TextureEnabledBefore;
    if (enabled) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
    // The unpack alignment is 4 before the load, so that finding 1 afterwards shows that Load set
    // it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    std::string failure;
    {
        CTexture texture;
        texture.Load(path, colourKey, mipmaps);
        GLint bound = -1, alignment = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // Checks run in order and stop at the first broken rule.
        if (texture.TextureName == 0) failure = "Load gave no texture name";
        else if (bound != 0) failure = "Load left a texture bound";
        else if ((glIsEnabled(GL_TEXTURE_2D) == GL_TRUE) != enabled) failure = "Load changed GL_TEXTURE_2D";
        else if (alignment != 1) failure = "Load left the unpack alignment other than 1";
        else if (colourKey && !mipmaps) failure = CheckColourKey(texture);
    }
    glDisable(GL_TEXTURE_2D);
    while (glGetError() != GL_NO_ERROR) {
    }
    return failure;
}

// A run-length coded BMP expands to an uncompressed one of its claimed size,
// which costs no more than its codes can paint, and loads as such.
std::string CheckRleExpansion(const char* path, size_t codedBytes) {
    std::optional<std::vector<uint8_t>> expanded;
    try {
        expanded = ExpandRleBmp(path);
    } catch (const ImportError&) {
        return {};
    }
    if (!expanded) return {};
    const std::vector<uint8_t>& bmp = *expanded;
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return "the expansion is no BMP";
    // BMP header fields: width at 18 and height at 22 as signed 32-bit values, bits per pixel at
    // 28, compression at 30, and the pixel data offset at 10.
    const int64_t width = static_cast<int32_t>(Le32(bmp.data() + 18));
    const int64_t height = static_cast<int32_t>(Le32(bmp.data() + 22));
    const unsigned bits = bmp[28] | bmp[29] << 8;
    if (Le32(bmp.data() + 30) != 0) return "the expansion is still compressed";
    if (width <= 0 || height <= 0 || (bits != 4 && bits != 8)) return "the expansion claims no picture of its kind";
    const uint64_t points = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (points > MaxRlePointsPerByte * codedBytes + SmallRlePicture) return "the expansion costs more than its codes paint";
    // Rows are padded to whole 4-byte words, so 7 pixels at 4 bits take (28 + 31) / 32 x 4 = 4
    // bytes, and at 8 bits 8 bytes. The file must be the data offset plus exactly height such
    // rows.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    if (bmp.size() != Le32(bmp.data() + 10) + rowBytes * static_cast<uint64_t>(height)) return "the expansion's rows do not fill it";
    FIMEMORY* memory = FreeImage_OpenMemory(const_cast<uint8_t*>(bmp.data()), static_cast<DWORD>(bmp.size()));
    FIBITMAP* image = memory ? FreeImage_LoadFromMemory(FIF_BMP, memory, 0) : nullptr;
    std::string failure;
    // An image FreeImage cannot load is not counted against the expansion; only one that loads at
    // another size is.
    if (image && (FreeImage_GetWidth(image) != width || FreeImage_GetHeight(image) != height)) {
        failure = "the expansion loads at another size";
    }
    FreeImage_Unload(image);
    if (memory) FreeImage_CloseMemory(memory);
    return failure;
}

// A square of 2 x n x n bytes is n x n little-endian samples, read as they
// are; any other size is refused.
std::string CheckRaw16(const char* path, const uint8_t* data, size_t size) {
    uint64_t side = 0;
    while ((side + 1) * (side + 1) * 2 <= size) ++side;
    const bool square = side >= 2 && side * side * 2 == size;
    try {
        const ElevationSource source = OpenElevations({path});
        if (!square) return "a file of no square's size was read";
        if (static_cast<uint64_t>(source.Raster->GetRasterXSize()) != side ||
            static_cast<uint64_t>(source.Raster->GetRasterYSize()) != side) {
            return "the side was not taken from the size";
        }
        // The four corners are taken as the sample index at = row x side + column. On a side of 3
        // they are 0, 2, 6 and 8, and index 6 is column 0 of row 2.
        for (const uint64_t at : {uint64_t{0}, side - 1, side * side - side, side * side - 1}) {
            double value = 0.0;
            if (source.Band->RasterIO(GF_Read, static_cast<int>(at % side), static_cast<int>(at / side), 1, 1, &value, 1,
                                      1, GDT_Float64, 0, 0, nullptr) != CE_None) {
                return "a corner cannot be read";
            }
            // Each sample is two file bytes, low byte first.
            if (value != (data[2 * at] | data[2 * at + 1] << 8)) return "a corner's sample is not the file's";
        }
    } catch (const ImportError&) {
        if (square) return "a square of 16-bit samples was refused";
    }
    return {};
}

std::string FuzzWorldgen(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    // The WorldgenRaw16 bit of the flag byte picks the reader; the rest of the input is the file.
    const bool raw = data[0] & WorldgenRaw16;
    const char* path = raw ? "fuzz.r16" : "fuzz.bmp";
    if (!WriteWhole(path, data + 1, size - 1)) return std::string("cannot write ") + path;
    if (raw) return CheckRaw16(path, data + 1, size - 1);
    // The codes: what follows the headers and palette.
    const size_t offset = size - 1 >= 14 ? Le32(data + 1 + 10) : 0;
    return CheckRleExpansion(path, size - 1 > offset ? size - 1 - offset : 0);
}

// Grey levels that differ from point to point and wrap at 256: (1, 1) gives 37 + 91 = 128.
uint8_t Ramp(int x, int y) { return static_cast<uint8_t>(x * 37 + y * 91); }

std::vector<NamedInput> SettingsSeeds() {
    // Seeds spread over the forms a reader may meet: case and spaces around names, quotes, hex and
    // $ prefixes, CRLF endings, a repeated section, a comma decimal, an oversized number and
    // broken brackets.
    return {
        {"full.ini", "[setup]\nstereo=1\nstereo_base=0.5\nlcolor=1\nrcolor=3\nlod=1\nfog=1\n"},
        {"forms.ini", "; comment\n[Other]\nlod=9\n[SETUP]\r\n  Stereo = 0x10 \r\nSTEREO_BASE=\"-2.5e-3\"\r\n"
                      "lcolor='$1F'\nrcolor=-7\nlod=  +12\nfog=$\nfog=1\n"},
        {"floats.ini", "[setup]\nstereo_base= 1e300\n[setup]\nstereo_base=0,25\nlcolor=4\n"},
        {"odd.ini", "[setup\nstereo=1\n]\n=5\n[ setup ]\nlod\nfog==1\nrcolor=99999999999\n"},
    };
}

std::vector<NamedInput> ViewpointSeeds() {
    // The full record, one cut to its three position floats, one with bytes after the end, and
    // records whose values are NaN or near the float and double limits.
    const std::string record = SaveRecord(500.0f, 77.5f, 600.0f, 0.25, -0.125);
    return {
        {"record.dat", record},
        {"short.dat", record.substr(0, 12)},
        {"long.dat", record + "trailing bytes"},
        {"nan.dat", SaveRecord(std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 0.0, 0.0)},
        {"huge.dat", SaveRecord(1e30f, -1e30f, 3.4e38f, 1e300, -1e300)},
    };
}

std::vector<NamedInput> HeightmapSeeds() {
    std::vector<NamedInput> seeds;
    // The same 5 x 3 ramp at each bit depth the BMP writer is given.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        BmpPicture picture;
        picture.Width = 5;
        picture.Height = 3;
        picture.BitsPerPixel = bits;
        picture.Grey = Ramp;
        seeds.push_back({"ramp" + std::to_string(bits) + ".bmp", BmpFile(picture)});
    }
    // picture is reused, so each later seed keeps every field set before it unless reset.
    // column.bmp keeps Ramp, and v5.bmp is the 6 x 4 picture with the split grey, no longer coded
    // as RLE8.
    BmpPicture picture;
    picture.Grey = Ramp;
    seeds.push_back({"one.bmp", BmpFile(picture)});
    picture.Width = 1;
    picture.Height = 7;
    seeds.push_back({"column.bmp", BmpFile(picture)});
    picture.Width = 2;
    picture.Height = 2;
    seeds.push_back({"square.bmp", BmpFile(picture)});
    picture.Width = 6;
    picture.Height = 4;
    picture.TopDown = true;
    seeds.push_back({"topdown.bmp", BmpFile(picture)});
    picture.TopDown = false;
    picture.Rle8 = true;
    picture.Grey = [](int x, int y) { return static_cast<uint8_t>(x < 3 ? 150 : y * 60); };
    seeds.push_back({"rle.bmp", BmpFile(picture)});
    seeds.push_back({"claims.bmp", BmpClaiming(100000, 100000, 16)});
    picture.Rle8 = false;
    seeds.push_back({"v5.bmp", WithLongBmpHeader(BmpFile(picture), 124)});
    seeds.push_back({"claims-v4.bmp", WithLongBmpHeader(BmpClaiming(100000, 100000, 16), 108)});
    return seeds;
}

// Alternates two colours on the parity of x + y, a checkerboard.
uint32_t Checker(int x, int y) { return ((x + y) % 2) ? 0xFF20C040u : 0x80A01060u; }

std::vector<NamedInput> TextureSeeds() {
    std::vector<NamedInput> seeds;
    struct Kind {
        const char* Name;
        PictureFormat Format;
        uint8_t Extension;
        int Bits;
        int Width, Height;
    };
    const Kind kinds[] = {
        {"bmp24", PictureFormat::Bmp, TextureAsBmp, 24, 3, 2},   {"bmp32", PictureFormat::Bmp, TextureAsBmp, 32, 2, 2},
        {"bmp8", PictureFormat::Bmp, TextureAsBmp, 8, 5, 3},     {"jpeg", PictureFormat::Jpeg, TextureAsJpeg, 24, 8, 8},
        {"jpeg8", PictureFormat::Jpeg, TextureAsJpeg, 8, 9, 4},  {"png24", PictureFormat::Png, TextureAsPng, 24, 5, 3},
        {"png32", PictureFormat::Png, TextureAsPng, 32, 4, 4},   {"png8", PictureFormat::Png, TextureAsPng, 8, 3, 3},
    };
    // Three ways of loading, each tried on every kind: mipmaps only, colour key only, and both of
    // them with GL_TEXTURE_2D enabled beforehand.
    const uint8_t loads[] = {TextureMipmaps, TextureColourKey, TextureColourKey | TextureMipmaps | TextureEnabledBefore};
    for (const Kind& kind : kinds) {
        const std::string file = EncodedPicture(kind.Format, kind.Width, kind.Height, kind.Bits, Checker);
        // A kind that EncodedPicture returns empty for is skipped.
        if (file.empty()) continue;
        for (uint8_t load : loads)
            seeds.push_back({std::string(kind.Name) + "-" + std::to_string(load),
                             TextureFuzzInput(static_cast<uint8_t>(kind.Extension | load), file)});
    }
    BmpPicture picture;
    picture.Width = 7;
    picture.Height = 3;
    picture.BitsPerPixel = 4;
    picture.Grey = Ramp;
    seeds.push_back({"bmp4", TextureFuzzInput(TextureAsBmp | TextureColourKey, BmpFile(picture))});
    picture.BitsPerPixel = 1;
    seeds.push_back({"bmp1", TextureFuzzInput(TextureAsBmp, BmpFile(picture))});
    const std::string bmp32 = EncodedPicture(PictureFormat::Bmp, 2, 2, 32, Checker);
    if (!bmp32.empty()) {
        seeds.push_back({"bmp32-v5", TextureFuzzInput(TextureAsBmp | TextureColourKey, WithLongBmpHeader(bmp32, 124))});
    }
    return seeds;
}

std::vector<NamedInput> WorldgenSeeds() {
    std::vector<NamedInput> seeds;
    BmpPicture picture;
    picture.Width = 7;
    picture.Height = 5;
    picture.Rle8 = true;
    picture.Grey = [](int x, int y) { return static_cast<uint8_t>(x < 3 ? 150 : y * 60); };
    seeds.push_back({"rle8.bmp", WorldgenFuzzInput(WorldgenRleBmp, BmpFile(picture))});
    seeds.push_back({"rle8-claims.bmp", WorldgenFuzzInput(WorldgenRleBmp, WithClaimedSize(BmpFile(picture), 16384, 16384))});
    picture.Rle8 = false;
    picture.Rle4 = true;
    picture.BitsPerPixel = 4;
    seeds.push_back({"rle4.bmp", WorldgenFuzzInput(WorldgenRleBmp, BmpFile(picture))});
    seeds.push_back({"rle4-claims.bmp", WorldgenFuzzInput(WorldgenRleBmp, WithClaimedSize(BmpFile(picture), 16384, 16384))});
    picture.Rle4 = false;
    picture.BitsPerPixel = 8;
    // With Rle4 and Rle8 cleared, the 7 x 5 picture is written at 8 bits per pixel and still
    // handed to the RLE reader.
    seeds.push_back({"plain.bmp", WorldgenFuzzInput(WorldgenRleBmp, BmpFile(picture))});
    for (const int side : {2, 3, 5}) {
        std::string samples;
        // side x side samples of two bytes each, so square2.r16 has 8 bytes; the 7-byte odd.r16
        // fits no square.
        for (int i = 0; i < side * side; ++i) samples += {static_cast<char>(i * 37), static_cast<char>(i * 11)};
        seeds.push_back({"square" + std::to_string(side) + ".r16", WorldgenFuzzInput(WorldgenRaw16, samples)});
    }
    seeds.push_back({"odd.r16", WorldgenFuzzInput(WorldgenRaw16, std::string(7, '\x01'))});
    return seeds;
}

}  // namespace

std::string WorldgenFuzzInput(WorldgenReader reader, const std::string& file) {
    // The reader flag goes first, where FuzzWorldgen reads it from data[0].
    return std::string(1, static_cast<char>(reader)) + file;
}

const char* FuzzTargetName(FuzzTarget target) {
    switch (target) {
        case FuzzTarget::Settings: return "settings";
        case FuzzTarget::Viewpoint: return "viewpoint";
        case FuzzTarget::Heightmap: return "heightmap";
        case FuzzTarget::Texture: return "texture";
        case FuzzTarget::Worldgen: return "worldgen";
    }
    // Reached only for a value that matches none of the enumerators.
    return "unknown";
}

std::string RunFuzzInput(FuzzTarget target, const uint8_t* data, size_t size) {
    switch (target) {
        case FuzzTarget::Settings: return FuzzSettings(data, size);
        case FuzzTarget::Viewpoint: return FuzzViewpoint(data, size);
        case FuzzTarget::Heightmap: return FuzzHeightmap(data, size);
        case FuzzTarget::Texture: return FuzzTexture(data, size);
        case FuzzTarget::Worldgen: return FuzzWorldgen(data, size);
    }
    return "unknown fuzz target";
}

std::string TextureFuzzInput(uint8_t flags, const std::string& file) {
    return std::string(1, static_cast<char>(flags)) + file;
}

std::vector<NamedInput> FuzzSeeds(FuzzTarget target) {
    switch (target) {
        case FuzzTarget::Settings: return SettingsSeeds();
        case FuzzTarget::Viewpoint: return ViewpointSeeds();
        case FuzzTarget::Heightmap: return HeightmapSeeds();
        case FuzzTarget::Texture: return TextureSeeds();
        case FuzzTarget::Worldgen: return WorldgenSeeds();
    }
    return {};
}
