// The 3D primitive builder and shapes: vertex colours and their marks,
// flushing a full builder with strips and fans carried on, texture-page
// mapping, the geometry each shape makes, and shapes drawn on llvmpipe.
#include <cmath>
#include <functional>

#include "Graphics3DFixture.h"

namespace {

using Graphics3D = Graphics3DTest;

S3DVertex Numbered(int i) { return S3DVertex{(float)i, 0, 0, 0, 0, 0, 0, 0, 0}; }

// The triangles (as vertex numbers) of a primitive of n numbered vertices
// expanded as the recorder expands it.
std::vector<int> Expected(int kind, int n)
{
    std::vector<int> out;
    if (kind == 5)
        for (int i = 0; i + 2 < n; ++i) {
            if (i % 2 == 0) out.insert(out.end(), {i, i + 1, i + 2});
            else out.insert(out.end(), {i + 2, i + 1, i});
        }
    if (kind == 6)
        for (int j = 1; j + 1 < n; ++j) out.insert(out.end(), {0, j, j + 1});
    if (kind == 3)
        for (int i = 0; i + 1 < n; ++i) out.insert(out.end(), {i, i + 1});
    return out;
}

std::vector<int> Numbers(const SRecordedList& l)
{
    std::vector<int> out;
    for (int i = 0; i < l.count; ++i) out.push_back((int)l.vertices[i].x);
    return out;
}

TEST_F(Graphics3D, VertexColoursCarryTheirMark)
{
    struct Case {
        const char* what;
        std::function<void()> add;
        uint32_t drawColour;
        uint32_t stored;
    } cases[] = {
        {"explicit red, half alpha", [] { GR_3D_VertexColour(0, 0, 0, 0x0000FF, 0.5f); }, 0xFFFFFFFFu, 0x7FFF0000u},
        {"explicit black, half alpha", [] { GR_3D_VertexColour(0, 0, 0, 0, 0.5f); }, 0xFFFFFFFFu, 0x7F010000u},
        {"explicit blue, alpha above 1", [] { GR_3D_VertexNormalColour(0, 0, 0, 0, 0, 1, 0xFF0000, 7.0f); },
         0xFFFFFFFFu, 0xFF0100FFu},
        {"explicit, negative alpha", [] { GR_3D_VertexTextureColour(0, 0, 0, 0, 0, 0x00FF00, -1.0f); }, 0,
         0x0001FF00u},
        {"draw colour", [] { GR_3D_Vertex(0, 0, 0); }, 0xFF0000FFu, 0xFF0000FEu},
        {"draw colour, even", [] { GR_3D_VertexNormalTexture(0, 0, 0, 0, 0, 1, 0, 0); }, 0x80123456u, 0x80123456u},
    };
    for (const Case& c : cases) {
        g_DrawColour = c.drawColour;
        GR_3D_PrimitiveBegin(D3DPT_POINTLIST, -1);
        c.add();
        ASSERT_EQ(g_Prim3DCount, 1) << c.what;
        EXPECT_EQ(g_Prim3DVertices[0].colour, c.stored) << c.what << std::hex << " got " << g_Prim3DVertices[0].colour;
    }
}

TEST_F(Graphics3D, AFullBuilderFlushesAndCarriesStripsAndFansOn)
{
    // A triangle list stops at 999 vertices: the 1000th starts a new list.
    {
        RecordingCatcher catcher;
        GR_3D_PrimitiveBegin(D3DPT_TRIANGLELIST, -1);
        for (int i = 0; i < 1000; ++i) GR_3D_Vertex((float)i, 0, 0);
        EXPECT_EQ(catcher.Triangles().count, 999);
        EXPECT_EQ(g_Prim3DCount, 1);
        EXPECT_EQ(g_Prim3DVertices[0].x, 999.0f);
        // The one vertex after them makes no triangle: it is left out,
        // where it would join the next triangles recorded.
        GR_3D_PrimitiveEnd();
        EXPECT_EQ(catcher.Triangles().count, 999);
    }
    // Strips, fans and line strips of 1500 vertices come out exactly as one
    // primitive of 1500 would.
    for (int kind : {3, 5, 6}) {
        RecordingCatcher catcher;
        GR_3D_PrimitiveBegin(kind, -1);
        for (int i = 0; i < 1500; ++i) {
            const S3DVertex v = Numbered(i);
            GR_3D_Vertex(v.x, v.y, v.z);
        }
        GR_3D_PrimitiveEnd();
        const SRecordedList& got = kind == 3 ? catcher.Lines() : catcher.Triangles();
        EXPECT_EQ(Numbers(got), Expected(kind, 1500)) << "kind " << kind;
    }
    // After 1000 strip vertices the strip restarts with its last two.
    {
        RecordingCatcher catcher;
        GR_3D_PrimitiveBegin(D3DPT_TRIANGLESTRIP, -1);
        for (int i = 0; i <= 1000; ++i) GR_3D_Vertex((float)i, 0, 0);
        ASSERT_EQ(g_Prim3DCount, 3);
        EXPECT_EQ(g_Prim3DVertices[0].x, 998.0f);
        EXPECT_EQ(g_Prim3DVertices[1].x, 999.0f);
        EXPECT_EQ(g_Prim3DVertices[2].x, 1000.0f);
    }
    // A kind outside 1..6 keeps nothing.
    GR_3D_PrimitiveBegin(7, -1);
    GR_3D_Vertex(0, 0, 0);
    EXPECT_EQ(g_Prim3DCount, 0);
}

TEST_F(Graphics3D, PageEntryCoordinatesAreMappedOntoTheirPage)
{
    const int tex = MakeTexture(256, 256, std::vector<uint32_t>(256 * 256, 0xFFFFFFFFu));
    ASSERT_GE(tex, 0);
    static STexturePageEntry entry{};
    entry.x = 64;
    entry.y = 32;
    entry.width = entry.cropWidth = entry.frameWidth = 32;
    entry.height = entry.cropHeight = entry.frameHeight = 32;
    entry.texture = (int16_t)tex;
    const int32_t handle = Texture_EntryHandle(&entry);

    struct Case {
        int64_t texture;
        float u, v, wantU, wantV;
        int32_t wantTexture;
    } cases[] = {
        {handle, 1, 1, 0.375f, 0.25f, tex},
        {handle, 0, 0, 0.25f, 0.125f, tex},
        {tex, 1, 1, 1, 1, tex},       // a texture id: coordinates as given
        {-1, 0.5f, 2, 0.5f, 2, -1},   // none
        {123456, 0.5f, 2, 0.5f, 2, -1}, // neither a texture nor an entry: none
    };
    for (const Case& c : cases) {
        GR_3D_PrimitiveBegin(D3DPT_TRIANGLELIST, c.texture);
        EXPECT_EQ(g_Prim3DTexture, c.wantTexture) << c.texture;
        GR_3D_VertexTexture(0, 0, 0, c.u, c.v);
        EXPECT_FLOAT_EQ(g_Prim3DVertices[0].u, c.wantU) << c.texture;
        EXPECT_FLOAT_EQ(g_Prim3DVertices[0].v, c.wantV) << c.texture;
    }
    Texture_ForgetEntry(&entry);
}

TEST_F(Graphics3D, ShapesMakeTheirTrianglesWithTheirStepCounts)
{
    struct Case {
        const char* what;
        std::function<void()> draw;
        int triangles;
    } cases[] = {
        {"block", [] { GR_3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1); }, 12},
        {"closed cylinder, steps 1 -> 3", [] { GR_3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 1); }, 4 * 3},
        {"closed cylinder, steps 500 -> 128", [] { GR_3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 500); }, 4 * 128},
        {"open cylinder", [] { GR_3D_DrawCylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 8); }, 16},
        {"closed cone", [] { GR_3D_DrawCone(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 8); }, 16 + 8},
        {"ellipsoid 24: 12 bands of 50 vertices", [] { GR_3D_DrawEllipsoid(0, 0, 0, 1, 1, 1, -1, 1, 1, 24); }, 12 * 48},
        {"wall", [] { GR_3D_DrawWall(0, 0, 0, 1, 1, 1, -1, 1, 1); }, 2},
        {"floor", [] { GR_3D_DrawFloor(0, 0, 0, 1, 1, 1, -1, 1, 1); }, 2},
        {"degenerate wall", [] { GR_3D_DrawWall(3, 4, 0, 3, 4, 9, -1, 1, 1); }, 0},
        {"degenerate floor", [] { GR_3D_DrawFloor(3, 4, 5, 3, 9, 5, -1, 1, 1); }, 0},
    };
    for (const Case& c : cases) {
        RecordingCatcher catcher;
        c.draw();
        EXPECT_EQ(catcher.Triangles().count, 3 * c.triangles) << c.what;
        EXPECT_EQ(catcher.Lines().count + catcher.Points().count, 0) << c.what;
    }
}

TEST_F(Graphics3D, ShapeGeometryFollowsTheBox)
{
    RecordingCatcher catcher;
    GR_3D_DrawEllipsoid(-2, -4, -6, 2, 4, 6, -1, 1, 1, 16);
    // Every vertex lies on the ellipsoid, its normal points the same way.
    const SRecordedList& t = catcher.Triangles();
    ASSERT_GT(t.count, 0);
    for (int i = 0; i < t.count; ++i) {
        const S3DVertex& v = t.vertices[i];
        EXPECT_NEAR(v.x * v.x / 4 + v.y * v.y / 16 + v.z * v.z / 36, 1.0, 1e-4) << i;
        EXPECT_NEAR(v.nx * 2, v.x, 1e-4);
        EXPECT_NEAR(v.nz * 6, v.z, 1e-4);
    }
    // The wall's normal is the horizontal perpendicular of its direction.
    RecordingCatcher wall;
    GR_3D_DrawWall(0, 0, 0, 3, 4, 1, -1, 2, 3);
    ASSERT_EQ(wall.Triangles().count, 6);
    const S3DVertex& w = wall.Triangles().vertices[2];
    EXPECT_FLOAT_EQ(w.nx, 0.8f);
    EXPECT_FLOAT_EQ(w.ny, -0.6f);
    EXPECT_FLOAT_EQ(w.u, 2.0f); // (x2, y2, z2) with repeats (g, h)
    EXPECT_FLOAT_EQ(w.v, 3.0f);
}

TEST_F(Graphics3D, ShapesSwitchTextureRepeatOnOnlyWhileTheyDraw)
{
    GR_SetTextureRepeat(false);
    GR_3D_DrawWall(1, 1, 0, 1, 1, 5, -1, 1, 1); // degenerate: touches nothing
    EXPECT_FALSE(GR_GetTextureRepeat());
    GR_3D_DrawBlock(0, 0, 0, 1, 1, 1, -1, 1, 1);
    EXPECT_FALSE(GR_GetTextureRepeat());
    GR_SetTextureRepeat(true);
    GR_3D_DrawCone(0, 0, 0, 1, 1, 1, -1, 1, 1, true, 4);
    EXPECT_TRUE(GR_GetTextureRepeat());
}

TEST_F(Graphics3D, BuiltinsDrawShapesAndPrimitivesInTheRoomView)
{
    GR_D3D_Clear(0, 1.0f, 0, 1);
    g_DrawColour = 0xFFFFFFFFu;
    Real("d3d_draw_block", {R(8), R(8), R(-10), R(24), R(20), R(10), R(-1), R(1), R(1)});
    // A strip of explicitly coloured vertices beside it.
    Real("d3d_primitive_begin", {R(5)});
    Real("d3d_vertex_colour", {R(40), R(8), R(0), R(0x00FF00), R(1)});
    Real("d3d_vertex_colour", {R(56), R(8), R(0), R(0x00FF00), R(1)});
    Real("d3d_vertex_colour", {R(40), R(24), R(0), R(0x00FF00), R(1)});
    Real("d3d_vertex_colour", {R(56), R(24), R(0), R(0x00FF00), R(1)});
    Real("d3d_primitive_end", {});
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Compare([](float x, float y) {
                  if (x > 8 && x < 24 && y > 8 && y < 20) return 0xFFFFFFFEu;
                  if (x > 40 && x < 56 && y > 8 && y < 24) return 0xFF01FF00u;
                  return 0u;
              }),
              0);
}

} // namespace
