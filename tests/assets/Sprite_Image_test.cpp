// Sprites made from pixels at run time: strips split into frames, frame
// counts below one, file alpha kept or keyed out, data neither JPEG nor GIF
// decoded as PNG, frames appended from grabbed bitmaps (stretched to the
// sprite's size), alpha from another sprite (box kept), and frames read back
// from a trimmed page entry; each checked on the frame bitmaps and, for the
// read-back, on the pixels drawn.
#include <gtest/gtest.h>

#include "assets/Sprite_Main.h"
#include "base/Bitmap.h"
#include "base/Bitmap32.h"
#include "base/Image_TestEncode.h"
#include "base/MemoryManager.h"
#include "graphics/TextureFixture.h"

namespace {

// 0xAARRGGBB pixels by position.
uint32_t Pixel(int x, int y) { return 0xFF000000u | (uint32_t)(x * 2) << 16 | (uint32_t)(y * 10) << 8 | 0x40u; }

std::vector<uint32_t> Image(int w, int h)
{
    std::vector<uint32_t> px((size_t)(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[(size_t)(y * w + x)] = Pixel(x, y);
    return px;
}

uint32_t At(const CSprite& s, int frame, int x, int y)
{
    const CBitmap32* b = s.m_ppBitmaps[frame];
    return b->GetPixels()[(size_t)(y * b->GetWidth() + x)];
}

class SpriteImageTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        Sprite_Reset();
    }
    void TearDown() override
    {
        Sprite_DeleteAll();
        TextureDrawTest::TearDown();
    }
};

TEST_F(SpriteImageTest, StripsSplitIntoFramesAndDropTheRemainder)
{
    struct Case {
        int frames, wantFrames, wantWidth;
    } cases[] = {{3, 3, 33}, {1, 1, 100}, {0, 1, 100}, {-4, 1, 100}, {4, 4, 25}};
    const std::vector<uint32_t> px = Image(100, 20);
    for (const Case& c : cases) {
        CSprite s;
        ASSERT_TRUE(s.LoadFromPixels(px.data(), 100, 20, c.frames, true, false, false, 1, 2, true)) << c.frames;
        EXPECT_EQ(s.m_FrameCount, c.wantFrames) << c.frames;
        EXPECT_EQ(s.m_Width, c.wantWidth) << c.frames;
        EXPECT_EQ(s.m_Height, 20);
        EXPECT_EQ(s.m_XOrigin, 1);
        EXPECT_EQ(s.m_YOrigin, 2);
        ASSERT_EQ(s.m_BitmapCount, c.wantFrames);
        // Frame i starts at column i * width of the strip.
        for (int f = 0; f < c.wantFrames; ++f) {
            EXPECT_EQ(At(s, f, 0, 0), Pixel(f * c.wantWidth, 0)) << c.frames << " frame " << f;
            EXPECT_EQ(At(s, f, c.wantWidth - 1, 19), Pixel(f * c.wantWidth + c.wantWidth - 1, 19));
        }
        EXPECT_TRUE(s.OwnsFrameBitmaps());
        EXPECT_EQ(s.m_TextureCount, c.wantFrames);
        EXPECT_GE(s.GetTextureId(0), 0);
    }
    // Narrower than its frame count: nothing to make.
    CSprite narrow;
    narrow.LoadFromPixels(px.data(), 2, 1, 3, true, false, false, 0, 0, true);
    EXPECT_EQ(narrow.m_FrameCount, 0);
}

TEST_F(SpriteImageTest, FileAlphaIsKeptOrTheBottomLeftColourKeyedOut)
{
    // A PNG whose pixel (1, 0) is half transparent and whose bottom-left
    // colour also appears at (2, 0).
    imagetest::PNGSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.samples = {10, 20, 30, 255, 200, 0, 0, 128, 5, 6, 7, 255,  //
                    5,  6,  7,  255, 0,   0, 9, 255, 1, 1, 1, 255};
    const std::string png = imagetest::EncodePNG(spec);
    CSprite kept;
    ASSERT_TRUE(kept.LoadFromPNG(png.data(), (int32_t)png.size(), 1, true, false, false, 0, 0, true));
    EXPECT_EQ(At(kept, 0, 1, 0), 0x80C80000u);
    EXPECT_EQ(At(kept, 0, 2, 0) >> 24, 0xFFu);

    CSprite keyed;
    ASSERT_TRUE(keyed.LoadFromPNG(png.data(), (int32_t)png.size(), 1, true, true, false, 0, 0, false));
    EXPECT_EQ(At(keyed, 0, 1, 0) >> 24, 0xFFu);  // the file's alpha is discarded
    EXPECT_EQ(At(keyed, 0, 2, 0) >> 24, 0u);     // the bottom-left colour goes
    EXPECT_EQ(At(keyed, 0, 0, 1) >> 24, 0u);
    EXPECT_EQ(At(keyed, 0, 0, 0) >> 24, 0xFFu);
    // The box is the opaque part.
    EXPECT_EQ(keyed.m_BBoxLeft, 0);
    EXPECT_EQ(keyed.m_BBoxRight, 2);

    // Bytes that are neither JPEG nor GIF go to the PNG decoder: a BMP fails.
    const uint8_t bmp[] = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    CSprite none;
    EXPECT_FALSE(none.LoadFromPNG(bmp, (int32_t)sizeof bmp, 1, true, false, false, 0, 0, true));
}

TEST_F(SpriteImageTest, AppendedFramesTakeTheSpritesSizeAndAlphaKeepsTheBox)
{
    const std::vector<uint32_t> px = Image(32, 32);
    CSprite s;
    ASSERT_TRUE(s.LoadFromPixels(px.data(), 32, 32, 1, true, false, false, 0, 0, true));
    // A 64 x 64 grab of one colour.
    BitmapLoader* loader = BitmapLoader_Create(nullptr, 64, 64);
    TBitmap* grab = loader->CreateBitmap(0);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* bytes = grab->Lock(0, &row, &stride);
    for (int i = 0; i < 64 * 64; ++i) std::memcpy(bytes + 4 * i, "\x10\x20\x30\xFF", 4);
    ASSERT_TRUE(s.AddFrameFromBitmap(grab, false, false, true));
    delete grab;
    delete loader;
    ASSERT_EQ(s.m_FrameCount, 2);
    EXPECT_EQ(s.m_ppBitmaps[1]->GetWidth(), 32);
    EXPECT_EQ(s.m_ppBitmaps[1]->GetHeight(), 32);
    EXPECT_EQ(At(s, 1, 31, 31), 0xFF302010u);

    // Alpha from a sprite of half-bright grey leaves alpha 0x80 and the box as it was.
    std::vector<uint32_t> grey(32 * 32, 0xFF808080u);
    grey[0] = 0xFF000000u;
    CSprite mask;
    ASSERT_TRUE(mask.LoadFromPixels(grey.data(), 32, 32, 1, true, false, false, 0, 0, true));
    const int32_t left = s.m_BBoxLeft, right = s.m_BBoxRight;
    s.SetAlphaFromSprite(&mask);
    EXPECT_EQ(At(s, 0, 5, 5) >> 24, 0x80u);
    EXPECT_EQ(At(s, 1, 5, 5) >> 24, 0x80u);  // frame 1 uses source frame 1 mod 1
    EXPECT_EQ(At(s, 0, 0, 0) >> 24, 0u);
    EXPECT_EQ(s.m_BBoxLeft, left);
    EXPECT_EQ(s.m_BBoxRight, right);

    // The frame comes back as a TBitmap of bytes red, green, blue, alpha.
    TBitmap* frame = s.GetFrameBitmap(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 32);
    EXPECT_EQ(std::memcmp(frame->m_pPixels + 4 * 33, "\x30\x20\x10\x80", 4), 0);
    delete frame;
    EXPECT_EQ(s.GetFrameBitmap(2), nullptr);
}

TEST_F(SpriteImageTest, AFrameReadBackFromATrimmedEntryIsTransparentAroundIt)
{
    // A 10 x 10 rectangle at offset (3, 4) of a 16 x 16 frame, lying at
    // (5, 6) of a 32 x 32 page.
    std::vector<uint32_t> page(32 * 32, 0xFF0000FFu);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) page[(size_t)((6 + y) * 32 + 5 + x)] = Pixel(x, y);
    const int texture = Texture_CreateFromData(32, 32, page.data(), 32 * 32 * 4);
    STexturePageEntry entry{5, 6, 10, 10, 3, 4, 10, 10, 16, 16, (int16_t)texture};
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Get(index);
    s->m_Width = s->m_Height = 16;
    s->m_FrameCount = 1;
    s->m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc(sizeof(STexturePageEntry*));
    s->m_ppPageEntries[0] = &entry;
    s->m_PageEntryCount = 1;

    const int32_t copy = Sprite_Duplicate(index);
    CSprite* c = Sprite_Get(copy);
    ASSERT_TRUE(c->OwnsFrameBitmaps());
    ASSERT_EQ(c->m_ppBitmaps[0]->GetWidth(), 16);
    EXPECT_EQ(At(*c, 0, 2, 4), 0u);
    EXPECT_EQ(At(*c, 0, 3, 4), Pixel(0, 0));
    EXPECT_EQ(At(*c, 0, 12, 13), Pixel(9, 9));
    EXPECT_EQ(At(*c, 0, 13, 13), 0u);
    EXPECT_EQ(At(*c, 0, 12, 14), 0u);
    // Drawn from its own texture: the same pixels on the screen.
    GR_D3D_Clear((int)0xFF000000u, 1.0f, 0, 1);
    c->Draw(0, 20, 20);
    EXPECT_EQ(Compare([](float x, float y) {
                  const int fx = (int)x - 20 - 3, fy = (int)y - 20 - 4;
                  return fx >= 0 && fx < 10 && fy >= 0 && fy < 10 ? Pixel(fx, fy) : 0xFF000000u;
              }),
              0);
    // The source still draws from the page.
    EXPECT_EQ(s->m_ppPageEntries[0], &entry);
    s->m_ppPageEntries[0] = nullptr;
}

} // namespace
