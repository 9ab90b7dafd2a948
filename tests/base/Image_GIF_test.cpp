#include "base/Image_Decode.h"
#include "base/MemoryManager.h"

#include "Image_TestEncode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace imagetest;

namespace {

const std::vector<GifColorType> kMap = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}, {0xA0, 0xB0, 0xC0}};

uint32_t Colour(const std::vector<GifColorType>& map, int i, uint32_t alpha = 0xFF)
{
    return alpha << 24 | (uint32_t)map[i].Red << 16 | (uint32_t)map[i].Green << 8 | map[i].Blue;
}

// A w x h image whose index at (x, y) is (x + 2y) % 4.
GIFImage Pattern(int w, int h)
{
    GIFImage image;
    image.width = w;
    image.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.indexes.push_back((uint8_t)((x + 2 * y) % 4));
    return image;
}

std::vector<uint32_t> Decode(const std::string& file, int32_t* w, int32_t* h)
{
    uint32_t* pixels = GIF_Decode(file.data(), (int32_t)file.size(), w, h);
    if (!pixels) return {};
    std::vector<uint32_t> out(pixels, pixels + (size_t)*w * *h);
    EXPECT_EQ(MemoryManager_BlockSize(pixels), *w * *h * 4);
    MemoryManager_Free(pixels);
    return out;
}

// What the pattern gives on a screen of its own size, with the transparent
// index (or -1) at alpha 0.
std::vector<uint32_t> PatternPixels(int w, int h, int transparent)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int i = (x + 2 * y) % 4;
            out.push_back(Colour(kMap, i, i == transparent ? 0 : 0xFF));
        }
    return out;
}

// The graphic control extension in front of the first image decides the
// transparent index: only with bit 0 of its flags set; one in front of a
// later image does not count.
TEST(GIFDecode, TransparentIndexOfTheFirstImage)
{
    struct Case {
        const char* name;
        int flags;       // -1: no extension
        int laterFlags;  // extension of a second image
        int expectedTransparent;
    };
    const Case cases[] = {
        {"index 3 transparent", 0x01, -1, 3},
        {"no extension", -1, -1, -1},
        {"flag clear", 0x04, -1, -1},
        {"disposal bits beside the flag", 0x09, -1, 3},
        {"only a later image's", -1, 0x01, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GIFSpec spec{5, 3, kMap, {Pattern(5, 3)}};
        spec.images[0].gceFlags = c.flags;
        spec.images[0].gceIndex = 3;
        if (c.laterFlags >= 0) {
            GIFImage second = Pattern(5, 3);
            second.gceFlags = c.laterFlags;
            second.gceIndex = 3;
            spec.images.push_back(second);
        }
        int32_t w = 0, h = 0;
        EXPECT_EQ(Decode(EncodeGIF(spec), &w, &h), PatternPixels(5, 3, c.expectedTransparent));
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 3);
    }
}

TEST(GIFDecode, OnlyTheFirstImageOfAnAnimation)
{
    GIFSpec spec{4, 4, kMap, {Pattern(4, 4), Pattern(4, 4), Pattern(2, 2)}};
    for (uint8_t& i : spec.images[1].indexes) i = 0; // a plain second frame
    int32_t w, h;
    EXPECT_EQ(Decode(EncodeGIF(spec), &w, &h), PatternPixels(4, 4, -1));
}

TEST(GIFDecode, InterlacedRowsLandInPlace)
{
    for (int h : {1, 2, 5, 9, 17}) {
        SCOPED_TRACE(h);
        GIFSpec spec{3, h, kMap, {Pattern(3, h)}};
        spec.images[0].interlace = true;
        int32_t w = 0, dh = 0;
        EXPECT_EQ(Decode(EncodeGIF(spec), &w, &dh), PatternPixels(3, h, -1));
    }
}

TEST(GIFDecode, ImageSmallerThanTheScreenAndLocalColours)
{
    // A 2 x 2 image at (1, 1) of a 4 x 3 screen, once with the global colours
    // and once with its own: the rest of the screen stays 0.
    const std::vector<GifColorType> local = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    for (bool ownColours : {false, true}) {
        SCOPED_TRACE(ownColours);
        GIFSpec spec{4, 3, kMap, {Pattern(2, 2)}};
        spec.images[0].left = 1;
        spec.images[0].top = 1;
        if (ownColours) spec.images[0].localMap = local;
        const auto& map = ownColours ? local : kMap;
        std::vector<uint32_t> expected(12, 0);
        expected[5] = Colour(map, 0);
        expected[6] = Colour(map, 1);
        expected[9] = Colour(map, 2);
        expected[10] = Colour(map, 3);
        int32_t w, h;
        EXPECT_EQ(Decode(EncodeGIF(spec), &w, &h), expected);
    }
}

TEST(GIFDecode, ImageReachingPastTheScreenIsCut)
{
    GIFSpec spec{3, 2, kMap, {Pattern(4, 4)}};
    spec.images[0].left = 1;
    spec.images[0].top = 1;
    std::vector<uint32_t> expected = {0, 0, 0, 0, Colour(kMap, 0), Colour(kMap, 1)};
    int32_t w, h;
    EXPECT_EQ(Decode(EncodeGIF(spec), &w, &h), expected);
}

// The screen's colour table is at offset 13, three bytes an entry; the flag
// byte at offset 10 says whether it is there (bit 7) and its size (low bits).
std::string WithGlobalMapCut(std::string file, int keepEntries)
{
    const int entries = 2 << (file[10] & 7);
    file.erase(13 + 3 * keepEntries, 3 * (entries - keepEntries));
    if (keepEntries == 0) file[10] = (char)(file[10] & 0x78);
    else file[10] = (char)((file[10] & 0xF8) | (__builtin_ctz(keepEntries) - 1));
    return file;
}

TEST(GIFDecode, IndexesBeyondTheColourTableStayClear)
{
    GIFSpec spec{4, 2, kMap, {Pattern(4, 2)}};
    std::string file = WithGlobalMapCut(EncodeGIF(spec), 2);
    int32_t w, h;
    std::vector<uint32_t> pixels = Decode(file, &w, &h);
    // The table now has entries 0 and 1; indexes 2 and 3 have no colour.
    std::vector<uint32_t> expected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            int i = (x + 2 * y) % 4;
            expected.push_back(i < 2 ? Colour(kMap, i) : 0);
        }
    EXPECT_EQ(pixels, expected);
}

void ExpectNull(const std::string& data)
{
    const int32_t bytes = g_MemLiveBytes, blocks = g_MemLiveBlocks;
    // A private copy of just these bytes, so that a read past them is caught.
    std::vector<char> copy(data.begin(), data.end());
    int32_t w = 77, h = 77;
    uint32_t* pixels = GIF_Decode(copy.data(), (int32_t)copy.size(), &w, &h);
    EXPECT_EQ(pixels, nullptr);
    MemoryManager_Free(pixels);
    EXPECT_EQ(g_MemLiveBytes, bytes);
    EXPECT_EQ(g_MemLiveBlocks, blocks);
}

TEST(GIFDecode, NotAGifOrNoColoursGivesNull)
{
    GIFSpec spec{4, 2, kMap, {Pattern(4, 2)}};
    std::string file = EncodeGIF(spec);
    std::string noImage = file.substr(0, 13 + 12) + ";";
    for (const std::string& data : {std::string(), std::string("GIF8", 4), std::string("\x89PNG\r\n\x1A\n", 8),
                                    std::string("JIF89a") + file.substr(6), noImage, WithGlobalMapCut(file, 0)}) {
        SCOPED_TRACE(data.size());
        ExpectNull(data);
    }
    EXPECT_EQ(GIF_Decode(nullptr, 5, nullptr, nullptr), nullptr);
}

TEST(GIFDecode, TruncatedDataGivesNullAtEveryLength)
{
    GIFSpec spec{6, 5, kMap, {Pattern(6, 5), Pattern(6, 5)}};
    spec.images[0].gceFlags = 1;
    std::string file = EncodeGIF(spec);
    int32_t w, h;
    ASSERT_FALSE(Decode(file, &w, &h).empty());
    for (size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE(n);
        ExpectNull(file.substr(0, n));
    }
}

// Offsets of the logical screen's and the first image descriptor's sizes.
void PutWord(std::string& file, size_t at, uint16_t v)
{
    file[at] = (char)(v & 0xFF);
    file[at + 1] = (char)(v >> 8);
}

TEST(GIFDecode, ZeroAndHugeSizesGiveNull)
{
    GIFSpec spec{4, 2, kMap, {Pattern(4, 2)}};
    const std::string file = EncodeGIF(spec);
    const size_t descriptor = 13 + 12; // ',' after the header and colour table
    ASSERT_EQ(file[descriptor], ',');
    struct Case {
        const char* name;
        size_t at;
        uint16_t w, h;
    };
    const Case cases[] = {
        {"screen 0 wide", 6, 0, 2},
        {"screen 0 high", 6, 4, 0},
        {"screen of too many pixels", 6, 65535, 1025},
        {"screen too large", 6, 16384, 16384},
        {"screen of the largest words", 6, 65535, 65535},
        {"image 0 wide", descriptor + 5, 0, 2},
        // A huge image on a small screen: its rows run out of data long
        // before anything of its size would be needed.
        {"image of the largest words", descriptor + 5, 65535, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = file;
        PutWord(bad, c.at, c.w);
        PutWord(bad, c.at + 2, c.h);
        ExpectNull(bad);
    }
}

} // namespace
