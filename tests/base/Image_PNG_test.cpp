#include "base/Image_Decode.h"
#include "base/Console.h"
#include "base/MemoryManager.h"

#include "Image_TestEncode.h"
#include "common/CaptureConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace imagetest;

namespace {

// Routes the debug console into a string for one test.
class DebugLog {
public:
    DebugLog() : m_Old(g_DebugConsole) { g_DebugConsole = &m_Log; }
    ~DebugLog() { g_DebugConsole = m_Old; }
    const std::string& Text() const { return m_Log.text; }

private:
    TCaptureConsole m_Log;
    tagIConsole* m_Old;
};

std::vector<uint32_t> Pixels(const uint32_t* p, int w, int h)
{
    return std::vector<uint32_t>(p, p + (size_t)w * h);
}

uint32_t ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

uint32_t Grey(uint32_t v, uint32_t a = 0xFF) { return ARGB(a, v, v, v); }

struct ColourCase {
    const char* name;
    PNGSpec spec;
    std::vector<uint32_t> expected;
};

// One small image of every colour type the decoder treats on its own, with
// the pixels each must give in 0xAARRGGBB, rows top-down.
std::vector<ColourCase> ColourCases()
{
    std::vector<ColourCase> cases;
    cases.push_back({"grey 8",
                     {3, 2, PNG_COLOR_TYPE_GRAY, 8, false, {0x00, 0x80, 0xFF, 0x12, 0x34, 0x56}, {}, {}},
                     {Grey(0x00), Grey(0x80), Grey(0xFF), Grey(0x12), Grey(0x34), Grey(0x56)}});
    // Grey below 8 bits is widened to 8 bits and must stay opaque.
    cases.push_back({"grey 1",
                     {5, 1, PNG_COLOR_TYPE_GRAY, 1, false, {1, 0, 1, 1, 0}, {}, {}},
                     {Grey(0xFF), Grey(0x00), Grey(0xFF), Grey(0xFF), Grey(0x00)}});
    cases.push_back({"grey 4",
                     {3, 1, PNG_COLOR_TYPE_GRAY, 4, false, {0x0, 0x7, 0xF}, {}, {}},
                     {Grey(0x00), Grey(0x77), Grey(0xFF)}});
    cases.push_back({"grey 16",
                     {2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {0x8080, 0xFFFF}, {}, {}},
                     {Grey(0x80), Grey(0xFF)}});
    cases.push_back({"grey+alpha 8",
                     {2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {0x10, 0x00, 0x20, 0x7F, 0x30, 0xFF, 0xFF, 0x01}, {}, {}},
                     {Grey(0x10, 0x00), Grey(0x20, 0x7F), Grey(0x30, 0xFF), Grey(0xFF, 0x01)}});
    cases.push_back({"RGB 8",
                     {2, 2, PNG_COLOR_TYPE_RGB, 8, false, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x12, 0x34, 0x56}, {}, {}},
                     {ARGB(0xFF, 0xFF, 0, 0), ARGB(0xFF, 0, 0xFF, 0), ARGB(0xFF, 0, 0, 0xFF),
                      ARGB(0xFF, 0x12, 0x34, 0x56)}});
    cases.push_back({"RGBA 8",
                     {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC, 0x80}, {}, {}},
                     {ARGB(0x00, 0x11, 0x22, 0x33), ARGB(0x80, 0xAA, 0xBB, 0xCC)}});
    cases.push_back({"RGBA 16",
                     {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, false,
                      {0x1111, 0x2222, 0x3333, 0x0000, 0xAAAA, 0xBBBB, 0xCCCC, 0x8080}, {}, {}},
                     {ARGB(0x00, 0x11, 0x22, 0x33), ARGB(0x80, 0xAA, 0xBB, 0xCC)}});
    const std::vector<png_color> palette = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}, {0xA0, 0xB0, 0xC0}};
    cases.push_back({"palette 8",
                     {4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {3, 2, 1, 0}, palette, {}},
                     {ARGB(0xFF, 0xA0, 0xB0, 0xC0), ARGB(0xFF, 0x70, 0x80, 0x90), ARGB(0xFF, 0x40, 0x50, 0x60),
                      ARGB(0xFF, 0x10, 0x20, 0x30)}});
    // The transparency chunk covers the first two entries; the others are opaque.
    cases.push_back({"palette 8 with tRNS",
                     {4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2, 3}, palette, {0x00, 0x80}},
                     {ARGB(0x00, 0x10, 0x20, 0x30), ARGB(0x80, 0x40, 0x50, 0x60), ARGB(0xFF, 0x70, 0x80, 0x90),
                      ARGB(0xFF, 0xA0, 0xB0, 0xC0)}});
    cases.push_back({"palette 2",
                     {3, 2, PNG_COLOR_TYPE_PALETTE, 2, false, {0, 1, 2, 3, 3, 0}, palette, {}},
                     {ARGB(0xFF, 0x10, 0x20, 0x30), ARGB(0xFF, 0x40, 0x50, 0x60), ARGB(0xFF, 0x70, 0x80, 0x90),
                      ARGB(0xFF, 0xA0, 0xB0, 0xC0), ARGB(0xFF, 0xA0, 0xB0, 0xC0), ARGB(0xFF, 0x10, 0x20, 0x30)}});
    // Interlaced: the rows of all seven passes land in their places.
    {
        PNGSpec spec{9, 10, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}, {}};
        std::vector<uint32_t> expected;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 9; ++x) {
                uint16_t r = (uint16_t)(x * 20), g = (uint16_t)(y * 20), b = (uint16_t)(x + y), a = (uint16_t)(255 - x * y);
                spec.samples.insert(spec.samples.end(), {r, g, b, a});
                expected.push_back(ARGB(a, r, g, b));
            }
        cases.push_back({"RGBA 8 interlaced", spec, expected});
    }
    return cases;
}

class PNGTest : public ::testing::Test {
protected:
    void TearDown() override { PNG_Free(); }
};

TEST_F(PNGTest, EveryColourTypeGivesARGBRowsTopDown)
{
    for (const ColourCase& c : ColourCases()) {
        SCOPED_TRACE(c.name);
        std::string file = EncodePNG(c.spec);
        ASSERT_FALSE(file.empty());
        int32_t w = 0, h = 0;
        uint32_t* pixels = PNG_Load(file.data(), (int32_t)file.size(), &w, &h, 0);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
        EXPECT_EQ(Pixels(pixels, w, h), c.expected);
        // In memory each pixel is blue, green, red, alpha.
        const uint8_t* bytes = (const uint8_t*)pixels;
        EXPECT_EQ(bytes[0], c.expected[0] & 0xFF);
        EXPECT_EQ(bytes[3], c.expected[0] >> 24);
        PNG_Free();
        EXPECT_EQ(g_PNGImage, nullptr);
    }
}

PNGSpec Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    PNGSpec spec{w, h, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}};
    for (int i = 0; i < w * h; ++i) spec.samples.insert(spec.samples.end(), {r, g, b});
    return spec;
}

TEST_F(PNGTest, HeldImageIsGivenAgainUntilFreed)
{
    std::string first = EncodePNG(Flat(3, 2, 0x11, 0x22, 0x33));
    std::string second = EncodePNG(Flat(5, 4, 0x44, 0x55, 0x66));
    int32_t w = 0, h = 0;
    uint32_t* a = PNG_Load(first.data(), (int32_t)first.size(), &w, &h, 0);
    ASSERT_NE(a, nullptr);

    // While held, the data argument is not looked at, even when it is junk.
    const char junk[] = "not an image";
    for (const std::pair<const char*, int32_t>& data :
         {std::pair<const char*, int32_t>{second.data(), (int32_t)second.size()}, {junk, (int32_t)sizeof junk},
          {nullptr, 0}}) {
        int32_t w2 = 0, h2 = 0;
        EXPECT_EQ(PNG_Load(data.first, data.second, &w2, &h2, 0), a);
        EXPECT_EQ(w2, 3);
        EXPECT_EQ(h2, 2);
        EXPECT_EQ(a[0], 0xFF112233u);
    }

    PNG_Free();
    EXPECT_EQ(g_PNGImage, nullptr);
    PNG_Free(); // nothing held: nothing to do
    uint32_t* b = PNG_Load(second.data(), (int32_t)second.size(), &w, &h, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(b[19], 0xFF445566u);
}

TEST_F(PNGTest, FreeReleasesEverythingTheLoadMade)
{
    std::string file = EncodePNG(Flat(64, 32, 1, 2, 3));
    const int32_t bytes = g_MemLiveBytes, blocks = g_MemLiveBlocks;
    int32_t w, h;
    ASSERT_NE(PNG_Load(file.data(), (int32_t)file.size(), &w, &h, 0), nullptr);
    EXPECT_GE(g_MemLiveBytes - bytes, 64 * 32 * 4);
    PNG_Free();
    EXPECT_EQ(g_MemLiveBytes, bytes);
    EXPECT_EQ(g_MemLiveBlocks, blocks);
}

TEST_F(PNGTest, HalvingFollowsTheTextureScale)
{
    // 4 x 2: the left block averages to 0x..06 in blue, the right one to 0x..60 in red.
    PNGSpec spec{4, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}};
    const uint32_t src[8] = {0xFF000000, 0xFF000004, 0x80100000, 0x80200000,
                             0xFF000008, 0xFF00000C, 0x40300000, 0x40400000};
    for (uint32_t p : src)
        spec.samples.insert(spec.samples.end(), {(uint16_t)(p >> 16 & 0xFF), (uint16_t)(p >> 8 & 0xFF),
                                                 (uint16_t)(p & 0xFF), (uint16_t)(p >> 24)});
    std::string file = EncodePNG(spec);
    int32_t w, h;

    // Scale 1: the flag changes nothing.
    uint32_t* p = PNG_Load(file.data(), (int32_t)file.size(), &w, &h, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    PNG_Free();

    g_TextureScale = 2;
    p = PNG_Load(file.data(), (int32_t)file.size(), &w, &h, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 4); // no flag, no halving
    PNG_Free();

    p = PNG_Load(file.data(), (int32_t)file.size(), &w, &h, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(Pixels(p, 2, 1), (std::vector<uint32_t>{0xFF000006u, 0x60280000u}));
    // The held pixels are the halved ones: a later load without the flag
    // must give the size that matches them.
    EXPECT_EQ(PNG_Load(nullptr, 0, &w, &h, 0), p);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    PNG_Free();

    // One pixel across: nothing to halve, the image stays whole.
    std::string thin = EncodePNG(Flat(1, 6, 9, 9, 9));
    p = PNG_Load(thin.data(), (int32_t)thin.size(), &w, &h, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 6);
    g_TextureScale = 1;
}

// Every failure gives null, width and height -1, the log lines below, and
// leaves no memory behind.
void ExpectFailure(const std::string& data, const std::string& log)
{
    const int32_t bytes = g_MemLiveBytes, blocks = g_MemLiveBlocks;
    DebugLog capture;
    int32_t w = 0, h = 0;
    EXPECT_EQ(PNG_Load(data.data(), (int32_t)data.size(), &w, &h, 0), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(g_PNGImage, nullptr);
    EXPECT_EQ(capture.Text(), log);
    EXPECT_EQ(g_MemLiveBytes, bytes);
    EXPECT_EQ(g_MemLiveBlocks, blocks);
}

const char kNotPNG[] = "Not a PNG\nReadPNG :: a PNG error occured\n";
const char kPNGError[] = "ReadPNG :: a PNG error occured\n";

TEST_F(PNGTest, WrongSignatureLogsBothLines)
{
    std::string good = EncodePNG(Flat(2, 2, 1, 2, 3));
    std::string flipped = good;
    flipped[1] = 'p';
    for (const std::string& data : {std::string(), std::string("\x89PN", 3), std::string("GIF89a\x01\x00\x01\x00", 10),
                                    good.substr(0, 7), flipped}) {
        SCOPED_TRACE(data.size());
        ExpectFailure(data, kNotPNG);
    }
}

TEST_F(PNGTest, TruncatedDataFailsAtEveryLength)
{
    std::string file = EncodePNG(Flat(7, 5, 0x10, 0x20, 0x30));
    // Everything up to the image end chunk is needed; the decoder does not
    // read that last chunk.
    const size_t needed = file.size() - 12;
    for (size_t n = 8; n < needed; ++n) {
        SCOPED_TRACE(n);
        ExpectFailure(file.substr(0, n), kPNGError);
    }
    int32_t w, h;
    EXPECT_NE(PNG_Load(file.data(), (int32_t)needed, &w, &h, 0), nullptr);
}

TEST_F(PNGTest, CorruptChunkFails)
{
    std::string file = EncodePNG(Flat(7, 5, 0x10, 0x20, 0x30));
    // A byte inside the image data no longer matches the chunk's CRC.
    std::string bad = file;
    bad[file.size() - 12 - 6] ^= 0x55;
    ExpectFailure(bad, kPNGError);
}

TEST_F(PNGTest, ZeroAndHugeSizesFailBeforeAllocating)
{
    struct SizeCase {
        uint32_t width, height;
    };
    const SizeCase cases[] = {
        {0, 5},          // zero width
        {7, 0},          // zero height
        {IMAGE_DECODE_MAX_SIDE + 1, 1}, // one side above the limit
        {1, IMAGE_DECODE_MAX_SIDE + 1}, //
        {1, 100000},     // allowed, but the rows are not there
        {16384, 16384},  // each side allowed, the whole too large
        {8193, 8192},    // just above the pixel count
        {0x7FFFFFFF, 0x7FFFFFFF},
        {0x80000000u, 1}, // not a valid PNG size at all
    };
    std::string file = EncodePNG(Flat(7, 5, 0x10, 0x20, 0x30));
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::string bad = file;
        PatchIHDR(bad, 0, c.width);
        PatchIHDR(bad, 4, c.height);
        ExpectFailure(bad, kPNGError);
    }
    // A side at the limit still decodes.
    PNGSpec wide = Flat(IMAGE_MAX_SIDE, 1, 5, 6, 7);
    std::string ok = EncodePNG(wide);
    int32_t w, h;
    uint32_t* p = PNG_Load(ok.data(), (int32_t)ok.size(), &w, &h, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, IMAGE_MAX_SIDE);
    EXPECT_EQ(p[IMAGE_MAX_SIDE - 1], 0xFF050607u);
    PNG_Free();
    // So does an image wider or taller than any texture.
    for (auto [ww, hh] : {std::pair{20000, 2}, std::pair{2, 20000}}) {
        SCOPED_TRACE(std::to_string(ww) + " x " + std::to_string(hh));
        std::string big = EncodePNG(Flat(ww, hh, 5, 6, 7));
        p = PNG_Load(big.data(), (int32_t)big.size(), &w, &h, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(w, ww);
        EXPECT_EQ(h, hh);
        EXPECT_EQ(p[ww * hh - 1], 0xFF050607u);
        PNG_Free();
    }
}

} // namespace
