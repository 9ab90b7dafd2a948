// Instance commands and the collision, instance, activation, room and
// geometry built-ins, on a room built by direct construction. Sprites are
// boxes the test gives; event code is native code that logs what ran.
#include "builtins/Register.h"
#include "runner/control/Run_Control.h"
#include "runner/TestWorld.h"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/MemoryManager.h"
#include "builtins/game/Function_Collision.h"
#include "common/CaptureConsole.h"
#include "runner/commands/Command_Instance.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Instance_Motion.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "BuiltinCall.h"
#include "TestSprites.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// Sprite index -> box {left, top, right, bottom}, origin (0, 0).
auto& g_Boxes = g_TestSpriteBoxes;
// LogEvent fills this with "type.number:object" strings, such as "0.0:1" for event type 0, number
// 0 of object 1; Events() reads and clears it.
std::vector<std::string> g_Events;

// The native body of every event that Give installs: it records which event ran from the current
// event_type, event_number and event_object.
void LogEvent(CInstance* self, CInstance*, SValue*, int32_t, SValue**)
{
    g_Events.push_back(std::to_string(event_type) + "." + std::to_string(event_number) + ":" +
                       std::to_string(event_object));
}
const SNativeCodeEntry kLog = {"log", LogEvent};

} // namespace

namespace {

// Each test gets a headless world with console output captured in m_Log and sprite 0 set to a 10
// by 10 box; TearDown ends the world, frees the code functions and restores the console.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Headless = true;
        m_Consoles.To(&m_Log);
        g_Boxes.clear();
        g_Events.clear();
        // The box is inclusive: sprite 0 covers pixels 0 to 9, so an instance at x = 100 covers
        // 100 to 109.
        g_Boxes[0] = {0, 0, 9, 9}; // a 10 x 10 square
        TestSprites_Apply();
        room = TestWorld_Begin();
        InitGameFunctions();
    }
    void TearDown() override
    {
        TestWorld_End();
        Code_Function_FreeAll();
        m_Consoles.Back();
    }
    // n objects with the square sprite; solid ones as listed.
    void Objects(int n, std::vector<int> solid = {})
    {
        for (int i = 0; i < n; i++) {
            int32_t index = Object_Add();
            CObjectFW* o = Object_FindByIndex(index);
            o->m_SpriteIndex = 0;
            // An object is solid when its position in this call, counting from 0, is in the list;
            // Objects(3, {1}) makes only the second one solid.
            for (int s : solid)
                if (s == i) o->m_Flags |= OBJECT_FLAG_SOLID;
        }
    }
    void Give(int32_t object, int32_t type, int32_t subtype)
    {
        // Each given event runs kLog, so running it only adds a line to g_Events.
        auto* e = new CEvent();
        e->m_pCode = new CCode("", false);
        e->m_pCode->m_pNative = &kLog;
        e->m_pText = "";
        Object_FindByIndex(object)->SetEvent(type, subtype, e);
    }
    CInstance* Add(float x, float y, int32_t object)
    {
        CInstance* i = room->AddInstance(x, y, object);
        return i;
    }
    std::string Events()
    {
        // Returns each logged event followed by a space, then clears the log, so each check sees
        // only what ran since the previous one.
        std::string s;
        for (const std::string& e : g_Events) s += e + " ";
        g_Events.clear();
        return s;
    }
    double Call(const char* name, CInstance* self, std::vector<double> args, CInstance* other = nullptr)
    {
        // Self and other pass through to the built-in, so tests can call instance built-ins as a
        // given instance.
        return CallBuiltinAs(name, self, args, other);
    }
    CRoom* room = nullptr;
    TCaptureConsole m_Log;
    TConsoleSwap m_Consoles;
};

// ---- registration ---------------------------------------------------------------------------

TEST_F(Commands, GameGroupRegistersItsNamesWithTheirCounts)
{
    struct {
        const char* name;
        int32_t argc;
    } cases[] = {
        {"collision_point", 5},  {"collision_circle", 6},         {"instance_destroy", 0},
        {"instance_create", 3},  {"instance_deactivate_region", 6}, {"room_goto", 1},
        {"room_goto_next", 0},   {"transition_define", 2},        {"sleep", 1},
        {"point_in_triangle", 8}, {"rectangle_in_triangle", 10},  {"rectangle_in_circle", 7},
    };
    for (auto c : cases) {
        int32_t id = Code_Function_Find(c.name);
        ASSERT_GE(id, 0) << c.name;
        EXPECT_EQ(g_BuiltinFunctions.records[id].argc, c.argc) << c.name;
    }
    // The collision family comes before the room family, the geometry tests last.
    EXPECT_LT(Code_Function_Find("position_change"), Code_Function_Find("room_goto"));
    EXPECT_LT(Code_Function_Find("sleep"), Code_Function_Find("point_in_rectangle"));
}

// ---- collision queries ------------------------------------------------------------------------

TEST_F(Commands, ShapeQueriesAgainstABox)
{
    Objects(1);
    CInstance* a = Add(100, 100, 0); // box 100..109
    struct {
        const char* name;
        std::vector<double> args; // shape, then object, precise, notme
        bool hit;
    } cases[] = {
        {"collision_point", {109, 109, -3, 0, 0}, true},
        {"collision_point", {110, 105, -3, 0, 0}, false}, // right + 1
        {"collision_rectangle", {90, 90, 100, 100, -3, 0, 0}, true},
        {"collision_rectangle", {110, 90, 120, 120, -3, 0, 0}, false},
        {"collision_rectangle", {120, 120, 105, 105, -3, 0, 0}, true}, // corners in any order
        {"collision_line", {0, 0, 200, 200, -3, 0, 0}, true},
        {"collision_line", {0, 0, 200, 150, -3, 0, 0}, false},        // passes below the box
        {"collision_line", {105, 0, 105, 300, -3, 0, 0}, true},       // vertical through it
        {"collision_line", {0, 99, 300, 99, -3, 0, 0}, false},        // just above
        {"collision_circle", {95, 95, 6, -3, 0, 0}, false},           // corner outside the disc
        {"collision_circle", {95, 95, 8, -3, 0, 0}, true},
        {"collision_circle", {105, 90, 11, -3, 0, 0}, true},          // centre above the box
        {"collision_ellipse", {80, 100, 130, 101, -3, 0, 0}, true},   // flat: its rectangle
        {"collision_ellipse", {100, 100, 101, 130, -3, 0, 0}, true},  // halves of 0: its rectangle
    };
    // Worked: (110, 105) is one past the right edge 109; the circle at (95, 95) reaches the box
    // corner (100, 100) only at sqrt(50), about 7.07, so radius 6 misses and 8 hits; from (105,
    // 90) the nearest box point (105, 100) is 10 away, inside radius 11.
    for (auto& c : cases) {
        double r = Call(c.name, nullptr, c.args);
        // A hit answers the instance id and a miss -4.
        EXPECT_EQ(r, c.hit ? a->id : -4) << c.name << " " << c.args[0] << "," << c.args[1] << "," << c.args[2];
    }
}

TEST_F(Commands, NotmeNeverGivesSelf)
{
    Objects(2);
    // Object 1 descends from object 0.
    Object_FindByIndex(1)->m_ParentIndex = 0;
    // The parents are linked after the parent index is set, so searches by object 0 reach object
    // 1's instances.
    Object_LinkParents();
    CInstance* self = Add(0, 0, 0);
    CInstance* b = Add(5, 5, 1);
    // self covers 0 to 9 and b 5 to 14, so (6, 6) lies in both and (1, 1) only in self; with notme
    // set, self is skipped even when searched for by its own id.
    EXPECT_EQ(Call("collision_point", self, {6, 6, -3, 0, 1}), b->id);
    EXPECT_EQ(Call("collision_point", self, {1, 1, -3, 0, 1}), -4);
    EXPECT_EQ(Call("collision_point", self, {1, 1, -3, 0, 0}), self->id);
    EXPECT_EQ(Call("collision_point", self, {1, 1, (double)self->id, 0, 1}), -4);
    EXPECT_EQ(Call("collision_point", self, {6, 6, (double)b->id, 0, 1}), b->id);
    // Object searches cover descendants; a missing object finds nothing.
    EXPECT_EQ(Call("collision_point", self, {6, 6, 0, 0, 1}), b->id);
    EXPECT_EQ(Call("collision_point", self, {6, 6, 7, 0, 1}), -4);
}

TEST_F(Commands, PlaceTestsTellSolidFromNonSolid)
{
    Objects(3, {1});
    CInstance* self = Add(0, 0, 0);
    Add(50, 0, 1);  // solid
    Add(100, 0, 2); // not solid
    struct {
        const char* name;
        double x;
        double expected;
    } cases[] = {
        {"place_free", 45, 0}, {"place_free", 95, 1},  {"place_free", 200, 1},
        {"place_empty", 45, 0}, {"place_empty", 95, 0}, {"place_empty", 200, 1},
    };
    // Worked: at x = 45 self covers 45 to 54 and meets the solid box 50 to 59, so neither test
    // passes; at 95 it meets only the non-solid box 100 to 109, which place_free ignores and
    // place_empty does not; both tests leave self where it was.
    for (auto c : cases) {
        // Character 6 is "f" in place_free and "e" in place_empty.
        bool result = c.name[6] == 'f' ? Command_PlaceFree(self, (float)c.x, 0) : Command_PlaceEmpty(self, (float)c.x, 0);
        EXPECT_EQ(result, c.expected == 1) << c.name << " " << c.x;
        EXPECT_FLOAT_EQ(self->x, 0); // put back
    }
    // At x = 95 only the non-solid instance, id 100003, overlaps; searching object 1 alone finds
    // nothing.
    EXPECT_EQ(Call("instance_place", self, {95, 0, -3}), 100003);
    EXPECT_EQ(Call("instance_place", self, {95, 0, 1}), -4);
}

TEST_F(Commands, NearestAndFurthestTakeTheFirstOfEqualDistances)
{
    Objects(1);
    CInstance* a = Add(10, 0, 0);
    CInstance* b = Add(-10, 0, 0);
    CInstance* c = Add(0, 30, 0);
    // a and b are both 10 away; a, added first, wins the tie, and c at 30 is the furthest.
    EXPECT_EQ(Call("instance_nearest", nullptr, {0, 0, 0}), a->id);
    EXPECT_EQ(Call("instance_furthest", nullptr, {0, 0, 0}), c->id);
    EXPECT_EQ(Call("instance_nearest", nullptr, {0, 0, (double)b->id}), -4); // an id names no set
    EXPECT_EQ(Call("instance_nearest", nullptr, {0, 0, 5}), -4);
    // A marked-deleted instance is skipped, so the tie now goes to b.
    Instance_MarkDeleted(a);
    EXPECT_EQ(Call("instance_nearest", nullptr, {0, 0, -3}), b->id);
}

// ---- moves -----------------------------------------------------------------------------------------

TEST_F(Commands, ContactAndOutsideMoves)
{
    Objects(3, {1});
    CInstance* self = Add(0, 0, 0);
    Add(30, 0, 1);     // solid wall, box 30..39
    Add(-100, 0, 2);   // not solid, to the left
    struct {
        float startX;
        float direction, maximum;
        bool all;
        float endX;
    } contact[] = {
        {0, 0, 0, false, 20},    // stops touching the wall
        {0, 0, 5, false, 5},     // the maximum
        {25, 0, 0, false, 25},   // already meeting the wall: no move
        {0, 180, 0, false, -1000}, // passes the non-solid one: 1000 steps
        {0, 180, 0, true, -90},  // stops before it
    };
    // Worked: rightward from 0 self stops at 20, where its box 20 to 29 meets the wall at 30
    // without overlapping; from 25 it already overlaps and stays; leftward with all false only
    // solids stop it, so with maximum 0 it takes 1000 steps, while all true stops it at -90,
    // beside the box -100 to -91.
    for (auto c : contact) {
        Instance_SetPosition(self, c.startX, 0);
        Command_MoveContact(self, c.direction, c.maximum, c.all);
        EXPECT_NEAR(self->x, c.endX, 1e-3) << c.startX << " " << c.direction << " " << c.all;
    }
    Instance_SetPosition(self, 25, 0);
    // From 25 the box overlaps the wall; moving left to 20 clears it and the call answers true.
    EXPECT_TRUE(Command_MoveOutside(self, 180, 0, false));
    EXPECT_NEAR(self->x, 20, 1e-3);
    EXPECT_TRUE(Command_MoveOutside(self, 180, 0, false)); // already free: no move
    EXPECT_NEAR(self->x, 20, 1e-3);
    Instance_SetPosition(self, 25, 0);
    // A maximum of 2 stops at 23, still overlapping the wall, so the call answers false.
    EXPECT_FALSE(Command_MoveOutside(self, 180, 2, false));
    EXPECT_NEAR(self->x, 23, 1e-3);
}

TEST_F(Commands, BounceTable)
{
    Objects(2, {1});
    struct {
        const char* what;
        std::vector<std::pair<float, float>> walls;
        float hspeed, vspeed;
        bool advanced;
        float expectH, expectV;
    } cases[] = {
        {"wall to the right", {{12, -20}, {12, 0}, {12, 20}}, 4, 3, false, -4, 3},
        {"floor below", {{-20, 12}, {0, 12}, {20, 12}}, 4, 3, false, 4, -3},
        {"corner only the diagonal reaches", {{12, 12}}, 4, 4, false, -4, -4},
        {"free", {{100, 100}}, 4, 3, false, 4, 3},
        {"advanced off a wall to the right", {{12, -20}, {12, 0}, {12, 20}}, 4, 0, true, -4, 0},
        {"advanced, nothing near", {{100, 100}}, 4, 0, true, 4, 0},
    };
    // Instances from the previous case are removed and the previous position is set to the start,
    // so earlier walls cannot affect this case.
    for (auto& c : cases) {
        room->DeleteActiveInstances();
        CInstance* self = Add(0, 0, 0);
        // Walls at x = 12 cover 12 to 21, just past self's box 0 to 9, so a speed of 4 would reach
        // them.
        for (auto w : c.walls) Add(w.first, w.second, 1);
        self->xprevious = 0;
        self->yprevious = 0;
        Instance_SetHSpeed(self, c.hspeed);
        Instance_SetVSpeed(self, c.vspeed);
        Command_MoveBounce(self, c.advanced, false);
        EXPECT_NEAR(self->hspeed, c.expectH, 1e-4) << c.what;
        EXPECT_NEAR(self->vspeed, c.expectV, 1e-4) << c.what;
    }
}

TEST_F(Commands, BounceFromInsideGoesBackToThePreviousPlace)
{
    Objects(2, {1});
    CInstance* self = Add(5, 0, 0);
    Add(12, 0, 1);
    self->xprevious = 0;
    self->yprevious = 0;
    Instance_SetHSpeed(self, 4);
    Command_MoveBounce(self, false, false);
    // Starting at 5, self's box 5 to 14 already overlaps the wall at 12, so the bounce puts it
    // back at its previous place, x 0, and reverses hspeed.
    EXPECT_FLOAT_EQ(self->x, 0);
    EXPECT_FLOAT_EQ(self->hspeed, -4);
}

TEST_F(Commands, WrapBySpriteSize)
{
    Objects(1);
    room->room_width = 640;
    room->room_height = 480;
    struct {
        float x, y, hspeed, vspeed;
        bool hor, vert;
        float ex, ey;
    } cases[] = {
        {-1, 5, -1, 0, true, true, 649, 5},   // 640 + (-1) + 10
        {640, 5, 1, 0, true, true, -10, 5},   // 640 - 640 - 10
        {-1, 5, 1, 0, true, true, -1, 5},     // moving away from the edge: stays
        {-1, 5, -1, 0, false, true, -1, 5},   // not horizontally
        {5, 480, 0, 2, true, true, 5, -10},
        {5, -3, 0, -2, true, true, 5, 487},
    };
    // Sprite 0 is 10 wide and tall, so leaving the room puts an instance past it on the far side:
    // x -1 moving left becomes 640 - 1 + 10 = 649, y -3 moving up becomes 480 - 3 + 10 = 487, and
    // x 640 moving right becomes -10.
    for (auto c : cases) {
        CInstance* self = Add(c.x, c.y, 0);
        self->image_xscale = 1;
        Instance_SetHSpeed(self, c.hspeed);
        Instance_SetVSpeed(self, c.vspeed);
        Command_MoveWrap(self, c.hor, c.vert);
        EXPECT_FLOAT_EQ(self->x, c.ex) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(self->y, c.ey) << c.x << "," << c.y;
    }
}

TEST_F(Commands, MoveRandomWithAnEmptyRangeKeepsTheLowEnd)
{
    Objects(1);
    // The room is no wider than the box: the x range is empty.
    room->room_width = 9;
    room->room_height = 200;
    CInstance* self = Add(3, 3, 0);
    // With the x range empty, every move keeps x at its low end 0, while y stays on the 32 grid
    // and at most 191.
    for (int i = 0; i < 20; i++) {
        Command_MoveRandom(self, 0, 32);
        EXPECT_FLOAT_EQ(self->x, 0);
        EXPECT_EQ(std::fmod(self->y, 32.0f), 0);
        EXPECT_LE(self->y, 191);
    }
}

// ---- create, destroy, change ------------------------------------------------------------------------

TEST_F(Commands, CreateDestroyAndChangeRunTheirEvents)
{
    Objects(2);
    for (int o = 0; o < 2; o++) {
        Give(o, EVENT_CREATE, 0);
        Give(o, EVENT_DESTROY, 0);
    }
    // Creating runs object 0's create event once, logged as "0.0:0", and leaves the instance
    // flagged m_Created.
    double id = Call("instance_create", nullptr, {5, 6, 0});
    EXPECT_EQ(Events(), "0.0:0 ");
    CInstance* inst = Instance_Lookup((int32_t)id);
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(inst->m_Created);
    EXPECT_FLOAT_EQ(inst->x, 5);

    // Changing into its own object runs nothing even with events on; the second argument 0 changes
    // the object without events.
    Call("instance_change", inst, {0, 1}); // its own object: no event
    EXPECT_EQ(Events(), "");
    Call("instance_change", inst, {1, 0}); // without events
    EXPECT_EQ(Events(), "");
    EXPECT_EQ(inst->object_index, 1);
    // Counted once under its new object before the flush relinks it, and
    // once after.
    EXPECT_EQ(Call("instance_number", nullptr, {1}), 1);
    // Both before and after the deferred flush, object 1 counts the changed instance once, and
    // object 0 no longer counts it.
    Run_FlushDeferred();
    EXPECT_EQ(Call("instance_number", nullptr, {1}), 1);
    EXPECT_EQ(Call("instance_number", nullptr, {0}), 0);
    // With events, changing runs the old object's destroy event and then the new object's create,
    // "1.0:1 0.0:0", and the instance itself is not deleted.
    Call("instance_change", inst, {0, 1});
    EXPECT_EQ(Events(), "1.0:1 0.0:0 ");
    EXPECT_FALSE(inst->m_Deleted);

    // A second destroy of the same instance runs no second destroy event.
    Call("instance_destroy", inst, {});
    Call("instance_destroy", inst, {});
    EXPECT_EQ(Events(), "1.0:0 ");
    EXPECT_TRUE(inst->m_Deleted);
    EXPECT_EQ(Call("instance_number", inst, {-1}), 0);
    EXPECT_EQ(Call("instance_exists", nullptr, {id}), 0);
}

TEST_F(Commands, MissingObjectsAndSpritesReportAndMakeNothing)
{
    Objects(1);
    CInstance* inst = Add(0, 0, 0);
    struct {
        const char* name;
        std::vector<double> args;
        double result;
        const char* message;
    } cases[] = {
        {"instance_create", {0, 0, 9}, -1, "Creating instance for non-existing object: 9"},
        {"instance_change", {7, 1}, 0, "Asking to change into non-existing object: 7"},
        {"instance_sprite", {3}, 0, "Setting instance to non-existing sprite: 3"},
        {"position_change", {0, 0, 8, 1}, 0, "Asking to change into non-existing object: 8"},
    };
    // Each call must answer its result and log its message to the console; no instance is made and
    // the object stays 0.
    for (auto& c : cases) {
        m_Log.text.clear();
        EXPECT_EQ(Call(c.name, inst, c.args), c.result) << c.name;
        EXPECT_NE(m_Log.text.find(c.message), std::string::npos) << c.name << ": " << m_Log.text;
    }
    EXPECT_EQ(room->m_Active.m_Count, 1);
    EXPECT_EQ(inst->object_index, 0);
}

TEST_F(Commands, PositionDestroyAndCopy)
{
    Objects(2);
    Give(0, EVENT_DESTROY, 0);
    Give(1, EVENT_CREATE, 0);
    CInstance* a = Add(0, 0, 0);
    CInstance* b = Add(50, 0, 1);
    // (5, 5) lies only in a's box 0 to 9, so only a is destroyed and its destroy event runs.
    Call("position_destroy", nullptr, {5, 5});
    EXPECT_EQ(Events(), "1.0:0 ");
    EXPECT_TRUE(a->m_Deleted);
    EXPECT_FALSE(b->m_Deleted);

    b->depth = -5;
    Instance_SetPosition(b, 60, 7);
    // The copy takes b's position and depth and, with the argument 1, runs object 1's create
    // event; with 0 it runs none, and its id is one past the first copy's.
    double copyId = Call("instance_copy", b, {1});
    EXPECT_EQ(Events(), "0.0:1 ");
    CInstance* copy = Instance_Lookup((int32_t)copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, b);
    EXPECT_FLOAT_EQ(copy->x, 60);
    EXPECT_FLOAT_EQ(copy->depth, -5);
    EXPECT_EQ(Call("instance_number", nullptr, {1}), 2);
    EXPECT_EQ(Call("instance_copy", b, {0}), copyId + 1);
    EXPECT_EQ(Events(), "");
}

// ---- activation -------------------------------------------------------------------------------------------

TEST_F(Commands, DeactivateAllButMeAndFind)
{
    Objects(2);
    CInstance* self = Add(0, 0, 0);
    CInstance* b = Add(50, 0, 1);
    CInstance* c = Add(90, 0, 1);
    // instance_find counts from 0 within an object, so (1, 1) is c, its second instance; an
    // instance id finds that instance only at index 0.
    EXPECT_EQ(Call("instance_find", nullptr, {-3, 0}), self->id);
    EXPECT_EQ(Call("instance_find", nullptr, {1, 1}), c->id);
    EXPECT_EQ(Call("instance_find", nullptr, {(double)b->id, 0}), b->id);
    EXPECT_EQ(Call("instance_find", nullptr, {(double)b->id, 1}), -4);
    // Deactivating everything with self as the caller and argument 1 leaves self active.
    Call("instance_deactivate_all", self, {1});
    // The flags are set at once; the lists change at the flush.
    EXPECT_EQ(Call("instance_find", nullptr, {1, 0}), -4);
    EXPECT_EQ(Call("instance_exists", nullptr, {1}), 0);
    Run_FlushDeferred();
    // After the flush the active list holds only self and the deactivated list the other two.
    EXPECT_EQ(room->m_Active.m_Count, 1);
    EXPECT_EQ(room->m_Active.m_pFirst, self);
    EXPECT_EQ(room->m_Deactivated.m_Count, 2);
    // Reactivated in this stage: it exists at once, but is counted and
    // found only once the flush has moved it back into its object's list.
    Call("instance_activate_object", nullptr, {(double)c->id});
    EXPECT_EQ(Call("instance_exists", nullptr, {1}), 1);
    EXPECT_EQ(Call("instance_number", nullptr, {1}), 0);
    EXPECT_EQ(Call("instance_find", nullptr, {1, 0}), -4);
    Run_FlushDeferred();
    EXPECT_EQ(Call("instance_number", nullptr, {1}), 1);
    EXPECT_EQ(Call("instance_find", nullptr, {1, 0}), c->id);
    // Activating everything and flushing brings the active count back to 3.
    Call("instance_activate_all", nullptr, {});
    Run_FlushDeferred();
    EXPECT_EQ(room->m_Active.m_Count, 3);
}

TEST_F(Commands, RegionsCountTouchingEdgesAsInside)
{
    Objects(1);
    CInstance* touching = Add(0, 0, 0); // box 0..9
    CInstance* inside = Add(20, 20, 0);
    CInstance* outside = Add(100, 100, 0);
    // The region starts at (9, 9) and spans 30 each way; touching's right and bottom edges at 9
    // lie on its border and count as inside, while the box at 100 lies beyond 39.
    Call("instance_deactivate_region", nullptr, {9, 9, 30, 30, 1, 0});
    EXPECT_TRUE(touching->m_Deactivated);
    EXPECT_TRUE(inside->m_Deactivated);
    EXPECT_FALSE(outside->m_Deactivated);
    Run_FlushDeferred();
    // Activating the outside of a region takes only what lies wholly outside it.
    Call("instance_activate_region", nullptr, {15, 15, 10, 10, 0});
    // With the fifth argument 0, instances wholly outside the region 15 to 25 are activated:
    // touching, at 0 to 9, wakes, but inside, at 20 to 29, overlaps and stays off.
    EXPECT_FALSE(touching->m_Deactivated);
    EXPECT_TRUE(inside->m_Deactivated);
}

// ---- rooms and game control ---------------------------------------------------------------------------

class RoomCommands : public Commands {
protected:
    void SetUp() override
    {
        Commands::SetUp();
        // Rooms 0..3 in the order 2, 0, 1 (room 3 is not in the order).
        for (int i = 0; i < 4; i++) Room_Add();
        g_RoomOrder = (int32_t*)MemoryManager_Alloc(sizeof(int32_t) * 3);
        g_RoomOrder[0] = 2;
        g_RoomOrder[1] = 0;
        g_RoomOrder[2] = 1;
        g_RoomOrderCount = 3;
    }
};

TEST_F(RoomCommands, PreviousAndNextOfTheOrder)
{
    struct {
        const char* name;
        double room, expected;
    } cases[] = {
        {"room_previous", 2, -1}, {"room_previous", 0, 2}, {"room_previous", 1, 0}, {"room_previous", 9, -1},
        {"room_next", 2, 0},      {"room_next", 1, -1},    {"room_next", 9, -1},    {"room_next", -1, -1},
    };
    // Worked against the order 2, 0, 1: the previous of 0 is 2 and the next of 2 is 0; the first
    // room has no previous, the last no next, and rooms outside the order, such as 9 or -1, give
    // -1.
    for (auto c : cases) EXPECT_EQ(Call(c.name, nullptr, {c.room}), c.expected) << c.name << " " << c.room;
}

TEST_F(RoomCommands, GotoSetsThePendingCodeAndTheLastRequestWins)
{
    struct {
        int32_t current;
        std::vector<std::pair<const char*, double>> calls; // name, argument (-1: none)
        int32_t pending;
        const char* error;
    } cases[] = {
        {0, {{"room_goto", 1}}, 1, nullptr},
        {0, {{"room_goto", 999}}, PENDING_ROOM_END_AFTER_ERROR, "Unexisting room number: 999"},
        {0, {{"game_end", -1}, {"room_goto", 1}}, 1, nullptr},
        {0, {{"room_goto", 1}, {"game_end", -1}}, PENDING_ROOM_END_GAME, nullptr},
        {0, {{"game_restart", -1}}, PENDING_ROOM_RESTART, nullptr},
        {0, {{"room_goto_next", -1}}, 1, nullptr},
        {0, {{"room_goto_previous", -1}}, 2, nullptr},
        {0, {{"room_restart", -1}}, 0, nullptr},
        {1, {{"room_goto_next", -1}}, PENDING_ROOM_END_AFTER_ERROR, "Moving to next room after the last room."},
        {2, {{"room_goto_previous", -1}}, PENDING_ROOM_END_AFTER_ERROR, "Moving to previous room before the first room."},
    };
    for (auto& c : cases) {
        // The pending room and error state are reset for each case so only that case's calls
        // decide the result.
        g_PendingRoom = PENDING_ROOM_NONE;
        Code_Error_ResetState();
        Code_Error_SetLast(nullptr);
        g_CurrentRoomIndex = c.current;
        for (auto& call : c.calls) {
            // Calls run in order and each one overwrites the pending request: game_end then
            // room_goto 1 leaves 1, while the reverse leaves the end-game code.
            if (call.second == -1) Call(call.first, nullptr, {});
            else Call(call.first, nullptr, {call.second});
        }
        // From room 0, room_goto_next gives 1 and room_goto_previous gives 2 by the order; from
        // the last or first room they raise a fatal error instead.
        EXPECT_EQ(g_PendingRoom, c.pending) << c.calls[0].first;
        // A fatal report, which ends the game at the end of the frame.
        EXPECT_EQ(g_ErrorAbort, c.error != nullptr) << c.calls[0].first;
        if (c.error) {
            ASSERT_NE(g_ErrorLast, nullptr);
            std::string report = g_ErrorLast;
            EXPECT_NE(report.find("FATAL ERROR in"), std::string::npos) << report;
            // The message follows the "FATAL ERROR in" header after a colon and two blank lines.
            EXPECT_NE(report.find(std::string(":\n\n\n") + c.error + "\n"), std::string::npos) << report;
        }
    }
}

TEST_F(Commands, SaveLoadAndTransitionsAnswerMinusOne)
{
    struct {
        const char* name;
        std::vector<double> args;
    } cases[] = {
        {"game_save_buffer", {0}}, {"game_load_buffer", {0}}, {"transition_define", {1, 2}},
        {"transition_exists", {1}}, {"game_save", {}},       {"game_load", {1}},
    };
    // Each of these answers -1 and requests no room change.
    for (auto& c : cases) EXPECT_EQ(Call(c.name, nullptr, c.args), -1) << c.name;
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_NONE);
}

// ---- geometry ---------------------------------------------------------------------------------------------

TEST_F(Commands, GeometryTable)
{
    // rectangle_in_rectangle answers 1 when the first rectangle lies within the second, 2 when
    // they overlap or the first contains the second, and 0 when they are apart.
    struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 5, 5, 20, 20}, 2},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
        {"rectangle_in_rectangle", {10, 10, 0, 0, 20, 20, -5, -5}, 1}, // reordered
        {"rectangle_in_rectangle", {-5, -5, 20, 20, 0, 0, 10, 10}, 2},  // contains the other
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle_in_circle", {5, -1, 8, 1, 0, 0, 5}, 2},            // nearest point exactly at r
        {"rectangle_in_circle", {6, -1, 8, 1, 0, 0, 5}, 0},
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},          // first vertex
        {"point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},         // s + t < 1 is strict
        {"point_in_triangle", {0, 10, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},          // degenerate
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {1, 1, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {-10, -10, 20, 20, 0, 0, 10, 0, 0, 10}, 0}, // triangle inside: no corner
        {"point_in_rectangle", {10, 5, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},                // not reordered
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
    };
    // Touching a circle at exactly its radius counts as overlap; (10, 0) is a vertex yet outside
    // because s + t < 1 is strict; a big rectangle around the triangle has no corner inside it, so
    // it gives 0.
    for (auto& c : cases) EXPECT_EQ(Call(c.name, nullptr, c.args), c.expected) << c.name << " " << c.args[0];
}

} // namespace
