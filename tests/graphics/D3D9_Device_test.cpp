// The device layer drawn on llvmpipe and read back: Direct3D 9 rasterisation
// rules (integer pixel centres, top-left fill rule), culling, depth and the
// fixed-function stage, with expectations computed from the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/device/D3D9_Device.h"
#include "GL_TestWindow.h"
#include "RasterRules.h"

namespace {

// The back buffer's size, shared by the device, the test window and every pixel index below, which
// is y * W + x.
constexpr int W = 64, H = 48;

// Vertex layout for the FVF code used in SetUp and Draw: a position and a packed colour, with no
// normal or texture coordinate.
struct Vtx {
    float x, y, z;
    uint32_t colour;
};

// Fixture that opens a W x H window, creates a device on it with a depth-stencil buffer, and sets
// up a projection that maps vertex coordinates straight to pixel positions. Lighting and culling
// are off, and the target is cleared to opaque black, so each test starts from a known state.
class DeviceTest : public ::testing::Test {
protected:
    GLTestWindow win;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(win.Open(W, H));
        // Every object created here is released in TearDown in reverse order. An ASSERT that fails
        // part way leaves the later pointers null, and TearDown skips those.
        d3d = Direct3DCreate9(32);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = W;
        pp.BackBufferHeight = H;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // On failure dev stays null, and TearDown then releases only d3d.
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, win.window, 0x42, &pp, &dev), D3D_OK);
        // Room for 4096 Vtx. Draw copies its whole vector into this buffer, so a single call must
        // not pass more vertices than that.
        ASSERT_EQ(dev->CreateVertexBuffer(4096 * sizeof(Vtx), D3DUSAGE_DYNAMIC, 0x42, D3DPOOL_SYSTEMMEM, &vb, nullptr), D3D_OK);
        // Screen-space projection: a vertex at (x, y) lands on Direct3D
        // screen position (x, y), where pixel (i, j) has its centre at (i, j).
        D3DMATRIX proj{};
        // With Direct3D's row-vector matrices, clip x = x * 2 / W - 1 and clip y = 1 - y * 2 / H.
        // For example, x = 32 gives 0, which the viewport maps back to pixel 32, and y = H gives
        // -1, the bottom edge.
        proj.m[0] = 2.0f / W;
        proj.m[5] = -2.0f / H;
        proj.m[10] = 1.0f;
        proj.m[12] = -1.0f;
        proj.m[13] = 1.0f;
        proj.m[15] = 1.0f;
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        // Without lighting, the vertex colour reaches the target unchanged, and with no culling,
        // triangles of either winding are drawn.
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetFVF(0x42);
        // Clears colour and depth only. The stencil test clears its own stencil before relying on
        // it.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    void TearDown() override
    {
        if (vb) vb->Release();
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }

    // Uploads v with DISCARD, so earlier contents need not be kept, then draws prims primitives
    // from vertex 0. The ASSERTs return only from this helper, and the calling test goes on.
    void Draw(D3DPRIMITIVETYPE kind, const std::vector<Vtx>& v, uint32_t prims)
    {
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, (uint32_t)(v.size() * sizeof(Vtx)), &p, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(p, v.data(), v.size() * sizeof(Vtx));
        vb->Unlock();
        dev->SetStreamSource(0, vb, 0, sizeof(Vtx));
        ASSERT_EQ(dev->DrawPrimitive(kind, 0, prims), D3D_OK);
    }

    // Returns the current target row by row. A failed read is reported, but the test still gets
    // the vector, which then holds zeros.
    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> px(W * H);
        EXPECT_TRUE(dev->ReadTargetPixels(0, 0, W, H, px.data()));
        return px;
    }
};

// The expected coverage of the pixel centred at (px, py), as decided by TriangleCovers from
// RasterRules.h. Only x and y are passed, and z and colour play no part.
bool Covered(const Vtx* t, float px, float py)
{
    const RasterPoint p[3] = {{t[0].x, t[0].y}, {t[1].x, t[1].y}, {t[2].x, t[2].y}};
    return TriangleCovers(p, px, py);
}

TEST_F(DeviceTest, TrianglesFollowTheTopLeftRule)
{
    struct Case {
        Vtx t[3];
    } cases[] = {
        {{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}}},           // edges through pixel centres
        {{{10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}},         // the other half of that square
        {{{3.5f, 2.5f, 0, 0}, {20.5f, 2.5f, 0, 0}, {3.5f, 9.5f, 0, 0}}}, // half-pixel corners
        {{{5, 5, 0, 0}, {30, 12, 0, 0}, {12, 40, 0, 0}}},         // slanted edges
        {{{2, 30, 0, 0}, {40, 20, 0, 0}, {20, 44, 0, 0}}},
        {{{0, 0, 0, 0}, {8, 4, 0, 0}, {0, 8, 0, 0}}},             // slope 1/2 through centres
        {{{1.25f, 1.75f, 0, 0}, {17.9f, 3.1f, 0, 0}, {6.3f, 22.6f, 0, 0}}},
    };
    // Each case clears to black and draws its triangle in white. Any pixel that is white counts as
    // drawn, and the result is compared pixel by pixel with Covered.
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        std::vector<Vtx> v(c.t, c.t + 3);
        // The cases give colour 0, so every vertex is set to opaque white before drawing.
        for (auto& x : v) x.colour = 0xFFFFFFFFu;
        Draw(D3DPT_TRIANGLELIST, v, 1);
        auto px = Read();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool want = Covered(c.t, (float)x, (float)y);
                bool got = px[y * W + x] == 0xFFFFFFFFu;
                // wrong counts every mismatch, but only the first five are reported, which keeps a
                // bad case from flooding the log.
                if (want != got && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " want " << want << " got " << std::hex << px[y * W + x]
                                  << " triangle (" << c.t[0].x << "," << c.t[0].y << ")";
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace

namespace {

// Vertex layout with a normal, used only by the lighting test together with its own FVF code and
// buffer.
struct VtxN {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
};

// Expected value per channel is ambient 0x20 plus the cosine between the normal and the direction
// to the light, times the vertex colour, capped at 255. For the middle quad the cosine is 0.5, so
// red is 32 + 127.5 and green is 32 + 64 = 96.
TEST_F(DeviceTest, DirectionalLightShadesByTheAngleToTheNormal)
{
    IDirect3DVertexBuffer9* nb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64 * sizeof(VtxN), D3DUSAGE_DYNAMIC, 0x52, D3DPOOL_SYSTEMMEM, &nb, nullptr), D3D_OK);
    dev->SetRenderState(D3DRS_LIGHTING, 1);
    // The material's ambient is 1, so this global ambient adds exactly 0x20 to every channel of
    // every quad.
    dev->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
    D3DMATERIAL9 mat{};
    mat.Ambient = {1, 1, 1, 1};
    dev->SetMaterial(&mat);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    // The way to the light is therefore (0, 0, -1). A normal of (0, 0, -1) faces it fully, and (0,
    // 0, 1) faces away, so its dot product is clamped to 0.
    light.Direction = {0, 0, 1}; // into the screen, away from the viewer
    dev->SetLight(0, &light);
    dev->LightEnable(0, 1);
    // Three quads whose normals make 0, 60 and 90+ degrees with the way to the light.
    const float n[3][3] = {{0, 0, -1}, {0.8660254f, 0, -0.5f}, {0, 0, 1}};
    std::vector<VtxN> v;
    for (int q = 0; q < 3; ++q) {
        // The quads are 16 pixels wide at x = 0, 20 and 40, with 4-pixel gaps, and all of them fit
        // inside W = 64.
        const float x0 = q * 20.0f, x1 = x0 + 16;
        const float p[6][2] = {{x0, 0}, {x1, 0}, {x0, 16}, {x1, 0}, {x1, 16}, {x0, 16}};
        for (auto& c : p) v.push_back(VtxN{c[0], c[1], 0.5f, n[q][0], n[q][1], n[q][2], 0xFFFF8040u});
    }
    void* p = nullptr;
    // A size of 0 locks the whole 64-vertex buffer. The 18 vertices copied fit in it.
    nb->Lock(0, 0, &p, D3DLOCK_DISCARD);
    std::memcpy(p, v.data(), v.size() * sizeof(VtxN));
    nb->Unlock();
    dev->SetFVF(0x52);
    dev->SetStreamSource(0, nb, 0, sizeof(VtxN));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 6), D3D_OK);
    auto px = Read();
    const double ambient = 0x20;
    const double colour[3] = {0xFF, 0x80, 0x40};
    const double lambert[3] = {1.0, 0.5, 0.0};
    for (int q = 0; q < 3; ++q) {
        // Samples the middle of quad q, at (20q + 8, 8), well away from its edges.
        const uint32_t got = px[8 * W + q * 20 + 8];
        const int shifts[3] = {16, 8, 0};
        for (int ch = 0; ch < 3; ++ch) {
            // The first quad's red channel is 32 + 255, which is capped at 255. The third quad
            // gets only the 32 from ambient on every channel.
            const double want = std::min(255.0, ambient + lambert[q] * colour[ch]);
            EXPECT_NEAR((double)((got >> shifts[ch]) & 0xFF), want, 1.5) << "quad " << q << " channel " << ch;
        }
    }
    nb->Release();
}

TEST_F(DeviceTest, FlatShadingTakesTheFirstVertexColour)
{
    // Samples only pixels with x + y < 20, well inside the triangle's x + y <= 40, so edge
    // coverage cannot affect the result. Every one of them must be the first vertex's red.
    dev->SetRenderState(D3DRS_SHADEMODE, 1);
    Draw(D3DPT_TRIANGLELIST, {{0, 0, 0, 0xFFFF0000u}, {40, 0, 0, 0xFF00FF00u}, {0, 40, 0, 0xFF0000FFu}}, 1);
    auto px = Read();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20 - y; ++x) ASSERT_EQ(px[y * W + x], 0xFFFF0000u) << x << "," << y;
}

TEST_F(DeviceTest, StencilLimitsDrawingToWhatWasMarked)
{
    // The stencil holds whatever was there before, so it is zeroed before the first pass.
    dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    dev->SetRenderState(D3DRS_STENCILENABLE, 1);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    dev->SetRenderState(D3DRS_STENCILREF, 1);
    // The first pass writes the stencil reference 1 over the square but leaves the colour target
    // black.
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    // A square from (10, 10) to (20, 20) with edges on pixel centres. The top-left rule keeps
    // pixels 10 to 19 on each axis, which is 100 pixels.
    Draw(D3DPT_TRIANGLELIST, {{10, 10, 0, 0}, {20, 10, 0, 0}, {10, 20, 0, 0}, {20, 10, 0, 0}, {20, 20, 0, 0}, {10, 20, 0, 0}}, 2);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // The full-screen white quad passes only where the stencil equals 1. That means exactly the
    // 100 marked pixels turn white, which is what the lit count checks.
    Draw(D3DPT_TRIANGLELIST,
         {{0, 0, 0, 0xFFFFFFFFu}, {64, 0, 0, 0xFFFFFFFFu}, {0, 48, 0, 0xFFFFFFFFu},
          {64, 0, 0, 0xFFFFFFFFu}, {64, 48, 0, 0xFFFFFFFFu}, {0, 48, 0, 0xFFFFFFFFu}},
         2);
    auto px = Read();
    int lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
            lit += px[y * W + x] == 0xFFFFFFFFu;
            if (inside) {
                ASSERT_EQ(px[y * W + x], 0xFFFFFFFFu) << x << "," << y;
            }
        }
    EXPECT_EQ(lit, 100);
}

TEST_F(DeviceTest, ViewportLimitsDrawingAndClears)
{
    // The viewport's X, Y, width, height, MinZ and MaxZ. It covers pixels 8 to 23 across and 4 to
    // 15 down.
    D3DVIEWPORT9 vp{8, 4, 16, 12, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    // With no rectangles, Clear affects only the viewport, so 16 * 12 = 192 pixels turn green and
    // the rest stay black from SetUp.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    auto px = Read();
    int green = 0;
    for (uint32_t c : px) green += c == 0xFF00FF00u;
    EXPECT_EQ(green, 16 * 12);
    EXPECT_EQ(px[4 * W + 8], 0xFF00FF00u);
    // The pixel just above the viewport's top-left corner keeps the black from SetUp.
    EXPECT_EQ(px[3 * W + 8], 0xFF000000u);
    // Columns 60 to 67 run past W = 64, so the read is refused.
    EXPECT_FALSE(dev->ReadTargetPixels(60, 0, 8, 1, px.data())); // leaves the target
}

} // namespace

namespace {

// Vertex layout with texture coordinates after the colour, used with its own FVF code for the
// textured quad.
struct VtxT {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Adds helpers for drawing into targets whose size differs from the back buffer.
class TargetTest : public DeviceTest {
protected:
    // Projection for a target of w x h pixels: vertex (x, y) at screen (x, y).
    void ScreenProjection(float w, float h)
    {
        D3DMATRIX proj{};
        proj.m[0] = 2.0f / w, proj.m[5] = -2.0f / h, proj.m[10] = 1.0f;
        proj.m[12] = -1.0f, proj.m[13] = 1.0f, proj.m[15] = 1.0f;
        dev->SetTransform(D3DTS_PROJECTION, &proj);
    }
    // A rectangle covering pixels [x1, x2) x [y1, y2).
    void Rect(float x1, float y1, float x2, float y2, uint32_t c)
    {
        // Moving each edge half a pixel puts it between pixel centres. Rect(0, 0, 8, 4) spans -0.5
        // to 7.5 and -0.5 to 3.5, which is exactly 8 x 4 pixels.
        x1 -= 0.5f, y1 -= 0.5f, x2 -= 0.5f, y2 -= 0.5f;
        // Draw uses the Vtx buffer, so the FVF is reset in case a test switched it.
        dev->SetFVF(0x42);
        Draw(D3DPT_TRIANGLELIST, {{x1, y1, 0, c}, {x2, y1, 0, c}, {x1, y2, 0, c}, {x2, y1, 0, c}, {x2, y2, 0, c}, {x1, y2, 0, c}}, 2);
    }
};

TEST_F(TargetTest, ATextureTargetKeepsItsRowsTopDownWhenDrawnAgain)
{
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    IDirect3DSurface9* surf = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &surf), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // A null target 0 is rejected. The call must fail without changing the target, because the
    // next step sets the texture surface.
    EXPECT_EQ(dev->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);

    // Into the texture: a red block in its top-left corner, a green one bottom-right.
    ASSERT_EQ(dev->SetRenderTarget(0, surf), D3D_OK);
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u); // the viewport follows target 0
    EXPECT_EQ(vp.Height, 16u);
    ScreenProjection(32, 16);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // With the blue clear, the texture now has red at pixels (0..7, 0..3), green at (24..31,
    // 12..15), and blue everywhere else.
    Rect(0, 0, 8, 4, 0xFFFF0000u);
    Rect(24, 12, 32, 16, 0xFF00FF00u);
    std::vector<uint32_t> rt(32 * 16);
    ASSERT_TRUE(dev->ReadTargetPixels(0, 0, 32, 16, rt.data()));
    EXPECT_EQ(rt[0], 0xFFFF0000u);
    EXPECT_EQ(rt[15 * 32 + 31], 0xFF00FF00u);
    EXPECT_EQ(rt[8 * 32 + 16], 0xFF0000FFu);

    // Back to the back buffer; draw the texture at its size at (10, 20).
    ASSERT_EQ(dev->SetRenderTarget(0, back), D3D_OK);
    ScreenProjection(W, H);
    IDirect3DVertexBuffer9* tb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(6 * sizeof(VtxT), D3DUSAGE_DYNAMIC, 0x142, D3DPOOL_SYSTEMMEM, &tb, nullptr), D3D_OK);
    // The edges lie half a pixel outside centres, so the quad covers pixels 10 to 41 and 20 to 35.
    // Pixel 10 + i lands at u = (i + 0.5) / 32, the centre of texel i, so the copy should match rt
    // exactly.
    const float x1 = 9.5f, y1 = 19.5f, x2 = x1 + 32, y2 = y1 + 16;
    const VtxT q[6] = {{x1, y1, 0, 0xFFFFFFFFu, 0, 0}, {x2, y1, 0, 0xFFFFFFFFu, 1, 0}, {x1, y2, 0, 0xFFFFFFFFu, 0, 1},
                       {x2, y1, 0, 0xFFFFFFFFu, 1, 0}, {x2, y2, 0, 0xFFFFFFFFu, 1, 1}, {x1, y2, 0, 0xFFFFFFFFu, 0, 1}};
    void* p = nullptr;
    tb->Lock(0, 0, &p, D3DLOCK_DISCARD);
    std::memcpy(p, q, sizeof q);
    tb->Unlock();
    dev->SetTexture(0, tex);
    dev->SetFVF(0x142);
    dev->SetStreamSource(0, tb, 0, sizeof(VtxT));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    auto px = Read();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(px[(20 + y) * W + 10 + x], rt[y * 32 + x]) << x << "," << y;

    // A copy of the target onto the back buffer lands the same way up.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    RECT to{0, 0, 32, 16};
    // Copies the whole 32 x 16 surface to the back buffer's top-left corner, at the same size and
    // with point filtering.
    ASSERT_EQ(dev->StretchRect(surf, nullptr, back, &to, D3DTEXF_POINT), D3D_OK);
    px = Read();
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[15 * W + 31], 0xFF00FF00u);
    // (40, 20) was inside the textured quad drawn earlier. Finding black there shows the clear
    // removed that drawing and the copy did not reach it.
    EXPECT_EQ(px[20 * W + 40], 0xFF000000u);

    // Unbinds the texture and the textured buffer before releasing them, and leaves the fixture's
    // buffer bound again for later draws.
    dev->SetTexture(0, nullptr);
    dev->SetStreamSource(0, vb, 0, sizeof(Vtx));
    tb->Release();
    surf->Release();
    back->Release();
    tex->Release();
}

TEST_F(TargetTest, MultisampledTargetResolvesThroughStretchRect)
{
    IDirect3DSurface9* ms = nullptr;
    // A 4-sample render target paired with a depth buffer of the same sample count. It is not
    // lockable, so it can only be read through a resolve.
    ASSERT_EQ(dev->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, 4, 0, 0, &ms, nullptr), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, 4, 0, 0, &depth, nullptr), D3D_OK);
    IDirect3DSurface9 *oldTarget = nullptr, *oldDepth = nullptr;
    // These getters hand back references that must be released. Both are restored and released at
    // the end.
    dev->GetRenderTarget(0, &oldTarget);
    dev->GetDepthStencilSurface(&oldDepth);
    dev->SetRenderTarget(0, ms);
    dev->SetDepthStencilSurface(depth);
    ScreenProjection(16, 16);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    dev->SetFVF(0x42);
    // The triangle covers x + y < 16. Pixel (2, 2) is fully inside it, (14, 14) is fully outside,
    // and pixels on the diagonal are only partly covered.
    Draw(D3DPT_TRIANGLELIST, {{0, 0, 0, 0xFFFFFFFFu}, {16, 0, 0, 0xFFFFFFFFu}, {0, 16, 0, 0xFFFFFFFFu}}, 1);
    std::vector<uint32_t> px(16 * 16);
    EXPECT_FALSE(dev->ReadTargetPixels(0, 0, 16, 16, px.data())); // multisampled: resolve first
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    IDirect3DSurface9* resolved = nullptr;
    tex->GetSurfaceLevel(0, &resolved);
    // Resolving into a single-sample surface averages the samples. Making that surface the target
    // lets ReadTargetPixels read it.
    ASSERT_EQ(dev->StretchRect(ms, nullptr, resolved, nullptr, D3DTEXF_NONE), D3D_OK);
    dev->SetRenderTarget(0, resolved);
    ASSERT_TRUE(dev->ReadTargetPixels(0, 0, 16, 16, px.data()));
    EXPECT_EQ(px[2 * 16 + 2], 0xFFFFFFFFu);
    EXPECT_EQ(px[14 * 16 + 14], 0xFF000000u);
    int partial = 0;
    // Counts pixels whose blue channel lies strictly between 0 and 255, which only averaged
    // samples on the edge can produce.
    for (uint32_t c : px) partial += (c & 0xFF) != 0 && (c & 0xFF) != 0xFF;
    EXPECT_GT(partial, 0); // the diagonal edge is blended
    dev->SetRenderTarget(0, oldTarget);
    dev->SetDepthStencilSurface(oldDepth);
    // Releases the surfaces, the texture and the two references taken from the getters, after the
    // original target and depth buffer are back in place.
    for (IDirect3DUnknown9* o : std::initializer_list<IDirect3DUnknown9*>{ms, depth, resolved, tex, oldTarget, oldDepth})
        o->Release();
}

} // namespace
