// Vertex formats: the table of ids, element offsets and the device
// declaration made from them, and drawing through the batch with a format id.
#include <cstring>

#include "GraphicsFixture.h"
#include "graphics/state/VertexFormat.h"

namespace {

CVertexFormat* Make(std::initializer_list<std::pair<int, int>> elements)
{
    auto* f = new CVertexFormat();
    uint32_t bit = 1;
    for (auto [type, usage] : elements) {
        f->AddElement(type, usage, bit);
        bit <<= 1;
    }
    VertexFormat_Register(f);
    EXPECT_TRUE(f->CreateDeclaration());
    return f;
}

std::vector<D3DVERTEXELEMENT9> Declaration(CVertexFormat* f)
{
    uint32_t n = 0;
    EXPECT_EQ(f->m_Declaration->GetDeclaration(nullptr, &n), D3D_OK);
    std::vector<D3DVERTEXELEMENT9> e(n);
    f->m_Declaration->GetDeclaration(e.data(), &n);
    return e;
}

bool Same(const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(GraphicsTest, FormatIdsComeFromTheLowestFreeSlot)
{
    CVertexFormat* a = Make({{VT_FLOAT2, VU_POSITION}});
    CVertexFormat* b = Make({{VT_FLOAT3, VU_POSITION}});
    EXPECT_EQ(a->m_ID, 0x1000000);
    EXPECT_EQ(b->m_ID, 0x1000001);
    EXPECT_EQ(VertexFormat_Get(0x1000001), b);
    VertexFormat_Destroy(a);
    for (int32_t id : {0x1000000, 5, 0, -1, 0x1000002, 0x7FFFFFFF, (int32_t)0x81000000})
        EXPECT_EQ(VertexFormat_Get(id), nullptr) << std::hex << id;
    CVertexFormat* c = Make({});
    EXPECT_EQ(c->m_ID, 0x1000000);
    EXPECT_EQ(c->m_Stride, 0);
    EXPECT_EQ(g_VertexFormatCount, 2);
    VertexFormat_FreeAll();
    EXPECT_EQ(g_VertexFormatCount, 0);
    EXPECT_EQ(VertexFormat_Get(0x1000001), nullptr);
}

TEST_F(GraphicsTest, ElementsLieBackToBackAndMakeTheDeclaration)
{
    CVertexFormat* f = Make({{VT_FLOAT2, VU_POSITION}, {VT_COLOUR, VU_COLOUR}, {VT_FLOAT2, VU_TEXCOORD}});
    EXPECT_EQ(f->m_Elements[1].offset, 8);
    EXPECT_EQ(f->m_Elements[2].offset, 12);
    EXPECT_EQ(f->m_Stride, 20);
    EXPECT_EQ(f->m_ElementMask, 7u);
    auto e = Declaration(f);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(Same(e[0], D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}));
    EXPECT_TRUE(Same(e[1], D3DVERTEXELEMENT9{0, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0}));
    EXPECT_TRUE(Same(e[2], D3DVERTEXELEMENT9{0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}));
    EXPECT_TRUE(Same(e[3], D3DDECL_END));

    // Usage indices count per engine usage: two texture coordinates get 0
    // and 1; usages 5 and 6 both become blend weights of index 0.
    CVertexFormat* g = Make({{VT_FLOAT2, VU_TEXCOORD}, {VT_FLOAT4, 5}, {VT_UBYTE4, 6}, {VT_FLOAT2, VU_TEXCOORD},
                             {VT_FLOAT1, 12}});
    e = Declaration(g);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[3].UsageIndex, 1);
    EXPECT_EQ(e[1].Usage, D3DDECLUSAGE_BLENDWEIGHT);
    EXPECT_EQ(e[2].Usage, D3DDECLUSAGE_BLENDWEIGHT);
    EXPECT_EQ(e[1].UsageIndex + e[2].UsageIndex, 0);
    EXPECT_EQ(e[2].Type, D3DDECLTYPE_UBYTE4);
    EXPECT_EQ(e[4].Usage, D3DDECLUSAGE_FOG);
    EXPECT_EQ(e[4].Offset, 8 + 16 + 4 + 8);
    EXPECT_EQ(g->m_Stride, 40);
    VertexFormat_FreeAll();
}

TEST_F(GraphicsTest, TheDeviceRefusesDeclarationsItCannotRead)
{
    const D3DVERTEXELEMENT9 bad[][2] = {
        {{1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END},  // stream 1
        {{0, 0, 9, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END},                   // unknown type
        {{0, 0, D3DDECLTYPE_FLOAT2, 0, 14, 0}, D3DDECL_END},                     // unknown usage
    };
    for (const auto& d : bad) {
        IDirect3DVertexDeclaration9* out = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
        EXPECT_EQ(g_Device->CreateVertexDeclaration(d, &out), D3DERR_INVALIDCALL);
        EXPECT_EQ(out, nullptr);
    }
}

// Vertices in a script's own layout reach the same pixels as the fixed
// layouts: the position need not come first, and a format without colour
// draws white.
TEST_F(GraphicsTest, BatchDrawsVerticesInAFormatsLayout)
{
    struct ColourFirst {
        uint32_t colour;
        float x, y, z;
    };
    CVertexFormat* colourFirst = Make({{VT_COLOUR, VU_COLOUR}, {VT_FLOAT3, VU_POSITION}});
    CVertexFormat* plain = Make({{VT_FLOAT2, VU_POSITION}});
    ASSERT_EQ(GR_D3D_VertexSize(colourFirst->m_ID), 16);
    const int64_t draws = g_D3D9_DrawCalls;

    auto* v = static_cast<ColourFirst*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, colourFirst->m_ID, 6));
    ASSERT_NE(v, nullptr);
    const uint32_t green = 0xFF00FF00u;
    v[0] = {green, 10, 10, 0}, v[1] = {green, 20, 10, 0}, v[2] = {green, 10, 20, 0};
    v[3] = {green, 20, 10, 0}, v[4] = {green, 20, 20, 0}, v[5] = {green, 10, 20, 0};
    auto* p = static_cast<float*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, plain->m_ID, 3));
    ASSERT_NE(p, nullptr);
    const float tri[6] = {40, 30, 50, 30, 40, 40};
    std::memcpy(p, tri, sizeof tri);
    auto px = Read();
    EXPECT_EQ(g_D3D9_DrawCalls - draws, 2); // a format id never appends to another batch
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inQuad = x >= 10 && x < 20 && y >= 10 && y < 20;
            // The triangle's pixels: centres inside x >= 40, y >= 30, x + y < 80.
            const bool inTri = x >= 40 && y >= 30 && (x + 0.5f) + (y + 0.5f) < 80.0f;
            const uint32_t want = inQuad ? green : inTri ? 0xFFFFFFFFu : 0xFF000000u;
            if (x + y == 79) continue; // centres on the slanted edge: the fill rule's tests cover them
            ASSERT_EQ(px[y * W + x], want) << x << "," << y;
        }

    // A deleted format reserves nothing. Its id goes to the next format,
    // whose wider vertices get buffers of their own stride, not the pooled
    // ones cut for the old layout.
    const int id = plain->m_ID;
    VertexFormat_Destroy(plain);
    EXPECT_EQ(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, id, 3), nullptr);
    for (int i = 0; i < 8; ++i) GR_D3D_EndFrame(); // the pooled buffers rest and are free again
    CVertexFormat* wide = Make({{VT_FLOAT4, VU_TEXCOORD}, {VT_FLOAT3, VU_POSITION}, {VT_COLOUR, VU_COLOUR}});
    ASSERT_EQ(wide->m_ID, id);
    struct Wide {
        float u[4];
        float x, y, z;
        uint32_t colour;
    };
    const int n = 16384 / 3 * 3; // fills a pooled buffer of the smallest size
    auto* w = static_cast<Wide*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, id, n));
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < n; ++i) w[i] = Wide{{0, 0, 0, 0}, 30.0f + (i % 3 == 1) * 4, 2.0f + (i % 3 == 2) * 4, 0, 0xFFFF0000u};
    px = Read();
    EXPECT_EQ(px[3 * W + 30], 0xFFFF0000u);
    VertexFormat_FreeAll();
}

} // namespace
