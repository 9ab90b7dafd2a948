// Objects and rooms read from data files made by the writer: the OBJT and
// ROOM readers for the format versions that move fields, event code held as
// source text, the room order, entering a room built from a loaded
// definition, and malformed chunks ending the load.
#include "DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Code_Exec.h"

using namespace dftest;

namespace {

// Builds one object event whose code is held as source text.
fwpack::ObjectEvent Ev(uint32_t type, int32_t subtype, const char* source)
{
    fwpack::ObjectEvent e;
    e.type = type;
    e.subtype = subtype;
    e.code.source = std::string(source);
    return e;
}

// Fixture for loading objects and rooms. Tests that load more than once call TearDown themselves
// between loads, so each load starts from nothing.
class WorldData : public ::testing::Test {
protected:
    void SetUp() override { CatchFailures(); }
    void TearDown() override
    {
        Run_FreeRoomsInPlay();
        Instance_DeleteAll();
        Instance_FreeIds();
        Room_Free();
        Object_Free();
        ObjectLists_Free();
        Code_FreeAll();
    }
    CaptureConsole console;
};

// Object 1 is a child of object 0, which has step and collision events. Slot 2 is absent, and
// object 3's parent names that absent slot.
fwpack::Game ObjectsGame(int32_t version)
{
    fwpack::Game g;
    g.general->version = version;
    g.objects.resize(4);
    g.objects[0].name = "obj_parent";
    g.objects[0].events = {Ev(EVENT_STEP, ev_step_normal, "x += 1;"), Ev(EVENT_COLLISION, 2, "hit = 1;")};
    g.objects[0].depth = -7;
    g.objects[0].solid = true;
    g.objects[1].name = "obj_child";
    g.objects[1].parent = 0;
    // The high bit is read as a marker. The test expects sprite index 5 and g_ObjectSpriteMarker
    // set.
    g.objects[1].sprite = (int32_t)0x80000005u;  // marker bit and sprite 5
    g.objects[1].events = {Ev(EVENT_CREATE, 0, "made = 1;"), Ev(EVENT_OTHER, ev_user0, "u0 = 1;"),
                           Ev(EVENT_OTHER, ev_user0, "u0 = 2;")};
    g.objects[1].points = {{1.5f, 2.5f}, {3, 4}};
    g.objects[1].friction = 0.75f;
    g.objects[2].present = false;  // a hole
    g.objects[3].name = "obj_wall_child";
    g.objects[3].parent = 2;        // names the hole: no parent object
    g.objects[3].persistent = true;
    g.objects[3].visible = false;
    return g;
}

TEST_F(WorldData, ObjectsFromEveryLayoutVersion)
{
    // Version 5: no physics fields; 8: physics without friction; 14: all.
    for (int32_t version : {5, 8, 14}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(LoadBytes(Build(ObjectsGame(version)))) << g_LastFailure;
        EXPECT_EQ(g_ObjectCount, 4);
        CObjectFW* parent = Object_FindByIndex(0);
        CObjectFW* child = Object_FindByIndex(1);
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(Object_FindByIndex(2), nullptr);
        EXPECT_STREQ(Object_GetName(1), "obj_child");
        EXPECT_EQ(Object_Find("obj_wall_child"), 3);
        EXPECT_EQ(child->m_pParent, parent);
        EXPECT_EQ(Object_FindByIndex(3)->m_pParent, nullptr);
        EXPECT_EQ(child->m_SpriteIndex, 5);
        EXPECT_TRUE(g_ObjectSpriteMarker);
        EXPECT_EQ(parent->m_SpriteIndex, -1);
        EXPECT_EQ(parent->m_Depth, -7);
        // Object 3 is persistent but not visible, so only the persistent flag is set.
        EXPECT_EQ(parent->m_Flags, OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE);
        EXPECT_EQ(Object_FindByIndex(3)->m_Flags, OBJECT_FLAG_PERSISTENT);
        // Points are read only from version 6 on, and friction only from version 9. Older layouts
        // leave 0 points and friction 0.2.
        EXPECT_EQ(child->m_PointCount, version >= 6 ? 2 : 0);
        if (version >= 6) { EXPECT_EQ(child->m_pPoints[1].x, 3.0f); }
        EXPECT_EQ(child->m_Friction, version >= 9 ? 0.75f : 0.2f);
        // Source text events; a later entry for the same subtype wins.
        CEvent* step = child->FindEvent(EVENT_STEP, ev_step_normal);
        // The child has no step event of its own; the lookup finds the parent's "x += 1;".
        ASSERT_NE(step, nullptr);
        EXPECT_STREQ(step->m_pText, "x += 1;");
        EXPECT_STREQ(child->GetEvent(EVENT_OTHER, ev_user0)->m_pText, "u0 = 2;");
        EXPECT_NE(child->FindEvent(EVENT_COLLISION, 2), nullptr);
        // Object 3 has no events, and its absent parent adds none.
        EXPECT_EQ(Object_FindByIndex(3)->FindEvent(EVENT_STEP, ev_step_normal), nullptr);
        ObjectLists_Build();
        // Step counts 2 (parent and child, which inherits it). Create counts 1 (child only).
        EXPECT_EQ(g_ObjectEventCounts[EVENT_STEP][0], 2);
        EXPECT_EQ(g_ObjectEventCounts[EVENT_CREATE][0], 1);
        // Clears this version's load before the next version is loaded.
        TearDown();
    }
}

TEST_F(WorldData, ParentCycleInTheFileIsRefusedAtLoad)
{
    fwpack::Game g = ObjectsGame(14);
    // A cycle is refused at load with the object named. The lookups and list build after it must
    // still end rather than walk the cycle forever.
    g.objects[0].parent = 1;  // 0 -> 1 -> 0
    EXPECT_FALSE(LoadBytes(Build(g)));
    EXPECT_NE(g_LastFailure.find("the OBJT chunk is malformed: object"), std::string::npos) << g_LastFailure;
    EXPECT_NE(g_LastFailure.find("is its own ancestor"), std::string::npos) << g_LastFailure;
    // The walk up either chain ends.
    EXPECT_EQ(Object_FindByIndex(1)->FindEvent(EVENT_DRAW, ev_draw_normal), nullptr);
    ObjectLists_Build();
}

fwpack::Game RoomsGame()
{
    fwpack::Game g = ObjectsGame(14);
    // Room 1 comes first in the order and room 0 last.
    g.general->roomOrder = {1, 0};
    g.rooms.resize(2);
    fwpack::Room& r = g.rooms[0];
    r.name = "rm_first";
    r.caption = std::string("First");
    r.width = 320;
    r.height = 200;
    r.speed = 60;
    r.persistent = true;
    r.colour = 0x123456;
    r.code.source = std::string("started = 1;");
    r.flags = 1 | 4;
    r.gravityX = 0;
    // Read back as 10, the whole part only.
    r.gravityY = 10.9f;
    r.backgrounds.resize(2);
    r.backgrounds[1].visible = true;
    r.backgrounds[1].index = 3;
    r.backgrounds[1].hspeed = 2;
    r.views.resize(1);
    r.views[0].visible = true;
    r.views[0].xview = 10;
    r.views[0].wport = 320;
    fwpack::RoomInstance a;
    a.x = 5;
    a.y = 6;
    a.object = 1;
    a.id = 100010;
    // The top byte 0x80 becomes the instance's alpha, 128/255. The low 24 bits, 0xFF0000, become
    // its blend.
    a.colour = 0x80FF0000u;
    a.code.source = std::string("fromcode = 1;");
    fwpack::RoomInstance b;
    b.object = 0;
    b.id = 100011;
    fwpack::RoomInstance none;
    // Object -1 creates no instance: entering the room leaves 2 active, and id 100012 is not
    // found.
    none.object = -1;
    none.id = 100012;
    r.instances = {a, b, none};
    fwpack::RoomTile t;
    t.depth = 100;
    t.id = 10000005;
    t.colour = 0x40000080u;
    r.tiles = {t};
    g.rooms[1].name = "rm_second";
    return g;
}

TEST_F(WorldData, RoomsAndTheRoomOrder)
{
    ASSERT_TRUE(LoadBytes(Build(RoomsGame()))) << g_LastFailure;
    ASSERT_TRUE(Room_Exists(0));
    CRoom* r = Room_Get(0);
    EXPECT_STREQ(Room_GetName(0), "rm_first");
    EXPECT_EQ(Room_Find("rm_second"), 1);
    EXPECT_STREQ(r->m_pCaption, "First");
    EXPECT_EQ(r->room_width, 320);
    EXPECT_EQ(r->room_speed, 60);
    EXPECT_EQ(r->room_persistent, 1);
    EXPECT_EQ(r->background_colour, 0x123456u);
    EXPECT_STREQ(r->m_pCreationCodeText, "started = 1;");
    EXPECT_NE(r->m_pCreationCode, nullptr);
    EXPECT_EQ(r->view_enabled, 1);
    EXPECT_EQ(r->m_ClearWindow, 0);
    EXPECT_EQ(r->m_ClearDisplay, 0);
    EXPECT_EQ(r->m_GravityX, 0);
    EXPECT_EQ(r->m_GravityY, 10);
    EXPECT_EQ(r->m_Backgrounds[1].background_index, 3);
    EXPECT_EQ(r->m_Backgrounds[1].background_hspeed, 2.0f);
    EXPECT_EQ(r->m_Backgrounds[1].background_blend, 0xFFFFFFu);
    EXPECT_EQ(r->m_Views[0].view_xview, 10.0f);
    EXPECT_EQ(r->m_Views[0].view_wport, 320);
    EXPECT_EQ(r->m_Views[0].view_surface_id, -1);
    ASSERT_NE(r->m_pEntries, nullptr);
    EXPECT_EQ(r->m_pEntries->instanceCount, 3);
    EXPECT_STREQ(Code_Get(r->m_pEntries->instances[0].code)->GetText(), "fromcode = 1;");
    EXPECT_EQ(r->m_pEntries->tileCount, 1);
    EXPECT_STREQ(Room_GetName(1), "rm_second");
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Last(), 0);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(g_LastInstanceId, 100000);

    // Entering the loaded room: instances with the entries' ids, object
    // defaults, blend and alpha from the colour; tiles from the entries.
    Instance_InitIds();
    // Entering room 0 builds instances and tiles from the loaded entries.
    Run_StartRoom(0, true);
    ASSERT_NE(g_CurrentRoom, nullptr);
    EXPECT_EQ(g_CurrentRoom->m_Active.m_Count, 2);
    CInstance* a = Instance_Lookup(100010);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 5.0f);
    EXPECT_EQ(a->image_blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(a->image_alpha, 128.0f / 255.0f);
    EXPECT_EQ(a->m_Created, 1);
    EXPECT_EQ(Instance_Lookup(100011)->depth, -7.0f);
    EXPECT_EQ(g_CurrentRoom->m_Active.m_pFirst, Instance_Lookup(100011));
    EXPECT_EQ(Instance_Lookup(100012), nullptr);
    ASSERT_EQ(g_CurrentRoom->m_TileCount, 1);
    EXPECT_EQ(g_CurrentRoom->m_pTiles[0].id, 10000005);
    EXPECT_EQ(g_CurrentRoom->m_pTiles[0].depth, 100.0f);
    EXPECT_EQ(g_CurrentRoom->m_pTiles[0].visible, 1);
    // Object 0's descendants list holds both (1 is its child).
    EXPECT_EQ(Object_FindByIndex(0)->m_InstancesRecursive.m_Count, 2);
}

TEST_F(WorldData, RoomOrderOffsetByVersion)
{
    // Where the room order lies in the file depends on the version. Each of these versions must
    // still read the same 3 entries, 3, 5 and 7.
    for (int32_t version : {7, 9, 14}) {
        SCOPED_TRACE(version);
        fwpack::Game g;
        g.general->version = version;
        g.general->roomOrder = {3, 5, 7};
        g.rooms.resize(8);
        ASSERT_TRUE(LoadBytes(Build(g))) << g_LastFailure;
        EXPECT_EQ(g_RoomOrderCount, 3);
        EXPECT_EQ(Room_First(), 3);
        EXPECT_EQ(Room_Previous(5), 3);
        EXPECT_EQ(Room_Last(), 7);
        TearDown();
    }
}

// One corruption: a word of a chunk's first entry, the value written over it, and the reason the
// load must give.
struct Malformed {
    const char* tag;
    size_t wordInEntry;  // which word of the first entry to break
    uint32_t value;
    const char* reason;
};

class WorldMalformed : public WorldData, public ::testing::WithParamInterface<Malformed> {};

// One case per process: a failed load ends the run.
TEST_P(WorldMalformed, EndsTheLoadWithAMessage)
{
    const Malformed& c = GetParam();
    std::vector<uint8_t> bytes = Build(RoomsGame());
    size_t body = 0;
    uint32_t length = 0;
    ASSERT_TRUE(fwpack::FindChunk(bytes, c.tag, &body, &length));
    // Body + 4 holds the first entry's file offset. The chosen word lies wordInEntry * 4 bytes
    // past it.
    uint32_t entry = ReadU32(&bytes[body + 4]);
    std::memcpy(&bytes[entry + c.wordInEntry * 4], &c.value, 4);
    EXPECT_FALSE(LoadBytes(bytes));
    EXPECT_NE(g_LastFailure.find(std::string("the ") + c.tag + " chunk is malformed: " + c.reason), std::string::npos)
        << g_LastFailure;
}

// Each case is named from its chunk tag and word, e.g. "OBJTWord21".
INSTANTIATE_TEST_SUITE_P(Chunks, WorldMalformed,
                         ::testing::Values(Malformed{"OBJT", 0, 0xFFFFFF00u, "object 0 lies outside"},
                                           Malformed{"OBJT", 21, 0x7FFFFFF0u, "object 0 lies outside"},
                                           Malformed{"ROOM", 12, 0xFFFFFFF0u, "room 0 lies outside"},
                                           Malformed{"ROOM", 1, 7, "room 0 lies outside"}),
                         [](const ::testing::TestParamInfo<Malformed>& info) {
                             return std::string(info.param.tag) + "Word" + std::to_string(info.param.wordInEntry);
                         });

} // namespace
