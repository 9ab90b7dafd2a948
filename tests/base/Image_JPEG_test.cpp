#include "base/Image_Decode.h"
#include "base/Console.h"
#include "base/MemoryManager.h"

#include "Image_TestEncode.h"
#include "common/CaptureConsole.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace imagetest;

namespace {

// Decodes and compares every pixel with the expected one, each channel
// within the tolerance (the encoding is lossy).
void ExpectImage(const std::string& file, int w, int h, const std::vector<uint32_t>& expected, int tolerance)
{
    int32_t dw = 0, dh = 0;
    uint32_t* pixels = JPEG_Decode(file.data(), (int32_t)file.size(), &dw, &dh);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    ASSERT_EQ(MemoryManager_BlockSize(pixels), w * h * 4);
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 32; c += 8) {
            int d = std::abs((int)(pixels[i] >> c & 0xFF) - (int)(expected[i] >> c & 0xFF));
            if (d > worst) worst = d;
        }
    EXPECT_LE(worst, tolerance);
    MemoryManager_Free(pixels);
}

TEST(JPEGDecode, GreyPixelOf0x80)
{
    JPEGSpec spec{8, 8, 1, 100, false, std::vector<uint8_t>(64, 0x80)};
    ExpectImage(EncodeJPEG(spec), 8, 8, std::vector<uint32_t>(64, 0xFF808080u), 0);
}

// Grey, RGB (baseline and progressive) and four-component images of odd
// sizes with smooth contents: grey and RGB become opaque 0xFFRRGGBB, the
// fourth component of a four-component image becomes the alpha.
TEST(JPEGDecode, ComponentCounts)
{
    struct Case {
        const char* name;
        int components;
        bool progressive;
    };
    const Case cases[] = {{"grey", 1, false}, {"RGB", 3, false}, {"RGB progressive", 3, true}, {"four", 4, false}};
    const int w = 13, h = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JPEGSpec spec{w, h, c.components, 100, c.progressive, {}};
        std::vector<uint32_t> expected;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v[4] = {(uint8_t)(40 + x * 8), (uint8_t)(60 + y * 10), (uint8_t)(200 - x * 4 - y * 4),
                                      (uint8_t)(100 + x * 3 + y * 5)};
                spec.samples.insert(spec.samples.end(), v, v + c.components);
                if (c.components == 1) expected.push_back(0xFF000000u | v[0] << 16 | v[0] << 8 | v[0]);
                else if (c.components == 3) expected.push_back(0xFF000000u | v[0] << 16 | v[1] << 8 | v[2]);
                else expected.push_back((uint32_t)v[3] << 24 | v[0] << 16 | v[1] << 8 | v[2]);
            }
        ExpectImage(EncodeJPEG(spec), w, h, expected, 6);
    }
}

JPEGSpec Gradient(int w, int h)
{
    JPEGSpec spec{w, h, 3, 90, false, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) spec.samples.insert(spec.samples.end(), {(uint8_t)(x * 4), (uint8_t)(y * 4), 128});
    return spec;
}

// Runs the decoder on data that must not decode: null, nothing logged, no
// memory of the runner left behind, and the process still here.
void ExpectNull(const std::string& data)
{
    const int32_t bytes = g_MemLiveBytes, blocks = g_MemLiveBlocks;
    TCaptureConsole log;
    tagIConsole* old = g_DebugConsole;
    g_DebugConsole = &log;
    int32_t w = 77, h = 77;
    uint32_t* pixels = JPEG_Decode(data.data(), (int32_t)data.size(), &w, &h);
    g_DebugConsole = old;
    EXPECT_EQ(pixels, nullptr);
    MemoryManager_Free(pixels);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(g_MemLiveBytes, bytes);
    EXPECT_EQ(g_MemLiveBlocks, blocks);
}

TEST(JPEGDecode, WrongSignatureGivesNull)
{
    for (const std::string& data : {std::string(), std::string("\xFF", 1), std::string("\x89PNG\r\n\x1A\n", 8),
                                    std::string("GIF89a", 6), std::string("\xFF\xD8\xFF\x00\x00\x00", 6)}) {
        SCOPED_TRACE(data.size());
        ExpectNull(data);
    }
    EXPECT_EQ(JPEG_Decode(nullptr, 10, nullptr, nullptr), nullptr);
}

TEST(JPEGDecode, DataCutInsideTheHeaderGivesNull)
{
    std::string file = EncodeJPEG(Gradient(16, 16));
    const size_t scan = FindMarker(file, 0xDA);
    ASSERT_NE(scan, std::string::npos);
    // Without the start of the scan there is no image. (Inside the scan
    // header the end-of-image bytes given for missing data may be taken as
    // its last fields, and the image starts.)
    for (size_t n = 0; n < scan + 2; ++n) {
        SCOPED_TRACE(n);
        ExpectNull(file.substr(0, n));
    }
}

TEST(JPEGDecode, DataCutInsideTheScanEndsTheImage)
{
    const int w = 32, h = 32;
    std::string file = EncodeJPEG(Gradient(w, h));
    const size_t scan = FindMarker(file, 0xDA);
    const size_t scanHeaderEnd = scan + 2 + ((uint8_t)file[scan + 2] << 8 | (uint8_t)file[scan + 3]);
    for (size_t n = scanHeaderEnd; n < file.size(); n += 7) {
        SCOPED_TRACE(n);
        // A private copy of just the bytes given, so that a read past them
        // is caught by the address checks.
        std::vector<char> cut(file.begin(), file.begin() + (long)n);
        int32_t dw = 0, dh = 0;
        uint32_t* pixels = JPEG_Decode(cut.data(), (int32_t)cut.size(), &dw, &dh);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        for (int i = 0; i < w * h; ++i) ASSERT_EQ(pixels[i] >> 24, 0xFFu);
        MemoryManager_Free(pixels);
    }
}

// Writes a new frame size into the start-of-frame segment.
std::string WithFrameSize(std::string file, uint16_t w, uint16_t h)
{
    const size_t sof = FindMarker(file, 0xC0);
    file[sof + 5] = (char)(h >> 8);
    file[sof + 6] = (char)h;
    file[sof + 7] = (char)(w >> 8);
    file[sof + 8] = (char)w;
    return file;
}

TEST(JPEGDecode, ZeroAndHugeSizesGiveNull)
{
    std::string file = EncodeJPEG(Gradient(16, 16));
    ASSERT_NE(FindMarker(file, 0xC0), std::string::npos);
    struct Size {
        uint16_t w, h;
    };
    // Zero is refused by the library, the others by the pixel-count limit
    // before anything is made for them (65500 x 1025 is just above it).
    const Size sizes[] = {{0, 16}, {16, 0}, {65500, 1025}, {1025, 65500}, {16384, 16384}, {65500, 65500}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        ExpectNull(WithFrameSize(file, s.w, s.h));
    }
}

TEST(JPEGDecode, FatalErrorAfterTheImageIsMadeGivesNull)
{
    // A second scan behind a complete single-scan image is a fatal error
    // found only when the decoder finishes, after the pixels were made: they
    // must be freed, and the process must go on.
    std::string file = EncodeJPEG(Gradient(16, 16));
    const size_t scan = FindMarker(file, 0xDA);
    std::string twice = file.substr(0, file.size() - 2) + file.substr(scan);
    ExpectNull(twice);
    // The same image alone decodes.
    int32_t w, h;
    uint32_t* pixels = JPEG_Decode(file.data(), (int32_t)file.size(), &w, &h);
    EXPECT_NE(pixels, nullptr);
    MemoryManager_Free(pixels);
}

TEST(JPEGDecode, TablesOnlyStreamBeforeTheImage)
{
    // A datastream of tables only (everything before the frame header: SOI,
    // JFIF segment and quantisation tables, then EOI) followed by the whole
    // image: the decoder reads past the first to the image.
    std::string file = EncodeJPEG(Gradient(16, 16));
    const size_t sof = FindMarker(file, 0xC0);
    std::string tables = file.substr(0, sof) + "\xFF\xD9";
    int32_t w = 0, h = 0;
    std::string both = tables + file;
    uint32_t* pixels = JPEG_Decode(both.data(), (int32_t)both.size(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    MemoryManager_Free(pixels);
}

} // namespace
