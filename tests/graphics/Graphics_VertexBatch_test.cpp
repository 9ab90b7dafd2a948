// What the vertex batch merges and what it splits, counted in draw calls,
// and the pool's buffer sizes and reuse.
#include <cstring>

#include "GraphicsFixture.h"
#include "RasterRules.h"
#include "common/KeepGlobal.h"
#include "graphics/state/TexturesM.h"

namespace {

// Device draw calls made while `body` runs (the batch flushed at the end).
template <typename F>
int64_t DrawsOf(F body)
{
    GraphicsFlush();
    const int64_t before = g_D3D9_DrawCalls;
    body();
    GraphicsFlush();
    return g_D3D9_DrawCalls - before;
}

class BatchTest : public GraphicsTest {
protected:
    IDirect3DTexture9* tex = nullptr;
    SDeviceTexture page{};
    SDeviceTexture other{};

    void SetUp() override
    {
        GraphicsTest::SetUp();
        ASSERT_EQ(g_Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        page.texture = tex;
        other.texture = tex;
    }
    void TearDown() override
    {
        GraphicsFlush();
        TexturesM_SetTexture(0, nullptr);
        if (tex) tex->Release();
        GraphicsTest::TearDown();
    }

    static void Sprite(SDeviceTexture* t, float x, float y)
    {
        auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, t, 24, 6));
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 6; ++i) v[i] = V24{x, y, 0, 0xFFFFFFFFu, 0, 0};
    }
};

TEST_F(BatchTest, QuadsFromOneTextureMergeIntoOneDraw)
{
    for (int n : {1, 2, 100, 2000}) {
        EXPECT_EQ(DrawsOf([&] {
                      for (int i = 0; i < n; ++i) Sprite(&page, (float)i, 0);
                  }),
                  1)
            << n << " quads";
    }
    // Adjacent memory: the second request continues the first.
    GraphicsFlush();
    auto* a = static_cast<uint8_t*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &page, 24, 3));
    auto* b = static_cast<uint8_t*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &page, 24, 3));
    EXPECT_EQ(b, a + 3 * 24);
    GR_D3D_ReturnVerts(6);
}

TEST_F(BatchTest, EveryChangeOfTextureKindLayoutOrStateSplitsTheBatch)
{
    // Alternating textures: one draw per sprite.
    EXPECT_EQ(DrawsOf([&] {
                  for (int i = 0; i < 10; ++i) Sprite(i % 2 ? &other : &page, 0, 0);
              }),
              10);
    // Alternating blend modes: one draw per sprite.
    EXPECT_EQ(DrawsOf([&] {
                  for (int i = 0; i < 10; ++i) {
                      GR_SetBlendMode(i % 2);
                      Sprite(&page, 0, 0);
                  }
                  GR_SetBlendMode(0);
              }),
              10);
    // A state changed and changed back before the next request costs nothing.
    EXPECT_EQ(DrawsOf([&] {
                  for (int i = 0; i < 10; ++i) {
                      GR_SetBlendMode(1);
                      GR_SetBlendMode(0);
                      Sprite(&page, 0, 0);
                  }
              }),
              1);
    // Another primitive kind or layout starts a new batch; 16, 24 and 36 are layouts.
    EXPECT_EQ(DrawsOf([&] {
                  Sprite(&page, 0, 0);
                  GR_D3D_AllocVerts(D3DPT_LINELIST, &page, 24, 2);
                  Sprite(&page, 0, 0);
                  GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, &page, 16, 3);
              }),
              4);
}

TEST_F(BatchTest, StripsAndFansNeverMerge)
{
    EXPECT_EQ(DrawsOf([&] {
                  GR_D3D_AllocVerts(D3DPT_TRIANGLESTRIP, nullptr, 16, 4);
                  GR_D3D_AllocVerts(D3DPT_TRIANGLESTRIP, nullptr, 16, 4);
                  GR_D3D_AllocVerts(D3DPT_TRIANGLEFAN, nullptr, 16, 4);
                  GR_D3D_AllocVerts(D3DPT_LINESTRIP, nullptr, 16, 4);
                  GR_D3D_AllocVerts(D3DPT_LINESTRIP, nullptr, 16, 4);
              }),
              5);
    // The request after a strip starts a batch of its own as well.
    EXPECT_EQ(DrawsOf([&] {
                  GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3);
                  GR_D3D_AllocVerts(D3DPT_TRIANGLESTRIP, nullptr, 16, 4);
                  GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3);
                  GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3);
              }),
              3);
}

TEST_F(BatchTest, ARenderStateChangeSplitsAndTheSecondDrawSeesIt)
{
    GR_SetAlphaBlendEnable(false);
    Quad(0, 0, 8, 8, 0xFFFF0000u);
    GR_SetColourWriteEnable(false, true, true, true);
    Quad(0, 0, 8, 8, 0xFF00FF00u); // red is not written: stays from the first quad
    auto px = Read();
    EXPECT_EQ(px[4 * W + 4], 0xFFFFFF00u);
}

TEST_F(BatchTest, PoolBuffersAreSizedAndGoRoundInsteadOfGrowing)
{
    // A request larger than the minimum gets a buffer of exactly that size.
    GraphicsFlush();
    GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 20001);
    ASSERT_NE(g_BatchBuffer, nullptr);
    EXPECT_EQ(g_BatchBuffer->m_Capacity, 20001);
    CDeviceVertexBuffer* big = g_BatchBuffer;
    GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 24, 3);
    EXPECT_EQ(g_BatchBuffer->m_Capacity, 16384);
    // Frame after frame, three times as many vertices as the buffer holds
    // go through that one buffer: the next frame takes it again, and within
    // a frame a request it has no room for starts it again from its first
    // vertex. No buffer is made for them.
    const int32_t created = g_PoolBuffersCreated;
    for (int frame = 0; frame < 6; ++frame) {
        End_Frame(false);
        Start_Frame();
        for (int k = 0; k < 3; ++k) {
            void* v = GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 20001);
            ASSERT_NE(v, nullptr);
            std::memset(v, 0, 20001 * sizeof(V16)); // triangles of no area
            EXPECT_EQ(g_BatchBuffer, big) << "frame " << frame << ", request " << k;
            EXPECT_EQ(big->m_Used, 20001);
            GraphicsFlush();
        }
    }
    EXPECT_EQ(g_PoolBuffersCreated, created);
}

TEST_F(BatchTest, AFullBufferStartsAgainAndTheDrawsFromItKeepTheirPixels)
{
    // A red quad, then triangles of no area up to the buffer's last
    // vertex; the green quad after them finds no room, and the buffer
    // starts again under it. What was drawn from its old contents stays.
    GraphicsFlush();
    Quad(0, 0, 8, 8, 0xFFFF0000u);
    CDeviceVertexBuffer* buffer = g_BatchBuffer;
    ASSERT_NE(buffer, nullptr);
    int fill = buffer->m_Capacity - buffer->m_Used;
    fill -= fill % 3;
    void* v = GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, fill);
    ASSERT_NE(v, nullptr);
    std::memset(v, 0, (size_t)fill * sizeof(V16));
    ASSERT_LT(buffer->m_Capacity - buffer->m_Used, 6);
    Quad(16, 0, 24, 8, 0xFF00FF00u);
    EXPECT_EQ(g_BatchBuffer, buffer);
    EXPECT_EQ(buffer->m_Used, 6);
    auto px = Read();
    EXPECT_EQ(px[4 * W + 4], 0xFFFF0000u);
    EXPECT_EQ(px[4 * W + 20], 0xFF00FF00u);
}

TEST_F(BatchTest, AListLongerThanTheDriversShareIsDrawnWhole)
{
    // 768 quads of 2 x 2 pixels over the whole target, each its own colour,
    // in one batch: 4,608 vertices, more than the device hands the driver at
    // once (D3D9_FLUSH_VERTICES), so the draw is made in parts; every quad,
    // on either side of a part's end, has its pixels.
    static_assert(W / 2 * (H / 2) * 6 > (int)D3D9_FLUSH_VERTICES, "the quads need more than one part");
    auto colour = [](int i, int j) { return 0xFF000000u | (uint32_t)(i * 4) << 8 | (uint32_t)(j * 8); };
    EXPECT_EQ(DrawsOf([&] {
                  for (int j = 0; j < H / 2; ++j)
                      for (int i = 0; i < W / 2; ++i)
                          Quad((float)(2 * i), (float)(2 * j), (float)(2 * i + 2), (float)(2 * j + 2), colour(i, j));
              }),
              1);
    auto px = Read();
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) wrong += px[(size_t)y * W + x] != colour(x / 2, y / 2);
    EXPECT_EQ(wrong, 0);
}

TEST_F(BatchTest, OneDrawPerBufferUsesEachPooledBufferOnce)
{
    // The switch and the pool's smaller minimum it brings are this test's.
    KeepGlobal keepSwitch(g_OneDrawPerBuffer);
    KeepGlobal keepMinimum(g_PoolMinVerts);
    g_OneDrawPerBuffer = 1;
    End_Frame(false); // the next frame's pool buffers hold 4096 vertices at least
    Start_Frame();
    GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3);
    CDeviceVertexBuffer* first = g_BatchBuffer;
    GraphicsFlush();
    GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3);
    EXPECT_NE(g_BatchBuffer, first);
    EXPECT_EQ(first->m_Used, first->m_Capacity);
    EXPECT_EQ(g_BatchBuffer->m_Capacity, 4096);
}

TEST_F(BatchTest, PrimitiveCountsFollowTheKind)
{
    // A line strip of n vertices is n - 1 lines; a list of 7 vertices is 2 triangles.
    GraphicsFlush();
    auto* v = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_LINESTRIP, nullptr, 16, 4));
    v[0] = V16{1.5f, 1.5f, 0, 0xFFFFFFFFu}, v[1] = V16{11.5f, 1.5f, 0, 0xFFFFFFFFu};
    v[2] = V16{11.5f, 11.5f, 0, 0xFFFFFFFFu}, v[3] = V16{1.5f, 11.5f, 0, 0xFFFFFFFFu};
    auto* t = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 7));
    Tri(t, 20, 0, 30, 0, 20, 10, 0xFFFF0000u);
    Tri(t + 3, 40, 0, 50, 0, 40, 10, 0xFFFF0000u);
    t[6] = V16{60, 40, 0, 0xFF00FF00u};
    auto px = Read();
    int lineLit = 0, triLit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x) lineLit += px[y * W + x] == 0xFFFFFFFFu;
    for (uint32_t c : px) triLit += c == 0xFFFF0000u;
    EXPECT_EQ(lineLit, 30); // three sides of 10 pixels, the strip left open
    // Each triangle, as the fill rule gives it (screen = room - 0.5).
    const RasterPoint t0[3] = {{19.5f, -0.5f}, {29.5f, -0.5f}, {19.5f, 9.5f}};
    int want = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) want += TriangleCovers(t0, (float)x, (float)y);
    EXPECT_EQ(triLit, 2 * want);
    EXPECT_EQ(px[40 * W + 60], 0xFF000000u); // the seventh vertex draws nothing
}

} // namespace

namespace {

TEST_F(BatchTest, FrozenBuffersUploadAndDrawInOneCall)
{
    CDeviceVertexBuffer frozen;
    EXPECT_EQ(frozen.Create(0x42, 6, 0), 1);
    const V16 quad[6] = {{0, 0, 0, 0xFF00FFFFu}, {8, 0, 0, 0xFF00FFFFu}, {0, 8, 0, 0xFF00FFFFu},
                         {8, 0, 0, 0xFF00FFFFu}, {8, 8, 0, 0xFF00FFFFu}, {0, 8, 0, 0xFF00FFFFu}};
    frozen.Upload(quad, 1000); // cut to the buffer's size
    EXPECT_EQ(DrawsOf([&] { GR_D3D_DrawDeviceBuffer(D3DPT_TRIANGLELIST, 6, nullptr, &frozen); }), 1);
    auto px = Read();
    EXPECT_EQ(px[4 * W + 4], 0xFF00FFFFu);
    EXPECT_EQ(px[4 * W + 9], 0xFF000000u);
    EXPECT_EQ(DrawsOf([&] { GR_D3D_DrawDeviceBuffer(D3DPT_TRIANGLELIST, 0, nullptr, &frozen); }), 0);
    frozen.ReleaseBuffer();
}

TEST_F(GraphicsTest, StencilStatesThroughTheCache)
{
    g_RenderStates.SetRenderState(RS_STENCILENABLE, 1);
    g_RenderStates.SetRenderState(RS_STENCILFUNC, 8);
    g_RenderStates.SetRenderState(RS_STENCILPASS, 3); // replace
    g_RenderStates.SetRenderState(RS_STENCILREF, 7);
    g_RenderStates.SetRenderState(RS_COLORWRITEENABLE, 0);
    Quad(4, 4, 12, 12, 0xFFFFFFFFu);
    g_RenderStates.SetRenderState(RS_COLORWRITEENABLE, 15);
    g_RenderStates.SetRenderState(RS_STENCILFUNC, 6); // not equal
    g_RenderStates.SetRenderState(RS_STENCILPASS, 1);
    Quad(0, 0, 16, 16, 0xFFFF0000u);
    auto px = Read();
    EXPECT_EQ(px[8 * W + 8], 0xFF000000u);
    EXPECT_EQ(px[1 * W + 1], 0xFFFF0000u);
}

} // namespace
