// Collision masks and the per-pixel tests of a sprite: the mask shapes, masks
// from frame bitmaps (separate and shared), and the point, rectangle,
// ellipse, line and sprite-against-sprite tests with plain, scaled and
// rotated instances.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "assets/Sprite_Class.h"
#include "base/MemoryManager.h"

namespace {

using sprite_test::BitmapSprite;
using sprite_test::MaskRows;
using sprite_test::MaskSprite;
using Rows = std::vector<std::string>;

// A 4 by 4 outline whose 2 by 2 hole covers columns and rows 1 to 2; later cases aim into or out
// of that hole.
const Rows kRing = {"####", "#..#", "#..#", "####"};

// ---- mask shapes -------------------------------------------------------------------------------

struct ShapeCase {
    const char* what;
    int32_t kind;
    SCollisionRect box;
    int32_t width, height;
    Rows expected;
};

TEST(SpriteMask, ShapesFillTheirBox)
{
    // Boxes are {left, top, right, bottom}, inclusive: {2, 1, 4, 2} fills columns 2 to 4 of rows 1
    // and 2. The clipped rectangle keeps only row 2 of its 3 by 3 frame, and kind 7 clears
    // everything.
    const ShapeCase cases[] = {
        {"rectangle", MASK_KIND_RECTANGLE, {2, 1, 4, 2}, 6, 4, {"......", "..###.", "..###.", "......"}},
        {"rectangle clipped to the frame", MASK_KIND_RECTANGLE, {-3, 2, 9, 9}, 3, 3, {"...", "...", "###"}},
        {"one-pixel ellipse has radii 0.5", MASK_KIND_ELLIPSE, {0, 0, 0, 0}, 2, 1, {"#."}},
        {"one-pixel diamond", MASK_KIND_DIAMOND, {0, 0, 0, 0}, 2, 1, {"#."}},
        {"diamond of 5", MASK_KIND_DIAMOND, {0, 0, 4, 4}, 5, 5, {"..#..", ".###.", "#####", ".###.", "..#.."}},
        {"unknown kind leaves it empty", 7, {0, 0, 2, 0}, 3, 1, {"..."}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SSpriteMask mask = {c.width * c.height, (uint8_t*)MemoryManager_Alloc((size_t)(c.width * c.height))};
        // The mask starts as all 1s, so the expected rows also show that every pixel outside the
        // shape is cleared.
        std::memset(mask.bits, 1, (size_t)mask.size);
        SFramePixels frame;
        frame.width = c.width;
        frame.height = c.height;
        // Shape kinds read no pixels, so the frame carries only its size; there is no previous
        // mask, and the tolerance is 0.
        CSprite::BuildFrameMask(nullptr, &mask, frame, c.kind, 0, c.box);
        EXPECT_EQ(MaskRows(mask, c.width, c.height), c.expected);
        MemoryManager_Free(mask.bits);
    }
}

TEST(SpriteMask, EllipseOfTenCentresOnFourWithRadiiFourAndAHalf)
{
    // The box 0..9 gives centre 4 and radii 4.5, and the expectations follow (dx/4.5)² + (dy/4.5)²
    // < 1. An offset of 4, at column 0 or 8, is inside. An offset of 5, at column 9, is not. The
    // corner (0, 0) gives 32/20.25, so it is outside.
    SSpriteMask mask = {100, (uint8_t*)MemoryManager_Alloc(100)};
    SFramePixels frame;
    frame.width = frame.height = 10;
    CSprite::BuildFrameMask(nullptr, &mask, frame, MASK_KIND_ELLIPSE, 0, {0, 0, 9, 9});
    auto at = [&](int x, int y) { return mask.bits[y * 10 + x]; };
    EXPECT_EQ(at(4, 0), 1);  // (4/4.5)^2 < 1 above the centre
    EXPECT_EQ(at(8, 4), 1);
    EXPECT_EQ(at(9, 4), 0);  // five to the right of centre 4: outside
    EXPECT_EQ(at(4, 9), 0);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(0, 4), 1);
    MemoryManager_Free(mask.bits);
}

TEST(SpriteMask, PreciseKindKeepsEveryVisiblePixelWhateverTheTolerance)
{
    // The three pixels have alpha 0xFF, 0x01 and 0. Even at tolerance 200 the alpha-1 pixel stays
    // solid, and only alpha 0 is left empty.
    const uint32_t pixels[3] = {0xFF000000u, 0x01FFFFFFu, 0x00FFFFFFu};
    SFramePixels frame;
    frame.width = 3;
    frame.height = 1;
    frame.pixels = pixels;
    SSpriteMask mask = {3, (uint8_t*)MemoryManager_Alloc(3)};
    SSpriteMask previous = {3, (uint8_t*)MemoryManager_Alloc(3)};
    // Only the third pixel of previous is set; it fills the one pixel that the frame leaves empty.
    previous.bits[2] = 1;
    CSprite::BuildFrameMask(nullptr, &mask, frame, MASK_KIND_PRECISE, 200, {0, 0, 2, 0});
    EXPECT_EQ(MaskRows(mask, 3, 1), Rows{"##."});
    // A previous mask's solid pixels are added.
    CSprite::BuildFrameMask(&previous, &mask, frame, MASK_KIND_PRECISE, 255, {0, 0, 2, 0});
    EXPECT_EQ(MaskRows(mask, 3, 1), Rows{"###"});
    MemoryManager_Free(mask.bits);
    MemoryManager_Free(previous.bits);
}

TEST(SpriteMask, SeparateAndSharedMasksOfThreeFrames)
{
    // Separate masks copy each frame alone. Shared ones keep mask 0 as frame 0 and join each later
    // frame with it, so frame 2 "..#" becomes "#.#", not "###".
    struct {
        bool separate;
        std::vector<Rows> expected;
    } cases[] = {
        {true, {{"#.."}, {".#."}, {"..#"}}},
        // Each later mask is its frame united with frame 0, not with the one before.
        {false, {{"#.."}, {"##."}, {"#.#"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separate);
        auto sprite = BitmapSprite({{"#.."}, {".#."}, {"..#"}});
        sprite->BuildCollisionMask(c.separate, 1, 0, 0, 0, 0, MASK_KIND_PRECISE, 0);
        ASSERT_EQ(sprite->m_MasksBuilt, 1);
        ASSERT_EQ(sprite->m_MaskCount, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(MaskRows(sprite->m_pMasks[i], 3, 1), c.expected[(size_t)i]) << i;
    }
}

TEST(SpriteMask, ManualBoxIsClampedIntoTheFrameEdgeByEdge)
{
    auto sprite = BitmapSprite({{"....", "....", "....", "...."}});
    // Mode 2 takes the given box edge by edge: left -5 clamps to 0 and right 100 to the last
    // column 3, while top 1 and bottom 2 already lie inside and are kept.
    sprite->BuildCollisionMask(true, 2, -5, 1, 100, 2, MASK_KIND_RECTANGLE, 0);
    EXPECT_EQ(sprite->m_BBoxLeft, 0);
    EXPECT_EQ(sprite->m_BBoxTop, 1);
    EXPECT_EQ(sprite->m_BBoxRight, 3);
    EXPECT_EQ(sprite->m_BBoxBottom, 2);
    EXPECT_EQ(sprite->m_BBoxMode, 0);  // the mode field is not changed
    EXPECT_EQ(MaskRows(sprite->m_pMasks[0], 4, 4), (Rows{"....", "####", "####", "...."}));
}

TEST(SpriteMask, ASpriteDrawingFromTheFilesPagesGetsNoShapeMasks)
{
    // Its frames exist only on the texture pages: the call only drops the
    // masks the record gave it.
    auto sprite = MaskSprite({kRing});
    // A zeroed entry is enough, since the test checks only that the masks are dropped.
    STexturePageEntry entry = {};
    sprite->m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc(sizeof(STexturePageEntry*));
    sprite->m_ppPageEntries[0] = &entry;
    sprite->m_PageEntryCount = 1;
    sprite->BuildCollisionMask(true, 1, 0, 0, 0, 0, MASK_KIND_RECTANGLE, 0);
    EXPECT_EQ(sprite->m_MasksBuilt, 0);
    EXPECT_EQ(sprite->m_MaskCount, 0);
}

TEST(SpriteMask, PreciseFlagBuildsAndFreesBitmapMasks)
{
    // The '+' pixel has alpha 1 and still turns solid, as in the precise kind above.
    auto sprite = BitmapSprite({{"#.", ".+"}});
    sprite->m_Precise = 0;
    sprite->SetPrecise(true);
    ASSERT_EQ(sprite->m_MasksBuilt, 1);
    EXPECT_EQ(MaskRows(sprite->m_pMasks[0], 2, 2), (Rows{"#.", ".#"}));
    // Turning precise off frees the masks and leaves the pointer null.
    sprite->SetPrecise(false);
    EXPECT_EQ(sprite->m_MasksBuilt, 0);
    EXPECT_EQ(sprite->m_pMasks, nullptr);
    // An opaque background keeps no masks either.
    sprite->m_Transparent = 0;
    sprite->SetPrecise(true);
    EXPECT_EQ(sprite->m_MasksBuilt, 0);
}

TEST(SpriteMask, RunLengthMasks)
{
    // The expected 4 by 2 mask reads, row by row, as three empty pixels, four solid, then one
    // empty, so the last run stops at the mask's eighth pixel.
    auto sprite = BitmapSprite({{"....", "...."}});
    // Three empty, four solid, then a run longer than what is left.
    const uint8_t block[] = {0x02, 0x83, 0x7F};
    const uint8_t* blocks[] = {block};
    // The byte length of the single block.
    const int32_t lengths[] = {3};
    sprite->SetMasksRLE(blocks, lengths, 1);
    ASSERT_EQ(sprite->m_MasksBuilt, 1);
    EXPECT_EQ(MaskRows(sprite->m_pMasks[0], 4, 2), (Rows{"...#", "###."}));
}

// ---- the tests ---------------------------------------------------------------------------------

TEST(SpriteCollision, PointMapsThroughPositionScaleAndRotation)
{
    auto ring = MaskSprite({kRing});
    // The ring is placed at (10, 20), and scale 2 halves the offset before flooring: (11, 21)
    // gives 0.5 and lands on the ring, (12, 22) gives 1 in the hole, and (9, 20) gives -0.5, which
    // floors to -1, outside. At 90 degrees, (10, 18) is offset (0, -2) and maps to (2, 0) on the
    // top row; (11, 18) maps to (2, 1) in the hole, and (10, 21) to (-1, 0), outside.
    struct {
        const char* what;
        float scale, angle;
        int32_t px, py;
        bool hit;
    } cases[] = {
        {"origin corner", 1, 0, 10, 20, true},
        {"in the hole", 1, 0, 11, 21, false},
        {"far corner", 1, 0, 13, 23, true},
        {"right of the frame", 1, 0, 14, 20, false},
        {"scaled: hole", 2, 0, 12, 22, false},
        {"scaled: half a pixel floors to the ring", 2, 0, 11, 21, true},
        {"scaled: far corner", 2, 0, 17, 27, true},
        {"scaled: just left of the instance floors outside", 2, 0, 9, 20, false},
        {"almost unrotated counts as unrotated", 1, 0.00005f, 13, 23, true},
        // A quarter turn counter-clockwise maps (dx, dy) to (-dy, dx).
        {"turned: column of the top row", 1, 90, 10, 18, true},
        {"turned: hole", 1, 90, 11, 18, false},
        {"turned: below the origin is outside", 1, 90, 10, 21, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // After the frame come the instance position, the x and y scale, the angle in degrees,
        // then the point.
        EXPECT_EQ(ring->CollisionPoint(0, 10, 20, c.scale, c.scale, c.angle, c.px, c.py), c.hit);
    }
}

TEST(SpriteCollision, FramesChooseTheirMask)
{
    const Rows solid = {"##", "##"}, empty = {"..", ".."};
    // Frames pick a mask by index: frame 1 gets the empty mask, -1 gets the last one, and 2 comes
    // back round to the solid mask 0.
    auto two = MaskSprite({solid, empty});
    EXPECT_TRUE(two->CollisionPoint(0, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(two->CollisionPoint(1, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(two->CollisionPoint(-1, 0, 0, 1, 1, 0, 0, 0));  // mask count - 1
    EXPECT_TRUE(two->CollisionPoint(2, 0, 0, 1, 1, 0, 0, 0));
    // One mask serves two frames, so frames 1 and -1 both use it.
    auto shared = MaskSprite({solid}, 0, 0, 2);
    EXPECT_TRUE(shared->CollisionPoint(1, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_TRUE(shared->CollisionPoint(-1, 0, 0, 1, 1, 0, 0, 0));
}

TEST(SpriteCollision, WithoutMasksTheBoxDecides)
{
    // With one frame and no masks the box decides alone, so a point 500 away still reports a hit,
    // and the rectangle and line do too.
    CSprite sprite;
    sprite.m_FrameCount = 1;
    const SCollisionRect box = {0, 0, 9, 9};
    EXPECT_TRUE(sprite.CollisionPoint(0, 0, 0, 1, 1, 0, 500, 500));
    EXPECT_TRUE(sprite.CollisionRectangle(0, box, 0, 0, 1, 1, 0, {3, 3, 4, 4}));
    EXPECT_TRUE(sprite.CollisionLine(0, box, 0, 0, 1, 1, 0, 0, 0, 5, 9));
    // Masks built but no frame: nothing to hit.
    auto ring = MaskSprite({kRing}, 0, 0, 0);
    EXPECT_FALSE(ring->CollisionPoint(0, 0, 0, 1, 1, 0, 0, 0));
}

TEST(SpriteCollision, RectangleEllipseAndLine)
{
    auto ring = MaskSprite({kRing});
    auto dot = MaskSprite({{"#...", "....", "....", "...."}});
    // box is the ring's bounding box at (10, 20); box2 is the 8 by 8 area it spans at scale 2.
    const SCollisionRect box = {10, 20, 13, 23}, box2 = {10, 20, 17, 27};
    struct {
        const char* what;
        const CSprite* sprite;
        float scale;
        const SCollisionRect* box;
        char shape;  // r rectangle, e ellipse, l line
        SCollisionRect r;  // rectangle, or the line's ends (x1, y1, x2, y2)
        bool hit;
    } cases[] = {
        {"rectangle in the hole", ring.get(), 1, &box, 'r', {11, 21, 12, 22}, false},
        {"rectangle reaching the right column", ring.get(), 1, &box, 'r', {11, 21, 13, 22}, true},
        {"rectangle outside the box", ring.get(), 1, &box, 'r', {14, 20, 20, 23}, false},
        {"scaled rectangle in the hole", ring.get(), 2, &box2, 'r', {12, 22, 15, 25}, false},
        {"scaled rectangle reaching the ring", ring.get(), 2, &box2, 'r', {12, 22, 16, 25}, true},
        {"rectangle over the dot", dot.get(), 1, &box, 'r', {10, 20, 13, 23}, true},
        {"ellipse of the same rectangle misses the dot", dot.get(), 1, &box, 'e', {10, 20, 13, 23}, false},
        {"ellipse over the ring's top", ring.get(), 1, &box, 'e', {10, 20, 13, 23}, true},
        {"flat ellipse tests nothing", ring.get(), 1, &box, 'e', {10, 20, 11, 23}, false},
        {"horizontal line in the hole", ring.get(), 1, &box, 'l', {11, 21, 12, 21}, false},
        {"horizontal line onto the ring", ring.get(), 1, &box, 'l', {11, 21, 13, 21}, true},
        {"steep line ends on the ring", ring.get(), 1, &box, 'l', {11, 21, 12, 23}, true},
        {"diagonal line stays in the hole", ring.get(), 1, &box, 'l', {11, 21, 12, 22}, false},
        {"diagonal line given right to left", ring.get(), 1, &box, 'l', {12, 22, 11, 21}, false},
        {"vertical line down the left column", ring.get(), 1, &box, 'l', {10, 15, 10, 30}, true},
    };
    // The hole spans 11..12 both ways at scale 1 and 12..15 at scale 2, so widening the right edge
    // to 13, or to 16, reaches the ring. The ellipse inscribed in the dot's box misses its corner
    // pixel, and one only 2 wide reports nothing, even over the left column. A line counts as a
    // hit when it passes a solid pixel: the vertical one starts and ends outside the box yet hits
    // column 0, and reversing a line's ends gives the same answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool hit = false;
        // Exactly one branch runs per case, chosen by shape.
        if (c.shape == 'r') hit = c.sprite->CollisionRectangle(0, *c.box, 10, 20, c.scale, c.scale, 0, c.r);
        if (c.shape == 'e') hit = c.sprite->CollisionEllipse(0, *c.box, 10, 20, c.scale, c.scale, 0, c.r);
        if (c.shape == 'l')
            hit = c.sprite->CollisionLine(0, *c.box, 10, 20, c.scale, c.scale, 0, c.r.left, c.r.top, c.r.right,
                                          c.r.bottom);
        EXPECT_EQ(hit, c.hit);
    }
}

// One instance for the sprite-against-sprite cases; the defaults give an unscaled, unrotated frame
// 0 with origin (0, 0).
struct Placed {
    std::vector<Rows> masks;
    int32_t x, y;
    float scale = 1, angle = 0;
    int32_t frame = 0;
    int32_t xorigin = 0, yorigin = 0;
};

// A box wide enough to hold the instance whatever its scale and angle: the
// masks decide inside it.
SCollisionRect Around(const Placed& p)
{
    // The scale is cast to int before multiplying, so scale 1 or 1.5 gives a reach of 32, and
    // scale 2 gives 64.
    int32_t reach = 4 * (int32_t)(p.scale < 0 ? -p.scale : p.scale) * 8;
    return {p.x - reach, p.y - reach, p.x + reach, p.y + reach};
}

TEST(SpriteCollision, SpriteAgainstSprite)
{
    // Diagonal and anti on the same 4 by 4 frame cross between pixels and share none, but moving
    // anti 1 right puts both on (2, 2). A full frame scaled 2 at x 10 meets a pixel at x 9, since
    // -1/2 truncates toward 0 here, unlike the point test's floor. The bar turned 90 runs from its
    // origin up to y -3. In the origin case, x 4 with x origin 4 places the frame over 0..3.
    const Rows full = {"####", "####", "####", "####"};
    const Rows diagonal = {"#...", ".#..", "..#.", "...#"};
    const Rows anti = {"...#", "..#.", ".#..", "#..."};
    const Rows pixel = {"#"};
    struct {
        const char* what;
        Placed a, b;
        bool hit;
    } cases[] = {
        {"overlapping boxes, disjoint masks", {{diagonal}, 0, 0}, {{anti}, 0, 0}, false},
        {"one pixel shared", {{diagonal}, 0, 0}, {{anti}, 1, 0}, true},
        {"one column of overlap at the edge", {{full}, 0, 0}, {{full}, 3, 0}, true},
        {"side by side", {{full}, 0, 0}, {{full}, 4, 0}, false},
        {"one pixel of overlap at a corner", {{full}, 0, 0}, {{full}, 3, 3}, true},
        {"scaled reaches the pixel", {{{"##", "##"}}, 0, 0, 2}, {{pixel}, 3, 3}, true},
        {"scaled stops short of it", {{{"##", "##"}}, 0, 0, 2}, {{pixel}, 4, 0}, false},
        {"scaled: the pixel left of the instance truncates into column 0", {{full}, 10, 0, 2}, {{pixel}, 9, 0}, true},
        {"turned bar covers the column above its origin", {{{"####"}}, 0, 0, 1, 90}, {{pixel}, 0, -3}, true},
        {"turned bar: beside the column", {{{"####"}}, 0, 0, 1, 90}, {{pixel}, 1, -1}, false},
        {"turned bar: below the origin", {{{"####"}}, 0, 0, 1, 90}, {{pixel}, 0, 1}, false},
        {"origin moves the frame", {{full}, 4, 0, 1, 0, 0, 4}, {{pixel}, 1, 0}, true},
        {"frame with an empty mask", {{full, {"....", "....", "....", "...."}}, 0, 0, 1, 0, 1}, {{full}, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame count defaults to the number of masks; only the origin is passed on.
        auto a = MaskSprite(c.a.masks, c.a.xorigin, c.a.yorigin);
        auto b = MaskSprite(c.b.masks, c.b.xorigin, c.b.yorigin);
        // Each pair is tested in both orders, and both answers must match the case.
        bool ab = a->CollisionSprite(c.a.frame, Around(c.a), c.a.x, c.a.y, c.a.scale, c.a.scale, c.a.angle, b.get(),
                                     c.b.frame, Around(c.b), c.b.x, c.b.y, c.b.scale, c.b.scale, c.b.angle);
        bool ba = b->CollisionSprite(c.b.frame, Around(c.b), c.b.x, c.b.y, c.b.scale, c.b.scale, c.b.angle, a.get(),
                                     c.a.frame, Around(c.a), c.a.x, c.a.y, c.a.scale, c.a.scale, c.a.angle);
        EXPECT_EQ(ab, c.hit);
        EXPECT_EQ(ba, c.hit) << "the other way round";
    }
}

TEST(SpriteCollision, OnlyTheIntersectionOfTheBoxesIsVisited)
{
    // The masks overlap only in column 3, so a's box must reach x 3 for a hit.
    const Rows full = {"####", "####", "####", "####"};
    auto a = MaskSprite({full});
    auto b = MaskSprite({full});
    // The masks overlap in column 3, but the boxes given stop before it.
    EXPECT_FALSE(a->CollisionSprite(0, {0, 0, 2, 3}, 0, 0, 1, 1, 0, b.get(), 0, {3, 0, 6, 3}, 3, 0, 1, 1, 0));
    EXPECT_TRUE(a->CollisionSprite(0, {0, 0, 3, 3}, 0, 0, 1, 1, 0, b.get(), 0, {3, 0, 6, 3}, 3, 0, 1, 1, 0));
}

TEST(SpriteCollision, WithoutMasksTheWholeFrameIsSolid)
{
    // A 4 by 4 sprite without masks counts its whole frame as solid: the dot at (3, 3) lies on its
    // last pixel, and (4, 3) is one past it.
    CSprite plain;
    plain.m_FrameCount = 1;
    plain.m_Width = plain.m_Height = 4;
    auto dot = MaskSprite({{"#"}});
    const SCollisionRect wide = {-10, -10, 10, 10};
    EXPECT_TRUE(plain.CollisionSprite(0, wide, 0, 0, 1, 1, 0, dot.get(), 0, wide, 3, 3, 1, 1, 0));
    EXPECT_FALSE(plain.CollisionSprite(0, wide, 0, 0, 1, 1, 0, dot.get(), 0, wide, 4, 3, 1, 1, 0));
    CSprite empty;  // no frames
    EXPECT_FALSE(empty.CollisionSprite(0, wide, 0, 0, 1, 1, 0, dot.get(), 0, wide, 0, 0, 1, 1, 0));
}

} // namespace
