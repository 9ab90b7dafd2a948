// The tile built-ins on the room in play: queries and setters by id, ids that
// stay with their tile while positions move, the id lists, the layer
// operations by depth, and the messages of unknown tiles and backgrounds.
// One render test shows built-in changes reaching the room drawing.
#include "assets/DrawTestSupport.h"
#include "assets/Background_Main.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "graphics/TextureFixture.h"
#include "graphics/textures/Graphics_Surface.h"
#include "runner/rooms/Room_Draw.h"
#include "runner/TestWorld.h"

namespace {

// Each test gets a fresh room from TestWorld_Begin and one empty background, whose index is kept
// in `background`. TearDown ends the world before resetting backgrounds and then runs the base
// teardown, undoing SetUp in the reverse order.
class TileBuiltinTest : public BuiltinTest {
protected:
    // Set from TestWorld_Begin; SettersChangeOnlyTheirFields reads its m_pTiles directly to see
    // the stored fields behind the built-ins.
    CRoom* room = nullptr;
    // Stays -1 until SetUp; AddingWithAnUnknownBackground uses background + 5, an index past the
    // single background made here.
    int32_t background = -1;
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // The tile built-ins are set up before any test calls them by name.
        InitTileFunctions();
        room = TestWorld_Begin();
        background = Background_AddEmpty();
    }
    void TearDown() override
    {
        TestWorld_End();
        Background_Reset();
        BuiltinTest::TearDown();
    }
    // tile_add(background, left, top, width, height, x, y, depth).
    double Add(double x, double y, double depth, double w = 10, double h = 10)
    {
        // The source region always starts at 0, 0, so a tile covers [x, x + w) by [y, y + h). For
        // example, Add(6, 0, 1) covers x from 6 up to 16, with its centre at 11, which the
        // layer-find cases rely on.
        return Real("tile_add", {R(background), R(0), R(0), R(w), R(h), R(x), R(y), R(depth)});
    }
    // The reals of an array result's first row; empty with a failure for a non-array.
    std::vector<double> Row(const TestValue& v)
    {
        std::vector<double> out;
        // Checking the kind, a null array and rowCount means a real 0 result, such as the
        // empty-room id list, yields an empty vector and a test failure instead of a read of
        // rows[0].
        if (v.v.kind != VALUE_ARRAY || v.v.arr == nullptr || v.v.arr->rowCount < 1) {
            ADD_FAILURE() << "not an array";
            return out;
        }
        const SValueArrayRow& r = v.v.arr->rows[0];
        // Only the first row is read, and each element is taken as its real value, which fits the
        // one-row id lists these built-ins return.
        for (int32_t i = 0; i < r.length; ++i) out.push_back(r.values[i].val);
        return out;
    }
};

// The eight arguments go in the order background, left, top, width, height, x, y, depth. Fields
// that are not passed start at visible 1, both scales 1, blend 0xFFFFFF and alpha 1.
TEST_F(TileBuiltinTest, AddedTileCarriesItsArgumentsAndDefaults)
{
    // A fractional x and a negative y show that positions are kept as given, without rounding.
    const double id = Real("tile_add", {R(background), R(2), R(3), R(16), R(8), R(40.25), R(-7.5), R(100)});
    EXPECT_TRUE(NothingReported());
    struct Field {
        const char* getter;
        double expected;
    };
    const Field fields[] = {
        {"tile_get_x", 40.25},   {"tile_get_y", -7.5},       {"tile_get_left", 2},    {"tile_get_top", 3},
        {"tile_get_width", 16},  {"tile_get_height", 8},     {"tile_get_depth", 100}, {"tile_get_visible", 1},
        {"tile_get_xscale", 1},  {"tile_get_yscale", 1},     {"tile_get_blend", 0xFFFFFF},
        {"tile_get_alpha", 1},   {"tile_get_background", (double)background},
    };
    // Streaming the getter name makes a failing expectation say which field differs.
    for (const Field& f : fields) EXPECT_EQ(Real(f.getter, {R(id)}), f.expected) << f.getter;
    EXPECT_EQ(Real("tile_get_count", {}), 1);
}

// Every setter runs once on the single tile. The stored STile is then read directly, so each field
// is checked against its own setter, and depth and id are checked to stay as they were added.
TEST_F(TileBuiltinTest, SettersChangeOnlyTheirFields)
{
    const double id = Add(10, 20, 5);
    Call("tile_set_position", {R(id), R(1.5), R(2.5)});
    Call("tile_set_scale", {R(id), R(2), R(-1)});
    Call("tile_set_blend", {R(id), R(0x0000FF)});
    Call("tile_set_alpha", {R(id), R(1.5)}); // not clamped
    Call("tile_set_region", {R(id), R(4), R(5), R(6), R(7)});
    Call("tile_set_background", {R(id), R(77)}); // not checked
    Call("tile_set_visible", {R(id), R(0.49)});
    EXPECT_TRUE(NothingReported());
    // Index 0 is the only tile in the room.
    const STile& t = room->m_pTiles[0];
    EXPECT_EQ(t.x, 1.5f);
    EXPECT_EQ(t.y, 2.5f);
    EXPECT_EQ(t.xscale, 2.0f);
    EXPECT_EQ(t.yscale, -1.0f);
    EXPECT_EQ(t.blend, 0x0000FFu);
    EXPECT_EQ(t.alpha, 1.5f);
    EXPECT_EQ(t.left, 4);
    EXPECT_EQ(t.top, 5);
    EXPECT_EQ(t.width, 6);
    EXPECT_EQ(t.height, 7);
    EXPECT_EQ(t.background, 77);
    EXPECT_EQ(t.visible, 0); // 0.49 is below the half
    // No setter here touches depth, so it keeps the 5 given to Add.
    EXPECT_EQ(t.depth, 5.0f);
    EXPECT_EQ(t.id, (int32_t)id);
}

// Id 12345 belongs to no tile. Each built-in in the table must give 0 and report "Tile does not
// exist.", and the final count of 1 shows that tile_delete left the real tile alone.
TEST_F(TileBuiltinTest, UnknownIdsReportAndLeaveTheResultAtZero)
{
    Add(0, 0, 0);
    struct Case {
        const char* name;
        std::vector<TestValue> args;
    };
    const Case cases[] = {
        {"tile_get_x", {R(12345)}},
        {"tile_get_alpha", {R(12345)}},
        {"tile_set_depth", {R(12345), R(3)}},
        {"tile_set_region", {R(12345), R(1), R(1), R(1), R(1)}},
        {"tile_delete", {R(12345)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, c.args), 0) << c.name;
        // Checked inside the loop, so every case has to produce its own report.
        EXPECT_TRUE(Reported("Tile does not exist.")) << c.name;
    }
    // tile_exists is the query meant for unknown ids: it answers 0 and reports nothing.
    EXPECT_EQ(Real("tile_exists", {R(12345)}), 0);
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Real("tile_get_count", {}), 1);
}

// Ids count up by one per added tile. tile_get_id takes a position in the room's list: after the
// first tile is deleted, positions shift down while each tile keeps its id. Positions 2 and -1 lie
// outside the two remaining tiles and give -1.
TEST_F(TileBuiltinTest, IdsFollowTheirTilesWhenEarlierTilesGo)
{
    const double first = Add(0, 0, 1), second = Add(20, 0, 2), third = Add(40, 0, 3);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
    Call("tile_delete", {R(first)});
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Real("tile_get_id", {R(0)}), second);
    EXPECT_EQ(Real("tile_get_id", {R(1)}), third);
    EXPECT_EQ(Real("tile_get_id", {R(2)}), -1);
    EXPECT_EQ(Real("tile_get_id", {R(-1)}), -1);
    EXPECT_EQ(Real("tile_get_id", {R(1.9)}), third); // truncated
    // The third tile now sits at position 1 and still has the x of 40 it was added with.
    EXPECT_EQ(Real("tile_get_x", {R(third)}), 40);
    EXPECT_EQ(Real("tile_exists", {R(first)}), 0);
    // A string position gives 0 and reports, while a real position out of range only gives -1.
    EXPECT_EQ(Real("tile_get_id", {S("0")}), 0);
    EXPECT_TRUE(Reported("Incorrect argument type"));
}

TEST_F(TileBuiltinTest, IdListsAreArraysOnlyWhenTheRoomHasTiles)
{
    // No tiles: real 0, not an array, for both lists.
    EXPECT_EQ(Real("tile_get_ids", {}), 0);
    EXPECT_EQ(Real("tile_get_ids_at_depth", {R(1000)}), 0);
    // a and c share depth 5, so the depth list keeps them in add order and skips b at depth 7.
    const double a = Add(0, 0, 5), b = Add(0, 0, 7), c = Add(0, 0, 5);
    EXPECT_EQ(Row(Call("tile_get_ids", {})), (std::vector<double>{a, b, c}));
    EXPECT_EQ(Row(Call("tile_get_ids_at_depth", {R(5)})), (std::vector<double>{a, c}));
    // A depth no tile has: one 0.
    EXPECT_EQ(Row(Call("tile_get_ids_at_depth", {R(1000)})), (std::vector<double>{0}));
    // Depths compare in single precision: 5 + 1e-9 is 5.
    EXPECT_EQ(Row(Call("tile_get_ids_at_depth", {R(5.000000001)})), (std::vector<double>{a, c}));
    EXPECT_TRUE(NothingReported());
    // A string depth reports "Incorrect arguments", a different message from tile_get_id's
    // "Incorrect argument type".
    Call("tile_get_ids_at_depth", {S("5")});
    EXPECT_TRUE(Reported("Incorrect arguments"));
    Call("tile_get_ids", {R(1)});
    EXPECT_TRUE(Reported("Incorrect argument count"));
}

// Only the one background from SetUp exists, so background + 5 is unknown: the result is -1 and no
// tile is added.
TEST_F(TileBuiltinTest, AddingWithAnUnknownBackgroundGivesMinusOne)
{
    EXPECT_EQ(Real("tile_add", {R(background + 5), R(0), R(0), R(8), R(8), R(0), R(0), R(0)}), -1);
    EXPECT_TRUE(Reported("Background does not exist."));
    EXPECT_EQ(Real("tile_get_count", {}), 0);
}

// a and b start at depth 10 and other at depth 20. Hide, show and shift touch depth 10 only; the
// shift adds to positions, so b moves from (50, 0) to (53, -4).
TEST_F(TileBuiltinTest, LayerOperationsActOnOneDepthOnly)
{
    const double a = Add(0, 0, 10), b = Add(50, 0, 10), other = Add(0, 0, 20);
    Call("tile_layer_hide", {R(10)});
    EXPECT_EQ(Real("tile_get_visible", {R(a)}), 0);
    EXPECT_EQ(Real("tile_get_visible", {R(b)}), 0);
    EXPECT_EQ(Real("tile_get_visible", {R(other)}), 1);
    Call("tile_layer_show", {R(10)});
    EXPECT_EQ(Real("tile_get_visible", {R(a)}), 1);
    Call("tile_layer_shift", {R(10), R(3), R(-4)});
    EXPECT_EQ(Real("tile_get_x", {R(b)}), 53);
    EXPECT_EQ(Real("tile_get_y", {R(b)}), -4);
    EXPECT_EQ(Real("tile_get_x", {R(other)}), 0);
    // One tile's depth field, then a whole layer.
    Call("tile_set_depth", {R(a), R(30)});
    EXPECT_EQ(Real("tile_get_depth", {R(a)}), 30);
    EXPECT_EQ(Real("tile_get_depth", {R(b)}), 10);
    Call("tile_layer_depth", {R(10), R(20)});
    EXPECT_EQ(Real("tile_get_depth", {R(b)}), 20);
    EXPECT_EQ(Real("tile_get_depth", {R(other)}), 20);
    EXPECT_EQ(Real("tile_get_depth", {R(a)}), 30);
    // b and other both sit at depth 20 now, so one layer delete removes both of them.
    Call("tile_layer_delete", {R(20)});
    EXPECT_EQ(Real("tile_get_count", {}), 1);
    EXPECT_EQ(Real("tile_get_id", {R(0)}), a);
    // A depth without tiles changes nothing and reports nothing.
    Call("tile_layer_delete", {R(99)});
    Call("tile_layer_shift", {R(99), R(1), R(1)});
    EXPECT_EQ(Real("tile_layer_find", {R(99), R(0), R(0)}), -1);
    EXPECT_TRUE(NothingReported());
}

// At y 5 the point lies inside every tile's rows [0, 10). Among the depth 1 tiles that hold x, the
// one whose centre is nearest wins, and on a tie the tile added first wins. The depth 2 tile at x
// 6 holds the same points but must never be returned.
TEST_F(TileBuiltinTest, LayerFindTakesTheNearestCentreAndTheEarlierOnATie)
{
    // Two overlapping 10 x 10 tiles of depth 1 (centres at x 5 and 11), and a
    // tile of depth 2 over the same points that the search must pass over.
    const double left = Add(0, 0, 1), right = Add(6, 0, 1);
    Add(6, 0, 2);
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {3, left},    // only the left tile holds it
        {7, left},    // 2 from the left centre, 4 from the right
        {8, left},    // 3 from each: the earlier tile
        {8.5, right}, // 3.5 against 2.5
        {12, right},  // only the right tile
        {16, -1},     // the right edge is outside
        {20, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Real("tile_layer_find", {R(1), R(c.x), R(5)}), c.expected) << c.x;
    EXPECT_TRUE(NothingReported());
}

// The point (7, 5) lies in a, which covers x [0, 10), and in b, which covers [5, 15). far covers
// [30, 40) and misses it, and otherDepth holds it but has depth 2. Unlike tile_layer_find, every
// matching tile of the depth is removed, not just one.
TEST_F(TileBuiltinTest, DeleteAtRemovesEveryTileOfTheDepthUnderThePoint)
{
    const double a = Add(0, 0, 1), b = Add(5, 0, 1), far = Add(30, 0, 1), otherDepth = Add(0, 0, 2);
    Call("tile_layer_delete_at", {R(1), R(7), R(5)});
    EXPECT_EQ(Real("tile_exists", {R(a)}), 0);
    EXPECT_EQ(Real("tile_exists", {R(b)}), 0);
    EXPECT_EQ(Real("tile_exists", {R(far)}), 1);
    EXPECT_EQ(Real("tile_exists", {R(otherDepth)}), 1);
}

// ---- drawing --------------------------------------------------------------------------------------

class TileDrawTest : public TextureDrawTest {
protected:
    CRoom* room = nullptr;
    // Takes the place of g_DebugConsole for the test, so console output is captured rather than
    // printed.
    TCaptureConsole log;
    // The console in place before SetUp, put back in TearDown.
    tagIConsole* saved = nullptr;
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        saved = g_DebugConsole;
        g_DebugConsole = &log;
        InitMathFunctions();
        InitTileFunctions();
        room = TestWorld_Begin();
        // Room and application surface are both W by H, so each room point maps to one surface
        // pixel. With the background colour shown as black, every uncovered pixel reads back as
        // BLACK.
        room->room_width = W;
        room->room_height = H;
        room->background_showcolour = 1;
        room->background_colour = 0x000000;
        g_ApplicationSurfaceWidth = W;
        g_ApplicationSurfaceHeight = H;
    }
    void TearDown() override
    {
        TestWorld_End();
        Background_Reset();
        Code_Function_FreeAll();
        g_DebugConsole = saved;
        TextureDrawTest::TearDown();
    }
};

// Tile a is 8 by 8 at (4, 4) and depth 10; after the move to (10, 20) and an x scale of 2, it
// covers x [10, 26) and y [20, 28). Tile b at depth 20 is hidden by its layer, so it and a's old
// place both show the black room background.
TEST_F(TileDrawTest, BuiltinChangesShowInTheNextRoomDrawing)
{
    constexpr uint32_t BLACK = 0xFF000000u, BLUE = 0xFF0000FFu;
    const int32_t blue = Background_AddEmpty();
    Background_Get(blue)->CreateColour(8, 8, 0xFF0000, false);
    const int32_t green = Background_AddEmpty();
    Background_Get(green)->CreateColour(8, 8, 0x00FF00, false);
    const double a = CallBuiltinAs("tile_add", nullptr, {(double)blue, 0, 0, 8, 8, 4, 4, 10});
    const double b = CallBuiltinAs("tile_add", nullptr, {(double)green, 0, 0, 8, 8, 30, 4, 20});
    // Asserted because the later calls use these ids, and a negative result would mean the add
    // failed.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Moved and doubled in width; the green layer hidden, so only black is left where it was.
    CallBuiltinAs("tile_set_position", nullptr, {a, 10, 20});
    CallBuiltinAs("tile_set_scale", nullptr, {a, 2, 1});
    CallBuiltinAs("tile_layer_hide", nullptr, {20});
    DrawRoom();
    const int wrong = Compare([](float x, float y) {
        if (x >= 10 && x < 26 && y >= 20 && y < 28) return BLUE;
        return BLACK;
    });
    // Zero pixels may differ from the expected picture.
    EXPECT_EQ(wrong, 0);
}

} // namespace
