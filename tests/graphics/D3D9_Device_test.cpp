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

constexpr int W = 64, H = 48;

struct Vtx {
    float x, y, z;
    uint32_t colour;
};

class DeviceTest : public ::testing::Test {
protected:
    GLTestWindow win;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(win.Open(W, H));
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
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, win.window, 0x42, &pp, &dev), D3D_OK);
        ASSERT_EQ(dev->CreateVertexBuffer(4096 * sizeof(Vtx), D3DUSAGE_DYNAMIC, 0x42, D3DPOOL_SYSTEMMEM, &vb, nullptr), D3D_OK);
        // Screen-space projection: a vertex at (x, y) lands on Direct3D
        // screen position (x, y), where pixel (i, j) has its centre at (i, j).
        D3DMATRIX proj{};
        proj.m[0] = 2.0f / W;
        proj.m[5] = -2.0f / H;
        proj.m[10] = 1.0f;
        proj.m[12] = -1.0f;
        proj.m[13] = 1.0f;
        proj.m[15] = 1.0f;
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetFVF(0x42);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    void TearDown() override
    {
        if (vb) vb->Release();
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }

    void Draw(D3DPRIMITIVETYPE kind, const std::vector<Vtx>& v, uint32_t prims)
    {
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, (uint32_t)(v.size() * sizeof(Vtx)), &p, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(p, v.data(), v.size() * sizeof(Vtx));
        vb->Unlock();
        dev->SetStreamSource(0, vb, 0, sizeof(Vtx));
        ASSERT_EQ(dev->DrawPrimitive(kind, 0, prims), D3D_OK);
    }

    std::vector<uint32_t> Read()
    {
        std::vector<uint32_t> px(W * H);
        EXPECT_TRUE(dev->ReadTargetPixels(0, 0, W, H, px.data()));
        return px;
    }
};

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
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        std::vector<Vtx> v(c.t, c.t + 3);
        for (auto& x : v) x.colour = 0xFFFFFFFFu;
        Draw(D3DPT_TRIANGLELIST, v, 1);
        auto px = Read();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool want = Covered(c.t, (float)x, (float)y);
                bool got = px[y * W + x] == 0xFFFFFFFFu;
                if (want != got && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " want " << want << " got " << std::hex << px[y * W + x]
                                  << " triangle (" << c.t[0].x << "," << c.t[0].y << ")";
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
