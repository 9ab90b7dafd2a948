// Surfaces of the device layer: locking render targets both ways, levels
// above 0 of a mip chain as surfaces, and render targets in the formats
// other than A8R8G8B8 that textures may have.
#include <cmath>
#include <cstring>

#include "GraphicsFixture.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/TexturesM.h"

namespace {

// IEEE half to float (normal numbers and zero are all these tests meet).
float HalfToFloat(uint16_t h)
{
    const int e = (h >> 10) & 0x1F, m = h & 0x3FF;
    if (e == 0) return 0.0f;
    return std::ldexp(1.0f + m / 1024.0f, e - 15) * ((h & 0x8000) ? -1.0f : 1.0f);
}

class SurfaceTest : public GraphicsTest {
protected:
    void BackToBackBuffer()
    {
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(g_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        g_Device->SetRenderTarget(0, back);
        back->Release();
    }
    // Draws the texture over [x, x + 4) x [0, 4) of the back buffer, one
    // texel per pixel for a 4 x 4 texture.
    void DrawTexture(IDirect3DTexture9* tex, float x)
    {
        SDeviceTexture dt{};
        dt.texture = tex;
        auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &dt, 24, 6));
        ASSERT_NE(v, nullptr);
        const uint32_t c = 0xFFFFFFFFu;
        v[0] = V24{x, 0, 0, c, 0, 0}, v[1] = V24{x + 4, 0, 0, c, 1, 0}, v[2] = V24{x, 4, 0, c, 0, 1};
        v[3] = V24{x + 4, 0, 0, c, 1, 0}, v[4] = V24{x + 4, 4, 0, c, 1, 1}, v[5] = V24{x, 4, 0, c, 0, 1};
        GraphicsFlush();
    }
};

TEST_F(SurfaceTest, LockableRenderTargetsReadWhatWasDrawnAndWriteBack)
{
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(g_Device->CreateRenderTarget(5, 3, D3DFMT_A8R8G8B8, 0, 0, 1, &rt, nullptr), D3D_OK);
    ASSERT_EQ(g_Device->SetRenderTarget(0, rt), D3D_OK);
    g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x11223344u, 1.0f, 0);
    const D3DRECT one{4, 2, 5, 3};
    g_Device->Clear(1, &one, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    BackToBackBuffer();

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(rt->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch, 20);
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch); };
    EXPECT_EQ(row(0)[0], 0x11223344u);
    EXPECT_EQ(row(2)[4], 0xFFFFFFFFu);
    EXPECT_EQ(rt->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL); // locked already
    ASSERT_EQ(rt->UnlockRect(), D3D_OK);
    EXPECT_EQ(rt->UnlockRect(), D3DERR_INVALIDCALL);

    // A write to part of it: only that rectangle changes.
    const RECT part{1, 1, 3, 2};
    ASSERT_EQ(rt->LockRect(&locked, &part, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xCAFEBABEu;
    static_cast<uint32_t*>(locked.pBits)[1] = 0x0BADF00Du;
    ASSERT_EQ(rt->UnlockRect(), D3D_OK);
    // Read back through a copy onto the back buffer.
    const RECT whole{0, 0, 5, 3};
    ASSERT_EQ(g_Device->StretchRect(rt, &whole, nullptr, &whole, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    IDirect3DSurface9* back = nullptr;
    g_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(g_Device->StretchRect(rt, &whole, back, &whole, D3DTEXF_POINT), D3D_OK);
    back->Release();
    auto px = Read();
    EXPECT_EQ(px[0], 0x11223344u);
    EXPECT_EQ(px[1 * W + 1], 0xCAFEBABEu);
    EXPECT_EQ(px[1 * W + 2], 0x0BADF00Du);
    EXPECT_EQ(px[1 * W + 3], 0x11223344u);
    EXPECT_EQ(px[2 * W + 4], 0xFFFFFFFFu);

    // Out-of-range rectangles are refused.
    const RECT bad[] = {{0, 0, 6, 1}, {-1, 0, 1, 1}, {2, 2, 2, 3}, {0, 3, 1, 4}};
    for (const RECT& r : bad) EXPECT_EQ(rt->LockRect(&locked, &r, 0), D3DERR_INVALIDCALL);
    rt->Release();
}

TEST_F(SurfaceTest, SurfacesThatCannotBeLocked)
{
    D3DLOCKED_RECT locked{};
    IDirect3DSurface9* back = nullptr;
    g_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    back->Release();
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(g_Device->CreateDepthStencilSurface(4, 4, D3DFMT_D24S8, 0, 0, 0, &depth, nullptr), D3D_OK);
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    depth->Release();
    IDirect3DSurface9* ms = nullptr;
    if (g_Device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, 4, 0, 0, &ms, nullptr) == D3D_OK) {
        EXPECT_EQ(ms->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
        ms->Release();
    }
}

TEST_F(SurfaceTest, LevelsAboveZeroAreSurfacesOfTheirOwnSize)
{
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(g_Device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    ASSERT_EQ(tex->GetLevelCount(), 4u); // 8x4, 4x2, 2x1, 1x1
    const struct {
        uint32_t level, w, h;
    } sizes[] = {{0, 8, 4}, {1, 4, 2}, {2, 2, 1}, {3, 1, 1}};
    for (const auto& s : sizes) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(tex->GetSurfaceLevel(s.level, &surface), D3D_OK);
        EXPECT_EQ(surface->GetWidth(), s.w);
        EXPECT_EQ(surface->GetHeight(), s.h);
        // Level pixels written through the surface's lock...
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < s.w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    0xFF000000u | s.level << 16 | y << 8 | x;
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
        // ...are the texture's own level...
        ASSERT_EQ(tex->LockRect(s.level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[s.w - 1], 0xFF000000u | s.level << 16 | (s.w - 1));
        tex->UnlockRect(s.level);
        // ...and reach the device: copied out of the level into a target.
        IDirect3DSurface9* rt = nullptr;
        ASSERT_EQ(g_Device->CreateRenderTarget(s.w, s.h, D3DFMT_A8R8G8B8, 0, 0, 1, &rt, nullptr), D3D_OK);
        ASSERT_EQ(g_Device->StretchRect(surface, nullptr, rt, nullptr, D3DTEXF_POINT), D3D_OK);
        ASSERT_EQ(rt->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (uint32_t y = 0; y < s.h; ++y)
            for (uint32_t x = 0; x < s.w; ++x)
                EXPECT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x],
                          0xFF000000u | s.level << 16 | y << 8 | x)
                    << "level " << s.level << " at " << x << "," << y;
        rt->UnlockRect();
        // Copied into the level from a target, the point mip filter shows it.
        if (s.level == 1) {
            g_Device->SetRenderTarget(0, rt);
            g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF5A6B7Cu, 1.0f, 0);
            BackToBackBuffer();
            ASSERT_EQ(g_Device->StretchRect(rt, nullptr, surface, nullptr, D3DTEXF_POINT), D3D_OK);
            IDirect3DSurface9* check = nullptr;
            g_Device->CreateRenderTarget(s.w, s.h, D3DFMT_A8R8G8B8, 0, 0, 1, &check, nullptr);
            g_Device->StretchRect(surface, nullptr, check, nullptr, D3DTEXF_POINT);
            check->LockRect(&locked, nullptr, D3DLOCK_READONLY);
            EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[0], 0xFF5A6B7Cu);
            check->UnlockRect();
            check->Release();
        }
        rt->Release();
        surface->Release();
    }
    IDirect3DSurface9* none = nullptr;
    EXPECT_EQ(tex->GetSurfaceLevel(4, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    tex->Release();
}

// A new render target holds transparent black before anything is drawn into
// it, in each format a target may have, also where a freed target's drawn
// pixels were; and making one leaves the colour write mask as the render
// state sets it for what is drawn next.
TEST_F(SurfaceTest, NewRenderTargetsAreTransparentBlackAndKeepTheWriteMask)
{
    const struct {
        D3DFORMAT format;
        uint32_t pixelBytes;
    } formats[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_R16F, 2}, {D3DFMT_R32F, 4}};
    for (const auto& f : formats) {
        IDirect3DSurface9* used = nullptr;
        ASSERT_EQ(g_Device->CreateRenderTarget(16, 8, f.format, 0, 0, 1, &used, nullptr), D3D_OK);
        g_Device->SetRenderTarget(0, used);
        g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        BackToBackBuffer();
        used->Release();
        g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // Only red is written from here on.
        g_Device->SetRenderState(D3DRS_COLORWRITEENABLE, 1);
        IDirect3DSurface9* fresh = nullptr;
        ASSERT_EQ(g_Device->CreateRenderTarget(16, 8, f.format, 0, 0, 1, &fresh, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(fresh->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        size_t nonZero = 0;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t i = 0; i < 16 * f.pixelBytes; ++i)
                nonZero += static_cast<uint8_t*>(locked.pBits)[y * locked.Pitch + i] != 0;
        EXPECT_EQ(nonZero, 0u) << "format " << f.format;
        fresh->UnlockRect();
        fresh->Release();
        // A white texture drawn over opaque black: red alone arrives.
        IDirect3DTexture9* white = nullptr;
        ASSERT_EQ(g_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white, nullptr), D3D_OK);
        ASSERT_EQ(white->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = 0xFFFFFFFFu;
        white->UnlockRect(0);
        DrawTexture(white, 0);
        EXPECT_EQ(Read()[0], 0xFFFF0000u) << "format " << f.format;
        white->Release();
        g_Device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    }
}

// A surface's depth buffer works from the surface's first use as a target,
// for the surface made through the texture module and for one the device
// makes alone, and a depth copy between two such buffers carries the depth.
TEST_F(SurfaceTest, ASurfacesDepthBufferKeepsTheNearerDrawingFromItsFirstUse)
{
    IDirect3DSurface9* backDepth = nullptr;
    ASSERT_EQ(g_Device->GetDepthStencilSurface(&backDepth), D3D_OK);
    SDeviceTexture* t = TexturesM_Create(W, H, 1, true, TEXTURE_FORMAT_A8R8G8B8);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(TexturesM_SetRenderTarget(0, t));
    g_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    g_RenderStates.SetRenderState(RS_ZENABLE, 1);
    Quad(0, 0, 30, 30, 0xFFFF0000u, 100.0f);
    Quad(10, 10, 40, 40, 0xFF0000FFu, 200.0f); // behind the red one
    Quad(20, 20, 50, 46, 0xFF00FF00u, -50.0f); // in front of both
    auto px = Read();
    EXPECT_EQ(px[15 * W + 15], 0xFFFF0000u);
    EXPECT_EQ(px[12 * W + 35], 0xFF0000FFu);
    EXPECT_EQ(px[25 * W + 25], 0xFF00FF00u);

    // Its depth copied into a depth buffer never used before, which then
    // hides what is drawn behind the copied depth.
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(g_Device->CreateDepthStencilSurface(W, H, D3DFMT_D24S8, 0, 0, 0, &depth, nullptr), D3D_OK);
    IDirect3DSurface9* own = nullptr;
    ASSERT_EQ(g_Device->GetDepthStencilSurface(&own), D3D_OK);
    ASSERT_EQ(g_Device->StretchRect(own, nullptr, depth, nullptr, D3DTEXF_POINT), D3D_OK);
    own->Release();
    ASSERT_EQ(g_Device->SetDepthStencilSurface(depth), D3D_OK);
    g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    Quad(0, 0, 64, 48, 0xFFFFFFFFu, 150.0f); // behind the red square only
    px = Read();
    EXPECT_EQ(px[5 * W + 5], 0xFF000000u);
    EXPECT_EQ(px[45 * W + 60], 0xFFFFFFFFu);
    g_RenderStates.SetRenderState(RS_ZENABLE, 0);
    BackToBackBuffer();
    g_Device->SetDepthStencilSurface(backDepth);
    backDepth->Release();
    depth->Release();
    TexturesM_Free(t);
}

TEST_F(SurfaceTest, RenderTargetsInOtherFormats)
{
    // Cleared to 0x88442211 and read back in each format's own layout, then
    // sampled: the one-channel float formats read as (r, 1, 1, 1).
    const struct {
        D3DFORMAT format;
        uint32_t sampled; // what a texel gives on the back buffer
    } cases[] = {
        {D3DFMT_X8R8G8B8, 0x00442211u}, // compared without alpha below
        {D3DFMT_A4R4G4B4, 0x88442211u},
        {D3DFMT_R16F, 0xFF44FFFFu},
        {D3DFMT_R32F, 0xFF44FFFFu},
    };
    float x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(g_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &tex, nullptr),
                  D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(tex->GetSurfaceLevel(0, &surface), D3D_OK);
        EXPECT_EQ(surface->GetFormat(), c.format);
        ASSERT_EQ(g_Device->SetRenderTarget(0, surface), D3D_OK);
        g_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x88442211u, 1.0f, 0);
        BackToBackBuffer();

        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* bits = static_cast<uint8_t*>(locked.pBits);
        switch (c.format) {
        case D3DFMT_A4R4G4B4: {
            EXPECT_EQ(locked.Pitch, 8);
            uint16_t v;
            std::memcpy(&v, bits + locked.Pitch * 3 + 6, 2);
            EXPECT_EQ(v, 0x8421); // 0x88 / 17 = 8, 0x44 / 17 = 4, ...
            break;
        }
        case D3DFMT_R16F: {
            EXPECT_EQ(locked.Pitch, 8);
            uint16_t v;
            std::memcpy(&v, bits, 2);
            EXPECT_NEAR(HalfToFloat(v), 0x44 / 255.0f, 1e-3);
            break;
        }
        case D3DFMT_R32F: {
            EXPECT_EQ(locked.Pitch, 16);
            float v;
            std::memcpy(&v, bits + 12, 4);
            EXPECT_NEAR(v, 0x44 / 255.0f, 1e-6);
            break;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, bits, 4);
            EXPECT_EQ(v & 0xFFFFFF, 0x442211u);
        }
        }
        surface->UnlockRect();

        GR_SetBlendMode(0);
        g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, 0);
        DrawTexture(tex, x);
        auto px = Read();
        const uint32_t got = px[2 * W + (int)x + 2];
        for (int shift : {24, 16, 8, 0}) {
            if (c.format == D3DFMT_X8R8G8B8 && shift == 24) continue;
            EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(c.sampled >> shift & 0xFF), 1) << std::hex << got;
        }
        x += 4;
        surface->Release();
        tex->Release();
    }
    // Separate render targets take the same formats; depth and block formats are refused.
    for (D3DFORMAT f : {D3DFMT_A4R4G4B4, D3DFMT_R16F, D3DFMT_R32F, D3DFMT_X8R8G8B8}) {
        IDirect3DSurface9* rt = nullptr;
        EXPECT_EQ(g_Device->CreateRenderTarget(3, 3, f, 0, 0, 1, &rt, nullptr), D3D_OK) << f;
        if (rt) rt->Release();
    }
    for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_DXT1}) {
        IDirect3DSurface9* rt = nullptr;
        EXPECT_EQ(g_Device->CreateRenderTarget(4, 4, f, 0, 0, 1, &rt, nullptr), D3DERR_INVALIDCALL) << f;
        IDirect3DTexture9* tex = nullptr;
        EXPECT_NE(g_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK)
            << f;
    }
}

} // namespace
