// Texture formats and mip levels of the device layer: each format's bytes,
// written through LockRect, drawn one texel per pixel and read back as the
// colour the format's layout gives; levels chosen by the mip filter; system
// memory textures sent up by UpdateTexture.
#include <cstring>

#include "GraphicsFixture.h"
#include "graphics/state/TexturesM.h"

namespace {

class TextureTest : public GraphicsTest {
protected:
    // Draws the texture over [x, x + size) x [y, y + size) with point
    // sampling and a white vertex colour, and returns the back buffer.
    std::vector<uint32_t> Draw(IDirect3DTexture9* tex, float x, float y, float size)
    {
        SDeviceTexture dt{};
        dt.texture = tex;
        auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &dt, 24, 6));
        EXPECT_NE(v, nullptr);
        if (v == nullptr) return {};
        const uint32_t c = 0xFFFFFFFFu;
        v[0] = V24{x, y, 0, c, 0, 0}, v[1] = V24{x + size, y, 0, c, 1, 0}, v[2] = V24{x, y + size, 0, c, 0, 1};
        v[3] = V24{x + size, y, 0, c, 1, 0}, v[4] = V24{x + size, y + size, 0, c, 1, 1};
        v[5] = V24{x, y + size, 0, c, 0, 1};
        auto px = Read();
        TexturesM_SetTexture(0, nullptr);
        return px;
    }
};

int Channel(uint32_t c, int shift) { return (int)((c >> shift) & 0xFF); }

TEST_F(TextureTest, EachFormatReadsAsItsLayoutSays)
{
    struct Case {
        const char* name;
        D3DFORMAT format;
        std::vector<uint8_t> unit; // one pixel, or one 4 x 4 block
        uint32_t expected;         // 0xAARRGGBB on the screen
        int tolerance;
    } cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10, 0xFF}, 0xFF102030u, 0},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x4C, 0xF8}, 0xFF8844CCu, 0}, // 0xF84C: A F, R 8, G 4, B C
        {"R16F 0.5", D3DFMT_R16F, {0x00, 0x38}, 0xFF80FFFFu, 1},     // green and blue read as 1
        {"R32F 0.25", D3DFMT_R32F, {0x00, 0x00, 0x80, 0x3E}, 0xFF40FFFFu, 1},
        // Colour 0 red, colour 1 blue, every index 0.
        {"DXT1", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFFFF0000u, 0},
        // Explicit alpha all 15, colour 0 green.
        {"DXT3", D3DFMT_DXT3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x07, 0, 0, 0, 0, 0, 0},
         0xFF00FF00u, 0},
        // Alpha 0 = 0x80 for every texel, colour 0 blue.
        {"DXT5", D3DFMT_DXT5, {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0, 0, 0, 0, 0, 0}, 0x800000FFu, 0},
    };
    GR_SetAlphaBlendEnable(false); // the texel's alpha reaches the target as it is
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* tex = nullptr;
        const HRESULT hr = g_Device->CreateTexture(8, 8, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr);
        const bool block = c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5;
        if (block && !IDirect3DDevice9::SupportsBlockCompression()) {
            EXPECT_EQ(hr, D3DERR_NOTAVAILABLE);
            continue;
        }
        ASSERT_EQ(hr, D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        const int units = block ? 2 : 8; // per row, and rows
        EXPECT_EQ(lr.Pitch, units * (int)c.unit.size());
        for (int row = 0; row < units; ++row)
            for (int i = 0; i < units; ++i)
                std::memcpy((uint8_t*)lr.pBits + row * lr.Pitch + i * c.unit.size(), c.unit.data(), c.unit.size());
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
        auto px = Draw(tex, 4, 4, 8);
        for (int y : {4, 11})
            for (int x : {4, 11})
                for (int shift : {0, 8, 16, 24})
                    EXPECT_NEAR(Channel(px[y * W + x], shift), Channel(c.expected, shift), c.tolerance)
                        << std::hex << px[y * W + x] << " at " << std::dec << x << "," << y;
        EXPECT_EQ(px[3 * W + 3], 0xFF000000u);
        tex->Release();
    }
    // Block formats lock whole blocks; depth formats are not lockable.
    IDirect3DTexture9* tex = nullptr;
    if (IDirect3DDevice9::SupportsBlockCompression()) {
        ASSERT_EQ(g_Device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        const D3DRECT inside{4, 4, 8, 8}, across{2, 0, 8, 4};
        ASSERT_EQ(tex->LockRect(0, &lr, &inside, 0), D3D_OK);
        tex->UnlockRect(0);
        EXPECT_EQ(tex->LockRect(0, &lr, &across, 0), D3DERR_INVALIDCALL);
        tex->Release();
    }
    ASSERT_EQ(g_Device->CreateTexture(8, 8, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    tex->Release();
    EXPECT_EQ(g_Device->CreateTexture(8, 8, 1, 0, (D3DFORMAT)12345, D3DPOOL_MANAGED, &tex, nullptr),
              D3DERR_INVALIDCALL);
}

// An 8 x 8 texture with its whole chain (levels 8, 4, 2, 1), each level one
// colour. Drawn at 2 x 2 (a quarter of its size) the point mip filter takes
// level 2; without a mip filter level 0 is used at any size.
TEST_F(TextureTest, TheMipFilterChoosesTheLevelOfTheDrawnSize)
{
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(g_Device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    ASSERT_EQ(tex->GetLevelCount(), 4u);
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (uint32_t level = 0; level < 4; ++level) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
        const int size = 8 >> level;
        EXPECT_EQ(lr.Pitch, size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) std::memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, &colours[level], 4);
        ASSERT_EQ(tex->UnlockRect(level), D3D_OK);
    }
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->LockRect(4, &lr, nullptr, 0), D3DERR_INVALIDCALL);

    struct Case {
        float size;
        uint32_t mipFilter;
        int level;
    } cases[] = {{8, D3DTEXF_POINT, 0}, {4, D3DTEXF_POINT, 1}, {2, D3DTEXF_POINT, 2}, {1, D3DTEXF_POINT, 3},
                 {2, D3DTEXF_NONE, 0}, {4, D3DTEXF_NONE, 0}};
    for (const Case& c : cases) {
        g_Device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        GR_D3D_Clear(0, 1.0f, 0, 1);
        auto px = Draw(tex, 20, 20, c.size);
        EXPECT_EQ(px[20 * W + 20], colours[c.level]) << "size " << c.size << " filter " << c.mipFilter;
    }
    g_Device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    tex->Release();
}

TEST_F(TextureTest, SystemMemoryTexturesReachTheDeviceByUpdateTexture)
{
    IDirect3DTexture9 *staging = nullptr, *tex = nullptr, *other = nullptr;
    ASSERT_EQ(g_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &staging, nullptr), D3D_OK);
    ASSERT_EQ(g_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    ASSERT_EQ(g_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &other, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(staging->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint16_t texel = (uint16_t)(0xF000 | (x * 5) << 8 | (y * 5) << 4);
            std::memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 2, &texel, 2);
        }
    staging->UnlockRect(0);
    EXPECT_EQ(tex->AddDirtyRect(nullptr), D3D_OK);
    ASSERT_EQ(g_Device->UpdateTexture(staging, tex), D3D_OK);
    EXPECT_EQ(g_Device->UpdateTexture(staging, other), D3DERR_INVALIDCALL); // another format
    EXPECT_EQ(g_Device->UpdateTexture(tex, staging), D3DERR_INVALIDCALL);   // the wrong way round
    auto px = Draw(tex, 0, 0, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(px[y * W + x], 0xFF000000u | (uint32_t)(x * 5 * 17) << 16 | (uint32_t)(y * 5 * 17) << 8)
                << x << "," << y;
    EXPECT_EQ(tex->SetPriority(3), 0u);
    EXPECT_EQ(tex->GetPriority(), 3u);
    staging->Release();
    tex->Release();
    other->Release();
}

} // namespace
