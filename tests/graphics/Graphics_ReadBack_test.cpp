// Pixel read-back on llvmpipe: known geometry drawn through the batch, then
// read through the screen reader, getpixel, the screen grab and the texture
// readers and writers, compared pixel by pixel with what the geometry gives.
#include <cstring>
#include <memory>

#include "GraphicsFixture.h"
#include "base/Bitmap.h"
#include "base/MemoryManager.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/state/TexturesM.h"

namespace {

// These are opaque ARGB words as the readers return them.
constexpr uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, BLACK = 0xFF000000u;

// The frame every test reads: black, a red block over pixels [4, 20) x
// [2, 12), a green one over [40, 64) x [30, 48) (up to the edges) and a
// blue pixel at (0, 0). Pixel (x, y) of that frame:
uint32_t Expected(int x, int y)
{
    if (x == 0 && y == 0) return BLUE;
    if (x >= 4 && x < 20 && y >= 2 && y < 12) return RED;
    if (x >= 40 && y >= 30) return GREEN;
    return BLACK;
}

class ReadBackTest : public GraphicsTest {
protected:
    // The clear, the three quads and the flush give the frame that Expected describes. The flush
    // puts the batched quads on the device before any read.
    void DrawFrame()
    {
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        Quad(4, 2, 20, 12, RED);
        Quad(40, 30, 64, 48, GREEN);
        Quad(0, 0, 1, 1, BLUE);
        GraphicsFlush();
    }

    // A device texture record over a Direct3D texture, as the texture
    // module makes one: managed textures are locked directly, render
    // targets go through their render surface.
    struct Texture {
        // The record is zero-initialised, so the destructor releases only the objects MakeTexture
        // actually set.
        SDeviceTexture record{};
        ~Texture()
        {
            // GetSurfaceLevel adds a reference to the surface, so the surface is released first
            // and then the texture.
            if (record.surface) static_cast<IDirect3DSurface9*>(record.surface)->Release();
            if (record.texture) record.texture->Release();
        }
    };
    std::unique_ptr<Texture> MakeTexture(int w, int h, bool renderTarget)
    {
        auto t = std::make_unique<Texture>();
        IDirect3DTexture9* tex = nullptr;
        // Direct3D 9 requires render targets to live in the default pool, while plain textures are
        // made managed so they can be locked.
        EXPECT_EQ(g_Device->CreateTexture((uint32_t)w, (uint32_t)h, 1, renderTarget ? D3DUSAGE_RENDERTARGET : 0,
                                          D3DFMT_A8R8G8B8, renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &tex,
                                          nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        tex->GetSurfaceLevel(0, &surface);
        // The width minus one goes in the low 13 bits and the height minus one above them. A 16 x
        // 8 texture gives 15 | 7 << 13 = 57359.
        t->record.sizeWord = (uint32_t)(w - 1) | (uint32_t)(h - 1) << 13;
        t->record.flags = renderTarget ? 8 : 16;
        t->record.texture = tex;
        t->record.surface = surface;
        t->record.format = 6;
        return t;
    }
    // Fills a texture with the pattern 0xFF000000 | y << 8 | x.
    void FillPattern(Texture& t, int w, int h)
    {
        std::vector<uint32_t> px((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = Pattern(x, y);
        Graphics_WriteTextureRect(px.data(), &t.record, 0, 0, w, h);
    }
    // x sits in the low byte and y in the next one, so each texel of a 16 x 8 texture has its own
    // value; for example (3, 2) gives 0xFF000203.
    static uint32_t Pattern(int x, int y) { return 0xFF000000u | (uint32_t)y << 8 | (uint32_t)x; }
};

TEST_F(ReadBackTest, ScreenPixelsAreTheFramesRectangle)
{
    DrawFrame();
    const struct {
        int x, y, w, h;      // asked
        int fromX, fromY;    // where the read starts
        int gotW, gotH;      // what comes back (0: null)
    } cases[] = {
        {0, 0, W, H, 0, 0, W, H},
        {3, 1, 18, 12, 3, 1, 18, 12},
        {-5, 0, 10, 4, 0, 0, 10, 4},     // from column 0, the width kept
        {60, 0, 10, 4, 60, 0, 4, 4},     // cut at the right edge
        {-5, -7, 100, 100, 0, 0, W, H},  // cut to the screen on both sides
        {50, 44, 3, 9, 50, 44, 3, 4},    // cut at the bottom
        {W, 0, 4, 4, 0, 0, 0, 0},        // starts past the screen
        {0, 0, 0, 4, 0, 0, 0, 0},
        {0, 0, 4, -1, 0, 0, 0, 0},
        {5, 5, 1, 1, 5, 5, 1, 1},
        {63, 47, 1, 1, 63, 47, 1, 1},
    };
    for (const auto& c : cases) {
        int w = c.w, h = c.h;
        // w and h carry the requested size in and the size actually read out. With W 64 and H 48,
        // a read at x 60 of width 10 keeps 4 columns.
        uint32_t* px = Graphics_ReadScreenPixels(W, H, c.x, c.y, &w, &h);
        if (c.gotW == 0) {
            EXPECT_EQ(px, nullptr) << c.x << "," << c.y;
            continue;
        }
        ASSERT_NE(px, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(w, c.gotW);
        EXPECT_EQ(h, c.gotH);
        int wrong = 0;
        for (int y = 0; y < c.gotH; ++y)
            for (int x = 0; x < c.gotW; ++x)
                if (px[y * c.gotW + x] != Expected(c.fromX + x, c.fromY + y) && wrong++ < 3)
                    ADD_FAILURE() << "read at " << c.x << "," << c.y << ": pixel " << x << "," << y << " is "
                                  << std::hex << px[y * c.gotW + x];
        // The returned buffer belongs to the caller and is released through the memory manager.
        MemoryManager_Free(px);
    }
    // A screen size larger than the back buffer is cut to the back buffer.
    int w = 200, h = 200;
    // The 1000 x 1000 screen size is cut to the back buffer, so a read at (10, 10) gives 64 - 10
    // by 48 - 10.
    uint32_t* px = Graphics_ReadScreenPixels(1000, 1000, 10, 10, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, W - 10);
    EXPECT_EQ(h, H - 10);
    MemoryManager_Free(px);
    // A missing width pointer makes the call return null.
    EXPECT_EQ(Graphics_ReadScreenPixels(W, H, 0, 0, nullptr, &h), nullptr);
}

TEST_F(ReadBackTest, GetPixelGivesScriptColours)
{
    DrawFrame();
    EXPECT_EQ((uint32_t)GR_GetPixel(0, 0), 0xFFFF0000u);  // blue, red and blue exchanged
    EXPECT_EQ((uint32_t)GR_GetPixel(5, 5), 0xFF0000FFu);  // red
    EXPECT_EQ((uint32_t)GR_GetPixel(63, 47), 0xFF00FF00u); // green
    EXPECT_EQ((uint32_t)GR_GetPixel(30, 20), 0xFF000000u);
    // An x past the right edge gives 0, while a y above the top is clamped to row 0.
    EXPECT_EQ(GR_GetPixel(W, 0), 0);
    EXPECT_EQ(GR_GetPixel(0, -1000), (int32_t)0xFFFF0000u); // y below 0 reads row 0
}

TEST_F(ReadBackTest, GrabScreenFillsAThirtyTwoBitBitmap)
{
    DrawFrame();
    const struct {
        int x, y, w, h;
        int fromX, fromY, gotW, gotH; // gotW 0: null
    } cases[] = {
        {0, 0, W, H, 0, 0, W, H},   {2, 1, 20, 13, 2, 1, 20, 13}, {-3, -3, 5, 5, 0, 0, 5, 5},
        {50, 40, 100, 100, 50, 40, 14, 8}, {W, 0, 5, 5, 0, 0, 0, 0}, {0, 0, 0, 5, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The bitmap's pixels are compared with Expected directly, without the red/blue exchange
        // that GetPixel makes.
        std::unique_ptr<TBitmap> b(GR_GrabScreen(c.x, c.y, c.w, c.h));
        if (c.gotW == 0) {
            EXPECT_EQ(b, nullptr) << c.x << "," << c.y;
            continue;
        }
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetFormat(), 7);
        ASSERT_EQ(b->GetWidth(), c.gotW);
        ASSERT_EQ(b->GetHeight(), c.gotH);
        int wrong = 0;
        for (int y = 0; y < c.gotH; ++y) {
            uint8_t* row = nullptr;
            // Lock gives the start of row y, and memcpy reads each 4-byte pixel without assuming
            // alignment.
            b->Lock(y, &row, nullptr);
            for (int x = 0; x < c.gotW; ++x) {
                uint32_t p;
                std::memcpy(&p, row + 4 * x, 4);
                if (p != Expected(c.fromX + x, c.fromY + y) && wrong++ < 3)
                    ADD_FAILURE() << "grab at " << c.x << "," << c.y << ": pixel " << x << "," << y << " is " << std::hex
                                  << p;
            }
        }
    }
}

TEST_F(ReadBackTest, ReadsFromASurfaceBoundAsTheTarget)
{
    auto t = MakeTexture(16, 8, true);
    auto* surface = static_cast<IDirect3DSurface9*>(t->record.surface);
    ASSERT_EQ(g_Device->SetRenderTarget(0, surface), D3D_OK);
    // The 16 x 8 surface is filled with 0xFF123456, then its corner [12, 16) x [4, 8) gets
    // 0x80ABCDEF, whose alpha 0x80 must survive the read.
    g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
    const D3DRECT corner{12, 4, 16, 8};
    g_Device->Clear(1, &corner, D3DCLEAR_TARGET, 0x80ABCDEFu, 1.0f, 0);
    int w = 100, h = 100;
    // While this surface is the target, a read from (10, 2) asking for 100 x 100 is cut to the
    // surface: 16 - 10 by 8 - 2.
    uint32_t* px = Graphics_ReadScreenPixels(W, H, 10, 2, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 6); // cut to the surface, not the screen
    EXPECT_EQ(h, 6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(px[y * w + x], (10 + x >= 12 && 2 + y >= 4) ? 0x80ABCDEFu : 0xFF123456u) << x << "," << y;
    MemoryManager_Free(px);
    IDirect3DSurface9* back = nullptr;
    g_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The back buffer is restored as the target so later drawing reaches the screen. GetBackBuffer
    // added a reference, which is then released.
    g_Device->SetRenderTarget(0, back);
    back->Release();
}

TEST_F(ReadBackTest, TextureRectanglesRoundTripInBothPools)
{
    for (bool renderTarget : {false, true}) {
        SCOPED_TRACE(renderTarget ? "render target" : "managed");
        auto t = MakeTexture(16, 8, renderTarget);
        FillPattern(*t, 16, 8);
        if (renderTarget) {
            // Writing into a render-target texture sets bit 0 of its flags.
            EXPECT_EQ(t->record.flags & 1, 1); // drawn to
        }
        const struct {
            int x, y, w, h;
        } cases[] = {{0, 0, 16, 8}, {3, 2, 5, 4}, {12, 6, 8, 4} /* half outside */, {-4, -2, 3, 3}, {15, 7, 1, 1}};
        for (const auto& c : cases) {
            uint32_t* px = Graphics_ReadTextureRect(&t->record, c.x, c.y, c.w, c.h);
            ASSERT_NE(px, nullptr) << c.x << "," << c.y;
            // A negative origin starts the read at texel 0 while keeping the requested size.
            // Texels past the texture's right or bottom edge come back as 0 in the full-size
            // buffer.
            const int x0 = c.x < 0 ? 0 : c.x, y0 = c.y < 0 ? 0 : c.y;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const bool inside = x0 + x < 16 && y0 + y < 8;
                    EXPECT_EQ(px[y * c.w + x], inside ? Pattern(x0 + x, y0 + y) : 0u)
                        << "rect " << c.x << "," << c.y << " pixel " << x << "," << y;
                }
            MemoryManager_Free(px);
        }
        // Null is returned for a start at the texture's width, a zero width or a null record.
        EXPECT_EQ(Graphics_ReadTextureRect(&t->record, 16, 0, 2, 2), nullptr);
        EXPECT_EQ(Graphics_ReadTextureRect(&t->record, 0, 0, 0, 2), nullptr);
        EXPECT_EQ(Graphics_ReadTextureRect(nullptr, 0, 0, 2, 2), nullptr);

        // A write clipped at the corner changes only the texels inside.
        const uint32_t patch[4] = {0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu, 0xDDDDDDDDu};
        // At (15, 7) only patch[0] falls inside the 16 x 8 texture, and the other three values are
        // dropped.
        Graphics_WriteTextureRect(patch, &t->record, 15, 7, 2, 2);
        uint32_t* px = Graphics_GetTextureData(&t->record, 14, 6, 2, 2);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(px[0], Pattern(14, 6));
        EXPECT_EQ(px[1], Pattern(15, 6));
        EXPECT_EQ(px[2], Pattern(14, 7));
        EXPECT_EQ(px[3], 0xAAAAAAAAu);
        MemoryManager_Free(px);
    }
}

TEST_F(ReadBackTest, CopiesBetweenSurfacesAreClippedOnBothSides)
{
    auto src = MakeTexture(16, 8, true);
    auto dst = MakeTexture(32, 8, true);
    FillPattern(*src, 16, 8);
    const struct {
        int dx, dy, sx, sy, w, h;
        int copiedFromX, copiedToX, copiedW, copiedFromY, copiedToY, copiedH;
    } cases[] = {
        {0, 0, -10, 0, 100, 8, 0, 10, 16, 0, 0, 8},  // source x -10: columns go to x + 10
        {4, 1, 2, 3, 5, 2, 2, 4, 5, 3, 1, 2},
        {-3, 0, 0, 0, 10, 8, 3, 0, 7, 0, 0, 8},     // destination x -3
        {28, 6, 0, 0, 16, 8, 0, 28, 4, 0, 6, 2},    // cut to the destination
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> blank(32 * 8, 0);
        // The destination is zeroed before each copy, so any texel the copy misses must read 0.
        Graphics_WriteTextureRect(blank.data(), &dst->record, 0, 0, 32, 8);
        EXPECT_EQ(Graphics_CopyTextureRect(&dst->record, c.dx, c.dy, &src->record, c.sx, c.sy, c.w, c.h), D3D_OK);
        uint32_t* px = Graphics_ReadTextureRect(&dst->record, 0, 0, 32, 8);
        ASSERT_NE(px, nullptr);
        int wrong = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool in = x >= c.copiedToX && x < c.copiedToX + c.copiedW && y >= c.copiedToY &&
                                y < c.copiedToY + c.copiedH;
                const uint32_t want =
                    in ? Pattern(c.copiedFromX + x - c.copiedToX, c.copiedFromY + y - c.copiedToY) : 0u;
                if (px[y * 32 + x] != want && wrong++ < 3)
                    ADD_FAILURE() << "copy to " << c.dx << "," << c.dy << ": pixel " << x << "," << y << " is "
                                  << std::hex << px[y * 32 + x] << " not " << want;
            }
        MemoryManager_Free(px);
    }
    // A source x equal to the source width leaves nothing to copy, yet the call still returns
    // D3D_OK. A null destination fails.
    EXPECT_EQ(Graphics_CopyTextureRect(&dst->record, 0, 0, &src->record, 16, 0, 4, 4), D3D_OK); // nothing left
    EXPECT_NE(Graphics_CopyTextureRect(nullptr, 0, 0, &src->record, 0, 0, 4, 4), D3D_OK);
}

TEST_F(ReadBackTest, DeviceViewportSetsTheRectangle)
{
    Graphics_SetDeviceViewport(3, 4, 20, 10);
    D3DVIEWPORT9 vp{};
    g_Device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 3u);
    EXPECT_EQ(vp.Y, 4u);
    EXPECT_EQ(vp.Width, 20u);
    EXPECT_EQ(vp.Height, 10u);
    // The viewport's depth range is always set to 0..1, whatever rectangle is given.
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 1.0f);
}

TEST(ReadBackWithoutDevice, EverythingAnswersNothing)
{
    int w = 4, h = 4;
    EXPECT_EQ(Graphics_ReadScreenPixels(64, 48, 0, 0, &w, &h), nullptr);
    SDeviceTexture t{};
    EXPECT_EQ(Graphics_ReadTextureRect(&t, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(GR_GetPixel(0, 0), 0);
    // These two calls return nothing. They are made only to check that they can run with no
    // device.
    Graphics_WriteTextureRect(nullptr, &t, 0, 0, 4, 4);
    Graphics_SetDeviceViewport(0, 0, 4, 4);
}

} // namespace
