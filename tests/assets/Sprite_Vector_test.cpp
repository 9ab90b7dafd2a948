// Vector sprites: the reader (header forms, sizes, masks, cull radius, and
// every malformed block refused with a message), the gradient colours, and
// frames drawn on llvmpipe with their fill colours, edges, bitmap fills,
// fringes and clip layers read back from the pixels.
#include <gtest/gtest.h>

#include "assets/Sprite_Main.h"
#include "assets/Sprite_Vector.h"
#include "common/CaptureConsole.h"
#include "common/VectorData.h"
#include "graphics/TextureFixture.h"

namespace {

using namespace vector_test;

constexpr uint32_t BLACK = 0xFF000000u, RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu;

// Catches the output console for as long as it lives.
struct CaptureConsole {
    explicit CaptureConsole(tagIConsole*&) : m_Saved(g_OutputConsole) { g_OutputConsole = &m_Log; }
    ~CaptureConsole() { g_OutputConsole = m_Saved; }
    std::string Text() const { return m_Log.text; }
    tagIConsole* m_Saved;
    TCaptureConsole m_Log;
};

std::unique_ptr<CSprite> Load(const std::vector<uint8_t>& data, int32_t xo = 0, int32_t yo = 0)
{
    auto s = std::make_unique<CSprite>();
    if (!s->LoadVectorData(data.data(), data.size(), xo, yo)) return nullptr;
    s->m_Kind = SPRITE_KIND_VECTOR;
    return s;
}

TEST(VectorRead, HeaderSizesAndCullRadius)
{
    // Version 6 header (0x80000000, 6), no tables; box 0..20 with origin (10, 10): radius sqrt(200) truncated.
    std::vector<uint8_t> data = SolidRectangle(0, 0, 20, 20, Rgba(255, 0, 0), 20, 20);
    auto s = Load(data, 10, 10);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_FrameCount, 1);
    EXPECT_EQ(s->m_Width, 20);
    EXPECT_EQ(s->m_Height, 20);
    EXPECT_EQ(s->m_BBoxRight, 20);
    EXPECT_EQ(s->m_CullRadius, 14);
    EXPECT_EQ(s->m_Precise, 0);

    // Version 4 (a plain tables word with 4 bytes of tables) carries no fringe arrays.
    Shape shape;
    Fill f;
    f.colour = Rgba(0, 255, 0);
    shape.fills = {f};
    shape.subshapes = {Rectangle(0, 0, 8, 8)};
    Writer w;
    w.U32(4);
    w.U32(0xD9FFD8FFu);
    w.U32(1);
    w.ShapeItem(shape, 4);
    w.Bounds(8, 8, {{Instance{}}, {Instance{}}});
    auto v4 = Load(w.bytes);
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->m_FrameCount, 2);
    EXPECT_EQ(v4->m_Width, 8);
}

TEST(VectorRead, MasksGiveTheSizeAndPreciseCollision)
{
    Writer w;
    w.Header(0);
    w.U32(0);
    w.U32(1);
    for (float b : {0.0f, 400.0f, 0.0f, 400.0f}) w.F32(b);
    w.U32(1);  // one mask of 3 x 2
    w.U32(3);
    w.U32(2);
    w.U32(0);  // the frame: no instances
    for (int i = 0; i < 4; ++i) w.F32(0);
    w.U32(2);  // 2 run-length bytes: 3 solid, 3 empty
    w.U32(0x0282);
    auto s = Load(w.bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_Width, 3);
    EXPECT_EQ(s->m_Height, 2);
    EXPECT_EQ(s->m_Precise, 1);
    ASSERT_EQ(s->m_MaskCount, 1);
    const uint8_t want[6] = {1, 1, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s->m_pMasks[0].bits, want, 6), 0);
}

TEST(VectorRead, EveryCutOfAValidBlockIsRefusedWithAMessage)
{
    // A block with a gradient, a bitmap item and a bitmap fill, fringes and a line.
    Shape shape;
    Fill solid, gradient, bitmap;
    solid.colour = Rgba(255, 0, 0);
    gradient.type = 2;
    gradient.stops = {{0, Rgba(255, 0, 0)}, {255, Rgba(0, 0, 255)}};
    bitmap.type = 3;
    bitmap.bitmapId = 7;
    shape.id = 8;
    shape.fills = {solid, gradient, bitmap};
    shape.lineColours = {Rgba(0, 255, 0)};
    Subshape a = Rectangle(0, 0, 4, 4);
    a.fringeEdges = {0, 1};
    a.fringeVectors = {0, -1, 0, -1, 0, 1, 0, 1};
    Subshape line = Rectangle(0, 0, 4, 1);
    line.fill = -1;
    line.line = 0;
    shape.subshapes = {a, Rectangle(4, 0, 8, 4, 1), Rectangle(0, 4, 4, 8, 2), line};
    Writer w;
    w.Header(2);
    w.BitmapItem(7, 2, 1, {Rgba(1, 2, 3), Rgba(4, 5, 6)});
    w.ShapeItem(shape);
    w.Bounds(8, 8, {{Instance{1, 1}}});
    ASSERT_TRUE(Load(w.bytes));
    for (size_t cut = 0; cut < w.bytes.size(); ++cut) {
        std::vector<uint8_t> part(w.bytes.begin(), w.bytes.begin() + (long)cut);
        CaptureConsole console(g_OutputConsole);
        CSprite s;
        EXPECT_FALSE(s.LoadVectorData(part.data(), part.size(), 0, 0)) << cut;
        EXPECT_EQ(s.m_ppVectorItems, nullptr) << cut;
        if (cut > 0) {
            EXPECT_NE(console.Text().find("Vector sprite refused: "), std::string::npos) << cut;
        }
    }
}

TEST(VectorRead, IndicesAndCountsOutsideTheDataAreRefused)
{
    struct Case {
        const char* name;
        void (*change)(Shape&);
        const char* reason;
    } cases[] = {
        {"triangle names a missing point", [](Shape& s) { s.subshapes[0].triangles[2] = 4; }, "fill triangles"},
        {"fringe edge names a missing point", [](Shape& s) { s.subshapes[0].fringeEdges = {0, 9}; },
         "fill fringe edges"},
        {"fill index past the fills", [](Shape& s) { s.subshapes[0].fill = 3; }, "fill index"},
        {"line index past the colours", [](Shape& s) { s.subshapes[0].line = 2; }, "line index"},
    };
    for (const Case& c : cases) {
        Shape shape;
        Fill f;
        f.colour = Rgba(255, 0, 0);
        shape.fills = {f};
        shape.subshapes = {Rectangle(0, 0, 4, 4)};
        c.change(shape);
        Writer w;
        w.Header(1);
        w.ShapeItem(shape);
        w.Bounds(4, 4, {{Instance{}}});
        CaptureConsole console(g_OutputConsole);
        CSprite s;
        EXPECT_FALSE(s.LoadVectorData(w.bytes.data(), w.bytes.size(), 0, 0)) << c.name;
        EXPECT_NE(console.Text().find(c.reason), std::string::npos) << c.name << ": " << console.Text();
    }
    // A count far beyond the data is refused before anything is reserved.
    Writer huge;
    huge.Header(0x40000000u);
    CaptureConsole console(g_OutputConsole);
    CSprite s;
    EXPECT_FALSE(s.LoadVectorData(huge.bytes.data(), huge.bytes.size(), 0, 0));
    EXPECT_NE(console.Text().find("the item count 1073741824"), std::string::npos) << console.Text();
}

TEST(VectorRead, GradientColoursDivideEachTermOnItsOwn)
{
    SVectorFill fill;
    fill.stops = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
    EXPECT_EQ(VectorGradient_ColourAt(&fill, 128), 0xFE7F007Fu);
    EXPECT_EQ(VectorGradient_ColourAt(&fill, -5), 0xFFFF0000u);
    EXPECT_EQ(VectorGradient_ColourAt(&fill, 999), 0xFF0000FFu);
    SVectorFill none;
    EXPECT_EQ(VectorGradient_ColourAt(&none, 10), 0u);
    SVectorFill late;
    late.stops = {{100, 0xFF00FF00u}, {200, 0xFF0000FFu}};
    EXPECT_EQ(VectorGradient_ColourAt(&late, 50), 0xFF00FF00u);
}

class VectorDrawTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        g_SwfAntiAlias = 0;
        g_SwfAntiAliasLevel = 1.0f;
    }
    void TearDown() override
    {
        g_SwfAntiAlias = 0;
        TextureDrawTest::TearDown();
    }
    uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[(size_t)(y * W + x)]; }
};

TEST_F(VectorDrawTest, SolidFillsLandWhereTheMatrixPutsThem)
{
    // A 10 x 10 red square at (0, 0) of the data, origin (5, 5), drawn at (20, 20): pixels 15..24.
    auto s = Load(SolidRectangle(0, 0, 10, 10, Rgba(255, 0, 0), 10, 10), 5, 5);
    ASSERT_TRUE(s);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 7);
    s->DrawExt(0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Compare([](float x, float y) { return x >= 15 && x < 25 && y >= 15 && y < 25 ? RED : BLACK; }), 0);

    // A white square stretched 2 x 1, turned 90 degrees (counter-clockwise
    // on the screen) and tinted green.
    auto white = Load(SolidRectangle(0, 0, 10, 10, Rgba(255, 255, 255), 10, 10), 0, 0);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 7);
    white->DrawExt(0, 30, 24, 2, 1, 90, 0x00FF00, 1);
    // (x, y) -> (y, -2x): x 0..10 goes up 20 pixels, y 0..10 goes right 10.
    EXPECT_EQ(Compare([](float x, float y) { return x >= 30 && x < 40 && y >= 4 && y < 24 ? GREEN : BLACK; }), 0);
}

TEST_F(VectorDrawTest, InstanceColourTransformsAndMatrices)
{
    Shape shape;
    Fill f;
    f.colour = Rgba(200, 100, 50);
    shape.fills = {f};
    shape.subshapes = {Rectangle(0, 0, 4, 4)};
    Instance moved;
    moved.matrix[2] = 10;  // tx in pixels
    moved.multiply[0] = 128;  // half the red
    moved.add[2] = 20;        // blue + 20
    Writer w;
    w.Header(1);
    w.ShapeItem(shape);
    w.Bounds(20, 20, {{moved}});
    auto s = Load(w.bytes);
    ASSERT_TRUE(s);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 7);
    s->Draw(0, 0, 0);
    auto px = Read();
    EXPECT_EQ(At(px, 11, 1), 0xFF646446u);  // red 200 -> 100, green 100, blue 50 + 20
    EXPECT_EQ(At(px, 1, 1), BLACK);
    EXPECT_EQ(At(px, 14, 1), BLACK);
}

TEST_F(VectorDrawTest, GradientAndBitmapFills)
{
    Shape shape;
    Fill gradient;
    gradient.type = 2;
    gradient.stops = {{0, Rgba(255, 0, 0)}, {255, Rgba(0, 0, 255)}};
    // The gradient square -16384..16384 across x 0..40 pixels (0..800 data units).
    gradient.matrix[0] = 32768.0f / 800.0f;
    gradient.matrix[2] = -16384.0f;
    Fill bitmap;
    bitmap.type = 3;
    bitmap.bitmapKind = 1;  // clamp
    bitmap.bitmapId = 5;
    // 2 x 2 bitmap over 20 x 20 pixels: a texel per 10 pixels (200 data units).
    bitmap.matrix[0] = 1.0f / 200.0f;
    bitmap.matrix[4] = 1.0f / 200.0f;
    bitmap.matrix[5] = -2.0f;  // the square starts 20 pixels down
    Fill missing = bitmap;
    missing.bitmapId = 99;
    shape.id = 6;
    shape.fills = {gradient, bitmap, missing};
    shape.subshapes = {Rectangle(0, 0, 40, 10, 0), Rectangle(0, 20, 20, 40, 1), Rectangle(30, 20, 40, 30, 2)};
    Writer w;
    w.Header(2);
    w.BitmapItem(5, 2, 2, {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)});
    w.ShapeItem(shape);
    Instance in;
    in.item = 1;
    w.Bounds(40, 40, {{in}});
    auto s = Load(w.bytes);
    ASSERT_TRUE(s);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 7);
    s->Draw(0, 0, 0);
    auto px = Read();
    const uint32_t left = At(px, 1, 5), right = At(px, 38, 5), middle = At(px, 20, 5);
    EXPECT_GT((left >> 16) & 0xFF, 230u) << std::hex << left;
    EXPECT_LT(left & 0xFF, 25u) << std::hex << left;
    EXPECT_GT(right & 0xFF, 230u) << std::hex << right;
    EXPECT_LT((right >> 16) & 0xFF, 25u) << std::hex << right;
    EXPECT_NEAR((int)((middle >> 16) & 0xFF), 127, 12) << std::hex << middle;
    EXPECT_NEAR((int)(middle & 0xFF), 127, 12) << std::hex << middle;
    // The bitmap's four texels, one in each 10 x 10 quarter (centres sampled).
    EXPECT_EQ(At(px, 3, 23) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(At(px, 16, 23) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(At(px, 3, 36) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(At(px, 16, 36) & 0xFFFFFFu, 0xFFFFFFu);
    // A bitmap fill naming an id no earlier item has draws nothing.
    EXPECT_EQ(At(px, 35, 25), BLACK);
}

TEST_F(VectorDrawTest, FringesWidenEdgesOnlyWhenSwitchedOn)
{
    // A square 10..20 whose top edge has outward fringe vectors of 2 data units.
    Shape shape;
    Fill f;
    f.colour = Rgba(255, 255, 255);
    shape.fills = {f};
    Subshape sq = Rectangle(10, 10, 20, 20);
    sq.fringeEdges = {0, 1};
    sq.fringeVectors = {0, -1, 0, -1, 0, 0, 0, 0};
    shape.subshapes = {sq};
    Writer w;
    w.Header(1);
    w.ShapeItem(shape);
    w.Bounds(30, 30, {{Instance{}}});
    auto s = Load(w.bytes);
    ASSERT_TRUE(s);
    // Scaled by 4 a data unit is 0.2 pixels, so level 1 makes the fringe
    // 1 / (0.2 / 2) = 10 units along its vectors: 2 pixels on the screen.
    g_SwfAntiAliasLevel = 1.0f;
    for (bool on : {false, true}) {
        g_SwfAntiAlias = on;
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 7);
        s->DrawExt(0, -28, -28, 4, 4, 0, 0xFFFFFF, 1);
        auto px = Read();
        EXPECT_EQ(At(px, 20, 13), 0xFFFFFFFFu) << on;  // inside
        const uint32_t outside = At(px, 20, 11);         // just above the top edge (y 12)
        if (!on) {
            EXPECT_EQ(outside, BLACK);
        } else {
            // Blended from white at the edge to transparent outward: grey.
            const uint32_t g = (outside >> 8) & 0xFF;
            EXPECT_GT(g, 0u) << std::hex << outside;
            EXPECT_LT(g, 255u) << std::hex << outside;
        }
        EXPECT_EQ(At(px, 20, 8), BLACK) << on;
    }
}

TEST_F(VectorDrawTest, ClipLayersMaskTheInstancesUpToTheirDepth)
{
    // Item 0: the left half (0..10 x 0..20), the clip shape; item 1: a red
    // 20 x 20 square; item 2: a blue strip at the bottom (0..20 x 16..20).
    Shape clip, red, blue;
    Fill fc, fr, fb;
    fc.colour = Rgba(0, 255, 0);
    fr.colour = Rgba(255, 0, 0);
    fb.colour = Rgba(0, 0, 255);
    clip.fills = {fc};
    clip.subshapes = {Rectangle(0, 0, 10, 20)};
    red.id = 2;
    red.fills = {fr};
    red.subshapes = {Rectangle(0, 0, 20, 20)};
    blue.id = 3;
    blue.fills = {fb};
    blue.subshapes = {Rectangle(0, 16, 20, 20)};
    Writer w;
    w.Header(3);
    w.ShapeItem(clip);
    w.ShapeItem(red);
    w.ShapeItem(blue);
    Instance layer{1, 0, 1, 2};  // masks depths up to 2
    Instance masked{1, 1, 2, 0};
    Instance after{1, 2, 3, 0};  // deeper: unmasked
    w.Bounds(20, 20, {{layer, masked, after}});
    auto s = Load(w.bytes);
    ASSERT_TRUE(s);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 7);
    s->Draw(0, 10, 10);
    EXPECT_EQ(Compare([](float x, float y) {
                  if (x < 10 || y < 10 || x >= 30 || y >= 30) return BLACK;
                  if (y >= 26) return BLUE;
                  return x < 20 ? RED : BLACK;
              }),
              0);
}

} // namespace
