#include "texture/texture.h"

#include <FreeImage.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/hostile_inputs.h"
#include "tests/support/gl_test.h"

// A pass-through spy on the one call a texture makes when it is destroyed.
namespace {
std::vector<GLuint> DeletedNames;
int DeleteCalls = 0;
}  // namespace

extern "C" void glDeleteTextures(GLsizei n, const GLuint* textures) {
    using DeleteProc = void (*)(GLsizei, const GLuint*);
    static const DeleteProc real = reinterpret_cast<DeleteProc>(dlsym(RTLD_NEXT, "glDeleteTextures"));
    ++DeleteCalls;
    for (GLsizei i = 0; i < n; ++i) DeletedNames.push_back(textures[i]);
    real(n, textures);
}

namespace {

using Rgba = std::array<uint8_t, 4>;
// The colour of the picture's pixel (x, y), y counted from the top row.
using Picture = std::function<Rgba(int x, int y)>;

class TextureTest : public GlTest {
protected:
    TextureTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvalle-texture-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~TextureTest() override {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_FALSE(dir_.empty());
        DeletedNames.clear();
        DeleteCalls = 0;
    }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    std::string WriteImage(const std::string& name, int width, int height, int bpp, const Picture& colour,
                           FREE_IMAGE_FORMAT format = FIF_BMP, int flags = 0) const {
        FIBITMAP* image = FreeImage_Allocate(width, height, bpp);
        EXPECT_NE(nullptr, image);
        if (!image) return {};
        for (int y = 0; y < height; ++y) {
            BYTE* line = FreeImage_GetScanLine(image, height - 1 - y);  // scan line 0 is the bottom row
            for (int x = 0; x < width; ++x) {
                const Rgba c = colour(x, y);
                if (bpp == 8) {  // a palette entry for each pixel
                    const int index = y * width + x;
                    FreeImage_GetPalette(image)[index] = RGBQUAD{c[2], c[1], c[0], 0};
                    line[x] = static_cast<BYTE>(index);
                    continue;
                }
                BYTE* pixel = line + x * (bpp / 8);
                pixel[FI_RGBA_RED] = c[0];
                pixel[FI_RGBA_GREEN] = c[1];
                pixel[FI_RGBA_BLUE] = c[2];
                if (bpp == 32) pixel[FI_RGBA_ALPHA] = c[3];
            }
        }
        const std::string path = PathOf(name);
        EXPECT_TRUE(FreeImage_Save(format, image, path.c_str(), flags));
        FreeImage_Unload(image);
        return path;
    }

    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static GLint LevelParameter(const CTexture& texture, GLint level, GLenum parameter) {
        GLint value = -1;
        texture.Bind();
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
        CTexture::Unbind();
        return value;
    }

    // Level 0 as tightly packed rows in the texture's own order (t = 0 first).
    static std::vector<uint8_t> Level0(const CTexture& texture, GLenum format, int components) {
        const GLint width = LevelParameter(texture, 0, GL_TEXTURE_WIDTH);
        const GLint height = LevelParameter(texture, 0, GL_TEXTURE_HEIGHT);
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * components));
        texture.Bind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        CTexture::Unbind();
        return pixels;
    }

    void ExpectEmpty(const CTexture& texture) {
        EXPECT_NE(0u, texture.TextureName);
        EXPECT_EQ(0, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
        EXPECT_EQ(0, LevelParameter(texture, 0, GL_TEXTURE_HEIGHT));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

private:
    std::filesystem::path dir_;
};

// Every pixel of the 5 x 3 test picture differs from every other.
Rgba Distinct(int x, int y) {
    return {uint8_t(10 + 40 * x), uint8_t(20 + 90 * y), uint8_t(7 * (3 * x + y) + 1), uint8_t(13 * x + 50 * y)};
}

// Rows of 5 pixels take 15 bytes and one of padding at 24 bits, 5 and 3 at
// 8 bits; some writers leave out the last row's padding, which changes
// nothing in the picture.
TEST_F(TextureTest, OddWidthPictureUploadsAsTightRgbRowsTopRowFirst) {
    struct Case {
        int bpp;
        size_t padding;  // bytes cut from the end of the file
    };
    for (const Case& test : {Case{24, 0}, Case{24, 1}, Case{32, 0}, Case{8, 0}, Case{8, 3}}) {
        SCOPED_TRACE(::testing::Message() << test.bpp << " bits, last row's padding left out: " << test.padding);
        std::string path = WriteImage("odd.bmp", 5, 3, test.bpp, Distinct);
        if (test.padding != 0) {
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
            bytes.resize(bytes.size() - test.padding);
            path = WriteBytes("odd_unpadded.bmp", bytes);
        }
        CTexture texture;
        texture.Load(path.c_str(), false, false);
        ASSERT_EQ(5, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
        ASSERT_EQ(3, LevelParameter(texture, 0, GL_TEXTURE_HEIGHT));
        EXPECT_EQ(0, LevelParameter(texture, 0, GL_TEXTURE_ALPHA_SIZE));
        EXPECT_EQ(8, LevelParameter(texture, 0, GL_TEXTURE_RED_SIZE));
        EXPECT_EQ(0, LevelParameter(texture, 1, GL_TEXTURE_WIDTH));

        std::vector<uint8_t> expected;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const Rgba c = Distinct(x, y);
                expected.insert(expected.end(), {c[0], c[1], c[2]});
            }
        }
        EXPECT_EQ(expected, Level0(texture, GL_RGB, 3));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

// The file's own alpha is replaced by the key's, whatever it was.
TEST_F(TextureTest, ColourKeyClearsAlphaExactlyOnTheTopLeftColour) {
    const Rgba key = {30, 140, 220, 255};
    auto picture = [&](int x, int y) -> Rgba {
        if ((x + y) % 3 == 0) return key;  // (0, 0) among them
        if (x == 1 && y == 0) return {key[0], key[1], uint8_t(key[2] + 1), 0};
        return Distinct(x, y);
    };
    for (int bpp : {24, 32}) {
        SCOPED_TRACE(bpp);
        CTexture texture;
        texture.Load(WriteImage("keyed.bmp", 5, 3, bpp, picture).c_str(), true, false);
        EXPECT_EQ(8, LevelParameter(texture, 0, GL_TEXTURE_ALPHA_SIZE));
        const GLint internal = LevelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT);
        EXPECT_TRUE(internal == 4 || internal == GL_RGBA) << internal;

        std::vector<uint8_t> expected;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const Rgba c = picture(x, y);
                const bool isKey = c[0] == key[0] && c[1] == key[1] && c[2] == key[2];
                expected.insert(expected.end(), {c[0], c[1], c[2], uint8_t(isKey ? 0 : 255)});
            }
        }
        EXPECT_EQ(expected, Level0(texture, GL_RGBA, 4));
    }
}

TEST_F(TextureTest, UniformJpegKeepsItsColour) {
    const std::string path =
        WriteImage("sky.jpg", 16, 16, 24, [](int, int) { return Rgba{200, 100, 50, 255}; }, FIF_JPEG,
                   JPEG_QUALITYSUPERB);
    CTexture texture;
    texture.Load(path.c_str(), false, false);
    ASSERT_EQ(16, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
    const std::vector<uint8_t> pixels = Level0(texture, GL_RGB, 3);
    // Only the rounding of JPEG's colour conversion, one level either way.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        EXPECT_NEAR(200, pixels[i], 1) << i / 3;
        EXPECT_NEAR(100, pixels[i + 1], 1) << i / 3;
        EXPECT_NEAR(50, pixels[i + 2], 1) << i / 3;
    }
}

// Each channel's field stretched to the full 0..255 range.
uint8_t Widen(int value, int bits) { return static_cast<uint8_t>(value * 255 / ((1 << bits) - 1)); }

TEST_F(TextureTest, SixteenBitPicturesKeepTheirColours) {
    struct Case {
        const char* name;
        bool rgb565;
        int greenBits;
    };
    for (const Case& c : {Case{"5-5-5", false, 5}, Case{"5-6-5", true, 6}}) {
        SCOPED_TRACE(c.name);
        // Channel fields of (x, y) on a 5 x 3 picture, no two pixels alike;
        // the top-left one recurs at (3, 1).
        auto fields = [&](int x, int y) -> std::array<int, 3> {
            if (x == 3 && y == 1) x = y = 0;
            return {3 + 5 * x + y, (7 + 9 * y + 2 * x) % (1 << c.greenBits), 31 - 6 * x - y};
        };
        // As a paint program writes them: 5-5-5 with the plain header, 5-6-5
        // with its three colour masks after it.
        BmpPicture picture;
        picture.Width = 5;
        picture.Height = 3;
        picture.BitsPerPixel = 16;
        picture.Rgb565 = c.rgb565;
        picture.Raw = [&](int x, int fromBottom) {
            const auto f = fields(x, 2 - fromBottom);
            return static_cast<uint32_t>(f[0] << (c.rgb565 ? 11 : 10) | f[1] << 5 | f[2]);
        };
        const std::string bytes = BmpFile(picture);
        const std::string path = WriteBytes("sixteen.bmp", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        for (const bool colourKey : {false, true}) {
            SCOPED_TRACE(colourKey ? "colour key" : "no colour key");
            CTexture texture;
            texture.Load(path.c_str(), colourKey, false);
            ASSERT_EQ(5, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
            std::vector<uint8_t> expected;
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const auto f = fields(x, y);
                    expected.insert(expected.end(), {Widen(f[0], 5), Widen(f[1], c.greenBits), Widen(f[2], 5)});
                    if (colourKey) expected.push_back((x == 0 && y == 0) || (x == 3 && y == 1) ? 0 : 255);
                }
            }
            EXPECT_EQ(expected, Level0(texture, colourKey ? GL_RGBA : GL_RGB, colourKey ? 4 : 3));
        }
    }
}

// Sixteen bits a channel: the high byte of each.
TEST_F(TextureTest, FortyEightBitPngKeepsItsColours) {
    FIBITMAP* image = FreeImage_AllocateT(FIT_RGB16, 3, 2);
    ASSERT_NE(nullptr, image);
    for (int y = 0; y < 2; ++y) {
        auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(image, 1 - y));
        for (int x = 0; x < 3; ++x) line[x] = {static_cast<WORD>(0x1100 * (x + 1) + 0x80), static_cast<WORD>(0x3000 + 0x2200 * y), WORD{0xF0FF}};
    }
    const std::string path = PathOf("deep.png");
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, image, path.c_str(), 0));
    FreeImage_Unload(image);
    CTexture texture;
    texture.Load(path.c_str(), false, false);
    ASSERT_EQ(3, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
    const std::vector<uint8_t> expected = {0x11, 0x30, 0xF0, 0x22, 0x30, 0xF0, 0x33, 0x30, 0xF0,
                                           0x11, 0x52, 0xF0, 0x22, 0x52, 0xF0, 0x33, 0x52, 0xF0};
    EXPECT_EQ(expected, Level0(texture, GL_RGB, 3));
}

TEST_F(TextureTest, NamesWrittenWithBackslashesReachTheFile) {
    std::filesystem::create_directories(PathOf("Floor"));
    WriteImage("Floor/mud.bmp", 5, 3, 24, Distinct);
    std::string path = PathOf("Floor\\mud.bmp");
    CTexture texture;
    texture.Load(path.c_str(), false, false);
    EXPECT_EQ(5, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
}

TEST_F(TextureTest, MipmapsGiveTheFullChainAndOnlyOnRequest) {
    const std::string path = WriteImage("grey.bmp", 4, 4, 24, [](int, int) { return Rgba{90, 90, 90, 255}; });
    CTexture chain;
    chain.Load(path.c_str(), false, true);
    for (GLint level = 0; level <= 2; ++level) {
        EXPECT_EQ(4 >> level, LevelParameter(chain, level, GL_TEXTURE_WIDTH)) << level;
        EXPECT_EQ(4 >> level, LevelParameter(chain, level, GL_TEXTURE_HEIGHT)) << level;
    }
    CTexture single;
    single.Load(path.c_str(), false, false);
    EXPECT_EQ(4, LevelParameter(single, 0, GL_TEXTURE_WIDTH));
    EXPECT_EQ(0, LevelParameter(single, 1, GL_TEXTURE_WIDTH));
}

// A picture whose rows run past the end of its file is refused whole, also
// at the depths where the image library would make up the missing rows. Nor
// does anything that is not a regular file make the load wait: a FIFO held
// open by a writer, a device.
TEST_F(TextureTest, UnreadableFilesGiveAnEmptyTexture) {
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'};
    BmpPicture picture;
    picture.Width = 16;
    picture.Height = 16;
    picture.BitsPerPixel = 24;
    const std::string whole = BmpFile(picture);
    std::filesystem::create_directories(PathOf("folder.bmp"));
    ASSERT_EQ(mkfifo(PathOf("pipe.jpg").c_str(), 0600), 0);
    const int writer = open(PathOf("pipe.jpg").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string paths[] = {
        PathOf("missing.bmp"),
        WriteBytes("text.bmp", text),
        WriteBytes("text.jpg", text),
        WriteBytes("rows cut off.bmp", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)),
        WriteBytes("last pixel cut off.bmp", std::vector<uint8_t>(whole.begin(), whole.end() - 1)),
        WriteImage("picture.unknown", 5, 3, 24, Distinct),
        PathOf("folder.bmp"),
        PathOf("pipe.jpg"),
        "/dev/zero",
        "",
    };
    for (const std::string& path : paths) {
        for (bool mipmaps : {true, false}) {
            SCOPED_TRACE(path + (mipmaps ? " with mipmaps" : " without mipmaps"));
            CTexture texture;
            texture.Load(path.c_str(), /*colourKey=*/mipmaps, mipmaps);
            ExpectEmpty(texture);
        }
    }
    close(writer);
}

// A 24-bit BMP header claiming a picture far beyond memory, and no pixels.
std::vector<uint8_t> BmpHeader(int32_t width, int32_t height) {
    const std::string bytes = BmpClaiming(width, height, 0, 24);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The size is refused from the header, before any buffer for the pixels
// exists: a size beyond any texture, or one within it whose rows the file
// cannot hold.
TEST_F(TextureTest, HeaderClaimingAGiganticPictureGivesAnEmptyTexture) {
    const long peakBefore = PeakResidentKiB();
    const std::string claim = BmpClaiming(16384, 16384, 64);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"100000 x 100000", BmpHeader(100000, 100000)},
        {"20000 x 20000", BmpHeader(20000, 20000)},
        {"2^31 - 1 on each side", BmpHeader(INT32_MAX, INT32_MAX)},
        {"100000 x 100000, top-down", BmpHeader(100000, -100000)},
        {"16384 x 16384 in 64 bytes of pixels", std::vector<uint8_t>(claim.begin(), claim.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes("huge.bmp", c.bytes);
        for (bool colourKey : {false, true}) {
            CTexture texture;
            texture.Load(path.c_str(), colourKey, !colourKey);
            ExpectEmpty(texture);
        }
    }
    EXPECT_LT(PeakResidentKiB() - peakBefore, 64 * 1024);
}

// A texture picture may have at most 2048 x 2048 pixels. A few kilobytes of
// a compressed format can claim far more; they cost only what the budget
// allows, decided before any pixel is decoded. A baseline JPEG is decoded at
// a half, a quarter or an eighth of its size, where one fits; a progressive
// one, or a baseline one whose scans hold a component each, has its decoder
// hold all its coefficients, at any scale, so it is reduced only where those
// fit and is otherwise refused, as is any
// run-length coded BMP, and a JPEG of more scans than encoders write. An
// uncompressed BMP, whose file holds every pixel, is scaled down, up to
// 8192 x 8192, each side by the same factor to the most pixels the budget
// allows and no side longer than the driver takes.
TEST_F(TextureTest, PicturesBeyondTheBudgetAreReducedOrRefusedBeforeDecoding) {
    const Colours blue = [](int, int) { return 0x2050C0u; };
    const std::string baseline = EncodedPicture(PictureFormat::Jpeg, 16, 16, 24, blue);
    const std::string progressive = EncodedPicture(PictureFormat::ProgressiveJpeg, 64, 64, 24, [](int column, int row) {
        return static_cast<uint32_t>(column * 4 << 16 | row * 4 << 8 | 0x80);
    });
    const std::string greyProgressive = EncodedPicture(PictureFormat::ProgressiveJpeg, 64, 64, 8, [](int column, int row) {
        return static_cast<uint32_t>((column ^ row) * 4 << 8);
    });
    const std::string separateScans = JpegOfSeparateScans(64, 64, [](int column, int row) {
        return static_cast<uint32_t>(row * 4 << 16 | column * 4 << 8 | 0x40);
    });
    BmpPicture rle;
    rle.Width = 16;
    rle.Height = 16;
    rle.Rle8 = true;
    BmpPicture rle4 = rle;
    rle4.Rle8 = false;
    rle4.Rle4 = true;
    rle4.BitsPerPixel = 4;
    rle4.Grey = [](int column, int) { return static_cast<uint8_t>(column < 8 ? 34 : 204); };
    BmpPicture wide;
    wide.Width = 4096;
    wide.Height = 2048;
    wide.BitsPerPixel = 24;
    wide.Grey = [](int, int) { return uint8_t{100}; };
    BmpPicture square;
    square.Width = 4096;
    square.Height = 4096;
    square.Grey = [](int column, int row) { return static_cast<uint8_t>(column ^ row); };
    // The largest BMP decoded whole to be scaled down, and one more column;
    // at a bit a pixel their files are 8 MiB.
    BmpPicture largest;
    largest.Width = 8192;
    largest.Height = 8192;
    largest.BitsPerPixel = 1;
    largest.Grey = [](int column, int row) { return static_cast<uint8_t>((column ^ row) & 1 ? 255 : 0); };
    BmpPicture beyond = largest;
    beyond.Width = 8193;
    // Twice as long as the driver's longest side, and few pixels.
    GLint driverSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverSide);
    ASSERT_GE(driverSide, 2048);
    BmpPicture longer;
    longer.Width = 2 * driverSide;
    longer.Height = 2;
    longer.Grey = [](int column, int) { return static_cast<uint8_t>(column); };
    // No more scans than encoders write, and one more.
    size_t scans = 0;
    for (size_t at = progressive.find("\xFF\xDA"); at != std::string::npos; at = progressive.find("\xFF\xDA", at + 2)) ++scans;
    ASSERT_GT(scans, 1u);
    ASSERT_LT(scans, 100u);
    const int toLimit = 100 - static_cast<int>(scans);
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        int width;  // of the texture made; 0 for an empty one
        int height;
        bool mipmaps = true;  // which round the sides to powers of two
    };
    const Case cases[] = {
        {"a baseline JPEG claiming 16384 x 16384", "a.jpg", WithClaimedSize(baseline, 16384, 16384), 2048, 2048},
        {"a baseline JPEG claiming 16384 x 2048", "b.jpg", WithClaimedSize(baseline, 16384, 2048), 4096, 512},
        {"a baseline JPEG claiming 65535 x 65535", "c.jpg", WithClaimedSize(baseline, 65535, 65535), 0, 0},
        // Its decoder holds it whole: no larger picture than the budget.
        {"a PNG of 4096 x 4096", "s.png", EncodedPicture(PictureFormat::Png, 4096, 4096, 24, blue), 0, 0},
        {"a PNG of 2048 x 2048", "t.png", EncodedPicture(PictureFormat::Png, 2048, 2048, 24, blue), 2048, 2048},
        {"a progressive JPEG claiming 16384 x 16384", "d.jpg", WithClaimedSize(progressive, 16384, 16384), 0, 0},
        {"a progressive JPEG of 64 x 64", "e.jpg", progressive, 64, 64},
        // Its decoder holds every coefficient (2 bytes a sample), at any
        // scale: 4096 x 4096 grey ones fit in 8 bytes a pixel of the budget,
        // three colours do not.
        {"a grey progressive JPEG claiming 4096 x 4096", "n.jpg", WithClaimedSize(greyProgressive, 4096, 4096), 2048,
         2048},
        {"a grey progressive JPEG claiming one row of blocks more", "u.jpg",
         WithClaimedSize(greyProgressive, 4096, 4097), 0, 0},
        // Held whole too: a baseline JPEG whose scans hold a component each.
        {"a baseline JPEG of one scan per component, 64 x 64", "j.jpg", separateScans, 64, 64},
        {"the same claiming 4096 x 4096", "k.jpg", WithClaimedSize(separateScans, 4096, 4096), 0, 0},
        // The decoder reads past a comment whose length is short of its own
        // two bytes; the size is read the same way.
        {"a baseline JPEG behind a comment of a bogus length", "l.jpg", WithBogusLengthComment(baseline), 16, 16},
        {"the same claiming 16384 x 16384", "m.jpg", WithClaimedSize(WithBogusLengthComment(baseline), 16384, 16384),
         2048, 2048},
        {"the same with a scan repeated 2000 times", "f.jpg", WithShortestScanRepeated(progressive, 2000), 0, 0},
        {"the same with 100 scans", "n.jpg", WithShortestScanRepeated(progressive, toLimit), 64, 64},
        {"the same with 101 scans", "o.jpg", WithShortestScanRepeated(progressive, toLimit + 1), 0, 0},
        {"a run-length coded BMP of 16 x 16", "g.bmp", BmpFile(rle), 0, 0},
        {"a run-length coded BMP claiming 16384 x 16384", "h.bmp", WithClaimedSize(BmpFile(rle), 16384, 16384), 0, 0},
        {"a 4-bit run-length coded BMP of 16 x 16", "j.bmp", BmpFile(rle4), 0, 0},
        // Within what an uncompressed BMP may claim and be scaled down.
        {"a 4-bit run-length coded BMP claiming 8192 x 8192", "k.bmp", WithClaimedSize(BmpFile(rle4), 8192, 8192), 0, 0},
        {"a 4-bit run-length coded BMP claiming 16384 x 16384", "l.bmp", WithClaimedSize(BmpFile(rle4), 16384, 16384), 0, 0},
        // Each side scaled by the square root of the pixels' ratio, to
        // 2896 x 1448, which the mipmap builder takes to the nearest
        // powers of two.
        {"a BMP of 4096 x 2048", "i.bmp", BmpFile(wide), 2048, 1024},
        {"a BMP of 4096 x 2048, without mipmaps", "i.bmp", BmpFile(wide), 2896, 1448, false},
        {"a BMP of 4096 x 4096", "m.bmp", BmpFile(square), 2048, 2048},
        {"a BMP of 4096 x 4096, without mipmaps", "m.bmp", BmpFile(square), 2048, 2048, false},
        {"a BMP of 8192 x 8192", "p.bmp", BmpFile(largest), 2048, 2048, false},
        {"a BMP of 8193 x 8192", "q.bmp", BmpFile(beyond), 0, 0},
        // Within the pixels, but each side within the driver's.
        {"a BMP twice as long as the driver's longest side", "r.bmp", BmpFile(longer), driverSide, 1, false},
    };
    const long peakBefore = PeakResidentKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(c.file, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        CTexture texture;
        texture.Load(path.c_str(), false, c.mipmaps);
        if (c.width == 0) {
            ExpectEmpty(texture);
            continue;
        }
        EXPECT_EQ(c.width, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
        EXPECT_EQ(c.height, LevelParameter(texture, 0, GL_TEXTURE_HEIGHT));
    }
    // The most a picture here costs: 24 MiB of BMP decoded, 12 scaled down,
    // 16 in the driver, with its mipmaps 21 (and, under the address
    // sanitizer, what it keeps of freed memory); decoding the smallest claim
    // above whole would cost 768.
    EXPECT_LT(PeakResidentKiB() - peakBefore, 384 * 1024);
}

TEST_F(TextureTest, ReloadDeletesTheOldName) {
    CTexture texture;
    texture.Load(WriteImage("first.bmp", 5, 3, 24, Distinct).c_str(), false, false);
    const GLuint first = texture.TextureName;
    ASSERT_NE(0u, first);
    texture.Load(WriteImage("second.bmp", 2, 2, 24, Distinct).c_str(), false, false);
    EXPECT_EQ(std::vector<GLuint>{first}, DeletedNames);
    if (texture.TextureName != first) {
        EXPECT_FALSE(glIsTexture(first));
    }
    EXPECT_EQ(2, LevelParameter(texture, 0, GL_TEXTURE_WIDTH));
}

TEST_F(TextureTest, LoadLeavesNameZeroBoundAndTheEnableStateAsFound) {
    const std::string path = WriteImage("state.bmp", 5, 3, 24, Distinct);
    CTexture other;
    other.Load(path.c_str(), false, false);
    for (bool enabled : {false, true}) {
        for (bool mipmaps : {false, true}) {
            SCOPED_TRACE(std::string(enabled ? "enabled" : "disabled") + (mipmaps ? ", mipmaps" : ""));
            if (enabled) glEnable(GL_TEXTURE_2D); else glDisable(GL_TEXTURE_2D);
            other.Bind();
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            CTexture texture;
            texture.Load(path.c_str(), false, mipmaps);
            GLint bound = -1, alignment = -1;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            EXPECT_EQ(0, bound);
            EXPECT_EQ(1, alignment);
            EXPECT_EQ(enabled, glIsEnabled(GL_TEXTURE_2D) == GL_TRUE);
        }
    }
}

TEST_F(TextureTest, DestructionDeletesOnlyALoadedNameAndOnlyWithAContext) {
    { CTexture unloaded; }
    EXPECT_EQ(0, DeleteCalls);

    GLuint name = 0;
    {
        CTexture loaded;
        loaded.Load(WriteImage("gone.bmp", 5, 3, 24, Distinct).c_str(), false, true);
        name = loaded.TextureName;
        ASSERT_TRUE(glIsTexture(name));
    }
    EXPECT_EQ(std::vector<GLuint>{name}, DeletedNames);
    EXPECT_FALSE(glIsTexture(name));

    DeletedNames.clear();
    DeleteCalls = 0;
    {
        CTexture orphan;
        orphan.Load(PathOf("gone.bmp").c_str(), false, true);
        gl.MakeNoneCurrent();
    }
    gl.MakeCurrent();
    EXPECT_EQ(0, DeleteCalls);
}

// A resource holder that releases in its own destructor, as CTexture does.
class CountingResource : public RCObject {
public:
    explicit CountingResource(int& frees) : frees_(frees) {}
    ~CountingResource() override {
        if (RefCount) ReleaseRef();
    }
    void FreeResource() override { ++frees_; }

private:
    int& frees_;
};

TEST(RCObjectTest, LastReleaseFreesTheResourceOnce) {
    int frees = 0;
    { CountingResource resource(frees); }
    EXPECT_EQ(1, frees);
    {
        CountingResource resource(frees);
        resource.ReleaseRef();
        EXPECT_EQ(2, frees);
    }
    EXPECT_EQ(2, frees);
}

}  // namespace
