// The motion, path and motion-planning built-ins and the planners behind
// them, on a room built by direct construction. Instances get 16 x 16 boxes
// (origin at their position) from the test sprites (TestSprites.h); walls are
// instances of their own objects.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "BuiltinCall.h"
#include "TestSprites.h"
#include "base/Common.h"
#include "base/DS_Grid.h"
#include "builtins/game/Function_Motion.h"
#include "builtins/core/Function_Data_Structures.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/commands/Motion_Grid.h"
#include "runner/commands/Motion_Planner.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/TestWorld.h"
#include "graphics/GL_TestWindow.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"

namespace {

constexpr int32_t kSprite16 = 0;   // a 16 x 16 box
constexpr int32_t kSpriteWall = 1; // a 16 x 64 box

enum : int32_t { kMover = 0, kWall = 1, kOther = 2 };

class Motion : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        g_TestSpriteBoxes = {{kSprite16, {0, 0, 15, 15}}, {kSpriteWall, {0, 0, 15, 63}}};
        TestSprites_Apply();
        Object_Init();
        Room_Init();
        Instance_InitIds();
        Path_Init();
        g_LastInstanceId = 100000;
        Run_InitRoomsInPlay(1);
        room = new CRoom();
        room->room_width = 640;
        room->room_height = 480;
        g_RoomsInPlay[0] = room;
        g_CurrentRoomIndex = 0;
        Run_SetCurrentRoom(room);
        for (int i = 0; i < 3; ++i) Object_Add();
        ObjectLists_Build();
        g_PotentialSettings = {30.0f, 10.0f, 3.0f, true};
        InitMotionFunctions();
        mover = Add(kMover, 0, 0, kSprite16, false);
    }
    void TearDown() override
    {
        Motion_GridFreeAll();
        Path_FreeAll();
        TestWorld_End();
        BuiltinTest::TearDown();
    }
    CInstance* Add(int32_t object, float x, float y, int32_t sprite, bool solid)
    {
        CInstance* inst = room->AddInstance(x, y, object);
        inst->sprite_index = sprite;
        inst->solid = solid ? 1 : 0;
        inst->m_BBoxDirty = 1;
        return inst;
    }
    // Calls a built-in with self and other as the interpreter would.
    TestValue CallAs(CInstance* self, const char* name, std::vector<TestValue> args, CInstance* other = nullptr)
    {
        return CallBuiltin(name, std::move(args), self, other);
    }
    double Mover(const char* name, std::vector<TestValue> args) { return CallAs(mover, name, std::move(args)).v.val; }
    void Place(CInstance* inst, float x, float y, float direction = 0)
    {
        Instance_SetPosition(inst, x, y);
        inst->direction = direction;
    }

    CRoom* room = nullptr;
    CInstance* mover = nullptr;
};

// ---- Linear steps and paths ------------------------------------------------

TEST_F(Motion, LinearStepMovesBlocksAndReportsTheGoal)
{
    struct Case {
        const char* what;
        float goalX, goalY, step;
        int32_t object;  // -3 or an object index
        bool all;
        bool wallSolid;
        float wallX;     // a 16 x 64 wall at (wallX, -24)
        bool result;
        float endX, endY;
    } cases[] = {
        {"free step", 100, 0, 10, -3, false, true, 300, false, 10, 0},
        {"goal within the step", 3, 4, 5, -3, false, true, 300, true, 3, 4},
        {"blocked goal within the step", 3, 0, 5, -3, false, true, 18, true, 0, 0},
        {"blocked step", 100, 0, 10, -3, false, true, 20, false, 0, 0},
        {"non-solid wall lets the solid test pass", 100, 0, 10, -3, false, false, 20, false, 10, 0},
        {"every instance blocks with all", 100, 0, 10, -3, true, false, 20, false, 0, 0},
        {"the named object blocks", 100, 0, 10, kWall, true, false, 20, false, 0, 0},
        {"another object does not block", 100, 0, 10, kOther, true, true, 20, false, 10, 0},
        {"standing on the goal", 0, 0, 10, -3, false, true, 300, true, 0, 0},
    };
    for (const Case& c : cases) {
        CInstance* wall = Add(kWall, c.wallX, -24, kSpriteWall, c.wallSolid);
        Place(mover, 0, 0, 45);
        EXPECT_EQ(Motion_LinearStep(mover, c.goalX, c.goalY, c.step, c.object, c.all), c.result) << c.what;
        EXPECT_FLOAT_EQ(mover->x, c.endX) << c.what;
        EXPECT_FLOAT_EQ(mover->y, c.endY) << c.what;
        if (mover->x != 0 || mover->y != 0) {
            EXPECT_NEAR(mover->direction, Motion_PointDirection(0, 0, c.endX, c.endY), 1e-3) << c.what;
        }
        Instance_MarkDeleted(wall);
    }
}

TEST_F(Motion, LinearPathRecordsTheStepsAndPutsTheInstanceBack)
{
    int32_t path = Path_Add();
    CPath* p = Path_Get(path);
    Place(mover, 0, 0, 90);
    EXPECT_EQ(Mover("mp_linear_path", {R(path), R(35), R(0), R(10), R(0)}), 1.0);
    std::vector<float> xs;
    for (int32_t i = 0; i < p->GetCount(); ++i) xs.push_back(p->GetPoint(i)->x);
    EXPECT_EQ(xs, (std::vector<float>{0, 10, 20, 30, 35}));
    EXPECT_EQ(p->GetKind(), 0);
    EXPECT_FALSE(p->GetClosed());
    EXPECT_EQ(mover->x, 0);
    EXPECT_EQ(mover->direction, 90);

    // A solid wall at x = 40: the way stops where the next step would meet it.
    Add(kWall, 40, -24, kSpriteWall, true);
    EXPECT_EQ(Mover("mp_linear_path", {R(path), R(100), R(0), R(10), R(0)}), 0.0);
    EXPECT_EQ(p->GetCount(), 3);  // 0, 10, 20: 30 would overlap the wall
    EXPECT_FLOAT_EQ(p->GetPoint(2)->x, 20);
    EXPECT_EQ(mover->x, 0);

    // A step of 0 or less gives false at once and leaves the path.
    EXPECT_EQ(Mover("mp_linear_path", {R(path), R(100), R(0), R(0), R(0)}), 0.0);
    EXPECT_EQ(p->GetCount(), 3);
    EXPECT_TRUE(NothingReported());
}

TEST_F(Motion, PlannersReportAMissingPath)
{
    struct {
        const char* name;
        std::vector<TestValue> args;
    } cases[] = {
        {"mp_linear_path", {R(7), R(10), R(0), R(1), R(0)}},
        {"mp_linear_path_object", {R(7), R(10), R(0), R(1), R(kWall)}},
        {"mp_potential_path", {R(7), R(10), R(0), R(1), R(2), R(0)}},
        {"mp_potential_path_object", {R(7), R(10), R(0), R(1), R(2), R(kWall)}},
        {"mp_grid_path", {R(0), R(7), R(8), R(8), R(24), R(8), R(0)}},
    };
    Motion_GridCreate(0, 0, 3, 1, 16, 16);
    for (auto& c : cases) {
        EXPECT_EQ(Mover(c.name, c.args), 0.0) << c.name;
        EXPECT_TRUE(Reported("Trying to assign to a non-existing path.")) << c.name;
        EXPECT_EQ(mover->x, 0) << c.name;
    }
}

// ---- Potential-field steps and paths ----------------------------------------

TEST_F(Motion, PotentialStepTurnsAsideByGrowingAngles)
{
    // A wall whose lower edge is at y = 5 (its box spans y -58..5) stands
    // ahead on the straight line. Heading 0 and 350 (the first tried, turning
    // clockwise first) see it at the look-ahead point; 340 passes below it.
    Add(kWall, 40, -58, kSpriteWall, true);
    Place(mover, 0, 0, 0);
    EXPECT_FALSE(Mover("mp_potential_step", {R(200), R(0), R(10), R(0)}));
    EXPECT_NEAR(mover->direction, 340, 1e-3);
    EXPECT_NEAR(mover->x, 10 * std::cos(20 * M_PI / 180), 1e-3);
    EXPECT_NEAR(mover->y, 10 * std::sin(20 * M_PI / 180), 1e-3);

    struct Case {
        const char* what;
        float maxRotation;
        bool onSpot;
        float direction;  // the direction before
        float endDirection;
        bool moves;
    } cases[] = {
        // A turn of 20 degrees is more than a maximum of 15: the instance
        // turns on the spot by the maximum instead.
        {"too far to turn, on the spot", 15, true, 0, 15, false},
        {"too far to turn, standing", 15, false, 0, 0, false},
        // Facing 330 already, 340 is within reach.
        {"already turned", 15, true, 330, 340, true},
    };
    for (const Case& c : cases) {
        Place(mover, 0, 0, c.direction);
        Motion_PotentialSettings(c.maxRotation, 10, 3, c.onSpot);
        EXPECT_FALSE(Motion_PotentialStep(mover, 200, 0, 10, COMMAND_ALL, false)) << c.what;
        EXPECT_NEAR(mover->direction, c.endDirection, 1e-3) << c.what;
        EXPECT_EQ(mover->x != 0, c.moves) << c.what;
    }
}

TEST_F(Motion, PotentialStepAtTheGoal)
{
    struct Case {
        const char* what;
        float wallX;
        float goalX;
        bool result;
        float endX;
    } cases[] = {
        {"on the goal", 300, 0, true, 0},
        {"goal within the step", 300, 6, true, 6},
        {"blocked goal within the step", 18, 6, true, 0},
        {"free step", 300, 100, false, 10},
    };
    for (const Case& c : cases) {
        CInstance* wall = Add(kWall, c.wallX, -24, kSpriteWall, true);
        Place(mover, 0, 0, 0);
        EXPECT_EQ(Motion_PotentialStep(mover, c.goalX, 0, 10, COMMAND_ALL, false), c.result) << c.what;
        EXPECT_FLOAT_EQ(mover->x, c.endX) << c.what;
        Instance_MarkDeleted(wall);
    }
}

TEST_F(Motion, PotentialPathGoesRoundAWall)
{
    // A wall 64 high across the straight way; the way round is free.
    Add(kWall, 60, -24, kSpriteWall, true);
    int32_t path = Path_Add();
    CPath* p = Path_Get(path);
    Place(mover, 0, 0, 0);
    EXPECT_EQ(Mover("mp_potential_path", {R(path), R(160), R(0), R(4), R(4), R(0)}), 1.0);
    ASSERT_GE(p->GetCount(), 3);
    EXPECT_FLOAT_EQ(p->GetPoint(0)->x, 0);
    EXPECT_FLOAT_EQ(p->GetPoint(p->GetCount() - 1)->x, 160);
    for (int32_t i = 0; i < p->GetCount(); ++i)
        EXPECT_TRUE(Command_PlaceFree(mover, p->GetPoint(i)->x, p->GetPoint(i)->y)) << i;
    EXPECT_GT(p->GetLength(), 160);
    EXPECT_LE(p->GetLength(), 160 * 4 + 4);
    EXPECT_EQ(mover->x, 0);
    EXPECT_EQ(mover->direction, 0);

    // Walled in on every side: no headway, false, the instance put back.
    Add(kWall, 16, -24, kSpriteWall, true);
    Add(kWall, -16, -24, kSpriteWall, true);
    Add(kWall, 0, -64, kSpriteWall, true);
    Add(kWall, 0, 16, kSpriteWall, true);
    Place(mover, 0, 0, 0);
    EXPECT_EQ(Mover("mp_potential_path", {R(path), R(160), R(0), R(4), R(4), R(0)}), 0.0);
    EXPECT_EQ(mover->x, 0);
    EXPECT_EQ(mover->y, 0);
    EXPECT_EQ(mover->direction, 0);

    // A factor below 1 gives false at once and leaves the path.
    int32_t count = p->GetCount();
    EXPECT_EQ(Mover("mp_potential_path", {R(path), R(160), R(0), R(4), R(0.5), R(0)}), 0.0);
    EXPECT_EQ(p->GetCount(), count);
}

// ---- Paths followed by the instance -------------------------------------------

TEST_F(Motion, PathStartRelativeOrAbsoluteAndTheEndActions)
{
    int32_t path = Path_Add();
    CPath* p = Path_Get(path);
    p->AddPoint(100, 50, 100);
    p->AddPoint(200, 50, 100);  // length 100
    p->SetClosed(false);

    // Relative: the path runs from where the instance stands.
    Place(mover, 10, 20);
    Mover("path_start", {R(path), R(10), R(0), R(0)});
    EXPECT_EQ(mover->path_index, path);
    EXPECT_EQ(mover->x, 10);
    Instance_AdvancePath(mover);
    EXPECT_FLOAT_EQ(mover->x, 20);
    EXPECT_FLOAT_EQ(mover->y, 20);
    EXPECT_NEAR(mover->Extra().path_position, 0.1, 1e-6);

    // Absolute: the instance jumps to the path.
    Mover("path_start", {R(path), R(25), R(0), R(1)});
    EXPECT_EQ(mover->x, 100);
    EXPECT_EQ(mover->y, 50);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Instance_AdvancePath(mover));
    EXPECT_FLOAT_EQ(mover->x, 175);
    EXPECT_TRUE(Instance_AdvancePath(mover));  // the stop action at the end
    EXPECT_FLOAT_EQ(mover->x, 200);
    EXPECT_EQ(mover->path_index, -1);

    // A negative speed starts at the end; stopping at the start end places
    // the instance at the end point.
    Mover("path_start", {R(path), R(-60), R(0), R(1)});
    EXPECT_EQ(mover->x, 200);
    EXPECT_NEAR(mover->Extra().path_position, 1, 0);
    EXPECT_FALSE(Instance_AdvancePath(mover));
    EXPECT_FLOAT_EQ(mover->x, 140);
    EXPECT_TRUE(Instance_AdvancePath(mover));
    EXPECT_FLOAT_EQ(mover->x, 200);
    EXPECT_EQ(mover->Extra().path_position, 1);

    // Reverse at 1.25 turns into 0.75 going back; restart wraps round.
    struct {
        int32_t action;
        float speed, position;
        float endPosition, endSpeed;
    } ends[] = {{3, 50, 0.8f, 0.7f, -50}, {1, 50, 0.8f, 0.3f, 50}, {3, -50, 0.2f, 0.3f, 50}};
    for (auto e : ends) {
        Mover("path_start", {R(path), R(e.speed), R(e.action), R(1)});
        mover->ExtraForWrite().path_position = e.position;
        EXPECT_TRUE(Instance_AdvancePath(mover));
        EXPECT_NEAR(mover->Extra().path_position, e.endPosition, 1e-5) << e.action;
        EXPECT_EQ(mover->Extra().path_speed, e.endSpeed) << e.action;
        EXPECT_NEAR(mover->x, 100 + 100 * e.endPosition, 1e-3) << e.action;
    }

    // path_end leaves the path; a missing or empty path is not followed.
    Mover("path_end", {});
    EXPECT_EQ(mover->path_index, -1);
    Mover("path_start", {R(99), R(5), R(0), R(1)});
    EXPECT_EQ(mover->path_index, -1);
    int32_t empty = Path_Add();
    Mover("path_start", {R(empty), R(5), R(0), R(1)});
    EXPECT_EQ(mover->path_index, -1);
}

TEST_F(Motion, PathContinueMovesTheOrigin)
{
    int32_t path = Path_Add();
    CPath* p = Path_Get(path);
    p->AddPoint(0, 0, 100);
    p->AddPoint(40, 0, 100);
    p->SetClosed(false);
    Place(mover, 0, 0);
    Instance_StartPath(mover, path, 30, 1, 0, true, 2);
    for (int i = 0; i < 3; ++i) Instance_AdvancePath(mover);
    // 90 along a path of 40 that continues from its end each time.
    EXPECT_NEAR(mover->x, 90, 1e-3);
}

// ---- Placement, snapping, wrapping and distances --------------------------------

TEST_F(Motion, MoveRandomSnapsAndStaysInRange)
{
    Common_SeedRandom(7);
    for (int i = 0; i < 50; ++i) {
        Mover("move_random", {R(32), R(0)});
        EXPECT_EQ(std::fmod(mover->x, 32.0f), 0) << mover->x;
        EXPECT_GE(mover->x, 0);
        EXPECT_LE(mover->x, 640 - 15);
        EXPECT_LE(mover->y, 480 - 15);
    }
    // A room no wider than the box: an empty range has one place, x = 0.
    room->room_width = 15;
    for (int i = 0; i < 5; ++i) {
        Mover("move_random", {R(0), R(0)});
        EXPECT_EQ(mover->x, 0);
    }
}

TEST_F(Motion, SnappedWrapAndDistances)
{
    struct {
        float x, y;
        double hs, vs;
        double snapped;
    } snaps[] = {{17, 3, 0, 0, 1}, {32.0005f, 3, 16, 0, 1}, {33, 3, 16, 0, 0}, {32, 48, 16, 16, 1}, {32, 47, 16, 16, 0}};
    for (auto s : snaps) {
        Place(mover, s.x, s.y);
        EXPECT_EQ(Mover("place_snapped", {R(s.hs), R(s.vs)}), s.snapped) << s.x << "," << s.y;
    }

    struct {
        float x, y, margin;
        int hor, vert;
        float endX, endY;
    } wraps[] = {
        {-1, 5, 0, 1, 0, 639, 5},     {641, 5, 0, 1, 0, 1, 5}, {-5, -5, 10, 1, 1, -5, -5},
        {-11, 500, 10, 1, 1, 649, 0}, {-1, -1, 0, 0, 1, -1, 479},
    };
    for (auto w : wraps) {
        Place(mover, w.x, w.y);
        Mover("move_wrap", {R(w.hor), R(w.vert), R(w.margin)});
        EXPECT_FLOAT_EQ(mover->x, w.endX) << w.x;
        EXPECT_FLOAT_EQ(mover->y, w.endY) << w.y;
    }

    Place(mover, 100, 100);  // box 100..115
    EXPECT_EQ(Mover("distance_to_point", {R(110), R(105)}), 0);
    EXPECT_EQ(Mover("distance_to_point", {R(118), R(119)}), 5);  // 3, 4 past the box edges
    EXPECT_EQ(Mover("distance_to_object", {R(-4)}), 1000000);
    EXPECT_EQ(Mover("distance_to_object", {R(kWall)}), 1000000);  // none of that object
    Add(kWall, 130, 60, kSprite16, false);  // box 130..145, 60..75
    Add(kWall, 120, 100, kSprite16, false); // 4 to the right of the box (115 -> 120 is 5 columns)
    EXPECT_EQ(Mover("distance_to_object", {R(kWall)}), 5);
    EXPECT_EQ(Mover("distance_to_object", {R(-3)}), 5);
    EXPECT_EQ(Mover("distance_to_object", {R(-1)}), 1000000);
}

TEST_F(Motion, ContactMovesAndBounce)
{
    Add(kWall, 100, -24, kSpriteWall, true);
    Place(mover, 0, 0);
    Mover("move_contact_solid", {R(0), R(-1)});
    EXPECT_EQ(mover->x, 84);  // box 84..99 touches the wall at 100
    Place(mover, 90, 0);
    Mover("move_outside_solid", {R(180), R(-1)});
    EXPECT_EQ(mover->x, 84);
    Place(mover, 0, 0);
    Mover("move_contact_solid", {R(0), R(10)});
    EXPECT_EQ(mover->x, 10);  // at most ten steps
    // Non-solid instances only stop the _all forms.
    Add(kOther, 50, -24, kSpriteWall, false);
    Place(mover, 0, 0);
    Mover("move_contact_all", {R(0), R(-1)});
    EXPECT_EQ(mover->x, 34);
    Place(mover, 0, 0);
    Mover("move_contact", {R(0)});
    EXPECT_EQ(mover->x, 84);

    // Bounce: moving right into the wall reverses the horizontal speed only.
    Place(mover, 80, 0);
    Instance_SetHSpeed(mover, 6);
    Instance_SetVSpeed(mover, 2);
    Mover("move_bounce_solid", {R(0)});
    EXPECT_EQ(mover->hspeed, -6);
    EXPECT_EQ(mover->vspeed, 2);
}

// ---- Grids ---------------------------------------------------------------------

TEST_F(Motion, GridAddInstancesBlocksTheCoveredCells)
{
    auto g = (int32_t)Mover("mp_grid_create", {R(0), R(0), R(10), R(4), R(16), R(16)});
    Place(mover, 20, 8);  // box 20..35, 8..23: columns 1..2, rows 0..1
    Mover("mp_grid_add_instances", {R(g), R(-1), R(0)});
    // Wholly left of the grid by a few pixels: no cell.
    Add(kOther, -16, 40, kSprite16, false);  // box -16..-1
    CallAs(mover, "mp_grid_add_instances", {R(g), R(kOther), R(1)});
    std::vector<std::pair<int, int>> blocked;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 4; ++y)
            if (Mover("mp_grid_get_cell", {R(g), R(x), R(y)}) == -1) blocked.push_back({x, y});
    EXPECT_EQ(blocked, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));

    // A path round the block, then only 0 and -1 are left in the cells.
    int32_t path = Path_Add();
    EXPECT_EQ(Mover("mp_grid_path", {R(g), R(path), R(8), R(8), R(56), R(8), R(1)}), 1.0);
    EXPECT_GT(Path_Get(path)->GetCount(), 2);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 4; ++y) EXPECT_LE(Mover("mp_grid_get_cell", {R(g), R(x), R(y)}), 0);
    EXPECT_EQ(Mover("mp_grid_create", {R(0), R(0), R(0), R(4), R(16), R(16)}), -1);
}

TEST_F(Motion, GridDrawAndCopyIntoADsGrid)
{
    auto g = (int32_t)Mover("mp_grid_create", {R(10), R(20), R(2), R(1), R(16), R(8)});
    Mover("mp_grid_add_cell", {R(g), R(1), R(0)});
    {
        // Drawn for real: each cell a filled rectangle in its colour, the
        // right and bottom edges included (the draw offset of 1), so the
        // blocked cell drawn second covers the column both share.
        GLTestWindow win;
        ASSERT_TRUE(win.Open(64, 48));
        ASSERT_TRUE(GR_D3D_Init(win.window, 64, 48, 0));
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear((int)0xFF000000u, 1.0f, 0, 1);
        Mover("mp_grid_draw", {R(g)});
        GraphicsFlush();
        std::vector<uint32_t> px(64 * 48);
        ASSERT_TRUE(g_Device->ReadTargetPixels(0, 0, 64, 48, px.data()));
        auto at = [&](int x, int y) { return px[(size_t)y * 64 + x]; };
        const uint32_t green = 0xFF008000u, red = 0xFFFF0000u, black = 0xFF000000u;
        EXPECT_EQ(at(10, 20), green);
        EXPECT_EQ(at(25, 28), green);
        EXPECT_EQ(at(26, 24), red);
        EXPECT_EQ(at(42, 28), red);
        EXPECT_EQ(at(9, 24), black);
        EXPECT_EQ(at(43, 24), black);
        EXPECT_EQ(at(30, 29), black);
        EXPECT_EQ(at(12, 19), black);
        End_Frame(false);
        Surface_Shutdown();
        GR_D3D_Shutdown();
    }

    int32_t wrong = DS_NewGrid(3, 1), right = DS_NewGrid(2, 1);
    int32_t count = 0;
    CDS_Grid** grids = DS_GetGridTable(&count);
    SValue seven = SValue_Real(7);
    grids[wrong]->SetCell(0, 0, &seven);
    Mover("mp_grid_to_ds_grid", {R(g), R(wrong)});
    EXPECT_TRUE(Reported("Error, grid sizes do not match (mp_grid_to_ds_grid) "));
    EXPECT_EQ(grids[wrong]->GetCell(0, 0)->val, 7);
    Mover("mp_grid_to_ds_grid", {R(g), R(99)});
    EXPECT_TRUE(Reported("Invalid source or destination grid"));
    FillStackWithStaleStrings(); // the cells are written from a value of its own
    Mover("mp_grid_to_ds_grid", {R(g), R(right)});
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(grids[right]->GetCell(0, 0)->val, 0);
    EXPECT_EQ(grids[right]->GetCell(1, 0)->val, -1);
    DS_ReleaseGrid(wrong);
    DS_ReleaseGrid(right);
}

}  // namespace
