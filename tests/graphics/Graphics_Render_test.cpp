// The engine's drawing path on llvmpipe: vertices through the batch, states
// through the cache, matrices from the 2D view set-up, read back pixel by
// pixel and compared with what the Direct3D 9 rules give for the geometry.
#include <cmath>
#include <cstring>

#include "GraphicsFixture.h"
#include "RasterRules.h"
#include "graphics/state/TexturesM.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u; // a new back buffer

// With the 2D view of the whole screen, room position (x, y) is screen
// position (x - 0.5, y - 0.5): the half-pixel offset of the projection.
RasterPoint Screen(float x, float y) { return RasterPoint{x - 0.5f, y - 0.5f}; }

int Channel(uint32_t c, int shift) { return (int)((c >> shift) & 0xFF); }

TEST_F(GraphicsTest, StartupLeavesAClearedScreenAndTheTwoDView)
{
    EXPECT_EQ(g_BackBufferWidth, W);
    EXPECT_EQ(g_BackBufferHeight, H);
    auto px = Read();
    for (uint32_t p : px) ASSERT_EQ(p, 0xFF000000u); // a new back buffer is opaque black
    GR_D3D_Clear(0x0000FF, 1.0f, 0, 7);              // script red
    px = Read();
    for (uint32_t p : px) ASSERT_EQ(p, 0x00FF0000u);
}

TEST_F(GraphicsTest, TrianglesThroughTheBatchCoverTheDirect3DPixels)
{
    struct Case {
        float p[6];
    } cases[] = {
        {{0, 0, 10, 0, 0, 10}},                 // edges through pixel corners
        {{0.5f, 0.5f, 10.5f, 0.5f, 0.5f, 10.5f}}, // edges through pixel centres
        {{10.5f, 0.5f, 10.5f, 10.5f, 0.5f, 10.5f}},
        {{5.5f, 5.5f, 30.5f, 12.5f, 12.5f, 40.5f}}, // slanted, vertices on centres
        {{1.5f, 1.5f, 9.5f, 5.5f, 1.5f, 9.5f}},     // slope 1/2 through centres
        {{3.25f, 2.75f, 50.1f, 20.3f, 7.6f, 44.9f}},
        {{60, 2, 20, 30, 63.5f, 47.5f}},            // counter-clockwise on the screen
    };
    for (const Case& c : cases) {
        GR_D3D_Clear(0, 1.0f, 0, 1);
        auto* v = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3));
        ASSERT_NE(v, nullptr);
        Tri(v, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], 0xFFFFFFFFu);
        auto px = Read();
        const RasterPoint t[3] = {Screen(c.p[0], c.p[1]), Screen(c.p[2], c.p[3]), Screen(c.p[4], c.p[5])};
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool want = TriangleCovers(t, (float)x, (float)y);
                const bool got = px[y * W + x] == 0xFFFFFFFFu;
                if (want != got && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " expected " << (want ? "drawn" : "empty")
                                  << " for triangle at (" << c.p[0] << "," << c.p[1] << ")";
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(GraphicsTest, LinesAndPointsLightThePixelsTheirCentresGive)
{
    // Lines between pixel centres draw from the first pixel up to, not
    // including, the last; a point lights the pixel whose centre it is
    // nearest to.
    auto* l = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_LINELIST, nullptr, 16, 6));
    ASSERT_NE(l, nullptr);
    l[0] = V16{2.5f, 5.5f, 0, 0xFFFF0000u}, l[1] = V16{12.5f, 5.5f, 0, 0xFFFF0000u};  // horizontal
    l[2] = V16{20.5f, 3.5f, 0, 0xFF00FF00u}, l[3] = V16{20.5f, 13.5f, 0, 0xFF00FF00u}; // vertical
    l[4] = V16{30.5f, 2.5f, 0, 0xFF0000FFu}, l[5] = V16{36.5f, 8.5f, 0, 0xFF0000FFu};  // diagonal
    auto* p = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_POINTLIST, nullptr, 16, 3));
    ASSERT_NE(p, nullptr);
    p[0] = V16{40.5f, 30.5f, 0, 0xFFFFFF00u};
    p[1] = V16{50.8f, 33.3f, 0, 0xFFFFFF00u}; // off-centre
    p[2] = V16{1.5f, 46.5f, 0, 0xFFFFFF00u};
    auto px = Read();
    auto at = [&](int x, int y) { return px[y * W + x]; };
    std::vector<std::pair<int, int>> red, green, blue, yellow;
    for (int x = 2; x < 12; ++x) red.push_back({x, 5});
    for (int y = 3; y < 13; ++y) green.push_back({20, y});
    for (int i = 0; i < 6; ++i) blue.push_back({30 + i, 2 + i});
    // Point centres in screen terms: (40, 30), (50.3, 32.8) -> nearest (50, 33), (1, 46).
    yellow = {{40, 30}, {50, 33}, {1, 46}};
    int lit = 0;
    for (auto [x, y] : red) EXPECT_EQ(at(x, y), 0xFFFF0000u) << x << "," << y;
    for (auto [x, y] : green) EXPECT_EQ(at(x, y), 0xFF00FF00u) << x << "," << y;
    for (auto [x, y] : blue) EXPECT_EQ(at(x, y), 0xFF0000FFu) << x << "," << y;
    for (auto [x, y] : yellow) EXPECT_EQ(at(x, y), 0xFFFFFF00u) << x << "," << y;
    for (uint32_t c : px) lit += c != BLACK;
    EXPECT_EQ(lit, (int)(red.size() + green.size() + blue.size() + yellow.size()));
}

TEST_F(GraphicsTest, BlendModesMixAsTheirFactorsSay)
{
    struct Case {
        int mode;
        uint32_t dst, src; // device colours
    } cases[] = {
        {0, 0xFF2040C0u, 0x80FF8000u}, // normal: src a + dst (1 - a)
        {1, 0xFF2040C0u, 0x80FF8000u}, // add: src a + dst
        {2, 0xFF2040C0u, 0x80FF8000u}, // max: src a + dst (1 - src)
        {3, 0xFF2040C0u, 0x80FF8000u}, // subtract: dst (1 - src)
    };
    for (const Case& c : cases) {
        GR_SetBlendMode(0);
        GR_D3D_Clear(0, 1.0f, 0, 1);
        Quad(0, 0, 8, 8, c.dst);
        GR_SetBlendMode(c.mode);
        Quad(0, 0, 8, 8, c.src);
        auto px = Read();
        const double a = ((c.src >> 24) & 0xFF) / 255.0;
        for (int shift : {16, 8, 0}) {
            const double s = Channel(c.src, shift) / 255.0, d = Channel(c.dst, shift) / 255.0;
            double want = 0;
            switch (c.mode) {
            case 1: want = s * a + d; break;
            case 2: want = s * a + d * (1 - s); break;
            case 3: want = d * (1 - s); break;
            default: want = s * a + d * (1 - a); break;
            }
            want = std::min(1.0, want) * 255.0;
            EXPECT_NEAR(Channel(px[3 * W + 3], shift), want, 1.0) << "mode " << c.mode << " channel " << shift;
        }
    }
}

TEST_F(GraphicsTest, AlphaTestComparesTheAlphaByteWithTheReference)
{
    // The default compare function passes alpha strictly greater than the reference.
    GR_SetAlphaTest(true);
    GR_SetAlphaTestRef(128);
    GR_SetBlendMode(0);
    GR_SetAlphaBlendEnable(false);
    const uint32_t alphas[] = {0x00, 0x7F, 0x80, 0x81, 0xFF};
    for (int i = 0; i < 5; ++i) Quad(i * 8.0f, 0, i * 8.0f + 8, 8, (alphas[i] << 24) | 0x00FFFFFFu);
    auto px = Read();
    for (int i = 0; i < 5; ++i) {
        const bool drawn = alphas[i] > 128;
        EXPECT_EQ(px[4 * W + i * 8 + 4], drawn ? ((alphas[i] << 24) | 0x00FFFFFFu) : BLACK) << "alpha " << alphas[i];
    }
    EXPECT_TRUE(GR_GetAlphaTest());
    EXPECT_EQ(GR_GetAlphaTestRef(), 128);
}

TEST_F(GraphicsTest, CullingRemovesCounterClockwiseTriangles)
{
    GR_SetCulling(true);
    auto* v = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 6));
    ASSERT_NE(v, nullptr);
    Tri(v, 0, 0, 20, 0, 0, 20, 0xFFFF0000u);       // clockwise on the screen: kept
    Tri(v + 3, 30, 0, 30, 20, 50, 0, 0xFF00FF00u); // counter-clockwise: culled
    auto px = Read();
    EXPECT_EQ(px[2 * W + 2], 0xFFFF0000u);
    EXPECT_EQ(px[2 * W + 32], BLACK);
    GR_SetCulling(false);
    v = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3));
    Tri(v, 30, 0, 30, 20, 50, 0, 0xFF00FF00u);
    px = Read();
    EXPECT_EQ(px[2 * W + 32], 0xFF00FF00u);
}

TEST_F(GraphicsTest, DepthTestKeepsTheNearerSurface)
{
    g_RenderStates.SetRenderState(RS_ZENABLE, 1); // less-or-equal by default
    Quad(0, 0, 30, 30, 0xFFFF0000u, 100.0f);
    Quad(10, 10, 40, 40, 0xFF0000FFu, 200.0f); // behind the red one
    Quad(20, 20, 50, 46, 0xFF00FF00u, -50.0f); // in front of both
    auto px = Read();
    EXPECT_EQ(px[15 * W + 15], 0xFFFF0000u);
    EXPECT_EQ(px[12 * W + 35], 0xFF0000FFu);
    EXPECT_EQ(px[25 * W + 25], 0xFF00FF00u);
    // Without depth writes the next surface does not hide what follows.
    GR_SetZWriteEnable(false);
    Quad(0, 0, 64, 48, 0xFFFFFFFFu, -1000.0f);
    GR_SetZWriteEnable(true);
    Quad(44, 40, 60, 47, 0xFFFF00FFu, 500.0f);
    px = Read();
    EXPECT_EQ(px[42 * W + 50], 0xFFFF00FFu);
}

TEST_F(GraphicsTest, ColourWriteMaskKeepsTheMaskedChannels)
{
    GR_D3D_Clear(0x204060, 1.0f, 0, 1); // device 0x00604020
    GR_SetColourWriteEnable(true, false, true, false);
    GR_SetAlphaBlendEnable(false);
    Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    auto px = Read();
    EXPECT_EQ(px[8 * W + 8], 0x00FF40FFu);
    EXPECT_EQ(px[8 * W + 20], 0x00604020u);
}

TEST_F(GraphicsTest, TexelsMeetPixelsOneToOne)
{
    // A 4 x 4 texture drawn at its size: every pixel gets its own texel,
    // with bilinear filtering too, because the projection's half-pixel
    // offset puts texel centres on pixel centres.
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(g_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    uint32_t texels[16];
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (uint32_t)(i * 16) << 16 | (uint32_t)(255 - i * 16) << 8 | (uint32_t)(i * 5);
    for (int y = 0; y < 4; ++y) std::memcpy((uint8_t*)lr.pBits + y * lr.Pitch, texels + y * 4, 16);
    tex->UnlockRect(0);
    SDeviceTexture dt{};
    dt.texture = tex;
    for (bool linear : {false, true}) {
        GR_SetTextureInterpolation(linear);
        auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &dt, 24, 6));
        ASSERT_NE(v, nullptr);
        const float x = 10, y = 20;
        v[0] = V24{x, y, 0, 0xFFFFFFFFu, 0, 0}, v[1] = V24{x + 4, y, 0, 0xFFFFFFFFu, 1, 0};
        v[2] = V24{x, y + 4, 0, 0xFFFFFFFFu, 0, 1}, v[3] = V24{x + 4, y, 0, 0xFFFFFFFFu, 1, 0};
        v[4] = V24{x + 4, y + 4, 0, 0xFFFFFFFFu, 1, 1}, v[5] = V24{x, y + 4, 0, 0xFFFFFFFFu, 0, 1};
        auto px = Read();
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(px[(20 + j) * W + 10 + i], texels[j * 4 + i]) << i << "," << j << " linear " << linear;
    }
    // Texture blending multiplies by the vertex colour; without it the texel stands alone.
    auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &dt, 24, 3));
    v[0] = V24{40, 0, 0, 0xFF808080u, 0, 0}, v[1] = V24{44, 0, 0, 0xFF808080u, 1, 0}, v[2] = V24{40, 4, 0, 0xFF808080u, 0, 1};
    auto px = Read();
    EXPECT_NEAR(Channel(px[0 * W + 40], 8), (255 * 0x80) / 255.0, 1.0);
    GR_SetTextureBlending(false);
    v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &dt, 24, 3));
    v[0] = V24{40, 0, 0, 0xFF808080u, 0, 0}, v[1] = V24{44, 0, 0, 0xFF808080u, 1, 0}, v[2] = V24{40, 4, 0, 0xFF808080u, 0, 1};
    px = Read();
    EXPECT_EQ(px[0 * W + 40], texels[0]);
    GraphicsFlush();
    TexturesM_SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(GraphicsTest, FogMixesTheFogColourByDistance)
{
    // 2D view: orthographic, near 1, far 32000; the fog range is carried
    // over into device depth. A vertex at z = 0 sits at eye depth 16000.
    GR_SetFog(true, 0x0000FF, 0, 32000); // red fog, from the eye to the far plane
    Quad(0, 0, 16, 16, 0xFF0000FFu, 0.0f);
    auto px = Read();
    const double f = (32000.0 - 16000.0) / 32000.0; // share of the vertex colour left
    EXPECT_NEAR(Channel(px[8 * W + 8], 16), 255 * (1 - f), 2.0);
    EXPECT_NEAR(Channel(px[8 * W + 8], 0), 255 * f, 2.0);
    GR_SetFog(false, 0, 0, 0);
    Quad(20, 0, 36, 16, 0xFF0000FFu, 0.0f);
    px = Read();
    EXPECT_EQ(px[8 * W + 28], 0xFF0000FFu);
}

TEST_F(GraphicsTest, ManualClearsDrawTheClearAndRestoreTheStates)
{
    g_ManualClears = 1;
    GR_SetBlendMode(1);
    GR_SetColourWriteEnable(true, false, false, true);
    GraphicsFlush();
    GR_D3D_Clear(0x00FF00, 1.0f, 0, 1); // script green, with every channel written
    auto px = Read();
    for (uint32_t p : px) ASSERT_EQ(p, 0x0000FF00u);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_SRCBLEND), 5u);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_DESTBLEND), 2u);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_COLORWRITEENABLE), 9u);
    SMatrix proj;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, &proj);
    EXPECT_FLOAT_EQ(proj.m[0], 2.0f / W);
}

TEST_F(GraphicsTest, ClearOutsideASceneDoesNothing)
{
    End_Frame(false);
    EXPECT_EQ(g_SceneDepth, 0);
    GR_D3D_Clear(0xFFFFFF, 1.0f, 0, 1);
    auto px = Read();
    EXPECT_EQ(px[0], 0xFF000000u);
}

} // namespace
