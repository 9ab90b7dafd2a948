// The debugger link: a plain POSIX peer plays the debugger against a link
// server on the loopback; the dumps are also checked on their own buffers.
#include "DebugLinkPeer.h"
#include "base/BufferTable.h"
#include "physics/PhysicsTestWorld.h"
#include "common/ArmedBreakProgram.h"
#include "common/SpriteBoxes.h"
#include "runner/IO_Input.h"
#include "runner/Startup.h"

#include "base/Console.h"
#include "base/Timing.h"
#include "base/DS_Grid.h"
#include "base/DS_Tables.h"
#include "base/DS_List.h"
#include "net/DebugLink.h"
#include "net/Debug_GameData.h"
#include "runner/Run_Frame.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Break.h"
#include "script/VM_DebugHook.h"
#include "script/Code_Function.h"
#include "script/Code_Bytecode.h"
#include "Assembler.h"

extern uint8_t g_Paused;

namespace {

using namespace debug_peer;

class DebugLinkTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        ASSERT_TRUE(Debug_StartLink(0));
        ASSERT_GT(Debug_LinkPort(), 0);
    }
    void TearDown() override
    {
        Debug_StopLink();
        NetTest::TearDown();
    }

    // Connects the peer and answers the greeting: the link is connected.
    void Connect()
    {
        ASSERT_TRUE(peer.Connect(Debug_LinkPort()));
        ASSERT_TRUE(TickUntil([] { return g_DebugLink.server->m_Connected > 0; }));
        ASSERT_EQ(peer.Receive(NET_CONNECT_STRING_SIZE).size(), (size_t)NET_CONNECT_STRING_SIZE);
        peer.Send(Answer());
        ASSERT_TRUE(TickUntil([] { return Debug_IsConnected(); }));
        ASSERT_EQ(peer.Receive(NET_REPLY_SIZE).size(), (size_t)NET_REPLY_SIZE);
    }

    bool TickUntil(const std::function<bool()>& done, int ms = kNetWaitMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Debug_Tick();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Reader Ask(const std::string& packet) { return debug_peer::Ask(peer, packet, [] { Debug_Tick(); }); }

    Peer peer;
};

TEST_F(DebugLinkTest, ABatchOfStatusAndStateGivesOneReply)
{
    Connect();
    Reader r = Ask(Request(18, Words({2, 1, 77, 0, 10, 0})));
    ASSERT_GE(r.bytes.size(), 12u);
    EXPECT_EQ(r.U32(), DEBUG_PACKET_MAGIC);
    EXPECT_EQ(r.U32(), r.bytes.size());
    EXPECT_EQ(r.U32(), 18u);
    EXPECT_EQ(r.U32(), 2u);
    // Status: paused flag, echo, frame rate, heap, u64 0, the log, the profile.
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 77u);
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
    for (int i = 0; i < 6; i++) r.U32();
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugLinkTest, TheStructurePacketHoldsItsSectionsInOrder)
{
    Connect();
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
    uint32_t functions = r.U32();
    EXPECT_EQ(functions, (uint32_t)g_BuiltinFunctions.count);
    for (uint32_t i = 0; i < functions; i++) EXPECT_EQ(r.String(), g_BuiltinFunctions.records[i].name);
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
    EXPECT_NE(m_Log.text.find("Debug_SendGameStructure: packet size " + std::to_string(r.bytes.size()) + "\n"),
              std::string::npos);
}

TEST_F(DebugLinkTest, UnknownCommandsAreLoggedAndIgnored)
{
    Connect();
    peer.Send(Request(5));
    TickUntil([&] { return m_Log.text.find("unknown command") != std::string::npos; });
    EXPECT_NE(m_Log.text.find("ProcessDebugPacket called with unknown command 5\n"), std::string::npos);

    Reader r = Ask(Request(18, Words({1, 8})));
    EXPECT_EQ(r.bytes, Words({DEBUG_PACKET_MAGIC, 20, 18, 1, 8}));
    EXPECT_NE(m_Log.text.find("Debug_ReadCommand: unknown command 8\n"), std::string::npos);
}

TEST_F(DebugLinkTest, MalformedRequestsNeverReadPastThePacket)
{
    Connect();
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"header only, no command", Words({DEBUG_PACKET_MAGIC, 44, 12})},
        {"step without its mode", Request(6)},
        {"breakpoints with a count and no entries", Request(8, Words({1000}))},
        {"breakpoint at an address outside any code", Request(8, Words({1, 0x1000, 0, 1}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.Send(c.packet);
    }
    // A batch that claims more sub-commands than it carries ends with it.
    Reader r = Ask(Request(18, Words({100000, 8})));
    EXPECT_EQ(r.bytes, Words({DEBUG_PACKET_MAGIC, 20, 18, 100000, 8}));
    for (const SBreakpoint& b : g_Breakpoints) EXPECT_EQ(b.address, nullptr);
    EXPECT_EQ(g_StepState.mode, -1);
    EXPECT_TRUE(Debug_IsConnected());
}

TEST_F(DebugLinkTest, PauseResumeAndDisconnectWhilePaused)
{
    Connect();
    peer.Send(Request(3));
    ASSERT_TRUE(TickUntil([] { return g_Paused == 1; }));
    peer.Send(Request(4));
    ASSERT_TRUE(TickUntil([] { return g_Paused == 0; }));
    peer.Send(Request(3));
    ASSERT_TRUE(TickUntil([] { return g_Paused == 1; }));

    uint32_t code[2] = {0x12345678, 0x9ABCDEF0};
    VM_AddBreakpoint(reinterpret_cast<uint8_t*>(code));
    close(peer.fd);
    peer.fd = -1;
    ASSERT_TRUE(TickUntil([] { return !Debug_IsConnected(); }));
    EXPECT_EQ(g_Paused, 0);
    for (const SBreakpoint& b : g_Breakpoints) EXPECT_EQ(b.address, nullptr);
    EXPECT_NE(m_Log.text.find("Debugger connected\n"), std::string::npos);
    EXPECT_NE(m_Log.text.find("Debugger disconnected\n"), std::string::npos);
}

TEST_F(DebugLinkTest, DataThatIsNoDebuggerPacketMakesNoNetworkEvent)
{
    Connect();
    peer.Send("raw bytes");
    TickUntil([] { return false; }, 100);
    peer.Send(Framed("hello"));
    TickUntil([] { return false; }, 100);
    Reader r = Ask(Request(18, Words({0})));
    EXPECT_EQ(r.bytes, Words({DEBUG_PACKET_MAGIC, 16, 18, 0}));
    EXPECT_EQ(CountOf(NET_EVENT_DATA), 0u);
    EXPECT_EQ(CountOf(NET_EVENT_CONNECT), 0u);
}

TEST_F(DebugLinkTest, ABreakpointWaitsForTheDebuggerAndThenRunsTheInstruction)
{
    Connect();
    VM_Init();
    ArmedBreakProgram program;
    ASSERT_NE(program.code, nullptr);
    // The debugger, while the game waits at the break: a status request
    // (which shows the game paused), then resume.
    uint32_t pausedSeen = 99;
    std::thread debugger([&] {
        peer.Send(Request(1, Words({5, 0})));
        std::string head = peer.Receive(16);
        if (head.size() == 16) pausedSeen = Net_ReadU32(reinterpret_cast<const uint8_t*>(head.data() + 12));
        uint32_t size = head.size() >= 8 ? Net_ReadU32(reinterpret_cast<const uint8_t*>(head.data() + 4)) : 16;
        peer.Receive(size - 16);
        peer.Send(Request(4));
    });
    double got = program.Run();
    debugger.join();
    EXPECT_EQ(got, 42.0);
    EXPECT_EQ(pausedSeen, 1u);
    EXPECT_EQ(g_Paused, 0);
    EXPECT_TRUE(program.BreakArmed());
}

// The link hooks itself into the interpreter while it has a server: byte code
// that runs long polls it, so a pause asked for during the run is taken then.
TEST_F(DebugLinkTest, LongRunningCodePollsTheLinkUntilItStops)
{
    EXPECT_TRUE(g_VMDebugActive);
    Connect();
    VM_Init();
    std::string error;
    VMBuffer* code = Assembler_Assemble("push.d 2\npush.d 40\nadd.d.d\nconv.d.v\nret.v", &error);
    ASSERT_NE(code, nullptr) << error;
    peer.Send(Request(3));
    // Each run starts with its instruction count used up and the last poll
    // a second old: its first instruction polls the link.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetWaitMs);
    while (g_Paused == 0 && std::chrono::steady_clock::now() < end) {
        g_VMInstructionCounter = 20000;
        g_VMDebugLastPoll = Timing_GetMicroseconds() - 1000000;
        SValue result = SValue_Real(0);
        VM_ExecCode("poll", nullptr, nullptr, code, &result, nullptr, nullptr);
        EXPECT_EQ(result.val, 42.0);
        SValue_Free(&result);
    }
    EXPECT_EQ(g_Paused, 1);
    EXPECT_GE(g_VMDebugLastPoll, Timing_GetMicroseconds() - 1000000); // the poll restarted the clock
    Debug_StopLink();
    EXPECT_FALSE(g_VMDebugActive);
    delete code;
}

TEST(DebugLinkLog, ALogLongerThanTheBufferKeepsTheEarlierLines)
{
    std::string line(1000, 'a');
    line += "\n";
    for (int i = 0; i < 40; i++) Debug_AppendLog(line.c_str()); // 40040 bytes offered
    Debug_AppendLog("last\n");
    Buffer_Standard reply(64, eBuffer_Grow, 1);
    Debug_WriteLog(&reply);
    Reader r{std::string((const char*)reply.GetData(), reply.GetPosition())};
    std::string text = r.String();
    EXPECT_EQ(text.size(), 32u * 1001 + 5);
    EXPECT_EQ(text.substr(text.size() - 5), "last\n");
    // Written once, then emptied.
    Buffer_Standard again(64, eBuffer_Grow, 1);
    Debug_WriteLog(&again);
    EXPECT_EQ(Reader{std::string((const char*)again.GetData(), again.GetPosition())}.String(), "");
    Debug_StopLink();
}

TEST(DebugLinkLog, CapturedConsoleLinesReachTheLogUntilCaptureStops)
{
    auto takeLog = [] {
        Buffer_Standard reply(64, eBuffer_Grow, 1);
        Debug_WriteLog(&reply);
        return Reader{std::string((const char*)reply.GetData(), reply.GetPosition())}.String();
    };
    takeLog(); // whatever an earlier test left
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("before %d\n", 0); // capture is off by default
    Debug_CaptureConsole(true);
    g_DebugConsole->Output("debug %d\n", 1);
    g_OutputConsole->Output("output %s\n", "two");
    Debug_CaptureConsole(false);
    g_DebugConsole->Output("after %d\n", 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(takeLog(), "debug 1\noutput two\n");
    Debug_StopLink();
}

// ---- the dumps on their own buffers --------------------------------------------------------

class DebugDumpTest : public BuiltinTest {
protected:
    void TearDown() override
    {
        Debug_StopLink();
        BuiltinTest::TearDown();
    }
    Reader Run(void (*command)(IBuffer*, IBuffer*), const std::string& body)
    {
        Buffer_Standard request((int)body.size() + 1, eBuffer_Fixed, 1);
        memcpy(request.GetData(), body.data(), body.size());
        request.m_Size = (int)body.size();
        Buffer_Standard reply(256, eBuffer_Grow, 1);
        command(&reply, &request);
        return Reader{std::string((const char*)reply.GetData(), reply.GetPosition())};
    }
};

TEST_F(DebugDumpTest, ValueEncodings)
{
    struct Case {
        const char* name;
        SValue value;
        std::string expected;
    } cases[] = {
        {"three-letter string", SValue_Real(0), Words({VALUE_STRING, 4}) + std::string("abc\0", 4)},
        {"undefined", SValue_Real(0), Words({VALUE_UNDEFINED})},
        {"real", SValue_Real(0.5), Words({VALUE_REAL, 0, 0x3FE00000})},
        {"int32", SValue_Real(0), Words({VALUE_INT32, (uint32_t)-7})},
    };
    SValue_SetString(&cases[0].value, "abc");
    cases[1].value.kind = VALUE_UNDEFINED;
    cases[3].value.kind = VALUE_INT32;
    cases[3].value.v32 = -7;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard reply(16, eBuffer_Grow, 1);
        VM_DebugWriteValue(&reply, &c.value);
        EXPECT_EQ(std::string((const char*)reply.GetData(), reply.GetPosition()), c.expected);
        SValue_Free(&c.value);
    }
}

TEST_F(DebugDumpTest, ListAndGridPages)
{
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
        Reader r = Run(Debug_CmdDataStructure, Words({1, c.kind, (uint32_t)c.index, (uint32_t)c.start}));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), c.kind);
        EXPECT_EQ(r.U32(), (uint32_t)c.index);
        EXPECT_EQ(r.U32(), c.start < 0 ? 0u : (uint32_t)c.start);
        EXPECT_EQ(r.U32(), c.size);
        if (c.kind == 5) EXPECT_EQ(r.U32(), 20u);
        EXPECT_EQ(r.U32(), c.items);
        if (c.kind == 0) {
            for (uint32_t i = 0; i < c.items; i++) {
                EXPECT_EQ(r.U32(), (uint32_t)VALUE_REAL);
                EXPECT_EQ(r.F64(), (double)(c.first + i));
            }
        } else {
            for (uint32_t i = 0; i < c.items * 20; i++) {
                r.U32();
                r.F64();
            }
        }
        EXPECT_TRUE(r.AtEnd());
    }
    // A structure that does not exist is answered as absent.
    Reader absent = Run(Debug_CmdDataStructure, Words({1, 0, 9999, 0}));
    EXPECT_EQ(absent.bytes, Words({1, 0, 9999, 0, DEBUG_ABSENT}));
}

TEST_F(DebugDumpTest, SetValueChangesOnlyElementsThatExist)
{
    int32_t list = DS_ListCreate();
    SValue v = SValue_Real(1);
    g_DSLists.slots[list]->Add(&v);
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
    SValue* item = g_DSLists.slots[list]->GetItem(0);
    ASSERT_TRUE(SValue_IsString(item));
    EXPECT_STREQ(item->str, "xy");
}

TEST_F(DebugDumpTest, InstancesAndBuffersThatDoNotExistAreAnsweredAsAbsent)
{
    Reader r = Run(Debug_CmdInstances, Words({2, 100001, 100002}));
    EXPECT_EQ(r.bytes, Words({2, 100001, 0, 100002, 0}));

    int id = BufferTable_Create(3000, eBuffer_Fixed, 1);
    Reader b = Run(Debug_CmdBuffer, Words({2, (uint32_t)id, 7, 4000, 0}));
    EXPECT_EQ(b.U32(), 2u);
    EXPECT_EQ(b.U32(), (uint32_t)id);
    EXPECT_EQ(b.U32(), 3000u);
    b.U32(); // kind
    EXPECT_EQ(b.U32(), 1u); // alignment
    EXPECT_EQ(b.U32(), 0u); // position
    EXPECT_EQ(b.U32(), 2048u); // a page past the end gives the last page
    EXPECT_EQ(b.U32(), 952u);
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
        EXPECT_EQ(Run(Debug_CmdWatches, c.body).bytes, c.answer);
    }
}

TEST_F(DebugDumpTest, ArrayHandlesThatNameNothingAreAbsent)
{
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
    r.at = 56 * 4;
    const bool real[18] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0};
    std::vector<std::string> words;
    char text[32];
    for (bool isReal : real) {
        if (isReal) std::snprintf(text, sizeof text, "%.3f", r.F32());
        else std::snprintf(text, sizeof text, "%u", r.U32());
        words.emplace_back(text);
    }
    return words;
}

TEST_F(DebugPhysicsDump, TheBodysStateInRoomUnits)
{
    CInstance* plain = NewInstance(5, 5);
    EXPECT_EQ(PhysicsBlock(plain),
              (std::vector<std::string>{"0", "0", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000", "0.000",
                                        "0", "0.000", "0.000", "0", "0", "0.000", "0.000", "0"}));

    // A 20 x 20 pixel box of density 1 at (100, 50): 2 x 2 metres, mass 4,
    // inertia about its centre (which is its origin) 4 x (4 + 4) / 12.
    CInstance* inst = NewInstance(100, 50);
    BindBox(inst, 10, 10, 1);
    CPhysicsObject* object = Obj(inst);
    ASSERT_NE(object, nullptr);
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
        TestSprites_Install({{0, {0, 0, 9, 9}}});
        Main_InstallDebugLinkHost();
    }
    void TearDown() override
    {
        g_IOPending.mouseDown[0] = 0;
        TestWorld_End();
    }
    CInstance* Boxed(float x, float y)
    {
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
