// The debugger's view of the game world: the link's replies that read it,
// over the loopback with the world's host table as start-up fills it, and
// the dumps on their own buffers.
#include "builtins/BuiltinCall.h"
#include "net/DebugLinkPeer.h"
#include "runner/PhysicsTestWorld.h"
#include "common/SpriteBoxes.h"

#include "base/BufferTable.h"
#include "base/DS_Grid.h"
#include "base/DS_List.h"
#include "base/DS_Tables.h"
#include "net/DebugLink.h"
#include "runner/debug/Debug_GameData.h"
#include "runner/input/IO_Input.h"
#include "app/App_Startup.h"
#include "script/Code_Function.h"

namespace {

using namespace debug_peer;

// Fixture that runs the link's replies over the loopback, with the debugger link host installed as
// start-up installs it.
class DebugGameDataLinkTest : public LinkTest {
protected:
    void SetUp() override
    {
        // The host table is filled before the base setup runs, so the link that LinkTest::SetUp
        // brings up already finds it.
        Main_InstallDebugLinkHost();
        LinkTest::SetUp();
    }
};

TEST_F(DebugGameDataLinkTest, ABatchOfStatusAndStateGivesOneReply)
{
    Connect();
    // A batch request of type 18 with a count of 2, holding a status request (kind 1, carrying 77
    // to be echoed) and a state request (kind 10); the single reply repeats each kind before its
    // section.
    Reader r = Ask(Request(18, Words({2, 1, 77, 0, 10, 0})));
    // At least the 12-byte header of magic, length and type must be there before any field is
    // read.
    ASSERT_GE(r.bytes.size(), 12u);
    EXPECT_EQ(r.U32(), DEBUG_PACKET_MAGIC);
    // The length word counts the whole packet, header included, so it must equal every byte
    // received.
    EXPECT_EQ(r.U32(), r.bytes.size());
    EXPECT_EQ(r.U32(), 18u);
    // One section for each of the two batched requests.
    EXPECT_EQ(r.U32(), 2u);
    // Status: paused flag, echo, frame rate, heap, u64 0, the log, the profile.
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 77u);
    // Frame rate and heap change from run to run, so these two words are read and not checked.
    r.U32();
    r.U32();
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.String(), "");
    EXPECT_EQ(r.U32(), 0u); // no profiled frame yet
    // State while running: paused flag, then the globals without variables,
    // the six structure counts and no instance list.
    EXPECT_EQ(r.U32(), 10u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    // The six structure counts are skipped without checking their values.
    for (int i = 0; i < 6; i++) r.U32();
    EXPECT_EQ(r.U32(), 0u);
    // Nothing after the state section: the batch holds exactly the two replies.
    EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugGameDataLinkTest, TheStructurePacketHoldsItsSectionsInOrder)
{
    Connect();
    // Request type 2 with no body asks for the whole structure packet.
    Reader r = Ask(Request(2));
    ASSERT_GE(r.bytes.size(), 12u);
    EXPECT_EQ(r.U32(), DEBUG_PACKET_MAGIC);
    EXPECT_EQ(r.U32(), r.bytes.size());
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), DEBUG_TAG_VERSION);
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), DEBUG_TAG_CODE);
    EXPECT_EQ(r.U32(), 0u); // no code units in this process
    EXPECT_EQ(r.U32(), DEBUG_TAG_OBJECTS);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), DEBUG_TAG_SCRIPTS);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), DEBUG_TAG_FUNCTIONS);
    // The function section lists the built-in names in the same order as
    // g_BuiltinFunctions.records.
    uint32_t functions = r.U32();
    EXPECT_EQ(functions, (uint32_t)g_BuiltinFunctions.count);
    for (uint32_t i = 0; i < functions; i++) EXPECT_EQ(r.String(), g_BuiltinFunctions.records[i].name);
    // Variable names, then user entries (a word and a string each), then a u64 and the string
    // table are read only to reach the later sections.
    uint32_t variables = r.U32();
    for (uint32_t i = 0; i < variables; i++) r.String();
    uint32_t users = r.U32();
    for (uint32_t i = 0; i < users; i++) {
        r.U32();
        r.String();
    }
    r.U64();
    uint32_t strings = r.U32();
    for (uint32_t i = 0; i < strings; i++) r.String();
    EXPECT_EQ(r.U32(), DEBUG_TAG_ROOM_CODE);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), DEBUG_TAG_TIMELINES);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd());
    // The sender logs the final packet size, which must match the byte count received here.
    EXPECT_NE(m_Log.text.find("Debug_SendGameStructure: packet size " + std::to_string(r.bytes.size()) + "\n"),
              std::string::npos);
}

// ---- the dumps on their own buffers --------------------------------------------------------

class DebugDumpTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Main_InstallDebugLinkHost();
    }
    void TearDown() override
    {
        // Stopping the link drops what the commands left on it before the base fixture tears down.
        Debug_StopLink();
        BuiltinTest::TearDown();
    }
    // Calls one command handler directly on a request buffer that holds exactly the body, and
    // returns what the handler wrote to the reply.
    Reader Run(void (*command)(IBuffer*, IBuffer*), const std::string& body)
    {
        // One byte larger than the body, so an empty body still gets a buffer of size 1.
        Buffer_Standard request((int)body.size() + 1, eBuffer_Fixed, 1);
        memcpy(request.GetData(), body.data(), body.size());
        // The readable size is set to the body's length, not the buffer's, so the handler can read
        // no further than the body.
        request.m_Size = (int)body.size();
        Buffer_Standard reply(256, eBuffer_Grow, 1);
        command(&reply, &request);
        // The reply's position, not its capacity, bounds the bytes returned.
        return Reader{std::string((const char*)reply.GetData(), reply.GetPosition())};
    }
};

TEST_F(DebugDumpTest, ValueEncodings)
{
    // Values other than reals are given their kind after the array is built, since every entry
    // starts as SValue_Real.
    struct Case {
        const char* name;
        SValue value{};
        std::string expected;
    } cases[] = {
        {"three-letter string", SValue_Real(0), Words({VALUE_STRING, 4}) + std::string("abc\0", 4)},
        {"undefined", SValue_Real(0), Words({VALUE_UNDEFINED})},
        {"real", SValue_Real(0.5), Words({VALUE_REAL, 0, 0x3FE00000})},
        {"int32", SValue_Real(0), Words({VALUE_INT32, (uint32_t)-7})},
    };
    // A string is sent as its kind, a length of 4 that counts the terminator, then "abc\0".
    SValue_SetString(&cases[0].value, "abc");
    cases[1].value.kind = VALUE_UNDEFINED;
    cases[3].value.kind = VALUE_INT32;
    cases[3].value.v32 = -7;
    // For 0.5 the real's two words are the low and high halves of its IEEE double, 0 then
    // 0x3FE00000; the int32 is sent as -7 in one word.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard reply(16, eBuffer_Grow, 1);
        VM_DebugWriteValue(&reply, &c.value);
        EXPECT_EQ(std::string((const char*)reply.GetData(), reply.GetPosition()), c.expected);
        // Freed in each case, so the string set above releases its storage.
        SValue_Free(&c.value);
    }
}

TEST_F(DebugDumpTest, ListAndGridPages)
{
    // Item i of each list holds the real i, so an item's value tells which item it is.
    auto makeList = [](int n) {
        int32_t id = DS_ListCreate();
        for (int i = 0; i < n; i++) {
            SValue v = SValue_Real(i);
            g_DSLists.slots[id]->Add(&v);
        }
        return id;
    };
    auto makeGrid = [](int w, int h) { return DS_NewGrid(w, h); };
    int32_t list120 = makeList(120), list30 = makeList(30);
    int32_t grid20 = makeGrid(20, 20), grid21 = makeGrid(21, 20);
    struct Case {
        const char* name;
        uint32_t kind;
        int32_t index;
        int32_t start;
        uint32_t size;   // list size, or grid width
        uint32_t items;  // items, or columns, sent
        uint32_t first;  // first item or column sent
    } cases[] = {
        {"list of 120 from 100", 0, list120, 100, 120, 20, 100},
        {"list of 120 whole", 0, list120, -1, 120, 0, 0},
        {"list of 30 whole", 0, list30, -1, 30, 30, 0},
        {"list of 120 past its end", 0, list120, 200, 120, 0, 0},
        {"grid of 20 x 20 whole", 5, grid20, -1, 20, 20, 0},
        {"grid of 21 x 20 whole", 5, grid21, -1, 21, 0, 0},
        {"grid column 3", 5, grid20, 3, 20, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One structure per request: its kind (0 a list, 5 a grid), its index and the first item
        // or column wanted, with -1 meaning the whole structure.
        Reader r = Run(Debug_CmdDataStructure, Words({1, c.kind, (uint32_t)c.index, (uint32_t)c.start}));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), c.kind);
        EXPECT_EQ(r.U32(), (uint32_t)c.index);
        // A negative start is answered as 0; a start past the end is echoed as given and sends no
        // items.
        EXPECT_EQ(r.U32(), c.start < 0 ? 0u : (uint32_t)c.start);
        EXPECT_EQ(r.U32(), c.size);
        // Grids add their height, 20 in every grid case here.
        if (c.kind == 5) { EXPECT_EQ(r.U32(), 20u); }
        // Whole dumps are sent only when small: a list of 30 or a 20-wide grid comes in full, but
        // a list of 120 or a 21-wide grid sends 0; a page from 100 of 120 sends the last 20 items,
        // 100 to 119.
        EXPECT_EQ(r.U32(), c.items);
        if (c.kind == 0) {
            for (uint32_t i = 0; i < c.items; i++) {
                EXPECT_EQ(r.U32(), (uint32_t)VALUE_REAL);
                EXPECT_EQ(r.F64(), (double)(c.first + i));
            }
        } else {
            // Each grid column carries 20 cells, each a kind word and a double, read and not
            // checked.
            for (uint32_t i = 0; i < c.items * 20; i++) {
                r.U32();
                r.F64();
            }
        }
        EXPECT_TRUE(r.AtEnd());
    }
    // A structure that does not exist is answered as absent.
    Reader absent = Run(Debug_CmdDataStructure, Words({1, 0, 9999, 0}));
    // An unknown index echoes the request's four words and then DEBUG_ABSENT in place of the
    // sizes.
    EXPECT_EQ(absent.bytes, Words({1, 0, 9999, 0, DEBUG_ABSENT}));
}

TEST_F(DebugDumpTest, SetValueChangesOnlyElementsThatExist)
{
    int32_t list = DS_ListCreate();
    SValue v = SValue_Real(1);
    g_DSLists.slots[list]->Add(&v);
    // The string value appended to the first case's element address.
    std::string text = Words({1, 7}) + std::string("new\0", 4);
    struct Case {
        const char* name;
        std::string body;
        uint32_t answer;
    } cases[] = {
        {"list element 0 to a string", Words({0, (uint32_t)list, 0, 0}) + text, 1},
        {"list element 5", Words({0, (uint32_t)list, 5, 0, 0, 0, 0}), 0},
        {"a list that does not exist", Words({0, 9999, 0, 0, 0, 0, 0}), 0},
        {"a string longer than the request", Words({0, (uint32_t)list, 0, 0, 1, 1000}) + "xy", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r = Run(Debug_CmdSetValue, c.body);
        EXPECT_EQ(r.U32(), c.answer);
    }
    // The last case's write wins: its claimed length of 1000 is cut to the two bytes the request
    // carries, leaving "xy".
    SValue* item = g_DSLists.slots[list]->GetItem(0);
    ASSERT_TRUE(SValue_IsString(item));
    EXPECT_STREQ(item->str, "xy");
}

TEST_F(DebugDumpTest, InstancesAndBuffersThatDoNotExistAreAnsweredAsAbsent)
{
    // Each missing instance id is echoed with a 0 after it.
    Reader r = Run(Debug_CmdInstances, Words({2, 100001, 100002}));
    EXPECT_EQ(r.bytes, Words({2, 100001, 0, 100002, 0}));

    int id = BufferTable_Create(3000, eBuffer_Fixed, 1);
    // A count of 2, then buffer id with page 7 and buffer 4000 with page 0.
    Reader b = Run(Debug_CmdBuffer, Words({2, (uint32_t)id, 7, 4000, 0}));
    EXPECT_EQ(b.U32(), 2u);
    EXPECT_EQ(b.U32(), (uint32_t)id);
    EXPECT_EQ(b.U32(), 3000u);
    b.U32(); // kind
    EXPECT_EQ(b.U32(), 1u); // alignment
    EXPECT_EQ(b.U32(), 0u); // position
    // Page 7 lies past a 3000-byte buffer, so the last page comes back: offset 2048 and 3000 -
    // 2048 = 952 bytes.
    EXPECT_EQ(b.U32(), 2048u); // a page past the end gives the last page
    EXPECT_EQ(b.U32(), 952u);
    // Steps over the page's 952 data bytes to reach the second entry.
    b.at += 952;
    EXPECT_EQ(b.U32(), 4000u);
    EXPECT_EQ(b.U32(), DEBUG_ABSENT);
    EXPECT_TRUE(b.AtEnd());
    BufferTable_Delete(id);
}

// Watch requests that claim more than they carry, or name places outside
// their code, are read no further than the request and patch nothing
// outside the code; what cannot run answers "Unable to evaluate".
TEST_F(DebugDumpTest, MalformedWatchesAreReadWithinTheRequest)
{
    // The fallback answer: a string of length 19, terminator included.
    const std::string unable = Words({VALUE_STRING, 19}) + std::string("Unable to evaluate\0", 19);
    // ret.v with nothing pushed: code the load-time check refuses.
    const std::string code = Words({0x9D050000});
    struct Case {
        const char* name;
        std::string body;
        std::string answer;
    } cases[] = {
        {"code longer than the request", Words({1, 3}) + debug_peer::Text("w") + Words({1000}) + code, Words({1, 3}) + unable},
        {"references outside the code",
         Words({1, 4}) + debug_peer::Text("w") + Words({4}) + code + Words({1}) + debug_peer::Text("x") + Words({2, 0, 4000}) + Words({1}) +
             debug_peer::Text("f") + Words({1, 0xFFFFFFF0}) + Words({0, 2, 0, 2}),
         Words({1, 4}) + unable},
        {"more watches than the request holds", Words({3, 5}) + debug_peer::Text("w") + Words({0, 0, 0, 0, 0}),
         Words({3, 5}) + unable},
        {"a string count past the request", Words({1, 6}) + debug_peer::Text("w") + Words({4}) + code + Words({0, 0, 999999}),
         Words({1, 6}) + unable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each reply is only the echoed count and id followed by the fallback string.
        EXPECT_EQ(Run(Debug_CmdWatches, c.body).bytes, c.answer);
    }
}

TEST_F(DebugDumpTest, ArrayHandlesThatNameNothingAreAbsent)
{
    // The reply echoes the count, the handle and the following word, then DEBUG_ABSENT.
    Reader r = Run(Debug_CmdArray, Words({1, 0x1234, 0, 0}));
    EXPECT_EQ(r.bytes, Words({1, 0x1234, 0, DEBUG_ABSENT}));
}

} // namespace

// ---- the physics block of an instance dump -------------------------------------------------

namespace {

using DebugPhysicsDump = PhysicsTest;

// The 18 words of the physics block: they follow 56 words of the dump.
std::vector<std::string> PhysicsBlock(CInstance* inst)
{
    Buffer_Standard reply(256, eBuffer_Grow, 1);
    VM_DebugWriteInstance(&reply, inst);
    debug_peer::Reader r{std::string((const char*)reply.GetData(), reply.GetPosition())};
    // Skips the first 56 words, 224 bytes, to the physics block.
    r.at = 56 * 4;
    // Which of the 18 words are floats; the rest are read as unsigned words.
    const bool real[18] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0};
    std::vector<std::string> words;
    char text[32];
    for (bool isReal : real) {
        // Three decimals let the floats be compared as exact strings.
        if (isReal) std::snprintf(text, sizeof text, "%.3f", r.F32());
        else std::snprintf(text, sizeof text, "%u", r.U32());
        words.emplace_back(text);
    }
    return words;
}

TEST_F(DebugPhysicsDump, TheBodysStateInRoomUnits)
{
    // An instance with no physics body gives an all-zero block.
    CInstance* plain = NewInstance(5, 5);
    EXPECT_EQ(PhysicsBlock(plain),
              (std::vector<std::string>{"0", "0", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000",
                                        "0", "0.000", "0.000", "0", "0", "0.000", "0.000", "0"}));

    // A 20 x 20 pixel box of density 1 at (100, 50): 2 x 2 metres, mass 4,
    // inertia about its centre (which is its origin) 4 x (4 + 4) / 12.
    CInstance* inst = NewInstance(100, 50);
    // Half-extents of 10 make the 20 x 20 pixel box the comment above describes.
    BindBox(inst, 10, 10, 1);
    CPhysicsObject* object = Obj(inst);
    ASSERT_NE(object, nullptr);
    // The expected values show 10 pixels per metre: 3 and -4 m/s become 30 and -40 px/s, and 30 /
    // 60 = 0.500 and -40 / 60 = -0.667 per step.
    object->SetLinearVelocity(3, -4);      // metres per second
    object->SetRotation(30);
    object->m_pBody->SetBullet(true);
    std::vector<std::string> expected = {
        "1", "0",                          // active, fixed rotation
        "0.000",                           // angular velocity
        "30.000", "-40.000",               // linear velocity in pixels per second
        "0.500", "-0.667",                 // per step at room speed 60
        "100.000", "50.000", "30.000",     // position, angle
        "1",                               // bullet
        "100.000", "50.000",               // centre of mass
        "1", "0",                          // dynamic, kinematic
        "2.667", "4.000",                  // inertia, mass
        "0",                               // awake
    };
    EXPECT_EQ(PhysicsBlock(inst), expected);
}

} // namespace

// ---- picking the instance under the mouse while paused ----------------------------------

namespace {

class DebugPick : public testing::Test {
protected:
    void SetUp() override
    {
        g_Headless = true;
        m_Room = TestWorld_Begin();
        // Sprite 0 gets the box (0, 0) to (9, 9), so an instance at (x, y) covers x to x + 9 and y
        // to y + 9.
        TestSprites_Install({{0, {0, 0, 9, 9}}});
        Main_InstallDebugLinkHost();
    }
    void TearDown() override
    {
        // Releases the button so no press carries into the next test.
        g_IOPending.mouseDown[0] = 0;
        // The link's pick and remembered press go with it, as at a game's end.
        Debug_StopLink();
        TestWorld_End();
    }
    KeepGlobal<bool> m_KeepHeadless{g_Headless};
    CInstance* Boxed(float x, float y)
    {
        // Each instance gets a new object of its own and sprite 0's box.
        CInstance* inst = m_Room->AddInstance(x, y, Object_Add());
        inst->SetSprite(0);
        return inst;
    }
    CRoom* m_Room = nullptr;
};

TEST_F(DebugPick, ANewPressPicksTheFirstLiveInstanceUnderTheMouse)
{
    CInstance* first = Boxed(0, 0);
    CInstance* second = Boxed(5, 5);  // overlaps the first from (5, 5) to (9, 9)
    CInstance* hidden = Boxed(40, 40);
    hidden->m_Deactivated = 1;
    struct Step {
        const char* name;
        int x, y;
        bool down;
        int32_t picked;
    } steps[] = {
        {"a press on the first only", 2, 2, true, first->id},
        {"held and moved: no new pick", 12, 12, true, first->id},
        {"released", 12, 12, false, first->id},
        {"a press on the second only", 12, 12, true, second->id},
        {"released", 7, 7, false, second->id},
        {"a press where both are: the first in the list", 7, 7, true, first->id},
        {"released", 41, 41, false, first->id},
        {"a press on a deactivated instance picks nothing", 41, 41, true, -1},
        {"released", 100, 100, false, -1},
        {"a press on nothing", 100, 100, true, -1},
    };
    // Each step sets the mouse and button 0, then picks once; a pick changes only on a press after
    // a release, and a new press on nothing, or only on a deactivated instance, sets the pick to
    // -1.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        g_Win32MouseX = s.x;
        g_Win32MouseY = s.y;
        g_IOPending.mouseDown[0] = s.down ? 1 : 0;
        Debug_PickInstanceUnderMouse();
        EXPECT_EQ(g_DebugLink.pickedInstance, s.picked);
    }
}

} // namespace
