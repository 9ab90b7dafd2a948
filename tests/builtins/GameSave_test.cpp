// Game save and load in-process: a world of rooms, instances, tiles and
// globals is saved into a buffer, changed, loaded back and compared; saves
// cut short or damaged at chosen places fail without changing anything; the
// queue and the file forms.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../common/CaptureConsole.h"
#include "base/Buffer.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "builtins/Register.h"
#include "runner/data/GameLink.h"
#include "runner/save/Game_Save.h"
#include "runner/input/IO_Input.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/path/Path_Main.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/data/Save_Stream.h"
#include "runner/control/Run_Control.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "runner/data/Runner_Gen8.h"
#include "runner/files/Runner_Load.h"
#include "runner/TestWorld.h"
#include "runner/rooms/Run_Globals.h"
#include "script/Code_Exec.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VariableList.h"

namespace {

// A value as text, kind included, arrays row by row.
std::string Describe(const SValue& v)
{
    // Large enough for every fixed-format kind below; strings and arrays are built in std::string
    // instead.
    char text[64];
    switch (SValue_Kind(&v)) {
    case VALUE_REAL:
        // The kind is printed after the slash, so two reals that differ only in kind tag give
        // different text.
        std::snprintf(text, sizeof text, "real %.17g/%x", v.val, v.kind);
        return text;
    case VALUE_STRING:
        // A null string pointer prints as "(null)", so it can be told apart from the empty string
        // "string ".
        return std::string("string ") + (v.str ? v.str : "(null)");
    case VALUE_ARRAY: {
        std::string s = "array{";
        if (v.arr)
            for (int32_t r = 0; r < v.arr->rowCount; r++) {
                s += "[";
                // Each element is described recursively, so a nested array appears as an
                // array{...} inside its row.
                for (int32_t c = 0; c < v.arr->rows[r].length; c++) s += Describe(v.arr->rows[r].values[c]) + ";";
                s += "]";
            }
        return s + "}";
    }
    case VALUE_INT64:
        std::snprintf(text, sizeof text, "int64 %lld", (long long)v.bits);
        return text;
    case VALUE_INT32:
        std::snprintf(text, sizeof text, "int32 %d", (int32_t)v.bits);
        return text;
    default:
        // Any kind without its own case, such as the undefined value in VariableCases, falls here
        // and prints only its kind number.
        std::snprintf(text, sizeof text, "kind %u", SValue_Kind(&v));
        return text;
    }
}

// Starts from a real and then sets the text, giving a string SValue that the caller must release
// with SValue_Free.
SValue Text(const char* t)
{
    SValue v = SValue_Real(0);
    SValue_SetString(&v, t);
    return v;
}

// The user variables every test world sets, one per kind of value.
struct VariableCase {
    const char* name;
    // Writes the test value into a fresh SValue; expected is what Describe must print for that
    // value after a save and load.
    std::function<void(SValue*)> make;
    std::string expected;
};

const std::vector<VariableCase>& VariableCases()
{
    // Built once and shared, so BuildWorld, SetUp and the checks all walk the same names in the
    // same order.
    static const std::vector<VariableCase> cases = {
        {"v_real", [](SValue* v) { SValue_SetReal(v, -2.5e-7); }, "real -2.4999999999999999e-07/0"},
        {"v_string", [](SValue* v) { SValue_SetString(v, "caf\xc3\xa9 \"quoted\""); }, "string caf\xc3\xa9 \"quoted\""},
        {"v_empty", [](SValue* v) { SValue_SetString(v, ""); }, "string "},
        {"v_int64", [](SValue* v) { SValue_SetInt64(v, -(1LL << 40)); }, "int64 -1099511627776"},
        {"v_int32", [](SValue* v) { SValue_SetInt32(v, 77); }, "int32 77"},
        {"v_undefined", [](SValue* v) { SValue_SetUndefined(v); }, "kind 5"},
        {"v_array",
         [](SValue* v) {
             // [0][0] = 1, [0][2] = "two", [1][1] = a nested array [7]
             SValue one = SValue_Real(1), two = Text("two"), seven = SValue_Real(7);
             SValue inner = SValue_Real(0);
             SValue_SetIndexed(&inner, &seven, 0);
             SValue_SetIndexed(v, &one, 0);
             SValue_SetIndexed(v, &two, 2);
             // 32000 + 1 lands at row 1, column 1, as the expected text shows, just as index 2
             // lands at row 0, column 2; the cells left unset in between read back as real 0.
             SValue_SetIndexed(v, &inner, 32000 + 1);
             SValue_Free(&two);
             SValue_Free(&inner);
         },
         "array{[real 1/0;real 0/0;string two;][real 0/0;array{[real 7/0;]};]}"},
    };
    return cases;
}

// Each test starts from three objects, three rooms, four paths and the user variables of
// VariableCases, with console output captured in console.text.
class GameSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Output is redirected to the capture console here; TearDown puts the previous console
        // back.
        g_DebugConsole = &console;
        g_PendingRoom = PENDING_ROOM_NONE;
        Variable_InitBuiltIns();
        Variable_InitGlobals();
        Object_Init();
        Room_Init();
        Instance_InitIds();
        for (int i = 0; i < 3; i++) Object_Add();
        // A load takes only rooms and paths the game has: three rooms, four
        // paths.
        for (int i = 0; i < 3; i++) Room_Add();
        Path_Init();
        for (int i = 0; i < 4; i++) Path_Add();
        // The variables are registered before any instance exists, so Slot can resolve their names
        // in BuildWorld and in the checks.
        for (const VariableCase& c : VariableCases()) Code_Variable_Add(c.name);
        IO_Init();
    }
    void TearDown() override
    {
        // A load queued by a test and never applied is dropped, so it cannot reach the next test.
        Room_ClearQueuedLoad();
        TestWorld_End();
        Path_FreeAll();
        Variable_FreeAll();
        IO_Shutdown();
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        // Clears the link record that the slot-count test points at a local on its stack.
        g_DataFile.link = nullptr;
        g_DebugConsole = saved;
    }

    // Returns the slot that Code_Variable_Add gave the name in SetUp.
    static int32_t Slot(const char* name) { return Code_Variable_FindUser(name); }

    // Three room slots: 0 empty, 1 a persistent room left earlier, 2 the
    // current room with instances, a deactivated one and tiles.
    void BuildWorld()
    {
        Run_InitRoomsInPlay(3);
        // Fixed counters make the ids predictable: the left room's instance gets 100001, then
        // first, second and third get 100002 to 100004; the two tiles get 10000001 and 10000002.
        g_LastInstanceId = 100000;
        g_LastTileId = 10000000;
        auto* other = new CRoom();
        other->room_persistent = 1;
        other->room_width = 320;
        // The third argument is the object index, as object_index after the load shows for second.
        other->AddInstance(5, 6, 2);
        // Left rooms keep their instances out of the id table and lists.
        for (CInstance* i = other->m_Active.m_pFirst; i; i = i->m_pNext) {
            // The membership loop below relies on RemoveInstance unlinking the head membership
            // each time; otherwise it would never end.
            Instance_IdRemove(i);
            while (i->m_pMemberships) i->m_pMemberships->m_pObject->RemoveInstance(i);
        }
        g_RoomsInPlay[1] = other;

        auto* room = new CRoom();
        g_RoomsInPlay[2] = room;
        g_CurrentRoomIndex = 2;
        Run_SetCurrentRoom(room);
        room->SetName("rm_saved");
        MemoryManager_Free(room->m_pCaption);
        room->m_pCaption = MemStrDup("Saved caption");
        room->room_speed = 45;
        room->view_enabled = 1;
        room->m_Views[3].view_xview = 100.5f;
        room->m_Views[3].view_object = 1;
        room->m_Backgrounds[2].background_index = 4;
        room->m_Backgrounds[2].background_hspeed = 1.5f;

        first = room->AddInstance(10, 20, 0);
        second = room->AddInstance(30, 40, 1);
        third = room->AddInstance(50, 60, 1);
        third->m_Deactivated = 1;
        // Third is moved to the deactivated list and dropped from its object's lists, but it stays
        // in the id table, so a lookup still finds it after the load.
        room->m_Active.Unlink(third);
        room->m_Deactivated.Append(third);
        while (third->m_pMemberships) third->m_pMemberships->m_pObject->RemoveInstance(third);

        first->SetAlarm(0, 5);
        // Alarm 1 is left unset, so after the load it must still read -1 between the two set
        // alarms.
        first->SetAlarm(11, 99);
        first->path_index = 3;
        first->ExtraForWrite().path_position = 0.25f;
        first->ExtraForWrite().path_speed = 2;
        first->ExtraForWrite().path_endaction = 1;
        first->ExtraForWrite().m_PathXStart = 7;
        first->persistent = 1;
        first->depth = -10;
        first->image_blend = 0x123456;
        first->ExtraForWrite().timeline_index = 2;
        first->ExtraForWrite().timeline_position = 12;
        first->ExtraForWrite().timeline_running = 1;
        second->hspeed = 3.25f;
        second->direction = 135;
        second->image_xscale = -2;
        for (const VariableCase& c : VariableCases()) {
            SValue v = SValue_Real(0);
            c.make(&v);
            first->m_pVariables->Set(Slot(c.name), ARRAY_INDEX_NONE, &v);
            SValue_Free(&v);
        }
        SValue hp = SValue_Real(42);
        // A value on the deactivated instance checks that its variables are saved as well.
        third->m_pVariables->Set(Slot("v_real"), ARRAY_INDEX_NONE, &hp);

        STile tile{};
        tile.x = 16;
        tile.depth = 1000;
        tile.background = 2;
        tile.width = 32;
        tile.xscale = tile.yscale = 1;
        tile.alpha = 0.5f;
        tile.visible = 1;
        // Two tiles with the same depth and background; the second differs only in x and in being
        // hidden.
        room->AddTile(tile);
        tile.x = 48;
        tile.visible = 0;
        room->AddTile(tile);

        g_Score = 1234;
        g_Lives = 3;
        g_Health = 87.5;
        g_ShowLives = true;
        MemoryManager_Free(g_CaptionLives);
        g_CaptionLives = MemStrDup("Ships: ");
        g_TransitionKind = 4;
        g_StepCounter = 321;
        g_PendingRoom = PENDING_ROOM_NONE;
        SValue g = Text("global text");
        Variable_SetGlobal(Slot("v_string"), ARRAY_INDEX_NONE, &g);
        SValue_Free(&g);
        // Declared without a value, so the load must restore the declaration and not only values.
        Variable_DeclareGlobal(Slot("v_int32"));
    }

    // Everything the save holds, changed: rooms and instances gone, a new
    // room in their place, other globals.
    void ChangeWorld()
    {
        // The room slots shrink to one, so a load has to rebuild all three slots from the stream.
        Run_InitRoomsInPlay(1);
        auto* room = new CRoom();
        g_RoomsInPlay[0] = room;
        g_CurrentRoomIndex = 0;
        Run_SetCurrentRoom(room);
        room->AddInstance(1, 1, 0);
        g_Score = 0;
        g_Lives = 9;
        g_StepCounter = 0;
        // Counters far from the saved ones, so the ids checked after a load prove they were
        // restored, not merely kept.
        g_LastInstanceId = 500000;
        g_LastTileId = 20000000;
        SValue g = SValue_Real(0);
        Variable_SetGlobal(Slot("v_string"), ARRAY_INDEX_NONE, &g);
    }

    std::vector<uint8_t> SaveBytes()
    {
        // A 16-byte growing buffer that enlarges as the save writes into it.
        Buffer_Standard buffer(16, eBuffer_Grow, 1);
        EXPECT_TRUE(Room_SaveGameToStream(&buffer));
        // Copies only up to the write position, since the grown buffer can be larger than what was
        // written.
        return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetPosition());
    }

    static bool LoadBytes(const std::vector<uint8_t>& bytes)
    {
        // The extra byte keeps the allocation non-empty when a test passes a stream cut to zero
        // bytes.
        auto* block = (uint8_t*)MemoryManager_Alloc(bytes.size() + 1);
        if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
        // A fixed buffer exactly as long as the bytes, so a shortened stream ends at the cut.
        Buffer_Standard buffer(block, (int)bytes.size(), eBuffer_Fixed, 1, true);
        return Room_LoadGameFromStream(&buffer);
    }

    // A short account of the running game: what a failed load must leave as
    // it was.
    static std::string Fingerprint()
    {
        // Covers what a load would replace: room slots, active instance ids, tile counts, score,
        // both id counters and one global. Two equal fingerprints mean a failed load changed none
        // of these.
        std::string s = "room " + std::to_string(g_CurrentRoomIndex) + " of " + std::to_string(g_RoomsInPlayCount);
        for (int32_t r = 0; r < g_RoomsInPlayCount; r++) {
            CRoom* room = g_RoomsInPlay[r];
            if (!room) continue;
            s += " [" + std::to_string(r) + ":";
            for (CInstance* i = room->m_Active.m_pFirst; i; i = i->m_pNext) s.append(" ").append(std::to_string(i->id));
            s += " tiles " + std::to_string(room->m_TileCount) + "]";
        }
        s += " score " + std::to_string(g_Score) + " ids " + std::to_string(g_LastInstanceId) + "/" +
             std::to_string(g_LastTileId);
        SValue g = SValue_Real(0);
        Variable_GetGlobal(Slot("v_string"), ARRAY_INDEX_NONE, &g);
        s += " global " + Describe(g);
        SValue_Free(&g);
        return s;
    }

    TCaptureConsole console;
    // Initialised when the fixture is constructed, before SetUp swaps in the capture console, so
    // it holds the console to restore.
    tagIConsole* saved = g_DebugConsole;
    CInstance* first = nullptr;
    CInstance* second = nullptr;
    CInstance* third = nullptr;
};

TEST_F(GameSave, InstancesComeBackWithEveryFieldAndVariable)
{
    BuildWorld();
    std::vector<uint8_t> bytes = SaveBytes();
    ChangeWorld();
    ASSERT_TRUE(LoadBytes(bytes)) << console.text;

    CRoom* room = g_CurrentRoom;
    ASSERT_NE(room, nullptr);
    // 100001 is the left room's instance.
    CInstance* a = Instance_Lookup(100002);
    CInstance* b = Instance_Lookup(100003);
    // 100004 is the deactivated instance; it is still found by id.
    CInstance* c = Instance_Lookup(100004);
    ASSERT_TRUE(a && b && c);
    struct FieldCase {
        const char* what;
        double got, expected;
    } fields[] = {
        {"x", a->x, 10},
        {"y", a->y, 20},
        {"xstart", a->xstart, 10},
        {"alarm[0]", (double)a->Extra().alarm[0], 5},
        {"alarm[11]", (double)a->Extra().alarm[11], 99},
        {"alarm[1]", (double)a->Extra().alarm[1], -1},
        {"path_index", (double)a->path_index, 3},
        {"path_position", a->Extra().path_position, 0.25},
        {"path_speed", a->Extra().path_speed, 2},
        {"path_endaction", (double)a->Extra().path_endaction, 1},
        {"path x start", a->Extra().m_PathXStart, 7},
        {"persistent", (double)a->persistent, 1},
        {"depth", a->depth, -10},
        {"image_blend", (double)a->image_blend, (double)0x123456},
        {"timeline_index", (double)a->Extra().timeline_index, 2},
        {"timeline_position", a->Extra().timeline_position, 12},
        {"timeline_running", (double)a->Extra().timeline_running, 1},
        {"object_index", (double)b->object_index, 1},
        {"hspeed", b->hspeed, 3.25},
        {"direction", b->direction, 135},
        {"image_xscale", b->image_xscale, -2},
        {"deactivated", (double)c->m_Deactivated, 1},
    };
    // Exact comparison: every expected value, such as 0.25 and 3.25, is an exact binary fraction,
    // so float fields hold it without rounding.
    for (const FieldCase& f : fields) EXPECT_EQ(f.got, f.expected) << f.what;

    for (const VariableCase& v : VariableCases()) {
        SValue got = SValue_Real(0);
        EXPECT_TRUE(a->m_pVariables->Get(Slot(v.name), ARRAY_INDEX_NONE, &got));
        EXPECT_EQ(Describe(got), v.expected) << v.name;
        SValue_Free(&got);
    }
    SValue hp = SValue_Real(0);
    c->m_pVariables->Get(Slot("v_real"), ARRAY_INDEX_NONE, &hp);
    EXPECT_EQ(hp.val, 42);

    // The active list in depth order; the deactivated instance apart, in the
    // id table but not in its object's lists.
    std::vector<int32_t> active;
    for (CInstance* i = room->m_Active.m_pFirst; i; i = i->m_pNext) active.push_back(i->id);
    EXPECT_EQ(active, (std::vector<int32_t>{100002, 100003}));
    EXPECT_EQ(room->m_Deactivated.m_pFirst, c);
    EXPECT_NE(a->m_pMemberships, nullptr);
    EXPECT_NE(b->m_pMemberships, nullptr);
    // Only the deactivated instance has no membership, matching how BuildWorld left it.
    EXPECT_EQ(c->m_pMemberships, nullptr);
    // The instance of the changed world is gone from the table.
    EXPECT_EQ(Instance_Lookup(500001), nullptr);
}

TEST_F(GameSave, RoomsSlotsTilesAndRunGlobalsComeBack)
{
    BuildWorld();
    std::vector<uint8_t> bytes = SaveBytes();
    ChangeWorld();
    ASSERT_TRUE(LoadBytes(bytes)) << console.text;

    ASSERT_EQ(g_RoomsInPlayCount, 3);
    EXPECT_EQ(g_RoomsInPlay[0], nullptr);
    ASSERT_NE(g_RoomsInPlay[1], nullptr);
    EXPECT_EQ(g_CurrentRoomIndex, 2);
    EXPECT_EQ(g_CurrentRoom, g_RoomsInPlay[2]);
    CRoom* other = g_RoomsInPlay[1];
    EXPECT_EQ(other->room_width, 320);
    EXPECT_EQ(other->room_persistent, 1);
    // The left room's instance is in neither the id table nor its lists.
    ASSERT_NE(other->m_Active.m_pFirst, nullptr);
    EXPECT_FALSE(other->m_Active.m_pFirst->InIdTable());
    EXPECT_EQ(other->m_Active.m_pFirst->m_pMemberships, nullptr);

    CRoom* room = g_CurrentRoom;
    EXPECT_STREQ(room->m_pCaption, "Saved caption");
    EXPECT_EQ(room->room_speed, 45);
    EXPECT_EQ(room->view_enabled, 1);
    EXPECT_EQ(room->m_Views[3].view_xview, 100.0f);  // views are saved in whole pixels
    EXPECT_EQ(room->m_Views[3].view_object, 1);
    EXPECT_EQ(room->m_Backgrounds[2].background_index, 4);
    EXPECT_EQ(room->m_Backgrounds[2].background_hspeed, 1.5f);
    ASSERT_EQ(room->m_TileCount, 2);
    // The tiles keep the ids they had when saved, 10000001 and 10000002, in the order they were
    // added.
    EXPECT_EQ(room->m_pTiles[0].id, 10000001);
    EXPECT_EQ(room->m_pTiles[1].id, 10000002);
    EXPECT_EQ(room->m_pTiles[0].x, 16);
    EXPECT_EQ(room->m_pTiles[1].visible, 0);
    EXPECT_EQ(room->m_pTiles[0].alpha, 0.5f);

    // New ids continue from the saved counters.
    EXPECT_EQ(room->AddInstance(0, 0, 0)->id, 100005);
    STile t{};
    const int32_t added = room->AddTile(t);
    // AddTile returns the new tile's index; its id follows the restored counter, 10000002 + 1.
    EXPECT_EQ(room->m_pTiles[added].id, 10000003);

    EXPECT_EQ(g_Score, 1234);
    EXPECT_EQ(g_Lives, 3);
    EXPECT_EQ(g_Health, 87.5);
    EXPECT_TRUE(g_ShowLives);
    EXPECT_STREQ(g_CaptionLives, "Ships: ");
    EXPECT_EQ(g_TransitionKind, 4);
    EXPECT_EQ(g_StepCounter, 321);
    SValue g = SValue_Real(0);
    Variable_GetGlobal(Slot("v_string"), ARRAY_INDEX_NONE, &g);
    EXPECT_EQ(Describe(g), "string global text");
    SValue_Free(&g);
    EXPECT_TRUE(Variable_IsDeclaredGlobal(Slot("v_int32")));
}

TEST_F(GameSave, VariableSlotsOfAnotherCountWarnAndStayInsideTheSlots)
{
    // ownVariableCount sets how many own slots an instance has; changing it between save and load
    // simulates a save from a game with another layout.
    SGameLinkRecord link{};
    g_DataFile.link = &link;
    struct Case {
        int32_t savedSlots, loadedSlots;
        std::vector<double> expected;
        bool warns;
    } cases[] = {
        {3, 3, {1, 2, 3}, false},
        {3, 2, {1, 2}, true},        // the third saved value is read and dropped
        {2, 4, {1, 2, 0, 0}, true},  // slots past the saved values keep real 0
    };
    for (const Case& c : cases) {
        link.ownVariableCount = c.savedSlots;
        Run_InitRoomsInPlay(1);
        auto* room = new CRoom();
        g_RoomsInPlay[0] = room;
        g_CurrentRoomIndex = 0;
        Run_SetCurrentRoom(room);
        CInstance* inst = room->AddInstance(0, 0, 0);
        // The saved slots hold 1, 2, 3 in order, so each loaded slot shows which saved value
        // reached it.
        for (int32_t i = 0; i < c.savedSlots; i++) SValue_SetReal(&inst->Extra().m_pVariableSlots[i], i + 1);
        std::vector<uint8_t> bytes = SaveBytes();
        link.ownVariableCount = c.loadedSlots;
        console.text.clear();
        ASSERT_TRUE(LoadBytes(bytes)) << c.savedSlots << " " << c.loadedSlots;
        CInstance* loaded = g_CurrentRoom->m_Active.m_pFirst;
        ASSERT_EQ(loaded->Extra().m_VariableSlotCount, c.loadedSlots);
        // For 2 saved and 4 loaded slots, slots 0 and 1 read 1 and 2 and slots 2 and 3 keep 0,
        // giving {1, 2, 0, 0}.
        for (int32_t i = 0; i < c.loadedSlots; i++) EXPECT_EQ(loaded->Extra().m_pVariableSlots[i].val, c.expected[(size_t)i]);
        EXPECT_EQ(console.text.find("WARNING! game_load variable mismatch - unpredictable results!") != std::string::npos,
                  c.warns);
    }
}

// Every cut of the stream before its virtual keys fails and leaves the game
// as it was; so do damaged counts and a current room that is not there.
TEST_F(GameSave, DamagedOrShortenedSavesChangeNothing)
{
    BuildWorld();
    std::vector<uint8_t> bytes = SaveBytes();
    ChangeWorld();
    const std::string before = Fingerprint();

    // Offsets of the fields the corruptions below aim at, found by saving
    // the sections one by one.
    Buffer_Standard probe(16, eBuffer_Grow, 1);
    BufferValueStream values(&probe);
    BuildWorld();
    // BuildWorld resets both id counters, so this rebuilt world saves the same bytes, and the
    // probe offsets line up with bytes. roomsAt marks the end of the header and globals, keysAt
    // the end of the rooms.
    Room_SaveHeader(&probe);
    Variable_SaveGlobals(&values);
    const int32_t roomsAt = probe.GetPosition();
    Room_SaveRooms(&probe);
    const int32_t keysAt = probe.GetPosition();
    ChangeWorld();

    // Cut anywhere before the keys: refused whole.
    for (int32_t cut = 0; cut < keysAt; cut += (cut < 200 ? 1 : 7)) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
        console.text.clear();
        EXPECT_FALSE(LoadBytes(shorter)) << "cut at " << cut;
        ASSERT_EQ(Fingerprint(), before) << "cut at " << cut;
    }

    // Writes the value in the machine's byte order, the same order memcpy later uses to read a
    // count back.
    auto put32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // The header's room index is its third value; a room section opens with
    // the slot count, the two id counters and slot 0's present flag.
    struct Corruption {
        const char* what;
        size_t at;
        int32_t value;
    } corruptions[] = {
        {"negative room count", (size_t)roomsAt, -1},
        {"room count past the data", (size_t)roomsAt, 0x7fffffff},
        {"current room is an empty slot", 8, 0},
        {"current room outside the slots", 8, 7},
        {"current room negative", 8, -1},
    };
    for (const Corruption& c : corruptions) {
        std::vector<uint8_t> damaged = bytes;
        put32(damaged, c.at, c.value);
        console.text.clear();
        EXPECT_FALSE(LoadBytes(damaged)) << c.what;
        EXPECT_EQ(Fingerprint(), before) << c.what;
        // Damage in the header or the room count must also produce the damaged-save warning; the
        // count cases below check only the failure and the fingerprint.
        EXPECT_NE(console.text.find("WARNING: Game load failed, the saved game is damaged\n"), std::string::npos)
            << c.what;
    }

    // Counts inside the current room's record: found by searching for the
    // tile count (2) followed by the first tile's x (16.0f).
    std::vector<uint8_t> pattern(8);
    put32(pattern, 0, 2);
    float sixteen = 16;
    std::memcpy(pattern.data() + 4, &sixteen, 4);
    // The search starts at roomsAt so that header and global bytes cannot match; the check of
    // activeCount below confirms the right record was found.
    auto found = std::search(bytes.begin() + roomsAt, bytes.end(), pattern.begin(), pattern.end());
    ASSERT_NE(found, bytes.end());
    const size_t tilesAt = (size_t)(found - bytes.begin());
    // The instance count follows the 4-byte tile count and two tiles of GAME_SAVE_TILE_BYTES each.
    const size_t activeAt = tilesAt + 4 + 2 * GAME_SAVE_TILE_BYTES;
    int32_t activeCount = 0;
    std::memcpy(&activeCount, bytes.data() + activeAt, 4);
    ASSERT_EQ(activeCount, 2);
    Corruption counts[] = {
        {"negative tile count", tilesAt, -5},
        {"tile count past the data", tilesAt, 1 << 28},
        {"negative instance count", activeAt, -1},
        {"instance count past the data", activeAt, 1 << 24},
    };
    for (const Corruption& c : counts) {
        std::vector<uint8_t> damaged = bytes;
        put32(damaged, c.at, c.value);
        EXPECT_FALSE(LoadBytes(damaged)) << c.what;
        EXPECT_EQ(Fingerprint(), before) << c.what;
    }

    // The untouched stream still loads after all that.
    EXPECT_TRUE(LoadBytes(bytes));
    EXPECT_EQ(g_CurrentRoomIndex, 2);
}

TEST_F(GameSave, AnotherVersionLoadsNothingAndBadKeysKeepTheRest)
{
    BuildWorld();
    std::vector<uint8_t> bytes = SaveBytes();
    ChangeWorld();
    const std::string before = Fingerprint();

    std::vector<uint8_t> other = bytes;
    int32_t version = 850;
    // Overwrites the first four bytes of the stream; the load must refuse it and leave the
    // fingerprint as it was.
    std::memcpy(other.data(), &version, 4);
    EXPECT_FALSE(LoadBytes(other));
    EXPECT_EQ(Fingerprint(), before);

    // The virtual keys close the stream with their own version: a wrong one
    // fails the load after everything before it was applied.
    Buffer_Standard keys(16, eBuffer_Grow, 1);
    IO_SaveVirtualKeys(&keys);
    std::vector<uint8_t> badKeys = bytes;
    // The keys section is as long as keys.GetPosition() and ends the stream, so its first four
    // bytes sit that far from the end; this assumes the section's length is the same now as when
    // bytes were saved.
    std::memcpy(badKeys.data() + badKeys.size() - keys.GetPosition(), &version, 4);
    EXPECT_FALSE(LoadBytes(badKeys));
    // Although the load returns false, the rooms and globals read before the keys are already in
    // place.
    EXPECT_EQ(g_CurrentRoomIndex, 2);
    EXPECT_EQ(g_Score, 1234);
}

TEST_F(GameSave, TheQueueAppliesOneLoadAtTheNextStep)
{
    // mkdtemp replaces the Xs and creates the folder, so parallel runs get separate folders.
    char dir[] = "/tmp/fwsaveXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string game = std::string(dir) + "/game/", save = std::string(dir) + "/save/";
    mkdir(game.c_str(), 0755);
    mkdir(save.c_str(), 0755);
    // Both folder paths end in a slash, so file names are appended to them directly below.
    LoadSave_SetFoldersForTest(game.c_str(), save.c_str());

    BuildWorld();
    ASSERT_TRUE(Room_SaveGame("slot1.sav"));
    struct stat st {};
    EXPECT_EQ(stat((save + "slot1.sav").c_str(), &st), 0);
    // A different score marks slot2, so a later load shows which file was applied: 5 for slot2 and
    // 1234 for slot1.
    g_Score = 5;
    ASSERT_TRUE(Room_SaveGame("sub/slot2.sav"));
    // Names that would leave the save area are refused.
    EXPECT_FALSE(Room_SaveGame("../escaped.sav"));
    EXPECT_FALSE(Room_SaveGame("/tmp/absolute.sav"));
    EXPECT_NE(stat((std::string(dir) + "/escaped.sav").c_str(), &st), 0);

    ChangeWorld();
    struct QueueCase {
        const char* what;
        std::function<bool()> call;
        bool queued;
        const char* warning;
    } cases[] = {
        {"no name", [] { return Room_LoadGame(nullptr); }, false, "WARNING: Game load failed, null filename passed\n"},
        {"missing file", [] { return Room_LoadGame("none.sav"); }, false,
         "WARNING: Game load failed, none.sav not found\n"},
        {"no such buffer", [] { return Room_LoadGameFromBuffer(12); }, false, "WARNING: No buffer available for 12\n"},
        {"first load", [] { return Room_LoadGame("slot1.sav"); }, true, nullptr},
        {"second load in the same step", [] { return Room_LoadGame("sub/slot2.sav"); }, false,
         "WARNING: Load game being ignored due to load game already queued\n"},
        {"a buffer while a file is pending", [] { return Room_LoadGameFromBuffer(0); }, false,
         "WARNING: Load game being ignored due to load game already queued\n"},
    };
    // The cases run in order: once "first load" is queued, every later request, from a file or a
    // buffer, is refused with the already-queued warning.
    for (const QueueCase& c : cases) {
        console.text.clear();
        EXPECT_EQ(c.call(), c.queued) << c.what;
        if (c.warning) { EXPECT_NE(console.text.find(c.warning), std::string::npos) << c.what << ": " << console.text; }
    }
    // Nothing changes until the step applies the first file.
    EXPECT_EQ(g_Score, 0);
    // The queue holds the first file until the step applies it; a second call finds nothing queued
    // and returns false.
    EXPECT_TRUE(Room_LoadQueued());
    EXPECT_TRUE(Room_DoQueuedLoad());
    EXPECT_FALSE(Room_LoadQueued());
    EXPECT_EQ(g_Score, 1234);
    EXPECT_EQ(g_CurrentRoomIndex, 2);
    EXPECT_FALSE(Room_DoQueuedLoad());

    // A damaged file is queued like any other and refused when applied.
    FILE* f = std::fopen((save + "bad.sav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A five-byte file, far shorter than any real save.
    std::fwrite("\x53\x03\x00\x00\x01", 1, 5, f);
    std::fclose(f);
    const std::string before = Fingerprint();
    // Queuing succeeds; the damage is found only when the step applies the file.
    EXPECT_TRUE(Room_LoadGame("bad.sav"));
    console.text.clear();
    EXPECT_FALSE(Room_DoQueuedLoad());
    EXPECT_EQ(Fingerprint(), before);
    // Exact equality: the refused load writes that one warning and nothing else.
    EXPECT_EQ(console.text, "WARNING: Game load failed, the saved game is damaged\n");

    // The game's own files are read when the save area has no such file.
    std::rename((save + "sub/slot2.sav").c_str(), (game + "shipped.sav").c_str());
    EXPECT_TRUE(Room_LoadGame("shipped.sav"));
    EXPECT_TRUE(Room_DoQueuedLoad());
    EXPECT_EQ(g_Score, 5);
    std::string cleanup = std::string("rm -rf ") + dir;
    // Removes the whole temporary tree, including the game and save folders.
    EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

// The load reads from the buffer's position; a wrapping buffer is read for
// one turn from there, across its end, and its position moves on by what
// was read.
TEST_F(GameSave, StreamsReadFromTheBuffersPosition)
{
    BuildWorld();
    std::vector<uint8_t> bytes = SaveBytes();
    // Five spare bytes beyond the save, so the stream can start at 5 or wrap around the end.
    const int32_t size = (int32_t)bytes.size() + 5;
    struct Case {
        int kind;
        int32_t start;
    } cases[] = {{eBuffer_Grow, 5}, {eBuffer_Fixed, 5}, {eBuffer_Wrap, 5}, {eBuffer_Wrap, size - 40}};
    for (const Case& c : cases) {
        ChangeWorld();
        Buffer_Standard buffer(size, c.kind, 1);
        // Filler in every byte the save does not cover, so a read outside the placed stream gets
        // filler, not save data.
        std::memset(buffer.GetData(), 0xEE, (size_t)size);
        // The stream is placed from start onward modulo the size, so in the last case it wraps
        // past the buffer's end back to its start.
        for (size_t i = 0; i < bytes.size(); i++) buffer.GetData()[((size_t)c.start + i) % (size_t)size] = bytes[i];
        buffer.SetPosition(c.start);
        EXPECT_TRUE(Room_LoadGameFromStream(&buffer)) << c.kind << " " << c.start;
        EXPECT_EQ(g_CurrentRoomIndex, 2) << c.kind << " " << c.start;
        EXPECT_EQ(g_Score, 1234) << c.kind << " " << c.start;
        const size_t end = (size_t)c.start + bytes.size();
        // With start 5 the end is size, so a wrapping buffer ends at 0; with start size - 40 the
        // end is 2*size - 45, which wraps to size - 45.
        EXPECT_EQ(buffer.GetPosition(), (int32_t)(c.kind == eBuffer_Wrap ? end % (size_t)size : end))
            << c.kind << " " << c.start;
    }
}

} // namespace
