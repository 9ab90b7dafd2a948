// The debugger link: a plain POSIX peer plays the debugger against a link
// server on the loopback. The world's part of the replies is a fake host
// table here (tests/app/DebugGameData_test.cpp checks the real one).
#include "DebugLinkPeer.h"
#include "common/ArmedBreakProgram.h"

#include "base/Console.h"
#include "base/Timing.h"
#include "net/DebugLink.h"
#include "net/Debug_Wire.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Break.h"
#include "script/VM_Step.h"
#include "script/VM_DebugHook.h"
#include "script/Code_Function.h"
#include "script/Code_Bytecode.h"
#include "Assembler.h"

#include <string>
#include <vector>

namespace {

using namespace debug_peer;

using DebugLinkTest = LinkTest;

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
    int64_t runStart = 0;
    while (g_Paused == 0 && std::chrono::steady_clock::now() < end) {
        g_VMInstructionCounter = 20000;
        runStart = Timing_GetMicroseconds();
        g_VMDebugLastPoll = runStart - 1000000;
        SValue result = SValue_Real(0);
        VM_ExecCode("poll", nullptr, nullptr, code, &result, nullptr, nullptr);
        EXPECT_EQ(result.val, 42.0);
        SValue_Free(&result);
    }
    EXPECT_EQ(g_Paused, 1);
    EXPECT_GE(g_VMDebugLastPoll, runStart); // the poll restarted the clock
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

// ---- the world's part, through the link's host table ----------------------------------------

// A fake world: each member records its call; a command reads one word of
// its request and answers command x 1000 + that word.
std::vector<std::string> g_Calls;
uint32_t g_Code[2] = {0x12345678, 0x9ABCDEF0};
constexpr uint64_t kCodeHandle = 0x5000;

template <int N> void FakeCommand(IBuffer* reply, IBuffer* request)
{
    uint32_t argument = Debug_ReadU32(request);
    g_Calls.push_back("command " + std::to_string(N) + " " + std::to_string(argument));
    Debug_WriteU32(reply, N * 1000 + argument);
}

class DebugLinkHostTest : public LinkTest {
protected:
    void SetUp() override
    {
        g_DebugLinkHost = {};
        g_DebugLinkHost.sendGameStructure = [](CNetSocket* client, IBuffer* reply) {
            g_Calls.push_back("structure");
            reply->Seek(0, 0);
            for (uint32_t w : {DEBUG_PACKET_MAGIC, 16u, 2u, 99u}) Debug_WriteU32(reply, w);
            Debug_SendBytes(client, reply->GetData(), reply->GetPosition());
        };
        g_DebugLinkHost.command[DEBUG_CMD_INSTANCES] = FakeCommand<DEBUG_CMD_INSTANCES>;
        g_DebugLinkHost.command[DEBUG_CMD_WATCHES] = FakeCommand<DEBUG_CMD_WATCHES>;
        g_DebugLinkHost.command[DEBUG_CMD_GLOBALS] = FakeCommand<DEBUG_CMD_GLOBALS>;
        g_DebugLinkHost.command[DEBUG_CMD_ARRAY] = FakeCommand<DEBUG_CMD_ARRAY>;
        g_DebugLinkHost.command[DEBUG_CMD_DATA_STRUCTURE] = FakeCommand<DEBUG_CMD_DATA_STRUCTURE>;
        g_DebugLinkHost.command[DEBUG_CMD_BUFFER] = FakeCommand<DEBUG_CMD_BUFFER>;
        g_DebugLinkHost.command[DEBUG_CMD_SET_VALUE] = FakeCommand<DEBUG_CMD_SET_VALUE>;
        g_DebugLinkHost.command[DEBUG_CMD_TEXTURE] = FakeCommand<DEBUG_CMD_TEXTURE>;
        g_DebugLinkHost.instructionAt = [](uint64_t handle) -> uint8_t* {
            g_Calls.push_back("instruction " + std::to_string(handle));
            return handle == kCodeHandle ? reinterpret_cast<uint8_t*>(g_Code) : nullptr;
        };
        g_DebugLinkHost.forgetArrays = [] { g_Calls.push_back("forget arrays"); };
        g_DebugLinkHost.freeWatchInstance = [] { g_Calls.push_back("free watch instance"); };
        g_DebugLinkHost.restartGame = [] { g_Calls.push_back("restart"); };
        LinkTest::SetUp();
        g_Calls.clear(); // the start forgets what an earlier link left
    }
    void TearDown() override
    {
        LinkTest::TearDown();
        g_DebugLinkHost = {};
    }
    // Breakpoints armed at the fake code, and anywhere.
    static int Armed(bool anywhere)
    {
        int n = 0;
        for (const SBreakpoint& b : g_Breakpoints)
            if (anywhere ? b.address != nullptr : b.address == reinterpret_cast<uint8_t*>(g_Code)) n++;
        return n;
    }
    bool Called(const std::string& call) const
    {
        for (const std::string& c : g_Calls)
            if (c == call) return true;
        return false;
    }
};

TEST_F(DebugLinkHostTest, TheWorldsRequestsGoThroughTheHostTable)
{
    Connect();
    // A batch of every world command, each with its own argument.
    Reader r = Ask(Request(18, Words({8, 7, 1, 9, 2, 10, 3, 11, 4, 12, 5, 15, 6, 16, 7, 17, 8})));
    EXPECT_EQ(r.bytes, Words({DEBUG_PACKET_MAGIC, 80, 18, 8, 7, 7001, 9, 9002, 10, 10003, 11, 11004, 12, 12005, 15,
                              15006, 16, 16007, 17, 17008}));
    EXPECT_EQ(Ask(Request(2)).bytes, Words({DEBUG_PACKET_MAGIC, 16, 2, 99}));

    // Breakpoints go only where the world names an instruction.
    peer.Send(Request(8, Words({2, (uint32_t)kCodeHandle, 0, 1, 0x6000, 0, 1})));
    ASSERT_TRUE(TickUntil([&] { return Called("instruction " + std::to_string(0x6000)); }));
    EXPECT_EQ(Armed(false), 1);
    EXPECT_EQ(Armed(true), 1);
    peer.Send(Request(13));
    ASSERT_TRUE(TickUntil([&] { return Called("restart"); }));

    // A command the world leaves out is unknown.
    g_DebugLinkHost.command[DEBUG_CMD_BUFFER] = nullptr;
    r = Ask(Request(18, Words({3, 15, 40, 7, 9})));
    EXPECT_EQ(r.bytes, Words({DEBUG_PACKET_MAGIC, 32, 18, 3, 15, 40, 7, 7009}));
    EXPECT_NE(m_Log.text.find("Debug_ReadCommand: unknown command 15\n"), std::string::npos);
    EXPECT_NE(m_Log.text.find("Debug_ReadCommand: unknown command 40\n"), std::string::npos);

    // The debugger leaves: its arrays are let go and its breakpoints cleared;
    // the link stops: the watch instance goes too.
    close(peer.fd);
    peer.fd = -1;
    ASSERT_TRUE(TickUntil([] { return !Debug_IsConnected(); }));
    EXPECT_EQ(Armed(true), 0);
    EXPECT_TRUE(Called("forget arrays"));
    Debug_StopLink();
    EXPECT_TRUE(Called("free watch instance"));
    const std::vector<std::string> commands = {"command 7 1",  "command 9 2",  "command 10 3", "command 11 4",
                                               "command 12 5", "command 15 6", "command 16 7", "command 17 8",
                                               "structure",    "instruction " + std::to_string(kCodeHandle)};
    ASSERT_GE(g_Calls.size(), commands.size());
    EXPECT_EQ(std::vector<std::string>(g_Calls.begin(), g_Calls.begin() + commands.size()), commands);
}

} // namespace
