// The texture table and the texture-page drawing on llvmpipe: textures of
// known texels drawn plain, scaled, flipped, rotated, trimmed and tiled, each
// pixel compared with the texel its centre maps back to.
#include <cstring>

#include "TextureFixture.h"
#include "graphics/textures/Graphics_Surface.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;

struct SV24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The vertices the batch holds since its last draw.
const SV24* PendingVertices(int* count)
{
    *count = g_BatchBuffer && g_BatchPrimKind >= 0 ? g_BatchBuffer->m_Used - g_BatchBuffer->m_BatchStart : 0;
    return reinterpret_cast<const SV24*>(g_BatchPointer);
}

TEST_F(TextureDrawTest, FreedSlotsAreReusedAndBadIdsGiveDefaults)
{
    int ids[5];
    for (int& id : ids) id = Texture_Create(16, 16, false);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(ids[i], ids[0] + i);
    Texture_Free(ids[3]);
    EXPECT_FALSE(Texture_Exists(ids[3]));
    EXPECT_EQ(Texture_Create(8, 8, false), ids[3]);
    // A 300 x 200 texture lies on a 512 x 256 one: the used fraction.
    const int big = Texture_Create(300, 200, false);
    EXPECT_FLOAT_EQ(Texture_GetWidth(big), 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(Texture_GetHeight(big), 200.0f / 256.0f);
    for (int bad : {-1, 9999, PAGE_ENTRY_HANDLE_BASE}) {
        EXPECT_FALSE(Texture_Exists(bad));
        EXPECT_EQ(Texture_GetWidth(bad), 1.0f);
        EXPECT_EQ(Texture_GetDeviceTexture(bad), nullptr);
        EXPECT_FALSE(Texture_Draw(bad, 0, 0));
    }
    EXPECT_EQ(Texture_CreateFromBitmap(nullptr), -1);
}

TEST_F(TextureDrawTest, ColourMakeARGBExchangesRedAndBlueAndClampsAlpha)
{
    struct Case {
        uint32_t colour;
        float alpha;
        uint32_t want;
    } cases[] = {
        {0x0000FF, 1.0f, 0xFFFF0000u}, {0x0000FF, 1.5f, 0xFFFF0000u}, {0x0000FF, -0.2f, 0x00FF0000u},
        {0x123456, 0.5f, 0x7F563412u}, {0xFFFFFF, 0.0f, 0x00FFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(Colour_MakeARGB(c.colour, c.alpha), c.want) << std::hex << c.colour;
}

TEST_F(TextureDrawTest, TransformedTexturesShowTheTexelTheirPixelsMapBackTo)
{
    const int id = MakeTexture(4, 4, Quadrants());
    const auto texels = Quadrants();
    struct Case {
        float xo, yo, x, y, xs, ys, degrees;
    } cases[] = {
        {0, 0, 10.25f, 8.25f, 1, 1, 0},    {0, 0, 10.25f, 8.25f, 2, 3, 0},    {2, 2, 20.25f, 20.25f, 3, 3, 0},
        {0, 0, 30.25f, 8.25f, -2, 2, 0},   {0, 0, 10.25f, 30.25f, 2, -2, 0},  {2, 2, 20.25f, 20.25f, 3, 3, 90},
        {0, 0, 40.25f, 30.25f, 2, 2, 180}, {1, 3, 30.25f, 24.25f, 2, 1, -90},
    };
    for (const Case& c : cases) {
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        const float a = c.degrees * 3.1415927f / 180.0f;
        ASSERT_TRUE(Texture_DrawExt(id, c.xo, c.yo, c.x, c.y, c.xs, c.ys, a, 0xFFFFFF, 1.0f));
        const float co = std::cos(a), s = std::sin(a);
        const int wrong = Compare([&](float rx, float ry) {
            const float px = rx - c.x, py = ry - c.y;
            const float dx = co * px - s * py, dy = s * px + co * py;
            const float tx = dx / c.xs + c.xo, ty = dy / c.ys + c.yo;
            if (tx < 0 || ty < 0 || tx >= 4 || ty >= 4) return BLACK;
            return texels[(int)ty * 4 + (int)tx];
        });
        EXPECT_EQ(wrong, 0) << "case at " << c.x << "," << c.y << " scale " << c.xs << "," << c.ys << " angle "
                            << c.degrees;
    }
}

TEST_F(TextureDrawTest, TrimmedPageEntriesDrawTheirImageAtItsPlaceInTheFrame)
{
    // An 8 x 8 page whose 2 x 2 block at (4, 4) is the visible part of a
    // 6 x 6 frame, lying at (3, 1) inside it.
    std::vector<uint32_t> page(64, 0xFF808080u);
    const uint32_t image[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (int i = 0; i < 4; ++i) page[(4 + i / 2) * 8 + 4 + i % 2] = image[i];
    const int id = MakeTexture(8, 8, page);
    STexturePageEntry e{4, 4, 2, 2, 3, 1, 2, 2, 6, 6, (int16_t)id};
    struct Case {
        float xo, yo, x, y, xs, ys;
        bool ext;
    } cases[] = {{0, 0, 10, 10, 1, 1, false}, {0, 0, 10, 10, 1, 1, true}, {3, 1, 20, 20, 4, 2, true},
                 {0, 0, 30.25f, 5.25f, -3, 3, true}};
    for (const Case& c : cases) {
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        if (c.ext) ASSERT_TRUE(Texture_DrawEntryExt(&e, c.xo, c.yo, c.x, c.y, c.xs, c.ys, 0, 0xFFFFFF, 1.0f));
        else ASSERT_TRUE(Texture_DrawEntry(&e, c.x, c.y));
        const int wrong = Compare([&](float rx, float ry) {
            // Frame position of the pixel, then the image inside the frame.
            const float fx = (rx - c.x) / c.xs + c.xo - e.xOffset, fy = (ry - c.y) / c.ys + c.yo - e.yOffset;
            if (fx < 0 || fy < 0 || fx >= 2 || fy >= 2) return BLACK;
            return image[(int)fy * 2 + (int)fx];
        });
        EXPECT_EQ(wrong, 0) << "entry at " << c.x << "," << c.y;
    }
}

TEST_F(TextureDrawTest, EntryEdgeCases)
{
    const int id = MakeTexture(4, 4, Quadrants());
    // A cropped width of 0 is drawn one pixel wide and written back as 1.
    STexturePageEntry e{0, 0, 1, 1, 0, 0, 0, 0, 4, 4, (int16_t)id};
    ASSERT_TRUE(Texture_DrawEntry(&e, 5, 5));
    EXPECT_EQ(e.cropWidth, 1);
    EXPECT_EQ(e.cropHeight, 1);
    auto px = Read();
    EXPECT_EQ(px[5 * W + 5], 0xFFFF0000u);
    EXPECT_EQ(px[5 * W + 6], BLACK);
    EXPECT_EQ(px[6 * W + 5], BLACK);

    // Angles below the threshold draw unrotated.
    STexturePageEntry whole{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, (int16_t)id};
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    Texture_DrawEntryExt(&whole, 2, 2, 20.25f, 20.25f, 3, 3, 0, 0xFFFFFF, 1);
    const auto straight = Read();
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    Texture_DrawEntryExt(&whole, 2, 2, 20.25f, 20.25f, 3, 3, 0.0005f, 0xFFFFFF, 1);
    EXPECT_EQ(Read(), straight);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    // The general form pivots on its top-left corner, six pixels up and left.
    Texture_DrawGeneral(id, 0, 0, 4, 4, 14.25f, 14.25f, 3, 3, 0.005f, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    EXPECT_EQ(Read(), straight);

    // Tiles that would be empty refuse to draw.
    const int narrow = MakeTexture(10, 4, std::vector<uint32_t>(40, 0xFFFFFFFFu));
    EXPECT_FALSE(Texture_DrawTiled(narrow, 0, 0, 0, 0, 0.05f, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1));
    EXPECT_FALSE(Texture_DrawEntryTiled(&whole, 0, 0, 0, 0, 0.00001f, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1));
    int n = 0;
    GraphicsFlush();
    PendingVertices(&n);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(Texture_DrawEntry(nullptr, 0, 0));
}

TEST_F(TextureDrawTest, TiledEntriesReserveWholeRowsOverTheView)
{
    const int id = MakeTexture(4, 4, Quadrants());
    STexturePageEntry e{0, 0, 4, 4, 0, 0, 4, 4, 64, 64, (int16_t)id};
    struct Case {
        SIntRect view;
        bool htile, vtile;
        int columns, rows;
    } cases[] = {
        {{0, 0, 640, 480}, true, false, 12, 1}, // trunc((640 + 63) / 64 + 2)
        {{0, 0, 640, 480}, false, true, 1, 10}, // trunc((480 + 63) / 64 + 2)
        {{0, 0, 640, 480}, true, true, 12, 10},
    };
    for (const Case& c : cases) {
        g_ViewBounds = c.view;
        GraphicsFlush();
        ASSERT_TRUE(Texture_DrawEntryTiled(&e, 0, 0, 5, 5, 1, 1, c.htile, c.vtile, 0, 0, 0, 0, 0xFFFFFF, 1));
        int n = 0;
        PendingVertices(&n);
        EXPECT_EQ(n, c.columns * c.rows * 6);
    }
}

TEST_F(TextureDrawTest, TiledTexturesRepeatOverTheArea)
{
    const int id = MakeTexture(4, 4, Quadrants());
    const auto texels = Quadrants();
    for (float x : {1.0f, -6.0f, 13.0f}) {
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        ASSERT_TRUE(Texture_DrawTiled(id, 0, 0, x, 2, 1, 1, true, false, 0, 0, (float)W, (float)H, 0xFFFFFF, 1));
        const int wrong = Compare([&](float rx, float ry) {
            const float ty = ry - 2;
            if (ty < 0 || ty >= 4) return BLACK;
            const float tx = std::fmod(std::fmod(rx - x, 4.0f) + 4.0f, 4.0f);
            return texels[(int)ty * 4 + (int)tx];
        });
        EXPECT_EQ(wrong, 0) << "tiles from x " << x;
    }
}

TEST_F(TextureDrawTest, CornerIdsMarkTheLowBitsOfRedAndBlue)
{
    const int id = MakeTexture(4, 4, Quadrants());
    STexturePageEntry e{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, (int16_t)id};
    g_CornerIDEnabled = 1;
    GraphicsFlush();
    ASSERT_TRUE(Texture_DrawEntry(&e, 0, 0));
    int n = 0;
    const SV24* v = PendingVertices(&n);
    ASSERT_EQ(n, 6);
    const uint32_t ids[6] = {0, 1, 2, 2, 3, 0}; // slots TL, TR, BR, BR, BL, TL
    for (int i = 0; i < 6; ++i) {
        const uint32_t c = v[i].colour;
        EXPECT_EQ((c & 1) | (c >> 15 & 2), ids[i]) << "slot " << i;
    }
    // The game's end turns them off: a game started after it in the process
    // draws its colours unmarked.
    GraphicsFlush();
    Surface_Shutdown();
    EXPECT_EQ(g_CornerIDEnabled, 0);
}

// Surface ids are never reused while a game runs; the game's end takes the
// table with it, so a game started after it in the process gets the ids the
// first game got.
TEST_F(TextureDrawTest, AGameStartedAfterTheEndNumbersItsSurfacesAsTheFirst)
{
    const int first = Surface_Create(8, 8, -1);
    Surface_Free(first, false);
    EXPECT_EQ(Surface_Create(8, 8, -1), first + 1);
    Surface_Shutdown();
    EXPECT_EQ(Surface_Create(8, 8, -1), first);
}

TEST_F(TextureDrawTest, RawBlocksAreConvertedAndRefusedWhenShort)
{
    // "RAW " kind 0: R, G, B, A bytes per pixel.
    std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t pixels[8] = {10, 20, 30, 40, 0xFF, 0, 0, 0xFF};
    raw.insert(raw.end(), pixels, pixels + 8);
    STextureInfo info{};
    SDeviceTexture* t = TexturesM_CreateFromMemory(raw.data(), (int)raw.size(), &info, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(t->pixels);
    EXPECT_EQ(bytes[0], 30);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(bytes[3], 40);
    TexturesM_Free(t);
    // Kind 1: the four nibbles of a 16-bit pixel reversed.
    std::vector<uint8_t> raw16 = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12};
    t = TexturesM_CreateFromMemory(raw16.data(), (int)raw16.size(), &info, 6);
    ASSERT_NE(t, nullptr);
    uint16_t p;
    std::memcpy(&p, t->pixels, 2);
    EXPECT_EQ(p, 0x4321);
    TexturesM_Free(t);
    // A block whose pixels run past the bytes given, or of another kind.
    raw.resize(raw.size() - 1);
    EXPECT_EQ(TexturesM_CreateFromMemory(raw.data(), (int)raw.size(), &info, 6), nullptr);
    raw16[12] = 2;
    EXPECT_EQ(TexturesM_CreateFromMemory(raw16.data(), (int)raw16.size(), &info, 6), nullptr);
}

TEST_F(TextureDrawTest, DataFileImagesAreReadNoFurtherThanTheFileEnd)
{
    // A 2 x 1 "RAW " block at the start of a "file" of 24 bytes; the loader
    // always offers more bytes than the block holds.
    std::vector<uint8_t> file = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), 8, 0xFF);
    std::vector<uint8_t> other = file;
    struct Case {
        const char* what;
        const uint8_t* span;
        size_t spanSize;
        const uint8_t* image;
        bool loads;
    } cases[] = {
        {"no file loaded", nullptr, 0, file.data(), true},
        {"the whole block in the file", file.data(), file.size(), file.data(), true},
        {"the file ends inside the pixels", file.data(), file.size() - 1, file.data(), false},
        {"the image lies outside the file", file.data(), file.size() - 1, other.data(), true},
    };
    for (const Case& c : cases) {
        Texture_SetDataSpan(c.span, c.spanSize);
        const int id = Texture_LoadTXTR(c.image, 1000, 0, 0);
        EXPECT_TRUE(Texture_Exists(id)) << c.what;
        EXPECT_EQ(Texture_GetDeviceTexture(id) != nullptr, c.loads) << c.what;
        EXPECT_FLOAT_EQ(Texture_GetWidth(id), c.loads ? 1.0f : 0.0f) << c.what; // the whole image, or none
        Texture_Free(id);
    }
    Texture_SetDataSpan(nullptr, 0);
}

TEST_F(TextureDrawTest, RenderTargetsKeepTheirSizeAndTheStackHasEightLevels)
{
    SDeviceTexture* t = TexturesM_Create(300, 200, 1, false, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TexturesM_Width(t), 512);
    EXPECT_EQ(TexturesM_Height(t), 256);
    SDeviceTexture* rt = TexturesM_Create(300, 200, 1, true, 6);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(TexturesM_Width(rt), 300);
    EXPECT_EQ(TexturesM_Height(rt), 200);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(TexturesM_PushRenderTarget()) << i;
    EXPECT_FALSE(TexturesM_PushRenderTarget());
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(TexturesM_PopRenderTarget()) << i;
    EXPECT_FALSE(TexturesM_PopRenderTarget());

    // Drawn into and bound again: the texture holds what was drawn.
    ASSERT_TRUE(TexturesM_PushRenderTarget());
    ASSERT_TRUE(TexturesM_SetRenderTarget(0, rt));
    GR_D3D_Clear(0x00FF00, 1.0f, 0, 1); // script green
    ASSERT_TRUE(TexturesM_PopRenderTarget());
    const int changes = g_TextureChanges;
    TexturesM_SetTexture(0, rt);
    TexturesM_SetTexture(0, rt);
    EXPECT_EQ(g_TextureChanges, changes + 1);
    TexturesM_SetTexture(0, nullptr);
    TexturesM_Free(rt);
    TexturesM_Free(t);
}

} // namespace
