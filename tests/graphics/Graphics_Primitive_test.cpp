// The draw colour and the 2D primitives: the colour state, the circle table,
// what each primitive puts in the batch, and the pixels rectangles, lines,
// circles and the user primitive light on llvmpipe.
#include <cmath>
#include <cstring>

#include "TextureFixture.h"
#include "graphics/common/Graphics_Colour.h"
#include "script/VM_Error.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;

class PrimitiveTest : public TextureDrawTest {};

int Pending() { return g_BatchBuffer && g_BatchPrimKind >= 0 ? g_BatchBuffer->m_Used - g_BatchBuffer->m_BatchStart : 0; }

// With alpha 0.5, the colour 0x0000FF is stored with its low byte in the red position of the ARGB
// word and 127 in the top byte.
TEST_F(PrimitiveTest, DrawColourKeepsTheAlphaInItsTopByte)
{
    GR_SetAlpha(0.5f);
    GR_SetColour(0x0000FF);
    EXPECT_EQ(g_DrawColour, 0x7FFF0000u); // 255 x 0.5 truncated
    // The getter divides the stored alpha byte by 255, so it returns 127/255 and not the 0.5 that
    // was set.
    EXPECT_FLOAT_EQ(GR_GetAlpha(), 127.0f / 255.0f);
    GR_SetAlpha(1.0f);
    GR_SetColour(0x123456);
    // At full alpha the getter gives the colour back in the order it was set, with 0xFF on top.
    EXPECT_EQ(GR_GetColour(), 0xFF123456u);
    // A negative or NaN alpha clamps to 0, and anything above 1 clamps to 255.
    for (float a : {-3.0f, NAN}) {
        GR_SetAlpha(a);
        EXPECT_EQ(g_DrawAlpha, 0);
    }
    GR_SetAlpha(7.0f);
    EXPECT_EQ(g_DrawAlpha, 255);
    // Only the low byte of each component is kept, so 0x101 becomes 0x01, and the first argument
    // lands in the lowest byte: (1, 2, 3) gives 0x030201.
    EXPECT_EQ(GR_MakeColour(0x101, 2, 3), 0x030201u);
}

TEST_F(PrimitiveTest, CirclePrecisionIsAMultipleOfFourIn4To64)
{
    // 30 rounds down to 28, 2 rises to the minimum 4, 100 falls to the maximum 64 and -5 becomes
    // 4. Whatever the precision, the table starts at angle 0, entry kept is a full turn (cos 1)
    // and entry kept/4 is a quarter turn (sin 1).
    struct Case {
        int asked, kept;
    } cases[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}, {-5, 4}};
    for (const Case& c : cases) {
        GR_SetCirclePrecision(c.asked);
        EXPECT_EQ(g_CirclePrecision, c.kept) << c.asked;
        EXPECT_FLOAT_EQ(g_CircleCos[0], 1.0f);
        EXPECT_NEAR(g_CircleCos[c.kept], 1.0f, 1e-6);
        EXPECT_NEAR(g_CircleSin[c.kept / 4], 1.0f, 1e-6);
    }
}

TEST_F(PrimitiveTest, PrimitivesReserveTheirVerticesInOneRequest)
{
    // At precision 24, a filled ellipse is 24 triangles of 3 vertices (72) and its outline is 25
    // vertices, one more than the precision. A filled rectangle is two triangles (6).
    struct Case {
        const char* name;
        void (*draw)();
        int vertices;
    } cases[] = {
        {"filled ellipse", [] { GR_DrawEllipse(0, 0, 20, 10, false); }, 72},
        {"ellipse outline", [] { GR_DrawEllipse(0, 0, 20, 10, true); }, 25},
        {"filled rectangle", [] { GR_DrawRectangle(0, 0, 5, 5, false); }, 6},
        {"rectangle outline: strip then corners", [] { GR_DrawRectangle(0, 0, 5, 5, true); }, 4},
        {"round rectangle", [] { GR_DrawRoundRect(0, 0, 30, 20, 10, 10, false); }, 30},
        {"wide line", [] { GR_DrawLineWidth(0, 0, 10, 10, 3); }, 4},
        {"zero-length wide line", [] { GR_DrawLineWidthColour(4, 4, 4, 4, 3, 0xFF, 0xFF00); }, 0},
        {"zero-length arrow", [] { GR_DrawArrow(4, 4, 4, 4, 8); }, 0},
        {"triangle outline", [] { GR_DrawTriangle(0, 0, 9, 0, 0, 9, true); }, 4},
    };
    for (const Case& c : cases) {
        // Each case resets the precision, because the ellipse counts depend on 24. The flush
        // empties the batch, so Pending counts only this primitive's vertices.
        GR_SetCirclePrecision(24);
        GraphicsFlush();
        c.draw();
        EXPECT_EQ(Pending(), c.vertices) << c.name;
    }
}

TEST_F(PrimitiveTest, FilledRectangleCoversItsRightAndBottomEdges)
{
    GR_SetColour(0xFFFFFF);
    // The corners (9, 9) and (0, 0) cover columns and rows 0 to 9 inclusive, so the expected block
    // is x < 10.
    GR_DrawRectangle(9, 9, 0, 0, false); // corners in either order
    GR_DrawRectangle(20, 5, 29, 14, false);
    const int wrong = Compare([](float x, float y) {
        const bool first = x < 10 && y < 10, second = x >= 20 && x < 30 && y >= 5 && y < 15;
        return first || second ? 0xFFFFFFFFu : BLACK;
    });
    EXPECT_EQ(wrong, 0);
}

TEST_F(PrimitiveTest, RectangleOutlineStaysOnTheBorder)
{
    GR_SetColour(0x00FF00);
    GR_DrawRectangle(10, 10, 30, 25, true);
    auto px = Read();
    int lit = 0, top = 0, bottom = 0, left = 0, right = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (px[y * W + x] == BLACK) continue;
            ++lit;
            EXPECT_EQ(px[y * W + x], 0xFF00FF00u);
            // The outline runs along x 11 and 31, y 11 and 26 in room terms.
            EXPECT_TRUE(x >= 10 && x <= 31 && y >= 10 && y <= 26) << x << "," << y;
            EXPECT_FALSE(x > 11 && x < 30 && y > 11 && y < 25) << "inside at " << x << "," << y;
            // Pixels are counted per side so that a missing edge fails one of the counts below,
            // even when every lit pixel is within bounds.
            top += y <= 11, bottom += y >= 25, left += x <= 11, right += x >= 30;
        }
    EXPECT_GT(top, 15);
    EXPECT_GT(bottom, 15);
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
}

TEST_F(PrimitiveTest, FilledCircleLightsThePixelsInsideItsRadius)
{
    // Precision 64 keeps the polygon close to the true circle. The unchecked bands between 7.9 and
    // 8.1 (and 5.9 and 6.1) leave the edge pixels free.
    GR_SetCirclePrecision(64);
    GR_SetColour(0x0000FF);
    GR_DrawCircle(20, 20, 8, false);
    GR_DrawCircleColour(45, 20, 6, 0xFFFFFF, 0xFFFFFF, false);
    auto px = Read();
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The draw offset moves the centre to (21, 21) and (46, 21).
            const float d1 = std::hypot(x + 0.5f - 21, y + 0.5f - 21), d2 = std::hypot(x + 0.5f - 46, y + 0.5f - 21);
            const uint32_t got = px[y * W + x];
            // wrong counts every mismatch but reports only the first four.
            if (d1 < 7.9f && got != 0xFFFF0000u && wrong++ < 4) ADD_FAILURE() << "red missing at " << x << "," << y;
            if (d2 < 5.9f && got != 0xFFFFFFFFu && wrong++ < 4) ADD_FAILURE() << "white missing at " << x << "," << y;
            if (d1 > 8.1f && d2 > 6.1f && got != BLACK && wrong++ < 4) ADD_FAILURE() << "lit at " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PrimitiveTest, HorizontalLineAndColourRectangleCorners)
{
    GR_SetColour(0xFFFFFF);
    GR_DrawLine(2, 5.3f, 40, 5.3f); // screen y 5.8: row 6
    auto px = Read();
    // The line's ends, near x 2 and 40, are not checked. Only the columns 5 to 37 must be lit in
    // row 6, while rows 5 and 7 must stay entirely dark.
    for (int x = 5; x < 38; ++x) EXPECT_EQ(px[6 * W + x], 0xFFFFFFFFu) << x;
    for (int x = 0; x < W; ++x) {
        EXPECT_EQ(px[5 * W + x], BLACK) << x;
        EXPECT_EQ(px[7 * W + x], BLACK) << x;
    }
    // A whole right edge is moved by 0.01 past the offset: 10 -> 11.01.
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    // All four corners get 0xFF, which reads back as red. Pixel (10, 10) is lit and (11, 11) is
    // not.
    GR_DrawRectangleColour(0, 0, 10, 10, 0xFF, 0xFF, 0xFF, 0xFF, false);
    px = Read();
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[10 * W + 10], 0xFFFF0000u);
    EXPECT_EQ(px[11 * W + 11], BLACK);
}

TEST_F(PrimitiveTest, HealthbarColourFollowsTheAmount)
{
    // With amount 25 over a bar 20 pixels wide, 5 columns are lit: x 2 and 4 are inside and x 8 is
    // outside.
    GR_DrawHealthbar(0, 0, 19, 9, 25, 0, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false);
    auto px = Read();
    // A quarter of 20 pixels, halfway between red and yellow.
    EXPECT_EQ(px[2 * W + 2], 0xFF000000u | Colour_ToARGB(Colour_Lerp(0x0000FF, 0x00FFFF, 0.5f), 0));
    // Halfway between red and yellow the green channel is 0x80.
    EXPECT_EQ(px[2 * W + 4], 0xFFFF8000u);
    EXPECT_EQ(px[2 * W + 8], BLACK);
}

TEST_F(PrimitiveTest, UserPrimitiveKeepsAtMost1001VerticesAndChecksItsTexture)
{
    GR_PrimitiveBegin(D3DPT_TRIANGLELIST, -1);
    for (int i = 0; i < 1200; ++i) GR_Vertex((float)i, 0);
    // 1200 vertices go in but 1001 are kept. Entry 1000 still holds x 1000, so the extra vertices
    // are dropped rather than written over earlier ones.
    EXPECT_EQ(g_PrimitiveCount, 1001);
    EXPECT_EQ(g_PrimitiveVertices[1000].x, 1000.0f);

    // Too short for one primitive: nothing submitted.
    GraphicsFlush();
    GR_PrimitiveBegin(D3DPT_LINESTRIP, -1);
    GR_Vertex(1, 1);
    GR_PrimitiveEnd();
    // A line strip needs two vertices, so a single one submits nothing.
    EXPECT_EQ(Pending(), 0);
    // A triangle list of four vertices goes with all four.
    GR_PrimitiveBegin(D3DPT_TRIANGLELIST, -1);
    for (int i = 0; i < 4; ++i) GR_Vertex((float)i, (float)i);
    GR_PrimitiveEnd();
    EXPECT_EQ(Pending(), 4);

    // The flag is cleared before the call, so only this bad texture id (500) can set it. It is
    // cleared again afterwards so later tests start clean.
    g_RuntimeErrorRaised = false;
    GR_PrimitiveBegin(D3DPT_TRIANGLELIST, 500);
    EXPECT_TRUE(g_RuntimeErrorRaised);
    EXPECT_STREQ(g_RuntimeErrorText, "Illegal texture supplied.");
    g_RuntimeErrorRaised = false;
}

TEST_F(PrimitiveTest, TexturedUserPrimitiveMapsPageEntryCoordinates)
{
    // A 4 x 4 page whose right half (2 x 4) is the entry.
    std::vector<uint32_t> page(16, 0xFF0000FFu);
    for (int y = 0; y < 4; ++y) page[y * 4 + 2] = page[y * 4 + 3] = 0xFFFF0000u;
    const int id = MakeTexture(4, 4, page);
    STexturePageEntry e{2, 0, 2, 4, 0, 0, 2, 4, 2, 4, (int16_t)id};
    const int32_t handle = Texture_EntryHandle(&e);
    // Entry handles lie above 16384, and asking again for the same entry gives back the same
    // handle, which maps back to the page's id.
    EXPECT_GT(handle, 16384);
    EXPECT_EQ(Texture_EntryHandle(&e), handle);
    EXPECT_EQ(Texture_IdFromHandle(handle), id);
    g_DrawColour = 0xFFFFFFFFu;
    // The UVs 0..1 span only the entry's right half of the page, so the whole quad is red and none
    // of the page's blue shows.
    GR_PrimitiveBegin(D3DPT_TRIANGLEFAN, handle);
    GR_VertexTexture(10, 10, 0, 0);
    GR_VertexTexture(30, 10, 1, 0);
    GR_VertexTexture(30, 30, 1, 1);
    GR_VertexTexture(10, 30, 0, 1);
    GR_PrimitiveEnd();
    const int wrong = Compare([](float x, float y) {
        return x >= 10 && x < 30 && y >= 10 && y < 30 ? 0xFFFF0000u : BLACK; // only the entry's red half
    });
    EXPECT_EQ(wrong, 0);
    // A handle whose entry went away is refused.
    Texture_ForgetEntry(&e);
    // Once the entry is forgotten its handle resolves to null, and starting a primitive with that
    // handle raises the runtime error.
    EXPECT_EQ(Texture_EntryFromHandle(handle), nullptr);
    g_RuntimeErrorRaised = false;
    GR_PrimitiveBegin(D3DPT_TRIANGLEFAN, handle);
    EXPECT_TRUE(g_RuntimeErrorRaised);
    g_RuntimeErrorRaised = false;
}

} // namespace
