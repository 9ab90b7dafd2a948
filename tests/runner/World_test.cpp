// Objects, events, instances, rooms, tiles, the room table and room entry,
// built by direct construction. Event code is native code that logs what
// ran (self id, event type and number, the object holding the event).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/Console.h"
#include "runner/data/Data_File.h"
#include "runner/data/GameLink.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "runner/hosts/Script_Host.h"
#include "runner/frame/Run_Frame.h"
#include "base/MemoryManager.h"
#include "base/Sanitizer.h"
#if FW_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif
#include "runner/control/Run_Control.h"
#include "script/Code_Exec.h"
#include "script/Code_Variable.h"
#include "script/VariableList.h"
#include "script/VM_Error.h"
#include "common/KeepGlobal.h"

namespace {

std::vector<std::string> g_Log;
int32_t g_GotoFromCreate = -1;

void LogEvent(CInstance* self, CInstance*, SValue*, int32_t, SValue**)
{
    char line[128];
    std::snprintf(line, sizeof line, "%d:%d.%d@%d", self ? self->id : -1, event_type, event_number, event_object);
    g_Log.push_back(line);
}
void LogCode(CInstance* self, CInstance*, SValue*, int32_t, SValue**)
{
    g_Log.push_back("code:" + std::to_string(self ? self->id : -1));
}
void LogCreateAndGoto(CInstance* self, CInstance* other, SValue* r, int32_t n, SValue** a)
{
    LogEvent(self, other, r, n, a);
    g_PendingRoom = g_GotoFromCreate;
}
void Recurse(CInstance* self, CInstance* other, SValue*, int32_t, SValue**)
{
    g_Log.push_back("r");
    PerformEvent(self, other, self->object_index, EVENT_OTHER, ev_user0);
}

const SNativeCodeEntry kLogEvent = {"log", LogEvent};
const SNativeCodeEntry kLogCode = {"code", LogCode};
const SNativeCodeEntry kCreateGoto = {"goto", LogCreateAndGoto};
const SNativeCodeEntry kRecurse = {"recurse", Recurse};

CEvent* NativeEvent(const SNativeCodeEntry* entry)
{
    auto* e = new CEvent();
    e->m_pCode = new CCode("", false);
    e->m_pCode->m_pNative = entry;
    e->m_pText = "";
    return e;
}

// A code-table entry running native code (instance and room creation code).
int32_t NativeCodeId(const SNativeCodeEntry* entry)
{
    int32_t id = Code_Create(0, false);
    Code_Get(id)->m_pNative = entry;
    return id;
}

class World : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Log.clear();
        // No error reported and the process not ending, whatever a test
        // before this one in the process left.
        Code_Error_ResetState();
        Main_ClearEndingForTest();
        g_PendingRoom = PENDING_ROOM_NONE;
        Runner_InstallScriptHost();
        Object_Init();
        Room_Init();
        Instance_InitIds();
        g_LastInstanceId = 100000;
    }
    void TearDown() override
    {
        Run_FreeRoomsInPlay();
        Room_Free();
        Instance_DeleteAll();
        Instance_FreeIds();
        Object_Free();
        ObjectLists_Free();
        Instance_FreeDeferred();
        Code_FreeAll();
        Code_Error_ResetState();
        Main_ClearEndingForTest();
    }
    // The switches a test may change, put back after it.
    KeepGlobal<bool> m_KeepHeadless{g_Headless};
    KeepGlobal<uint8_t> m_KeepRunning{g_Running};
    // n objects; parents[i] is object i's parent index (-1 none).
    void MakeObjects(const std::vector<int32_t>& parents)
    {
        for (size_t i = 0; i < parents.size(); i++) Object_Add();
        for (size_t i = 0; i < parents.size(); i++) Object_FindByIndex((int32_t)i)->m_ParentIndex = parents[i];
        Object_LinkParents();
    }
    void Give(int32_t object, int32_t type, int32_t subtype, const SNativeCodeEntry* entry = &kLogEvent)
    {
        Object_FindByIndex(object)->SetEvent(type, subtype, NativeEvent(entry));
    }
    static std::vector<int32_t> ActiveIds(const CRoom* room)
    {
        std::vector<int32_t> ids;
        for (CInstance* i = room->m_Active.m_pFirst; i; i = i->m_pNext) ids.push_back(i->id);
        return ids;
    }
    static std::vector<int32_t> ObjectListIds(const SObjectInstanceList& list)
    {
        std::vector<int32_t> ids;
        for (SObjectInstanceNode* n = list.m_pFirst; n; n = n->m_pNext) ids.push_back(n->m_pInstance->id);
        return ids;
    }
};

// ---- objects and events ------------------------------------------------------------------------

TEST_F(World, EventLookupThroughParentsAndTheOtherObjectsAncestors)
{
    // 0 A (step, collision with 2), 1 B child of A, 2 C, 3 D child of C,
    // 4 E child of D, 5 F (own step hides A's), parent A.
    MakeObjects({-1, 0, -1, 2, 3, 0});
    Give(0, EVENT_STEP, ev_step_normal);
    Give(0, EVENT_COLLISION, 2);
    Give(5, EVENT_STEP, ev_step_normal);
    struct Case {
        int32_t object, type, subtype;
        bool found;
        int32_t holder;
    } cases[] = {
        {1, EVENT_STEP, ev_step_normal, true, 0},       // inherited from A
        {5, EVENT_STEP, ev_step_normal, true, 5},       // own event hides A's
        {0, EVENT_COLLISION, 2, true, 0},  // direct
        {0, EVENT_COLLISION, 3, true, 0},  // D's parent is C
        {0, EVENT_COLLISION, 4, true, 0},  // E's grandparent is C
        {1, EVENT_COLLISION, 4, true, 0},  // self's chain and other's chain
        {0, EVENT_COLLISION, 1, false, -1},
        {2, EVENT_STEP, ev_step_normal, false, -1},
        {3, EVENT_DRAW, ev_draw_normal, false, -1},
    };
    for (const Case& c : cases) {
        int32_t holder = -1;
        CEvent* e = Event_Find(c.object, c.type, c.subtype, &holder);
        EXPECT_EQ(e != nullptr, c.found) << c.object << " " << c.type << " " << c.subtype;
        if (c.found) { EXPECT_EQ(holder, c.holder) << c.object << " " << c.type << " " << c.subtype; }
        EXPECT_EQ(Object_FindByIndex(c.object)->FindEvent(c.type, c.subtype) != nullptr, c.found);
    }
    // Inside an inherited collision event: event_number is the subtype asked
    // for, event_object the holder in self's chain.
    CRoom room;
    CInstance* b = room.AddInstance(0, 0, 1);
    PerformEvent(b, b, 1, EVENT_COLLISION, 4);
    ASSERT_EQ(g_Log.size(), 1u);
    EXPECT_EQ(g_Log[0], std::to_string(b->id) + ":4.4@0");
    EXPECT_TRUE(Object_FindByIndex(4)->IsDescendantOf(2));
    EXPECT_FALSE(Object_FindByIndex(4)->IsDescendantOf(4));
    EXPECT_TRUE(Object_FindByIndex(1)->HasEvent(EVENT_STEP, ev_step_normal));
}

TEST_F(World, PerEventListsAndCollisionPairs)
{
    // 0 A step; 1 B child of A; 2 C collides with 0 (A) and 3 itself;
    // 3 D collides with 2; 4 E child of C (inherits C's collisions).
    MakeObjects({-1, 0, -1, -1, 2});
    Give(0, EVENT_STEP, ev_step_normal);
    Give(2, EVENT_COLLISION, 0);
    Give(2, EVENT_COLLISION, 2);
    Give(3, EVENT_COLLISION, 2);
    Give(1, EVENT_KEYPRESS, 65);
    ObjectLists_Build();
    auto list = [](int t, int s) {
        return std::vector<int32_t>(g_ObjectEventLists[t][s].m_pIndexes,
                                    g_ObjectEventLists[t][s].m_pIndexes + g_ObjectEventCounts[t][s]);
    };
    EXPECT_EQ(list(EVENT_STEP, ev_step_normal), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(list(EVENT_KEYPRESS, 65), (std::vector<int32_t>{1}));
    EXPECT_EQ(g_ObjectEventCounts[EVENT_DRAW][0], 0);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < g_CollisionPairCount; i++) pairs.push_back({g_CollisionPairs[i].m_A, g_CollisionPairs[i].m_B});
    // C with A, with B (A's child), with itself, with E (C's child); D-C
    // is the same pair as C-D, stored once with C first. E inherits C's
    // events: E-A, E-B, E-C (stored as C-E), E-E.
    std::vector<std::pair<int32_t, int32_t>> expected = {{2, 0}, {2, 1}, {2, 2}, {2, 4}, {3, 2}, {3, 4}, {4, 0}, {4, 1}, {4, 4}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(g_CollisionPairs[0].m_pA, Object_FindByIndex(2));
}

// Whether any object has an event follows events set after the question
// (the answer lets a pass skip its walk, so a stale "no" would lose events).
TEST_F(World, AnyObjectHasEventFollowsEventsSetLater)
{
    MakeObjects({-1, 0});
    EXPECT_FALSE(Object_AnyHasEvent(EVENT_DRAW, ev_draw_begin));
    Give(0, EVENT_DRAW, ev_draw_begin);
    EXPECT_TRUE(Object_AnyHasEvent(EVENT_DRAW, ev_draw_begin));
    EXPECT_TRUE(Object_FindByIndex(1)->HasEvent(EVENT_DRAW, ev_draw_begin));
    EXPECT_FALSE(Object_AnyHasEvent(EVENT_DRAW, ev_draw_end));
    int32_t added = Object_Add();
    Give(added, EVENT_DRAW, ev_draw_end);
    EXPECT_TRUE(Object_AnyHasEvent(EVENT_DRAW, ev_draw_end));
    // Past the table's subtypes the answer is "maybe"; no such type is "no".
    EXPECT_TRUE(Object_AnyHasEvent(EVENT_OTHER, 300));
    EXPECT_FALSE(Object_AnyHasEvent(-1, 0));
    EXPECT_FALSE(Object_AnyHasEvent(EVENT_DRAW, -1));
    // A new object table starts without events.
    Object_Free();
    Object_Init();
    MakeObjects({-1});
    EXPECT_FALSE(Object_AnyHasEvent(EVENT_DRAW, ev_draw_begin));
}

TEST_F(World, ParentCycleIsRefusedWithAMessage)
{
    // 0 -> 1 -> 2 -> 0 and 3 -> 3.
    MakeObjects({-1, -1, -1, -1});
    Object_FindByIndex(0)->m_ParentIndex = 1;
    Object_FindByIndex(1)->m_ParentIndex = 2;
    Object_FindByIndex(2)->m_ParentIndex = 0;
    Object_FindByIndex(3)->m_ParentIndex = 3;
    EXPECT_FALSE(Object_LinkParents());
    // Every chain now ends; walks terminate and lists build.
    for (int32_t i = 0; i < 4; i++) {
        int32_t steps = 0;
        for (CObjectFW* o = Object_FindByIndex(i); o && steps < 10; o = o->m_pParent) steps++;
        EXPECT_LT(steps, 10) << i;
        EXPECT_EQ(Object_FindByIndex(i)->FindEvent(EVENT_STEP, ev_step_normal), nullptr);
    }
    Give(2, EVENT_COLLISION, 1);
    ObjectLists_Build();
    CRoom room;
    CInstance* inst = room.AddInstance(0, 0, 0);  // joins every list up a finite chain
    EXPECT_GE(Object_FindByIndex(0)->m_InstancesRecursive.m_Count, 1);
    Instance_MarkDeleted(inst);
    room.SweepDeleted();
}

TEST_F(World, ObjectTableNamesAndAdd)
{
    MakeObjects(std::vector<int32_t>(10, -1));
    EXPECT_EQ(Object_Add(), 10);
    EXPECT_STREQ(Object_GetName(10), "__newobject10");
    EXPECT_STREQ(Object_GetName(99), "<undefined>");
    EXPECT_EQ(Object_Find("__newobject10"), 10);
    EXPECT_EQ(Object_Find("__NEWOBJECT10"), -1);
    Object_FindByIndex(3)->m_ParentIndex = -100;
    Object_LinkParents();
    EXPECT_EQ(Object_FindByIndex(3)->m_pParent, nullptr);
}

TEST_F(World, NestingDeeperThan32IsRefused)
{
    MakeObjects({-1});
    Give(0, EVENT_OTHER, ev_user0, &kRecurse);
    CRoom room;
    CInstance* i = room.AddInstance(0, 0, 0);
    PerformEvent(i, i, 0, EVENT_OTHER, ev_user0);
    EXPECT_EQ(g_Log.size(), 32u);
    EXPECT_EQ(g_EventNesting, 0);
    // A fatal report: the game ends at the end of the frame.
    EXPECT_TRUE(g_ErrorAbort);
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_END_AFTER_ERROR);
    ASSERT_NE(g_ErrorLast, nullptr);
    EXPECT_NE(std::string(g_ErrorLast).find("PerformEvent recursion depth failure"), std::string::npos);
}

TEST_F(World, EventNames)
{
    struct Case {
        const char* got;
        const char* want;
    };
    char f1[32], key[32];
    std::snprintf(f1, sizeof f1, " Step Event%d", 1);
    std::snprintf(key, sizeof key, "press %c-key", 'A');
    std::string d31 = Event_GetDescription(3, 1);
    std::string s31 = Event_GetShortName(3, 1);
    std::string s965 = Event_GetShortName(9, 65);
    std::string k97 = Event_KeyName(97), k113 = Event_KeyName(113), k200 = Event_KeyName(200);
    std::string other = Event_GetDescription(7, 62), other4 = Event_GetDescription(7, 4), neg = Event_GetDescription(-1, 0);
    std::string mouse = Event_MouseSubtypeName(43), m12 = Event_MouseSubtypeName(12);
    EXPECT_EQ(d31, f1);
    EXPECT_EQ(s31, "BeginStep");
    EXPECT_EQ(s965, key);
    EXPECT_EQ(k97, "Keypad-1");
    EXPECT_EQ(k113, "F2");
    EXPECT_EQ(k200, "<unknown>");
    EXPECT_EQ(other, "Async Event: HTTP");
    EXPECT_EQ(other4, "Other Event: Room Start");
    EXPECT_EQ(neg, "<Unknown Event>");
    EXPECT_EQ(mouse, "Joystick 2 Button 8");
    EXPECT_EQ(m12, "<unknown>");
}

// ---- instances ---------------------------------------------------------------------------------

TEST_F(World, InstanceDefaultsFromObjectAndTable)
{
    MakeObjects({-1});
    CObjectFW* o = Object_FindByIndex(0);
    o->m_Depth = 7;
    o->m_Flags = OBJECT_FLAG_SOLID | OBJECT_FLAG_PERSISTENT;
    o->m_MaskIndex = 3;
    uint64_t stamp = g_EventStamp;
    CInstance i(5.5f, 6.5f, 100123, 0, false);
    EXPECT_EQ(i.xstart, 5.5f);
    EXPECT_EQ(i.xprevious, 5.5f);
    EXPECT_EQ(i.ystart, 6.5f);
    EXPECT_EQ(i.gravity_direction, 270.0f);
    EXPECT_EQ(i.image_blend, 0xFFFFFFu);
    for (int32_t a = 0; a < 12; a++) EXPECT_EQ(i.Extra().alarm[a], -1);
    EXPECT_EQ(i.path_index, -1);
    EXPECT_EQ(i.Extra().timeline_index, -1);
    EXPECT_EQ(i.Extra().timeline_speed, 1.0f);
    EXPECT_EQ(i.depth, 7.0f);
    EXPECT_EQ(i.solid, 1);
    EXPECT_EQ(i.visible, 0);
    EXPECT_EQ(i.persistent, 1);
    EXPECT_EQ(i.mask_index, 3);
    EXPECT_EQ(i.MouseOver(), 2u);
    EXPECT_EQ(i.m_EventStamp, stamp);
    EXPECT_NE(i.m_pVariables, nullptr);
    EXPECT_EQ(i.GetAlarm(12), -1);
    i.SetAlarm(12, 5);
    i.SetAlarm(11, 5);
    EXPECT_EQ(i.GetAlarm(11), 5);
    // An object index of -1 is stored as 0 without an object.
    CInstance none(0, 0, 100124, -1, true);
    EXPECT_EQ(none.object_index, 0);
    EXPECT_EQ(none.m_pObject, nullptr);
}

TEST_F(World, ImageIndexWithoutSprite)
{
    struct Case {
        float before, after;
    } cases[] = {{-0.5f, 0}, {-1.5f, -1.5f}, {2.7f, 0}, {0, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        CInstance i(0, 0, 100001, -1, false);
        i.image_index = c.before;
        i.SetSprite(4);  // no sprite exists in this build
        EXPECT_EQ(i.image_index, c.after) << c.before;
        EXPECT_EQ(i.sprite_index, 4);
    }
}

TEST_F(World, CopyFromTakesStateButNotFlagsOfLife)
{
    MakeObjects({-1, 0});
    CInstance src(1, 2, 100500, 1, true);
    src.m_Created = 1;
    src.m_DestroyBegun = 1;
    src.SetAlarm(3, 9);
    src.path_index = 2;
    src.ExtraForWrite().m_PathXStart = 11;
    src.ExtraForWrite().timeline_index = 4;
    src.ExtraForWrite().timeline_position = 3;
    src.depth = -5;
    int32_t code = NativeCodeId(&kLogCode);
    src.ExtraForWrite().m_pCreationCode = Code_Get(code);
    SValue v = SValue_Real(42);
    src.m_pVariables->Set(100000, ARRAY_INDEX_NONE, &v);
    CInstance dst(0, 0, 0, 0, false);
    dst.CopyFrom(&src, true);
    EXPECT_EQ(dst.id, 100500);
    EXPECT_EQ(dst.GetAlarm(3), 9);
    EXPECT_EQ(dst.path_index, 2);
    EXPECT_EQ(dst.Extra().m_PathXStart, 11.0f);
    EXPECT_EQ(dst.Extra().timeline_index, 4);
    EXPECT_EQ(dst.Extra().timeline_position, 3.0f);
    EXPECT_EQ(dst.Extra().m_pCreationCode, src.Extra().m_pCreationCode);
    EXPECT_EQ(dst.m_Created, 0);
    EXPECT_EQ(dst.m_DestroyBegun, 0);
    EXPECT_EQ(dst.depth, -5.0f);
    SValue out = SValue_Real(0);
    EXPECT_TRUE(dst.m_pVariables->Get(100000, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 42.0);
    // Both are in the lists of object 1 and of its parent 0.
    EXPECT_EQ(ObjectListIds(Object_FindByIndex(1)->m_Instances), (std::vector<int32_t>{100500, 100500}));
    EXPECT_EQ(Object_FindByIndex(0)->m_InstancesRecursive.m_Count, 2);
}

// An instance has no side record until a write needs one; writes of what it
// reads without one make none; the record goes with the instance.
TEST_F(World, SideRecordIsMadeOnFirstUseAndFreedWithTheInstance)
{
    MakeObjects({-1});
    CRoom world;
    CRoom* room = &world;
    // What stays once made (the id table's buckets) is made first.
    room->RemoveInstance(room->AddInstance(0, 0, 0));
    const int32_t bytes = g_MemLiveBytes;
    const int32_t blocks = g_MemLiveBlocks;
    CInstance* inst = room->AddInstance(0, 0, 0);
    inst->SetAlarm(2, -1);
    inst->SetAlarm(12, 5); // no such alarm
    inst->SetPathPosition(-3); // clamped to 0
    inst->SetPathPositionPrevious(0);
    inst->SetPathSpeed(0);
    EXPECT_FALSE(inst->HasExtra());
    EXPECT_EQ(inst->GetAlarm(2), -1);
    EXPECT_EQ(inst->Extra().path_scale, 1.0f);
    inst->SetAlarm(2, 30);
    ASSERT_TRUE(inst->HasExtra());
    EXPECT_EQ(inst->GetAlarm(2), 30);
    EXPECT_EQ(inst->GetAlarm(3), -1);
    EXPECT_EQ(inst->Extra().timeline_index, -1);
    // Once made, a write of a default is kept like any other.
    inst->SetAlarm(2, -1);
    EXPECT_EQ(inst->GetAlarm(2), -1);
    room->RemoveInstance(inst);
    EXPECT_EQ((int32_t)g_MemLiveBytes, bytes);
    EXPECT_EQ((int32_t)g_MemLiveBlocks, blocks);
}

// The mouse-over state and a compiled game's variable slots live in the side
// record: a write of the state an instance without one reads makes none; a
// copy takes the source's slots but keeps its own mouse-over state, and so
// does an instance a save is read into; both go with the instance.
TEST_F(World, MouseOverStateAndVariableSlotsInTheSideRecord)
{
    MakeObjects({-1});
    SGameLinkRecord link{};
    link.ownVariableCount = 3;
    g_DataFile.link = &link;
    struct Restore {
        ~Restore() { g_DataFile.link = nullptr; }
    } restore;
    const int32_t bytes = g_MemLiveBytes;
    const int32_t blocks = g_MemLiveBlocks;
    {
        CInstance plain(0, 0, 100501, 0, false);
        ASSERT_EQ(plain.Extra().m_VariableSlotCount, 3);
        link.ownVariableCount = 0;
        CInstance listed(0, 0, 100502, 0, false);
        listed.SetMouseOver(2);
        EXPECT_FALSE(listed.HasExtra());
        listed.SetMouseOver(13); // entered this pass
        ASSERT_TRUE(listed.HasExtra());
        EXPECT_EQ(listed.MouseOver(), 13u);
        EXPECT_EQ(plain.MouseOver(), 2u);
        link.ownVariableCount = 3;

        CInstance src(0, 0, 100503, 0, false);
        src.SetMouseOver(1);
        src.SetAlarm(4, 8);
        src.gravity_direction = 45;
        for (int32_t i = 0; i < 3; i++) SValue_SetReal(&src.Extra().m_pVariableSlots[i], 10 + i);
        struct Row {
            const char* name;
            uint8_t stateBefore; // 0: none written
        } rows[] = {{"a copy that had no state written", 0}, {"a copy whose mouse had entered", 5}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            CInstance dst(0, 0, 0, 0, false);
            if (row.stateBefore) dst.SetMouseOver(row.stateBefore);
            dst.CopyFrom(&src, false);
            EXPECT_EQ(dst.MouseOver(), row.stateBefore ? row.stateBefore : 2u);
            EXPECT_EQ(dst.GetAlarm(4), 8);
            EXPECT_EQ(dst.gravity_direction, 45.0f);
            ASSERT_EQ(dst.Extra().m_VariableSlotCount, 3);
            for (int32_t i = 0; i < 3; i++) EXPECT_EQ(dst.Extra().m_pVariableSlots[i].val, 10.0 + i);
            EXPECT_NE(dst.Extra().m_pVariableSlots, src.Extra().m_pVariableSlots);

            Buffer_Standard buffer(16, eBuffer_Grow, 1);
            ASSERT_TRUE(src.SaveToBuffer(&buffer));
            buffer.SetPosition(0);
            CInstance loaded(0, 0, 0, 0, false);
            if (row.stateBefore) loaded.SetMouseOver(row.stateBefore);
            ASSERT_TRUE(loaded.LoadFromBuffer(&buffer, false));
            EXPECT_EQ(loaded.MouseOver(), row.stateBefore ? row.stateBefore : 2u);
            EXPECT_EQ(loaded.GetAlarm(4), 8);
            EXPECT_EQ(loaded.gravity_direction, 45.0f);
            for (int32_t i = 0; i < 3; i++) EXPECT_EQ(loaded.Extra().m_pVariableSlots[i].val, 10.0 + i);
        }
    }
    EXPECT_EQ((int32_t)g_MemLiveBytes, bytes);
    EXPECT_EQ((int32_t)g_MemLiveBlocks, blocks);
}

// An instance is one block: the variables of an object whose instances held
// at most four (learnt from the newest instance when another is made), the
// first membership of the object lists with its own-list node and first
// with-descendants node, and the node in the id table. Variables past the
// record's room, another object, a copy and a save all still work, and
// nothing is freed twice or left behind.
TEST_F(World, FirstVariablesMembershipAndIdNodeLiveInTheRecord)
{
    MakeObjects({-1, 0}); // object 1's parent is object 0
    CRoom world;
    CRoom* room = &world;
    room->RemoveInstance(room->AddInstance(0, 0, 0)); // the id table's buckets
    int32_t slots[9];
    for (int i = 0; i < 9; i++) slots[i] = Code_Variable_Add(("v_record_" + std::to_string(i)).c_str());
    // What lives outside the variable lists' pools, which keep what they
    // are given back.
    auto liveBytes = [] {
        return (int64_t)g_MemLiveBytes - (int64_t)VariableList_PoolSize() * (int64_t)sizeof(SVariableSpill) -
               (int64_t)VariableList_TablePoolSize() * (int64_t)(sizeof(SVariableSpill*) * VARIABLE_LIST_BUCKETS);
    };
    auto liveBlocks = [] {
        return (int64_t)g_MemLiveBlocks - VariableList_PoolSize() - VariableList_TablePoolSize();
    };
    const int64_t bytes = liveBytes();
    const int64_t blocks = liveBlocks();
    auto setVariables = [&](CInstance* inst, int count, double base) {
        for (int i = 0; i < count; i++) {
            SValue v = SValue_Real(base + i);
            ASSERT_TRUE(inst->m_pVariables->Set(slots[i], ARRAY_INDEX_NONE, &v));
        }
    };
    auto expectVariables = [&](CInstance* inst, int count, double base, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_NE(inst->m_pVariables, nullptr);
        EXPECT_EQ(inst->m_pVariables->Count(), count);
        for (int i = 0; i < count; i++) {
            SVariableNode* node = inst->m_pVariables->Find(slots[i]);
            ASSERT_NE(node, nullptr) << i;
            EXPECT_EQ(node->value.val, base + i) << i;
        }
    };
    auto inRecord = [](CInstance* inst) { return (void*)inst->m_pVariables == (void*)inst->m_VariableRoom; };

    // The first instance of an object: nothing learnt yet, a list of its own.
    CInstance* first = room->AddInstance(0, 0, 1);
    EXPECT_FALSE(inRecord(first));
    setVariables(first, 4, 10);
    // The next one learns four from it: its variables are in its record.
    CInstance* second = room->AddInstance(0, 0, 1);
    ASSERT_TRUE(inRecord(second));
    EXPECT_EQ(second->m_pVariables->InlineCapacity(), INSTANCE_INLINE_VARIABLES);
    EXPECT_TRUE(second->InIdTable());
    EXPECT_EQ(Instance_Lookup(second->id), second);
    EXPECT_EQ(second->m_pMemberships, &second->m_MembershipRoom);
    CObjectFW* child = Object_FindByIndex(1);
    CObjectFW* parent = Object_FindByIndex(0);
    EXPECT_EQ(child->m_Instances.m_pLast, &second->m_OwnNodeRoom);
    EXPECT_EQ(child->m_InstancesRecursive.m_pLast, &second->m_RecursiveNodeRoom);
    EXPECT_EQ(parent->m_InstancesRecursive.m_pLast->m_pInstance, second); // a node of its own
    EXPECT_EQ(ObjectListIds(child->m_Instances), (std::vector<int32_t>{first->id, second->id}));
    EXPECT_EQ(ObjectListIds(parent->m_InstancesRecursive), (std::vector<int32_t>{first->id, second->id}));

    // Nine variables: four in the record, five past it.
    setVariables(second, 9, 100);
    expectVariables(second, 9, 100, "nine");

    // Saved and read into a new instance, copied into another.
    {
        Buffer_Standard buffer(16, eBuffer_Grow, 1);
        ASSERT_TRUE(second->SaveToBuffer(&buffer));
        buffer.SetPosition(0);
        auto* loaded = new CInstance(0, 0, 0, 0, false);
        ASSERT_TRUE(loaded->LoadFromBuffer(&buffer, false));
        expectVariables(loaded, 9, 100, "loaded");
        delete loaded;
    }
    // The object's newest instance holds nine now: the next gets a list of
    // its own with room for eight inline.
    CInstance* copy = room->AddInstance(0, 0, 1);
    EXPECT_FALSE(inRecord(copy));
    EXPECT_EQ(copy->m_pVariables->InlineCapacity(), VARIABLE_INLINE_NODES);
    copy->CopyFrom(second, true);
    expectVariables(copy, 9, 100, "copied");
    EXPECT_EQ(ObjectListIds(child->m_Instances), (std::vector<int32_t>{first->id, second->id, second->id}));

    // Another object: the membership room is given back and taken again.
    second->ChangeObject(0);
    second->RelinkObject();
    EXPECT_EQ(second->m_pMemberships, &second->m_MembershipRoom);
    EXPECT_EQ(second->m_pMemberships->m_pNext, nullptr);
    EXPECT_EQ(ObjectListIds(parent->m_Instances), (std::vector<int32_t>{second->id}));
    EXPECT_EQ(ObjectListIds(child->m_Instances), (std::vector<int32_t>{first->id, second->id}));
    expectVariables(second, 9, 100, "changed");
    // A second membership (the parent's list joined again) is a block.
    parent->AddInstance(second);
    EXPECT_NE(second->m_pMemberships->m_pNext, nullptr);
    EXPECT_EQ(ObjectListIds(parent->m_Instances), (std::vector<int32_t>{second->id, second->id}));
    parent->RemoveInstance(second); // the first (the room) goes
    EXPECT_NE(second->m_pMemberships, &second->m_MembershipRoom);
    parent->AddInstance(second); // takes the room again
    EXPECT_EQ(second->m_pMemberships->m_pNext, &second->m_MembershipRoom);

    // The id table: another instance under the same id takes it over.
    auto* twin = new CInstance(0, 0, second->id, 1, false);
    Instance_IdInsert(twin);
    EXPECT_FALSE(second->InIdTable());
    EXPECT_EQ(Instance_Lookup(second->id), twin);
    EXPECT_TRUE(Instance_IdRemove(twin));
    delete twin;
    Instance_IdInsert(second);
    EXPECT_EQ(Instance_Lookup(second->id), second);

    room->RemoveInstance(copy);
    room->RemoveInstance(second);
    room->RemoveInstance(first);
    EXPECT_EQ(child->m_Instances.m_Count, 0);
    EXPECT_EQ(parent->m_InstancesRecursive.m_Count, 0);
    Instance_FreeDeferred(); // the lists the object change made
    EXPECT_EQ(liveBytes(), bytes);
    EXPECT_EQ(liveBlocks(), blocks);
}

// The pool of instance records, by rows of: instances made, which of them
// are destroyed and in what order, and how many are made again. A fresh
// slab hands its slots out in address order; the slots destroyed are the
// ones made again (before any untouched slot or new slab); a slab whose
// last instance goes is given back unless it is the one empty slab kept,
// which the game's end gives back too; and an instance in a slot taken
// again holds nothing of the instance before it (variables, side record,
// position).
TEST_F(World, InstancePoolReusesSlotsAndGivesBackEmptySlabs)
{
    MakeObjects({-1});
    CRoom world;
    CRoom* room = &world;
    const int32_t slotA = Code_Variable_Add("v_pool_a");
    const int32_t slotB = Code_Variable_Add("v_pool_b");
    // The object learns from its instances that they hold two variables:
    // later instances keep them in their records.
    room->RemoveInstance(room->AddInstance(0, 0, 0));
    enum Order { kFirstToLast, kLastToFirst, kEveryOther, kScattered, kFirstSlab };
    struct Row {
        const char* name;
        int32_t made;
        Order order;
        int32_t slabsAfterDestroy; // with the one kept empty
        int32_t remade;
        int32_t slabsAfterRemake;
    };
    const int32_t S = INSTANCE_POOL_SLAB_SLOTS;
    const Row rows[] = {
        {"three, all, made again", 3, kFirstToLast, 1, 3, 1},
        {"three slabs, all backwards", 3 * S, kLastToFirst, 1, 3 * S, 3},
        {"a partial slab, every other", 2 * S + 44, kEveryOther, 3, S + 22, 3},
        {"many slabs, all in scattered order", 8 * S - 24, kScattered, 1, S + 1, 2},
        {"the first slab of two", 2 * S, kFirstSlab, 2, S, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstancePool_Trim();
        ASSERT_EQ(InstancePool_SlotsInUse(), 0);
        ASSERT_EQ(InstancePool_SlabCount(), 0);
        std::vector<CInstance*> made;
        for (int32_t k = 0; k < row.made; k++) {
            CInstance* inst = room->AddInstance((float)k, 0, 0);
            SValue v = SValue_Real(k);
            ASSERT_TRUE(inst->m_pVariables->Set(slotA, ARRAY_INDEX_NONE, &v));
            ASSERT_TRUE(inst->m_pVariables->Set(slotB, ARRAY_INDEX_NONE, &v));
            inst->SetAlarm(2, 7);
            // A fresh slab's slots follow each other.
            if (k % S != 0) {
                ASSERT_EQ((char*)inst - (char*)made.back(), (ptrdiff_t)INSTANCE_SLOT_BYTES) << k;
            }
            ASSERT_EQ((uintptr_t)inst % 64, 0u) << k;
            // A slot lies in a slab that starts at a multiple of its size,
            // past the slab's first line, on the slot grid.
            const uintptr_t inSlab = (uintptr_t)inst % INSTANCE_POOL_SLAB_BYTES;
            ASSERT_GE(inSlab, INSTANCE_POOL_SLAB_HEAD) << k;
            ASSERT_EQ((inSlab - INSTANCE_POOL_SLAB_HEAD) % INSTANCE_SLOT_BYTES, 0u) << k;
            ASSERT_LE(inSlab + INSTANCE_SLOT_BYTES, INSTANCE_POOL_SLAB_BYTES) << k;
            made.push_back(inst);
        }
        EXPECT_EQ(InstancePool_SlabCount(), (row.made + S - 1) / S);
        // Which are destroyed, in order.
        std::vector<CInstance*> gone;
        switch (row.order) {
        case kFirstToLast: gone = made; break;
        case kLastToFirst: gone.assign(made.rbegin(), made.rend()); break;
        case kEveryOther:
            for (size_t k = 0; k < made.size(); k += 2) gone.push_back(made[k]);
            break;
        case kScattered: {
            gone = made;
            uint32_t seed = 5;
            for (size_t k = gone.size() - 1; k > 0; k--) {
                seed = seed * 1103515245u + 12345u;
                std::swap(gone[k], gone[(seed >> 8) % (k + 1)]);
            }
            break;
        }
        case kFirstSlab: gone.assign(made.begin(), made.begin() + S); break;
        }
        std::set<CInstance*> freed(gone.begin(), gone.end());
        for (CInstance* inst : gone) room->RemoveInstance(inst);
        EXPECT_EQ(InstancePool_SlotsInUse(), row.made - (int32_t)gone.size());
        EXPECT_EQ(InstancePool_SlabCount(), row.slabsAfterDestroy);
        std::vector<CInstance*> kept;
        for (CInstance* inst : made)
            if (!freed.count(inst)) kept.push_back(inst);
        // Made again: into the freed slots while there are any.
        for (int32_t k = 0; k < row.remade; k++) {
            CInstance* inst = room->AddInstance(-1, -2, 0);
            if (k < (int32_t)gone.size() && (int32_t)gone.size() < S * row.slabsAfterDestroy) {
                EXPECT_TRUE(freed.count(inst)) << k;
            }
            EXPECT_EQ(inst->m_pVariables->Count(), 0) << k;
            EXPECT_EQ(inst->m_pVariables->Find(slotA), nullptr) << k;
            EXPECT_FALSE(inst->HasExtra()) << k;
            EXPECT_EQ(inst->GetAlarm(2), -1) << k;
            EXPECT_EQ(inst->x, -1.0f) << k;
            EXPECT_EQ(inst->xstart, -1.0f) << k;
            kept.push_back(inst);
        }
        EXPECT_EQ(InstancePool_SlabCount(), row.slabsAfterRemake);
        // The ones never destroyed kept their variables.
        for (CInstance* inst : kept) {
            if (inst->x < 0) continue;
            SVariableNode* node = inst->m_pVariables->Find(slotB);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->value.val, inst->x);
        }
        for (CInstance* inst : kept) room->RemoveInstance(inst);
        EXPECT_EQ(InstancePool_SlotsInUse(), 0);
        EXPECT_EQ(InstancePool_SlabCount(), 1); // the one kept
    }
    // The game's end gives the kept slab back.
    Instance_FreeIds();
    EXPECT_EQ(InstancePool_SlabCount(), 0);
    Instance_InitIds();
}

#if FW_ADDRESS_SANITIZER
// A destroyed instance's slot is poisoned: reading it is reported.
float ReadX(CInstance* inst) { return *(volatile float*)&inst->x; }
TEST_F(World, ReadingADestroyedInstanceIsReported)
{
    MakeObjects({-1});
    auto* inst = new CInstance(3, 4, 100001, 0, false);
    CInstance* kept = new CInstance(5, 6, 100002, 0, false); // the slab stays in use
    delete inst;
    EXPECT_DEATH(ReadX(inst), "use-after-poison");
    EXPECT_EQ(ReadX(kept), 5.0f);
    delete kept;
}

// The leak check may run while instances live (a fuzz target checks after
// every input): what a live instance points to, its variables with their
// texts and arrays, is reachable through it and no leak. The pool maps its
// slabs a region (512 slabs) at a time: the instances given texts lie in the
// first slab, and in a second region once the first is full.
TEST_F(World, WhatALiveInstancePointsToIsNoLeak)
{
    MakeObjects({-1});
    const int32_t text = Code_Variable_Add("v_leak_text");
    const int32_t row = Code_Variable_Add("v_leak_row");
    constexpr int32_t kSlabsInARegion = 512;
    struct Case {
        int32_t made;    // instances made
        int32_t slabs;   // slabs they take
    };
    const Case kCases[] = {
        {3, 1},
        {kSlabsInARegion * INSTANCE_POOL_SLAB_SLOTS + 3, kSlabsInARegion + 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.made);
        std::vector<CInstance*> live;
        for (int32_t i = 0; i < c.made; i++) {
            auto* inst = new CInstance(3, 4, 100001 + i, 0, false);
            // The first three and the last three hold texts.
            if (i < 3 || i >= c.made - 3) {
                SValue v = SValue_Real(0);
                SValue_SetString(&v, "held only by the instance");
                ASSERT_TRUE(inst->m_pVariables->Set(text, ARRAY_INDEX_NONE, &v));
                ASSERT_TRUE(inst->m_pVariables->Set(row, 40, &v));
                SValue_Free(&v);
            }
            live.push_back(inst);
        }
        EXPECT_EQ(InstancePool_SlabCount(), c.slabs);
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
        for (CInstance* inst : live) delete inst;
        InstancePool_Trim();
    }
}
#endif

TEST_F(World, IdTableRemovesByInstanceAndKeepsIdsUnique)
{
    MakeObjects({-1});
    auto* a = new CInstance(0, 0, 100777, 0, false);
    auto* b = new CInstance(0, 0, 100777, 0, false);
    auto* c = new CInstance(0, 0, 100777 + 512, 0, false);  // same bucket
    Instance_IdInsert(a);
    Instance_IdInsert(c);
    Instance_IdInsert(b);  // takes the id over: a is no longer found
    EXPECT_EQ(Instance_Lookup(100777), b);
    EXPECT_EQ(g_InstanceIds->GetCount(), 2);
    EXPECT_FALSE(Instance_IdRemove(a));  // a's entry is gone already
    EXPECT_EQ(Instance_Lookup(100777), b);
    EXPECT_TRUE(Instance_IdRemove(b));
    EXPECT_EQ(Instance_Lookup(100777), nullptr);
    EXPECT_EQ(Instance_Lookup(100777 + 512), c);
    EXPECT_EQ(Instance_Lookup(-5), nullptr);
    Instance_IdRemove(c);
    delete a;
    delete b;
    delete c;
    // New ids pass over ids in use.
    CRoom room;
    auto* taken = new CInstance(0, 0, 100001, 0, false);
    Instance_IdInsert(taken);
    CInstance* fresh = room.AddInstance(0, 0, 0);
    EXPECT_EQ(fresh->id, 100002);
    Instance_IdRemove(taken);
    delete taken;
}

// ---- rooms ----------------------------------------------------------------------------------------

TEST_F(World, DepthOrderNewcomerAfterEqualDepths)
{
    MakeObjects({-1});
    struct Case {
        std::vector<float> depths;
        std::vector<int> order;  // indexes into depths, list order
    } cases[] = {
        {{10, 0, 10}, {1, 0, 2}},
        {{5, 5, 5}, {0, 1, 2}},
        {{3, 2, 1}, {2, 1, 0}},
        {{-1, 4, -1, 4, 0}, {0, 2, 4, 1, 3}},
    };
    for (const Case& c : cases) {
        CRoom room;
        std::vector<int32_t> ids;
        for (float d : c.depths) {
            Object_FindByIndex(0)->m_Depth = (int32_t)d;
            ids.push_back(room.AddInstance(0, 0, 0)->id);
        }
        std::vector<int32_t> want;
        for (int k : c.order) want.push_back(ids[k]);
        EXPECT_EQ(ActiveIds(&room), want);
    }
}

TEST_F(World, DepthOrderMatchesTheWalkingInsertUnderChurn)
{
    // The indexed insert against the plain walk: insert before the first
    // instance of greater sorted depth, with removals and re-sorts mixed in.
    MakeObjects({-1});
    CRoom room;
    std::vector<std::pair<float, int32_t>> model;  // (sorted depth, id)
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<CInstance*> live;
    for (int step = 0; step < 3000; step++) {
        uint32_t op = rnd(10);
        if (op < 6 || live.empty()) {
            auto* i = new CInstance(0, 0, 200000 + step, 0, false);
            i->depth = (float)((int)rnd(7) - 3);
            room.m_Active.InsertByDepth(i);
            auto at = model.begin();
            while (at != model.end() && !(at->first > i->depth)) ++at;
            model.insert(at, {i->depth, i->id});
            live.push_back(i);
        } else {
            size_t k = rnd((uint32_t)live.size());
            CInstance* i = live[k];
            for (auto it = model.begin(); it != model.end(); ++it)
                if (it->second == i->id) {
                    model.erase(it);
                    break;
                }
            room.m_Active.Unlink(i);
            if (op < 8) {
                live.erase(live.begin() + (long)k);
                delete i;
            } else {
                i->depth = (float)((int)rnd(7) - 3);
                room.m_Active.InsertByDepth(i);
                auto at = model.begin();
                while (at != model.end() && !(at->first > i->depth)) ++at;
                model.insert(at, {i->depth, i->id});
            }
        }
    }
    std::vector<int32_t> want;
    for (auto& p : model) want.push_back(p.second);
    EXPECT_EQ(ActiveIds(&room), want);
    std::vector<int32_t> backwards;
    for (CInstance* i = room.m_Active.m_pLast; i; i = i->m_pPrev) backwards.insert(backwards.begin(), i->id);
    EXPECT_EQ(backwards, want);
}

TEST_F(World, SweepRemovesMarkedInstancesFromEveryTable)
{
    MakeObjects({-1, 0});
    CRoom room;
    std::vector<CInstance*> made;
    for (int k = 0; k < 6; k++) made.push_back(room.AddInstance((float)k, 0, k % 2));
    Instance_MarkDeleted(made[1]);
    Instance_MarkDeleted(made[4]);
    EXPECT_EQ(Instance_Lookup(made[1]->id), made[1]);  // still there until the sweep
    int32_t id1 = made[1]->id, id4 = made[4]->id;
    room.SweepDeleted();
    EXPECT_EQ(Instance_Lookup(id1), nullptr);
    EXPECT_EQ(Instance_Lookup(id4), nullptr);
    EXPECT_EQ(room.m_Active.m_Count, 4);
    EXPECT_EQ(Object_FindByIndex(0)->m_InstancesRecursive.m_Count, 4);
    EXPECT_EQ(Object_FindByIndex(1)->m_Instances.m_Count, 2);
}

// The sweep skips its walk when nothing was marked since the last one; an
// instance marked while deactivated sits that sweep out and must still go in
// the first sweep after it is activated again.
TEST_F(World, SweepFindsMarkedInstanceAfterItsActivation)
{
    MakeObjects({-1});
    CRoom room;
    CInstance* a = room.AddInstance(0, 0, 0);
    CInstance* b = room.AddInstance(1, 0, 0);
    const int32_t idA = a->id;
    a->m_Deactivated = 1;
    room.ApplyActivation();
    Instance_MarkDeleted(a);
    room.SweepDeleted();
    EXPECT_EQ(Instance_Lookup(idA), a);  // deactivated: kept for now
    room.SweepDeleted();                 // nothing new marked
    a->m_Deactivated = 0;
    room.ApplyActivation();
    room.SweepDeleted();
    EXPECT_EQ(Instance_Lookup(idA), nullptr);
    EXPECT_EQ(ActiveIds(&room), (std::vector<int32_t>{b->id}));
}

TEST_F(World, ActivationMovesBetweenListsAndObjectLists)
{
    MakeObjects({-1});
    CRoom room;
    Object_FindByIndex(0)->m_Depth = 0;
    CInstance* a = room.AddInstance(0, 0, 0);
    Object_FindByIndex(0)->m_Depth = 5;
    CInstance* b = room.AddInstance(0, 0, 0);
    CInstance* c = room.AddInstance(0, 0, 0);
    a->m_Deactivated = 1;
    c->m_Deactivated = 1;
    room.ApplyActivation();
    EXPECT_EQ(ActiveIds(&room), (std::vector<int32_t>{b->id}));
    EXPECT_EQ(room.m_Deactivated.m_pFirst, a);
    EXPECT_EQ(room.m_Deactivated.m_pLast, c);
    EXPECT_EQ(ObjectListIds(Object_FindByIndex(0)->m_Instances), (std::vector<int32_t>{b->id}));
    EXPECT_EQ(Instance_Lookup(a->id), a);  // deactivated ones stay findable
    // Activating puts it back by its current depth.
    c->depth = -1;
    c->m_Deactivated = 0;
    room.ApplyActivation();
    EXPECT_EQ(ActiveIds(&room), (std::vector<int32_t>{c->id, b->id}));
    EXPECT_EQ(Object_FindByIndex(0)->m_Instances.m_Count, 2);
}

TEST_F(World, NewRoomDefaultsAndScrolling)
{
    CRoom r;
    EXPECT_EQ(r.room_width, 640);
    EXPECT_EQ(r.room_height, 480);
    EXPECT_EQ(r.room_speed, 30);
    EXPECT_EQ(r.background_colour, 0xC0C0C0u);
    EXPECT_EQ(r.background_showcolour, 1);
    for (const SRoomBackground& b : r.m_Backgrounds) {
        EXPECT_EQ(b.background_index, -1);
        EXPECT_EQ(b.background_htiled, 1);
        EXPECT_EQ(b.background_alpha, 1.0f);
        EXPECT_EQ(b.background_blend, 0xFFFFFFu);
    }
    for (const SView& v : r.m_Views) {
        EXPECT_EQ(v.view_wview, 640.0f);
        EXPECT_EQ(v.view_hport, 480);
        EXPECT_EQ(v.view_hborder, 32);
        EXPECT_EQ(v.view_hspeed, -1);
        EXPECT_EQ(v.view_object, -1);
        EXPECT_EQ(v.view_surface_id, -1);
    }
    r.m_Backgrounds[2].background_hspeed = 1.5f;
    r.m_Backgrounds[2].background_vspeed = -2;
    r.ScrollBackgrounds();
    r.ScrollBackgrounds();
    EXPECT_EQ(r.m_Backgrounds[2].background_x, 3.0f);
    EXPECT_EQ(r.m_Backgrounds[2].background_y, -4.0f);
}

TEST_F(World, RoomCopyFromDefinitionUsesEntryIdsAndColours)
{
    MakeObjects({-1});
    int32_t n = Room_Add();
    CRoom* def = Room_Get(n);
    int32_t lastTile = g_LastTileId;
    int32_t id1 = def->AddInstanceEntry(3.9f, -2.9f, 0);
    def->AddInstanceEntry(0, 0, -1);  // negative object: no instance
    def->m_pEntries->instances[0].colour = 0x80FF0000u;
    def->AddTileDefinition(1, 0, 0, 16, 16, 10, 20, 100, 1, 1, 0x40000080u);
    int32_t counterInstances = g_LastInstanceId, counterTiles = g_LastTileId;
    EXPECT_EQ(counterTiles, lastTile + 1);
    CRoom play;
    play.CopyFrom(def, true);
    ASSERT_EQ(play.m_Active.m_Count, 1);
    CInstance* i = play.m_Active.m_pFirst;
    EXPECT_EQ(i->id, id1);
    EXPECT_EQ(i->x, 3.0f);
    EXPECT_EQ(i->y, -2.0f);
    EXPECT_EQ(i->image_blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(i->image_alpha, 128.0f / 255.0f);
    EXPECT_EQ(i->Extra().m_pCreationCode, nullptr);
    ASSERT_EQ(play.m_TileCount, 1);
    EXPECT_EQ(play.m_pTiles[0].visible, 1);
    EXPECT_EQ(play.m_pTiles[0].id, counterTiles);
    EXPECT_EQ(play.m_pTiles[0].blend, 0x80u);
    EXPECT_EQ(play.m_CreationOrderCount, 1);
    EXPECT_EQ(g_LastInstanceId, counterInstances);
    EXPECT_EQ(g_LastTileId, counterTiles);
}

TEST_F(World, RoomTableLookupsAndSharedEntryLists)
{
    for (int k = 0; k < 4; k++) Room_Add();
    EXPECT_STREQ(Room_GetName(3), "__newroom3");
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    EXPECT_EQ(Room_Find("__newroom2"), 2);
    EXPECT_EQ(Room_Find("__NEWROOM2"), -1);
    Room_Get(1)->room_width = 123;
    Room_Get(1)->AddInstanceEntry(1, 1, 0);
    EXPECT_EQ(Room_Duplicate(1), 4);
    EXPECT_EQ(Room_Duplicate(1), 5);
    EXPECT_EQ(Room_Duplicate(77), -1);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Room_Get(5)->room_width, 123);
    EXPECT_NE(Room_Get(5)->m_pEntries, Room_Get(1)->m_pEntries);
    EXPECT_EQ(Room_Get(5)->m_pEntries->instanceCount, 1);
    // Assign shares the lists; assigning over a room that shared them, and
    // freeing the table, frees each list once (checked under the sanitizer).
    EXPECT_TRUE(Room_Assign(2, 1));
    EXPECT_EQ(Room_Get(2)->m_pEntries, Room_Get(1)->m_pEntries);
    EXPECT_STREQ(Room_GetName(2), "__newroom2");
    EXPECT_TRUE(Room_Assign(3, 2));
    EXPECT_TRUE(Room_Assign(2, 5));
    EXPECT_TRUE(Room_Assign(1, 0));
    EXPECT_EQ(Room_Get(3)->m_pEntries->instanceCount, 1);
    EXPECT_FALSE(Room_Assign(9, 1));
    EXPECT_FALSE(Room_Assign(1, 9));
}

TEST_F(World, RoomOrderLookups)
{
    struct Case {
        std::vector<int32_t> order;
        int32_t room, previous, next;
    } cases[] = {
        {{3, 5, 7}, 5, 3, 7}, {{3, 5, 7}, 3, -1, 5}, {{3, 5, 7}, 7, 5, -1}, {{3, 5, 7}, 4, -1, -1},
        {{3}, 3, -1, -1},     {{1, 2, 1, 3}, 1, 2, 3}, {{4, 1, 1, 5}, 1, 4, 5},
    };
    for (const Case& c : cases) {
        g_RoomOrder = (int32_t*)MemoryManager_Alloc(sizeof(int32_t) * c.order.size());
        for (size_t k = 0; k < c.order.size(); k++) g_RoomOrder[k] = c.order[k];
        g_RoomOrderCount = (int32_t)c.order.size();
        EXPECT_EQ(Room_Previous(c.room), c.previous);
        EXPECT_EQ(Room_Next(c.room), c.next);
        EXPECT_EQ(Room_First(), c.order.front());
        EXPECT_EQ(Room_Last(), c.order.back());
        MemoryManager_Free(g_RoomOrder);
        g_RoomOrder = nullptr;
        g_RoomOrderCount = 0;
    }
    EXPECT_EQ(Room_First(), -1);
}

// ---- tiles -----------------------------------------------------------------------------------------

TEST_F(World, TileArrayAndLayers)
{
    CRoom r;
    STile t{};
    t.width = t.height = 16;
    t.xscale = t.yscale = 1;
    for (int k = 0; k < 10; k++) r.AddTile(t);
    EXPECT_EQ(r.m_TileCapacity, 10);
    r.AddTile(t);
    EXPECT_EQ(r.m_TileCapacity, 20);
    EXPECT_EQ(r.FindTile(g_LastTileId), 10);
    r.DeleteTileLayer(0);
    EXPECT_EQ(r.m_pTiles, nullptr);
    EXPECT_EQ(r.m_TileCapacity, 0);
    // Coverage: x 10, width 16, xscale 2 covers 10 up to 42.
    t.x = 10;
    t.xscale = 2;
    t.depth = 100;
    int32_t a = r.AddTile(t);
    r.AddTile(t);
    EXPECT_EQ(r.FindTileAt(100, 41.9f, 5), a);
    EXPECT_EQ(r.FindTileAt(100, 42, 5), -1);
    EXPECT_EQ(r.FindTileAt(100, 10, 5), a);
    r.m_pTiles[1].x = 2;  // centre of the second now nearer x 12
    EXPECT_EQ(r.FindTileAt(100, 12, 5), 1);
    r.DeleteTileLayer(55);
    EXPECT_EQ(r.m_TileCount, 2);
    // Depths (0, 100, 50, 100) sort to 100, 100, 50, 0, stable.
    r.DeleteTileLayer(100);
    float depths[] = {0, 100, 50, 100};
    for (float d : depths) {
        t.depth = d;
        r.AddTile(t);
    }
    int32_t idA = r.m_pTiles[1].id, idB = r.m_pTiles[3].id;
    r.SortTiles();
    EXPECT_EQ(r.m_pTiles[0].id, idA);
    EXPECT_EQ(r.m_pTiles[1].id, idB);
    EXPECT_EQ(r.m_pTiles[2].depth, 50.0f);
    EXPECT_EQ(r.m_pTiles[3].depth, 0.0f);
    r.DeleteTile(7);
    r.DeleteTile(0);
    EXPECT_EQ(r.FindTile(idA), -1);
    EXPECT_EQ(r.FindTile(idB), 0);
}

// ---- entering and leaving rooms -----------------------------------------------------------------

class RoomEntry : public World {
protected:
    // Objects: 0 plain, 1 persistent. Every object logs create, game start,
    // room start, room end and game end.
    void SetUp() override
    {
        World::SetUp();
        MakeObjects({-1, -1});
        Object_FindByIndex(1)->m_Flags |= OBJECT_FLAG_PERSISTENT;
        for (int32_t o = 0; o < 2; o++) {
            Give(o, EVENT_CREATE, 0);
            Give(o, EVENT_OTHER, ev_game_start);
            Give(o, EVENT_OTHER, ev_room_start);
            Give(o, EVENT_OTHER, ev_room_end);
            Give(o, EVENT_OTHER, ev_game_end);
        }
    }
    int32_t AddRoom(bool persistent, bool creationCode)
    {
        int32_t n = Room_Add();
        Room_Get(n)->room_persistent = persistent;
        if (creationCode) {
            Room_Get(n)->m_pCreationCodeText = MemStrDup("x");
            Room_Get(n)->m_pCreationCode = Code_Get(NativeCodeId(&kLogCode));
        }
        return n;
    }
    int32_t AddEntry(int32_t room, int32_t object, bool code, float depth = 0)
    {
        Object_FindByIndex(object)->m_Depth = (int32_t)depth;
        int32_t id = Room_Get(room)->AddInstanceEntry(0, 0, object);
        if (code) Room_Get(room)->m_pEntries->instances[Room_Get(room)->m_pEntries->instanceCount - 1].code = NativeCodeId(&kLogCode);
        return id;
    }
    std::string Log() const
    {
        std::string s;
        for (const std::string& l : g_Log) s += l + " ";
        return s;
    }
};

TEST_F(RoomEntry, EntryOrderOfTheFirstRoom)
{
    int32_t r = AddRoom(false, true);
    // Creation order is entry order, whatever the depths: a (depth 10),
    // b (depth -10), c (depth 0), each of an object of its own.
    for (int32_t o = 2; o < 4; o++) {
        Object_Add();
        Give(o, EVENT_CREATE, 0);
        Give(o, EVENT_OTHER, ev_game_start);
        Give(o, EVENT_OTHER, ev_room_start);
    }
    int32_t a = AddEntry(r, 0, true, 10);
    int32_t b = AddEntry(r, 2, false, -10);
    int32_t c = AddEntry(r, 3, true, 0);
    Run_StartRoom(r, true);
    auto id = [](int32_t i) { return std::to_string(i); };
    std::string want = id(a) + ":0.0@0 code:" + id(a) + " " + id(b) + ":0.0@2 " + id(c) + ":0.0@3 code:" + id(c) + " " +
                       // game start in depth order
                       id(b) + ":7.2@2 " + id(c) + ":7.2@3 " + id(a) + ":7.2@0 " +
                       // room creation code with the temporary instance (id 0)
                       "code:0 " + id(b) + ":7.4@2 " + id(c) + ":7.4@3 " + id(a) + ":7.4@0 ";
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(g_CurrentRoom->m_CreationOrderCount, 0);
    EXPECT_EQ(g_CurrentRoom->m_Active.m_pFirst->m_Created, 1);
}

TEST_F(RoomEntry, PersistentInstanceCarriedWithItsState)
{
    int32_t r0 = AddRoom(false, false);
    int32_t r1 = AddRoom(false, false);
    int32_t p = AddEntry(r0, 1, true);
    AddEntry(r0, 0, false);
    Run_StartRoom(r0, true);
    Instance_Lookup(p)->x = 77;
    g_Log.clear();
    Run_GotoRoom(r1);
    // Room end for both, then in the new room only the room start of the
    // carried instance: no create event, no creation code.
    std::string want = std::to_string(p) + ":7.5@1 " + std::to_string(p + 1) + ":7.5@0 " + std::to_string(p) + ":7.4@1 ";
    EXPECT_EQ(Log(), want);
    CInstance* carried = Instance_Lookup(p);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->x, 77.0f);
    EXPECT_EQ(carried->m_CarriedOver, 1);
    EXPECT_EQ(g_CurrentRoom->m_Active.m_Count, 1);
    EXPECT_EQ(Object_FindByIndex(1)->m_Instances.m_Count, 1);
    EXPECT_EQ(Object_FindByIndex(0)->m_Instances.m_Count, 0);
    EXPECT_EQ(g_InstanceIds->GetCount(), 1);
    // Back to the first room: it is built anew; the kept copy takes over the
    // instance with its id (one instance, old state, no create event).
    g_Log.clear();
    Run_GotoRoom(r0);
    EXPECT_EQ(g_CurrentRoom->m_Active.m_Count, 2);
    EXPECT_EQ(Instance_Lookup(p)->x, 77.0f);
    EXPECT_EQ(Instance_Lookup(p)->m_CarriedOver, 0);  // its id was in the creation order
    EXPECT_EQ(Log().find(std::to_string(p) + ":0.0"), std::string::npos);
    EXPECT_NE(Log().find(std::to_string(p + 1) + ":0.0@0"), std::string::npos);
    EXPECT_EQ(g_InstanceIds->GetCount(), 2);
}

TEST_F(RoomEntry, PersistentRoomKeepsItsInstancesOutOfTheTables)
{
    int32_t r0 = AddRoom(true, true);
    int32_t r1 = AddRoom(false, false);
    int32_t a = AddEntry(r0, 0, true);
    Run_StartRoom(r0, true);
    Instance_Lookup(a)->y = 5;
    Run_GotoRoom(r1);
    EXPECT_EQ(Instance_Lookup(a), nullptr);
    EXPECT_EQ(Object_FindByIndex(0)->m_Instances.m_Count, 0);
    ASSERT_NE(g_RoomsInPlay[r0], nullptr);
    g_Log.clear();
    Run_GotoRoom(r0);
    // No create event, no creation code, no room creation code; room start.
    EXPECT_EQ(Log(), std::to_string(a) + ":7.4@0 ");
    EXPECT_EQ(Instance_Lookup(a)->y, 5.0f);
    EXPECT_EQ(Object_FindByIndex(0)->m_Instances.m_Count, 1);
}

TEST_F(RoomEntry, RestartingTheRoomAndGameEnd)
{
    int32_t r0 = AddRoom(false, false);
    int32_t a = AddEntry(r0, 0, false);
    int32_t p = AddEntry(r0, 1, false);
    Run_StartRoom(r0, true);
    Instance_Lookup(p)->x = 9;
    Instance_Lookup(a)->x = 9;
    Run_GotoRoom(r0);
    EXPECT_EQ(Instance_Lookup(p)->x, 9.0f);  // persistent: kept state
    EXPECT_EQ(Instance_Lookup(a)->x, 0.0f);  // fresh from the definition
    g_Log.clear();
    g_PendingRoom = PENDING_ROOM_END_GAME;  // a pending change does not hold these back
    Run_EndRoom(true);
    EXPECT_EQ(Log(), std::to_string(a) + ":7.5@0 " + std::to_string(p) + ":7.5@1 " + std::to_string(a) + ":7.3@0 " +
                         std::to_string(p) + ":7.3@1 ");
    EXPECT_EQ(g_PendingRoom, PENDING_ROOM_END_GAME);
    for (int32_t i = 0; i < g_KeptCount; i++) delete g_KeptInstances[i];
    g_KeptCount = 0;
    MemoryManager_Free(g_KeptInstances);
    g_KeptInstances = nullptr;
    g_KeptCapacity = 0;
}

TEST_F(RoomEntry, DeactivatedPersistentInstanceStaysWithTheRoom)
{
    int32_t r0 = AddRoom(true, false);
    int32_t r1 = AddRoom(false, false);
    int32_t p = AddEntry(r0, 1, false);
    Run_StartRoom(r0, true);
    Instance_Lookup(p)->m_Deactivated = 1;
    g_CurrentRoom->ApplyActivation();
    Run_GotoRoom(r1);
    EXPECT_EQ(g_CurrentRoom->m_Active.m_Count, 0);
    EXPECT_EQ(g_RoomsInPlay[r0]->m_Deactivated.m_Count, 1);
}

TEST_F(RoomEntry, CreateEventAskingForAnotherRoom)
{
    int32_t r0 = AddRoom(false, true);
    int32_t r1 = AddRoom(false, false);
    g_GotoFromCreate = r1;
    Give(0, EVENT_CREATE, 0, &kCreateGoto);
    int32_t a = AddEntry(r0, 0, true);
    int32_t b = AddEntry(r0, 0, true);
    int32_t p = AddEntry(r0, 1, false);
    Run_StartRoom(r0, true);
    // a's create asks for r1: b's create is held back (not persistent), its
    // creation code still runs, p's create runs (persistent); no game start
    // or room start; the room creation code runs.
    std::string want = std::to_string(a) + ":0.0@0 code:" + std::to_string(a) + " code:" + std::to_string(b) + " " +
                       std::to_string(p) + ":0.0@1 code:0 ";
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(g_PendingRoom, r1);
}

TEST_F(RoomEntry, HeadlessEndsThroughTheNormalShutdownAfterRoomCreationCode)
{
    int32_t r0 = AddRoom(false, false);
    int32_t r1 = AddRoom(false, true);
    AddEntry(r0, 0, false);
    AddEntry(r1, 0, false);
    g_Headless = true;
    g_Running = 1;
    Run_StartRoom(r0, true);  // no creation code: keeps running
    EXPECT_EQ(g_Running, 1);
    EXPECT_FALSE(Main_IsEnding());
    Run_GotoRoom(r1);
    // The process is not ended on the spot: the main loop stops and the
    // normal shutdown follows with exit code 0.
    EXPECT_EQ(g_Running, 0);
    EXPECT_TRUE(Main_IsEnding());
    EXPECT_EQ(g_ExitCode, 0);
    g_Headless = false;
}

} // namespace
