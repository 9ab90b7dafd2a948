// The debugger link against a running game: fwrunner starts with
// -debuglink, the test connects over the loopback as the debugger would,
// reads the game's structure, evaluates watches (compiled here as a
// debugger compiles them: with its own variable and function numbering,
// which the runner patches), sets a breakpoint in a script and reads the
// paused state, the call stack, the draw state, the surfaces and a
// surface's pixels, and finally ends the game by changing a value in one of
// its lists. A game at work shows the profiler the debugger switches on and
// off, and the script errors it is told of in a game with a window (a
// headless game asks no dialog, tells it none and goes on).
#include "GameBuilder.h"

#include "net/DebugLinkPeer.h"
#include "runner/debug/Debug_GameData.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Exec.h"
#include "script/VM_Error.h"
#include "base/Value.h"
#include "script/VMBuffer.h"
#include "script/compiler/Code_CompileEngine.h"
#include "script/compiler/Code_CompileHost.h"

#include <grp.h>
#include <sys/wait.h>

#include <map>
#include <optional>
#include <vector>
#include "common/TestPaths.h"
#include "common/XServer.h"

namespace {

using namespace debug_peer;

// ---- the debugger's compiler ------------------------------------------------------------------

// A watch as the debugger sends it: code compiled with the debugger's own
// numbering of variables and functions, the places that refer to each name,
// its strings and the places that push them.
struct Watch {
    std::string text;
    std::string code;
    std::map<std::string, std::vector<uint32_t>> variables, functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> stringOffsets;
};

struct WatchCompiler {
    std::vector<std::string> names; // variables: 100000 + index; functions: index
    std::vector<std::string> strings;
    bool failed = false;

    static inline WatchCompiler* current = nullptr;

    int32_t Number(const char* name)
    {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) return (int32_t)i;
        names.emplace_back(name);
        return (int32_t)names.size() - 1;
    }

    static const char* GetText(CCode* code) { return code->GetText(); }
    static void Error(CCode*, int32_t, const char*) { current->failed = true; }
    static void ClearError() {}
    static bool ErrorFlag() { return current->failed; }
    static bool FunctionResolve(const char* name, int32_t* id)
    {
        *id = current->Number(name);
        return true;
    }
    static int32_t ArgCount(int32_t) { return -1; }
    // The instance keywords; any other name is a variable.
    static bool ResolveName(const char* name, SValue* out)
    {
        static const std::map<std::string, int32_t> instances = {
            {"self", INSTANCE_SELF}, {"other", INSTANCE_OTHER}, {"all", INSTANCE_ALL},
            {"noone", INSTANCE_NOONE}, {"global", INSTANCE_GLOBAL}};
        auto it = instances.find(name);
        if (it == instances.end()) return false;
        *out = SValue_Real(it->second);
        return true;
    }
    static int32_t VariableId(const char* name) { return 100000 + current->Number(name); }
    static void DeclareGlobal(int32_t) {}
    static int32_t StringIndex(const char* text)
    {
        current->strings.emplace_back(text);
        return (int32_t)current->strings.size() - 1;
    }

    // Compiles an expression (or, with `program`, statements that return
    // the value) and lists its references.
    static std::optional<Watch> Compile(const std::string& text, bool program = false)
    {
        static const SCompileHost host = {GetText,  Error,      ClearError,    ErrorFlag,    FunctionResolve,
                                          ArgCount, ResolveName, VariableId, DeclareGlobal, StringIndex};
        WatchCompiler compiler;
        current = &compiler;
        Code_Compile_SetHost(&host);
        CCode code(text.c_str(), !program);
        bool compiled = Code_Compile_Code(&code) && !compiler.failed && code.m_pByteCode;
        Code_Compile_SetHost(nullptr);
        current = nullptr;
        if (!compiled) return std::nullopt;
        Watch w;
        w.text = text;
        w.strings = compiler.strings;
        const uint8_t* bytes = code.m_pByteCode->m_pBuffer;
        const int32_t length = code.m_pByteCode->m_Length;
        w.code.assign((const char*)bytes, (size_t)length);
        for (int32_t at = 0; at + 4 <= length;) {
            uint32_t word = VM_ReadWord(bytes + at);
            if (VM_HasOperand(word)) {
                uint32_t operand = VM_ReadWord(bytes + at + 4);
                if (VM_Op(word) == OP_CALL) w.functions[compiler.names[operand]].push_back((uint32_t)at);
                else if (VM_Type1(word) == VT_VAR)
                    w.variables[compiler.names[(operand & VAR_SLOT_MASK) - 100000]].push_back((uint32_t)at);
                else if (VM_Op(word) == OP_PUSH && VM_Type1(word) == VT_STRING) w.stringOffsets.push_back(at + 4);
                at += 4 + VM_InterpOperandSize(VM_Type1(word));
            } else {
                at += 4;
            }
        }
        return w;
    }
};

std::string Offsets(const std::vector<uint32_t>& offsets)
{
    std::string out = Words({(uint32_t)offsets.size()});
    for (uint32_t o : offsets) out += Words({o});
    return out;
}

std::string References(const std::map<std::string, std::vector<uint32_t>>& references)
{
    std::string out = Words({(uint32_t)references.size()});
    for (const auto& [name, offsets] : references) out += Text(name) + Offsets(offsets);
    return out;
}

// The body of a watches request (9).
std::string WatchRequest(const std::vector<std::pair<uint32_t, Watch>>& watches)
{
    std::string body = Words({(uint32_t)watches.size()});
    for (const auto& [id, w] : watches) {
        body += Words({id}) + Text(w.text) + Words({(uint32_t)w.code.size()}) + w.code;
        body += References(w.variables) + References(w.functions);
        body += Words({(uint32_t)w.strings.size()});
        for (const std::string& s : w.strings) body += Text(s);
        body += Offsets(w.stringOffsets);
    }
    return body;
}

// A value as the link writes it, as text: "real 42", "string abc", ...
std::string ValueText(Reader& r)
{
    uint32_t kind = r.U32();
    switch (kind & 0x0FFFFFFF) {
    case VALUE_REAL: {
        std::string t = std::to_string(r.F64());
        t.erase(t.find_last_not_of('0') + 1);
        if (t.back() == '.') t.pop_back();
        return "real " + t;
    }
    case VALUE_STRING: return "string " + r.String();
    case VALUE_UNDEFINED: return "undefined";
    default: return "kind " + std::to_string(kind);
    }
}

// name -> value text of a variable list.
std::vector<std::string> VariableValues(Reader& r)
{
    std::vector<std::string> values;
    uint32_t count = r.U32();
    for (uint32_t i = 0; i < count && !r.AtEnd(); i++) {
        r.U32(); // slot
        values.push_back(ValueText(r));
    }
    return values;
}

// ---- the game structure and the paused state ------------------------------------------------

// The creation codes of one room as the structure reply lists them.
struct InstanceCode {
    uint32_t index = 0;
    bool addressed = false; // a non-zero byte-code address
    std::string name;
    uint32_t id = 0;
    bool operator==(const InstanceCode&) const = default;
};
struct RoomCodes {
    std::string name;
    bool creationCode = false;
    std::vector<InstanceCode> instances;
    bool operator==(const RoomCodes&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RoomCodes& r)
{
    out << r.name << (r.creationCode ? " (code)" : "") << " [";
    for (const InstanceCode& i : r.instances)
        out << " " << i.name << " #" << i.id << " index " << i.index << (i.addressed ? " at" : " nowhere");
    return out << " ]";
}

struct GameStructure {
    std::vector<std::string> objects, timelines, functions;
    // The code names of the objects' events and the addresses of their byte code.
    std::map<std::string, uint64_t> events;
    std::vector<RoomCodes> rooms;
    bool whole = false; // every field read and nothing left over
};

// Whether bytes are left to read (a read past the end leaves none).
bool Left(const Reader& r) { return r.at < r.bytes.size(); }

// Reads a whole game-structure reply by its layout, section by section.
GameStructure ReadStructure(Reader r)
{
    GameStructure g;
    EXPECT_EQ(r.U32(), DEBUG_PACKET_MAGIC);
    EXPECT_EQ(r.U32(), r.bytes.size());
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), DEBUG_TAG_VERSION);
    EXPECT_EQ(r.U32(), 4u);
    r.U32(); // the system
    EXPECT_EQ(r.U32(), DEBUG_TAG_CODE);
    uint32_t units = r.U32();
    for (uint32_t u = 0; u < units && Left(r); u++) {
        r.U32();
        r.String();
        uint32_t length = r.U32();
        r.Bytes(length + (4 - length % 4) % 4);
    }
    EXPECT_EQ(r.U32(), DEBUG_TAG_OBJECTS);
    uint32_t objects = r.U32();
    for (uint32_t o = 0; o < objects && Left(r); o++) {
        for (int i = 0; i < 6; i++) r.U32();
        g.objects.push_back(r.String());
        for (int type = 0; type < 11; type++) {
            uint32_t n = r.U32();
            for (uint32_t e = 0; e < n && Left(r); e++) {
                r.U32();
                r.U32();
                uint64_t address = r.U64();
                g.events[r.String()] = address;
            }
        }
    }
    EXPECT_EQ(r.U32(), DEBUG_TAG_SCRIPTS);
    uint32_t scripts = r.U32();
    for (uint32_t i = 0; i < scripts && Left(r); i++) {
        r.U32();
        r.U64();
        r.String();
    }
    EXPECT_EQ(r.U32(), DEBUG_TAG_FUNCTIONS);
    uint32_t functions = r.U32();
    for (uint32_t i = 0; i < functions && Left(r); i++) g.functions.push_back(r.String());
    uint32_t variables = r.U32();
    for (uint32_t i = 0; i < variables && Left(r); i++) r.String();
    uint32_t userVariables = r.U32();
    for (uint32_t i = 0; i < userVariables && Left(r); i++) {
        r.U32();
        r.String();
    }
    r.U64();
    uint32_t strings = r.U32();
    for (uint32_t i = 0; i < strings && Left(r); i++) r.String();
    EXPECT_EQ(r.U32(), DEBUG_TAG_ROOM_CODE);
    uint32_t rooms = r.U32();
    for (uint32_t k = 0; k < rooms && Left(r); k++) {
        RoomCodes room;
        room.name = r.String();
        if (r.U32() != DEBUG_ABSENT) {
            room.creationCode = true;
            r.U64();
        }
        uint32_t codes = r.U32();
        for (uint32_t i = 0; i < codes && Left(r); i++) {
            InstanceCode c;
            c.index = r.U32();
            c.addressed = r.U64() != 0;
            c.name = r.String();
            c.id = r.U32();
            room.instances.push_back(c);
        }
        g.rooms.push_back(room);
    }
    EXPECT_EQ(r.U32(), DEBUG_TAG_TIMELINES);
    uint32_t timelines = r.U32();
    for (uint32_t t = 0; t < timelines && Left(r); t++) {
        g.timelines.push_back(r.String());
        uint32_t moments = r.U32();
        for (uint32_t m = 0; m < moments && Left(r); m++) {
            r.U32();
            r.U32();
            r.U64();
        }
    }
    g.whole = r.AtEnd();
    return g;
}

// A state reply (10) asked with every flag but the self instance's dump.
struct Frame {
    uint64_t code = 0;
    uint32_t returnAt = 0, self = 0, other = 0;
    std::vector<std::string> arguments, locals;
};
struct PausedState {
    uint32_t paused = 0;
    uint64_t code = 0;
    uint32_t position = 0, self = 0, other = 0;
    std::vector<std::string> locals, arguments, globals;
    std::vector<Frame> frames;
    uint32_t lists = 0;
    std::vector<uint32_t> instances; // id, object index, ...
    std::vector<uint32_t> draw;      // the 35 words
    int32_t textures = 0, applicationSurface = 0;
    std::vector<int32_t> surfaces;
    std::string status;
    bool whole = false;              // the reply ended where its last field did
};
constexpr uint32_t kStateFlags = 0x5F;

PausedState ReadState(Reader r)
{
    PausedState s;
    r.at = 12;
    s.paused = r.U32();
    if (s.paused) {
        r.U32();
        r.U64();
        s.code = r.U64();
        if (s.code != ~0ull) {
            s.position = r.U32();
            s.self = r.U32();
            s.other = r.U32();
            s.locals = VariableValues(r);
            EXPECT_EQ(r.U32(), 0u); // no instance dump asked for
            uint32_t count = r.U32();
            for (uint32_t i = 0; i < count && !r.AtEnd(); i++) s.arguments.push_back(ValueText(r));
            s.frames.resize(r.U32());
            for (Frame& f : s.frames) {
                f.code = r.U64();
                f.returnAt = r.U32();
                f.self = r.U32();
                f.other = r.U32();
                uint32_t n = r.U32();
                for (uint32_t i = 0; i < n && !r.AtEnd(); i++) f.arguments.push_back(ValueText(r));
                f.locals = VariableValues(r);
            }
        }
        s.globals = VariableValues(r);
        r.String(); // the log
    } else {
        s.globals = VariableValues(r);
    }
    s.lists = r.U32();
    for (int i = 0; i < 5; i++) r.U32();
    s.instances.resize(2 * r.U32());
    for (uint32_t& w : s.instances) w = r.U32();
    if (s.paused) {
        s.draw.resize(r.U32());
        for (uint32_t& w : s.draw) w = r.U32();
        s.textures = r.S32();
        if (s.textures >= 1) {
            s.applicationSurface = r.S32();
            s.surfaces.resize(r.U32());
            for (int32_t& id : s.surfaces) id = r.S32();
        }
        s.status = r.String();
    }
    s.whole = r.AtEnd();
    return s;
}

// ---- the running game --------------------------------------------------------------------------

// A game run by fwrunner with -debuglink, and a debugger connected to it.
class LinkedGame : public ::testing::Test {
protected:
    // Starts the game and connects `peer` to its link: headless, or with its
    // window on the X display named; `extra` follows the runner's arguments.
    void Start(const fwpack::Game& description, const std::string& display = "",
               const std::vector<std::string>& extra = {})
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(description, &bytes, &error)) << error;
        std::string game = folder.Put("game.win", bytes);
        std::vector<std::string> arguments = {"-debuglink", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        if (display.empty()) {
            running = runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir,
                                               runner_e2e::GameArgs(folder.dir, game, arguments));
        } else {
            running = runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir,
                                               runner_e2e::WindowGameArgs(folder.dir, game, arguments),
                                               {{"DISPLAY", display}, {"SDL_VIDEODRIVER", std::nullopt}});
        }
        // The runner logs the port it listens on.
        const std::string marker = "Debugger link listening on port ";
        ASSERT_TRUE(WaitFor([&] { return Log().find(marker) != std::string::npos; })) << Log();
        std::string log = Log();
        port = std::atoi(log.c_str() + log.find(marker) + marker.size());
        ASSERT_GT(port, 0);
        ConnectDebugger(peer);
    }

    // Connects a debugger on a socket of its own and answers the link's
    // greeting. (A socket made before the runner started is the runner's
    // too, as a child keeps its parent's descriptors: closing it here would
    // not end the connection.)
    void ConnectDebugger(Peer& debugger)
    {
        if (debugger.fd >= 0) close(debugger.fd);
        debugger.fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_TRUE(debugger.Connect(port));
        ASSERT_EQ(debugger.Receive(NET_CONNECT_STRING_SIZE).size(), (size_t)NET_CONNECT_STRING_SIZE) << Log();
        debugger.Send(Answer());
        ASSERT_EQ(debugger.Receive(NET_REPLY_SIZE).size(), (size_t)NET_REPLY_SIZE);
    }

    void TearDown() override
    {
        if (running.pid > 0 && !finished) {
            kill(running.pid, SIGKILL);
            runner_e2e::FinishProgram(running);
        }
    }

    std::string Log() const { return runner_e2e::Slurp(folder.dir + "/debug.log"); }
    std::string Output() const { return runner_e2e::Slurp(folder.dir + "/output.log"); }

    // Sets the value the game's control list holds (the game's first
    // ds_list, entry 0), and checks the link's answer.
    void SetControl(double value)
    {
        uint64_t bits;
        memcpy(&bits, &value, 8);
        Reader r = Ask(peer, Request(16, Words({0, controlList, 0, 0, 0, (uint32_t)bits, (uint32_t)(bits >> 32)})));
        EXPECT_EQ(r.bytes, Words({DEBUG_PACKET_MAGIC, 16, 16, 1}));
    }

    // Ends a game whose step ends it once its control list holds 2.5, and
    // waits for it.
    runner_e2e::RunOutcome EndGame()
    {
        SetControl(2.5);
        finished = true;
        return runner_e2e::FinishProgram(running);
    }

    // Status replies until the paused flag is `paused`.
    bool WaitPaused(uint32_t paused)
    {
        return WaitFor([&] {
            Reader r = Ask(peer, Request(1, Words({0, 0})));
            r.at = 12;
            return r.U32() == paused;
        });
    }

    runner_e2e::Folder folder;
    runner_e2e::RunningProgram running;
    bool finished = false;
    int port = 0;
    Peer peer;
    uint32_t controlList = 0; // the game's first ds_list
};

class DebugLinkGame : public LinkedGame {
protected:
    void SetUp() override
    {
        // One object: its create event makes the state the dumps show; its
        // step event calls a script (where the breakpoint goes) and ends the
        // game once the debugger has written 2.5 into the control list.
        e2e::GameBuilder b;
        b.Script("fwl_helper", "var fwl_inner; fwl_inner = argument0 * 2; return fwl_inner;");
        // Runs for 700 ms: long enough for the interpreter's periodic poll.
        b.Script("fwl_spin", "var fwl_t; fwl_t = current_time; while (current_time - fwl_t < 700) {} return 7;");
        int32_t probe = b.Object("fwl_probe");
        b.On(probe, EVENT_CREATE, 0,
             "global.fwl_score = 41; fwl_hp = 7; fwl_steps = 0;"
             "global.fwl_control = ds_list_create(); ds_list_add(global.fwl_control, 0);"
             "global.fwl_surface = surface_create(8, 4);"
             "surface_set_target(global.fwl_surface); draw_clear_alpha(c_lime, 1); surface_reset_target();"
             "draw_set_colour(c_red); draw_set_alpha(0.6);");
        b.On(probe, EVENT_STEP, ev_step_normal,
             "fwl_steps += 1; var fwl_n; fwl_n = 5; fwl_result = fwl_helper(fwl_n, \"deep\");"
             "if (ds_list_find_value(global.fwl_control, 0) == 2.5) { show_debug_message(\"ended\"); game_end(); }");
        int32_t room = b.Room("fwl_room", std::nullopt);
        b.game.rooms[(size_t)room].speed = 60;
        b.Place(room, probe, 10, 20);
        Start(b.game);
    }

    // The reply body of watches evaluated now.
    std::vector<std::string> Evaluate(const std::vector<Watch>& watches)
    {
        std::vector<std::pair<uint32_t, Watch>> numbered;
        for (size_t i = 0; i < watches.size(); i++) numbered.emplace_back(500 + (uint32_t)i, watches[i]);
        Reader r = Ask(peer, Request(9, WatchRequest(numbered)));
        std::vector<std::string> results;
        r.at = 12;
        EXPECT_EQ(r.U32(), (uint32_t)watches.size());
        for (size_t i = 0; i < watches.size(); i++) {
            EXPECT_EQ(r.U32(), 500 + (uint32_t)i);
            results.push_back(ValueText(r));
        }
        EXPECT_TRUE(r.AtEnd());
        return results;
    }
};

Watch Compiled(const std::string& text, bool program = false)
{
    std::optional<Watch> w = WatchCompiler::Compile(text, program);
    EXPECT_TRUE(w.has_value()) << text;
    return w.value_or(Watch{});
}

TEST_F(DebugLinkGame, WatchesRunInTheGameWithItsOwnNamesAndFunctions)
{
    // Names the debugger numbered in its own way: the runner's numbering
    // differs (its built-in functions and variables come first).
    std::vector<Watch> watches = {
        Compiled("global.fwl_score + 1"),
        Compiled("string_length(\"abcd\") * 10 + string_length(\"xy\")"),
        Compiled("string_upper(\"fw\") + \"l\""),
        // A function this game does not have.
        Compiled("fwl_no_such_function(1)"),
    };
    // Code that would fail the load-time check (a branch out of the code).
    Watch broken = Compiled("global.fwl_score");
    uint32_t branch = VM_BranchWord(0xB7, 1000);
    broken.code = std::string((const char*)&branch, 4) + broken.code;
    watches.push_back(broken);

    std::vector<std::string> expected = {"real 42", "real 42", "string FWl", "string Unable to evaluate",
                                         "string Unable to evaluate"};
    EXPECT_EQ(Evaluate(watches), expected);
    // A watch's failure is not the game's: it runs on and ends normally.
    runner_e2e::RunOutcome outcome = EndGame();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.log.find("ended"), std::string::npos);
    EXPECT_EQ(outcome.log.find("ERROR"), std::string::npos) << outcome.log;
}

// A watch that runs long enough for the interpreter to poll the link: the
// requests that came meanwhile wait for the watch's reply, and each gets
// its own whole reply in turn.
TEST_F(DebugLinkGame, RequestsSentWhileALongWatchRunsAreAnsweredAfterIt)
{
    Watch spin = Compiled("fwl_spin()");
    peer.Send(Request(9, WatchRequest({{77, spin}})) + Request(1, Words({5, 0})));
    Reader watch = Ask(peer, "");
    EXPECT_EQ(watch.U32(), DEBUG_PACKET_MAGIC);
    EXPECT_EQ(watch.U32(), watch.bytes.size());
    EXPECT_EQ(watch.U32(), 9u);
    EXPECT_EQ(watch.U32(), 1u);
    EXPECT_EQ(watch.U32(), 77u);
    EXPECT_EQ(ValueText(watch), "real 7");
    EXPECT_TRUE(watch.AtEnd());
    Reader status = Ask(peer, "");
    EXPECT_EQ(status.U32(), DEBUG_PACKET_MAGIC);
    EXPECT_EQ(status.U32(), status.bytes.size());
    EXPECT_EQ(status.U32(), 1u);
    EXPECT_EQ(status.U32(), 0u); // running
    EXPECT_EQ(status.U32(), 5u); // the echo
    runner_e2e::RunOutcome outcome = EndGame();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

TEST_F(DebugLinkGame, BreakpointsAndStepsShowTheStateTheCallStackAndLocalWatches)
{
    const std::map<std::string, uint64_t> events = ReadStructure(Ask(peer, Request(2))).events;
    uint64_t step = 0;
    for (const auto& [name, address] : events)
        if (name.find("fwl_probe") != std::string::npos && name.find("Step") != std::string::npos) step = address;
    ASSERT_NE(step, 0u) << "no step event in the structure";

    // A breakpoint on the step event's first instruction.
    auto breakpoint = [&](uint64_t at, uint32_t set) {
        peer.Send(Request(8, Words({1, (uint32_t)at, (uint32_t)(at >> 32), set})));
    };
    auto state = [&] { return ReadState(Ask(peer, Request(10, Words({kStateFlags})))); };
    breakpoint(step, 1);
    ASSERT_TRUE(WaitPaused(1));
    PausedState atBreak = state();
    EXPECT_TRUE(atBreak.whole);
    EXPECT_EQ(atBreak.code, step);
    EXPECT_EQ(atBreak.position, 0u);
    EXPECT_EQ(atBreak.self, 100001u);
    EXPECT_TRUE(atBreak.frames.empty());
    breakpoint(step, 0);

    // Step into the script the event calls: its arguments, and below it the
    // event's frame with the local the event set before the call.
    peer.Send(Request(6, Words({0})));
    ASSERT_TRUE(WaitPaused(1));
    PausedState inScript = state();
    EXPECT_TRUE(inScript.whole);
    EXPECT_NE(inScript.code, step);
    EXPECT_NE(inScript.code, ~0ull);
    EXPECT_EQ(inScript.self, 100001u);
    EXPECT_EQ(inScript.other, 100001u);
    EXPECT_EQ(inScript.arguments, (std::vector<std::string>{"real 5", "string deep"}));
    ASSERT_EQ(inScript.frames.size(), 1u);
    const Frame& caller = inScript.frames[0];
    EXPECT_EQ(caller.code, step);
    EXPECT_GT(caller.returnAt, 0u);
    EXPECT_EQ(caller.self, 100001u);
    EXPECT_EQ(caller.other, 100001u);
    EXPECT_TRUE(caller.arguments.empty());
    EXPECT_EQ(caller.locals, (std::vector<std::string>{"real 5"}));  // fwl_n
    // The rest of the state: globals, one list, the one instance, the draw
    // state (c_red at alpha 0.6, not 3D), the application surface and the
    // game's own, no error waiting.
    EXPECT_NE(std::find(inScript.globals.begin(), inScript.globals.end(), "real 41"), inScript.globals.end());
    EXPECT_EQ(inScript.lists, 1u);
    EXPECT_EQ(inScript.instances, (std::vector<uint32_t>{100001, 0}));
    ASSERT_EQ(inScript.draw.size(), 35u);
    EXPECT_EQ(inScript.draw[32] & 0x00FFFFFFu, 0xFF0000u);
    EXPECT_EQ(inScript.draw[33], (uint32_t)(0.6f * 255.0f));
    EXPECT_EQ(inScript.draw[34], 0u);
    EXPECT_GE(inScript.textures, 1);
    EXPECT_EQ(inScript.surfaces.size(), 2u);
    EXPECT_NE(std::find(inScript.surfaces.begin(), inScript.surfaces.end(), inScript.applicationSurface),
              inScript.surfaces.end());
    EXPECT_EQ(inScript.status, "");
    // Watches run for the paused code's self.
    EXPECT_EQ(Evaluate({Compiled("fwl_hp * 2 + fwl_steps * 0")}), (std::vector<std::string>{"real 14"}));

    // Step over the rest of the script: back in the event after the call,
    // where a watch reads the event's local variable.
    peer.Send(Request(6, Words({1})));
    ASSERT_TRUE(WaitPaused(1));
    PausedState back = state();
    EXPECT_EQ(back.code, step);
    EXPECT_EQ(back.position, caller.returnAt);
    EXPECT_TRUE(back.frames.empty());
    EXPECT_EQ(Evaluate({Compiled("var fwl_n; return fwl_n * 3;", true)}), (std::vector<std::string>{"real 15"}));

    peer.Send(Request(4));
    ASSERT_TRUE(WaitPaused(0));
    runner_e2e::RunOutcome outcome = EndGame();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

TEST_F(DebugLinkGame, SurfacePixelsAreReadBackByTheirSurfaceOrTexture)
{
    // The surfaces are part of the paused state.
    peer.Send(Request(3));
    ASSERT_TRUE(WaitPaused(1));
    PausedState paused = ReadState(Ask(peer, Request(10, Words({kStateFlags}))));
    EXPECT_TRUE(paused.whole);
    EXPECT_EQ(paused.code, ~0ull);  // no code runs while the frame loop is paused
    int32_t own = -1;
    for (int32_t id : paused.surfaces)
        if (id != paused.applicationSurface) own = id;
    ASSERT_GE(own, 0);

    // The game's surface by its id, then its texture by the texture id the
    // first answer gives, then a surface that does not exist.
    Reader pixels = Ask(peer, Request(17, Words({1, (uint32_t)own, 0})));
    pixels.at = 12;
    EXPECT_EQ(pixels.U32(), 1u);
    int32_t texture = pixels.S32();
    EXPECT_GE(texture, 0);
    EXPECT_EQ(pixels.S32(), own);
    uint32_t width = pixels.U32(), height = pixels.U32();
    EXPECT_GE(width, 8u);
    EXPECT_GE(height, 4u);
    ASSERT_EQ(pixels.U32(), width * height * 4);
    std::string block = pixels.Bytes(width * height * 4);
    EXPECT_TRUE(pixels.AtEnd());
    // The surface's 8 x 4 pixels are lime (device order B, G, R, A).
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 8; x++)
            EXPECT_EQ(block.substr((y * width + x) * 4, 4), std::string("\x00\xFF\x00\xFF", 4)) << x << "," << y;

    Reader byTexture = Ask(peer, Request(17, Words({2, (uint32_t)texture, 1, 999999, 0})));
    byTexture.at = 12;
    EXPECT_EQ(byTexture.U32(), 2u);
    EXPECT_EQ(byTexture.S32(), texture);
    EXPECT_EQ(byTexture.S32(), -1);
    EXPECT_EQ(byTexture.U32(), width);
    EXPECT_EQ(byTexture.U32(), height);
    EXPECT_EQ(byTexture.U32(), width * height * 4);
    EXPECT_EQ(byTexture.Bytes(width * height * 4), block);
    EXPECT_EQ(byTexture.S32(), -1);  // no surface 999999
    EXPECT_TRUE(byTexture.AtEnd());

    peer.Send(Request(4));
    ASSERT_TRUE(WaitPaused(0));
    runner_e2e::RunOutcome outcome = EndGame();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// ---- a reply larger than the system's buffers ---------------------------------------------------

// A game with a surface of 2048 x 1024 lime pixels: the link's reply with its
// pixels (8 MB) is far larger than the system's socket buffers. A debugger
// that reads it slowly still receives all of it, and the link answers the
// next request in step.
class LargeSurfaceGame : public LinkedGame {
protected:
    void SetUp() override
    {
        e2e::GameBuilder b;
        int32_t probe = b.Object("fwl_probe");
        b.On(probe, EVENT_CREATE, 0,
             "global.fwl_control = ds_list_create(); ds_list_add(global.fwl_control, 0);"
             "global.fwl_surface = surface_create(2048, 1024);"
             "surface_set_target(global.fwl_surface); draw_clear_alpha(c_lime, 1); surface_reset_target();");
        b.On(probe, EVENT_STEP, ev_step_normal,
             "if (ds_list_find_value(global.fwl_control, 0) == 2.5) { show_debug_message(\"ended\"); game_end(); }");
        int32_t room = b.Room("fwl_room", std::nullopt);
        b.game.rooms[(size_t)room].speed = 60;
        b.Place(room, probe, 10, 20);
        Start(b.game);
    }
};

TEST_F(LargeSurfaceGame, ASlowDebuggerReceivesTheWholePixelReply)
{
    peer.Send(Request(3));
    ASSERT_TRUE(WaitPaused(1));
    PausedState paused = ReadState(Ask(peer, Request(10, Words({kStateFlags}))));
    int32_t own = -1;
    for (int32_t id : paused.surfaces)
        if (id != paused.applicationSurface) own = id;
    ASSERT_GE(own, 0);

    // The debugger reads the reply in small pieces with pauses between them,
    // far slower than the game writes.
    peer.Send(Request(17, Words({1, (uint32_t)own, 0})));
    std::string head = peer.Receive(8);
    ASSERT_EQ(head.size(), 8u);
    uint32_t size = Net_ReadU32(reinterpret_cast<const uint8_t*>(head.data() + 4));
    ASSERT_GT(size, 2048u * 1024u * 4u);
    Reader pixels;
    pixels.bytes = head;
    while (pixels.bytes.size() < size) {
        std::string piece = peer.Receive(std::min<size_t>(64 * 1024, size - pixels.bytes.size()));
        if (piece.empty()) break;
        pixels.bytes += piece;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(pixels.bytes.size(), (size_t)size) << "the reply was cut";
    pixels.at = 12;
    EXPECT_EQ(pixels.U32(), 1u);
    pixels.S32();
    EXPECT_EQ(pixels.S32(), own);
    uint32_t width = pixels.U32(), height = pixels.U32();
    ASSERT_EQ(width, 2048u);
    ASSERT_EQ(height, 1024u);
    ASSERT_EQ(pixels.U32(), width * height * 4);
    std::string block = pixels.Bytes(width * height * 4);
    EXPECT_TRUE(pixels.AtEnd());
    std::string lime;
    for (uint32_t i = 0; i < width * height; i++) lime += std::string("\x00\xFF\x00\xFF", 4);
    EXPECT_TRUE(block == lime) << "the pixels differ";

    // The link is in step: the next request gets its own reply.
    peer.Send(Request(4));
    ASSERT_TRUE(WaitPaused(0));
    runner_e2e::RunOutcome outcome = EndGame();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// ---- the structure of a game held as source text ---------------------------------------------

struct StructureCase {
    const char* name;
    std::vector<std::string> extra; // the runner's arguments: the executor
    bool byteCode;                  // the creation codes are compiled to byte code
};

class SourceTextStructure : public LinkedGame, public ::testing::WithParamInterface<StructureCase> {};

// A game held as source text, whose room and instance creation codes have
// no index in a byte-code chunk: a room without creation code whose
// instances have it or not, a room with creation code, and an empty room.
// The reply reads to its end by its layout, and each room lists the
// instance codes it has, by their names and instance ids.
TEST_P(SourceTextStructure, ReadsToItsEndByItsLayout)
{
    const StructureCase& c = GetParam();
    e2e::GameBuilder b;
    b.Script("fwl_helper", "return argument0 + 1;");
    int32_t keeper = b.Object("fwl_keeper");
    int32_t plain = b.Object("fwl_plain");
    b.On(keeper, EVENT_CREATE, 0, "global.fwl_control = ds_list_create(); ds_list_add(global.fwl_control, 0);");
    b.On(keeper, EVENT_STEP, ev_step_normal, "if (ds_list_find_value(global.fwl_control, 0) == 2.5) game_end();");
    b.TimeLine("fwl_line", {{3, "fwl_moment = 3;"}, {7, "fwl_moment = 7;"}});
    // (A headless run ends after the first room's creation code: the room
    // the game stays in has none.)
    int32_t start = b.Room("fwl_start", std::nullopt);
    b.game.rooms[(size_t)start].speed = 60;
    b.Place(start, keeper, 0, 0, std::string("fwl_tag = 1;"));
    b.Place(start, plain, 8, 0);
    b.Place(start, plain, 16, 0, std::string("fwl_tag = 3;"));
    int32_t coded = b.Room("fwl_coded", std::string("fwl_entered = fwl_helper(1);"));
    b.Place(coded, plain, 0, 0, std::string("fwl_tag = 4;"));
    b.Place(coded, plain, 8, 0);
    b.Room("fwl_empty", std::nullopt);
    Start(b.game, "", c.extra);

    GameStructure g = ReadStructure(Ask(peer, Request(2)));
    EXPECT_TRUE(g.whole);
    EXPECT_EQ(g.objects, (std::vector<std::string>{"fwl_keeper", "fwl_plain"}));
    EXPECT_EQ(g.timelines, (std::vector<std::string>{"fwl_line"}));
    // Instance codes are listed with their byte code: index -1 (none in a
    // byte-code chunk), an address, the code's name and the instance's id.
    auto code = [](const char* name, uint32_t id) { return InstanceCode{0xFFFFFFFFu, true, name, id}; };
    // A room's creation code without such an index is listed as none: the
    // mark of none is what index -1 would read as.
    std::vector<RoomCodes> expected = {{"fwl_start", false, {}}, {"fwl_coded", false, {}}, {"fwl_empty", false, {}}};
    if (c.byteCode) {
        expected[0].instances = {code("Instance.fwl_start.0", 100001), code("Instance.fwl_start.2", 100003)};
        expected[1].instances = {code("Instance.fwl_coded.0", 100004)};
    }
    EXPECT_EQ(g.rooms, expected);

    runner_e2e::RunOutcome outcome = EndGame();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Executors, SourceTextStructure,
                         ::testing::Values(StructureCase{"Interpreter", {}, true},
                                           StructureCase{"TreeExecutor", {"-oldexec"}, false}),
                         [](const ::testing::TestParamInfo<StructureCase>& info) { return std::string(info.param.name); });

// ---- a game at work: the profiler and errors under the debugger ------------------------------

// The built-in function names of a game-structure reply, by index.
std::vector<std::string> ReadFunctionNames(Reader r) { return ReadStructure(r).functions; }

// The profile at the end of a status reply (1).
struct Profile {
    struct Sample {
        uint32_t code, calls, time;
        int32_t firstChild, nextSibling;
    };
    struct Record {
        uint32_t frameTime = 0, stepTime = 0;
        std::vector<uint32_t> codes; // of the samples, in table order
    };
    int32_t frames = 0;
    float frameMs = 0, stepMs = 0, frameToFrameMs = 0;
    std::vector<Sample> samples;
    bool keepsFrames = false;
    std::vector<Record> records;
    bool whole = false; // the reply ended where the profile did
};

Profile ReadProfile(Reader r)
{
    Profile p;
    r.at = 12;
    r.U32();    // paused
    r.U32();    // echo
    r.S32();    // frame rate
    r.U32();    // heap
    r.U64();
    r.String(); // log
    p.frames = r.S32();
    if (p.frames != 0) {
        p.frameMs = r.F32();
        p.stepMs = r.F32();
        p.frameToFrameMs = r.F32();
        int32_t n = r.S32();
        for (int32_t i = 0; n > 1 && i < n && !r.AtEnd(); i++) {
            Profile::Sample s{r.U32(), r.U32(), r.U32(), r.S32(), r.S32()};
            p.samples.push_back(s);
        }
        p.keepsFrames = r.U32() == 1;
        while (p.keepsFrames && r.at < r.bytes.size()) {
            Profile::Record record;
            record.frameTime = r.U32();
            record.stepTime = r.U32();
            uint32_t count = r.U32();
            for (uint32_t i = 0; count > 1 && i < count && r.at < r.bytes.size(); i++) {
                record.codes.push_back(r.U32());
                r.U32(); // time in the frame
                r.U32(); // links
            }
            p.records.push_back(record);
        }
    }
    p.whole = r.AtEnd();
    return p;
}

// A game whose step does measurable work (its event calls a script that
// calls sqrt 200 times) and prints "fwl step N"; it ends once its control list
// holds 2.5, and a control value of 1 makes one step run `errorStatement`.
// Headless, or with its window on the X display named.
class WorkingGame : public LinkedGame {
protected:
    void StartWorking(const std::string& errorStatement = "", const std::string& display = "")
    {
        e2e::GameBuilder b;
        b.Script("fwl_work",
                 "var fwl_sum, fwl_i; fwl_sum = 0;"
                 "for (fwl_i = 0; fwl_i < argument0; fwl_i += 1) fwl_sum += sqrt(fwl_i); return fwl_sum;");
        int32_t worker = b.Object("fwl_worker");
        b.On(worker, EVENT_CREATE, 0,
             "fwl_steps = 0; global.fwl_control = ds_list_create(); ds_list_add(global.fwl_control, 0);");
        b.On(worker, EVENT_STEP, ev_step_normal,
             "fwl_steps += 1; fwl_total = fwl_work(200); show_debug_message(\"fwl step \" + string(fwl_steps));"
             "var fwl_c; fwl_c = ds_list_find_value(global.fwl_control, 0);"
             "if (fwl_c == 1) { ds_list_replace(global.fwl_control, 0, 0); " +
                 errorStatement +
                 " show_debug_message(\"fwl after error\"); }"
                 "if (fwl_c == 2.5) game_end();");
        int32_t room = b.Room("fwl_room", std::nullopt);
        b.game.rooms[(size_t)room].speed = 60;
        b.Place(room, worker, 0, 0);
        Start(b.game, display);
    }

    // The number of the last step the game printed (0 before the first).
    int32_t LastStep() const
    {
        std::string log = Output();
        size_t at = log.rfind("fwl step ");
        return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + 9);
    }

    // Waits until the game has printed `count` more steps.
    bool WaitSteps(int32_t count)
    {
        int32_t from = LastStep();
        return WaitFor([&] { return LastStep() >= from + count; });
    }

    // A status request with the flags (bit 0: the profiler on), and the
    // profile of its reply.
    Profile Status(uint32_t flags) { return ReadProfile(Ask(peer, Request(1, Words({0, flags})))); }
};

// The debugger's status requests switch the profiler on and off; while on,
// each reply hands over the frames recorded since the one before: the
// runner's step, the game's event, the script it calls and the built-in the
// script calls, with their call counts and times, and one record per frame.
// Switching off, and the debugger going away, stop the recording.
TEST_F(WorkingGame, TheDebuggerSwitchesTheProfilerAndReceivesTheRecordedFrames)
{
    StartWorking();
    std::vector<std::string> functions = ReadFunctionNames(Ask(peer, Request(2)));
    auto builtinName = [&](uint32_t code) {
        return code / 100000 == 0 && code < functions.size() ? functions[code] : std::string();
    };

    // Nothing is recorded before the debugger asks for it.
    ASSERT_TRUE(WaitSteps(2));
    Profile idle = Status(0);
    EXPECT_EQ(idle.frames, 0);
    EXPECT_TRUE(idle.whole);

    Status(1);
    Profile on;
    ASSERT_TRUE(WaitFor([&] {
        on = Status(1);
        return on.frames > 0;
    })) << "no frame was recorded";
    EXPECT_TRUE(on.whole);
    EXPECT_GT(on.frameMs, 0.0f);
    EXPECT_GT(on.stepMs, 0.0f);
    EXPECT_LE(on.stepMs, on.frameMs);

    // The call tree: each sample's parent by the links.
    const std::vector<Profile::Sample>& samples = on.samples;
    ASSERT_GT(samples.size(), 1u);
    EXPECT_EQ(samples[0].code, 0u);
    std::vector<int32_t> parent(samples.size(), -1);
    for (size_t i = 0; i < samples.size(); i++) {
        for (int32_t c = samples[i].firstChild; c >= 0 && c < (int32_t)samples.size(); c = samples[(size_t)c].nextSibling)
            parent[(size_t)c] = (int32_t)i;
    }
    auto isUnder = [&](int32_t sample, uint32_t code) {
        for (int32_t at = parent[(size_t)sample]; at >= 0; at = parent[(size_t)at])
            if (samples[(size_t)at].code == code) return true;
        return false;
    };
    constexpr uint32_t kDoAStep = 6 * 100000 + 21;
    int32_t sqrtSample = -1, step = -1;
    for (size_t i = 0; i < samples.size(); i++) {
        if (builtinName(samples[i].code) == "sqrt") sqrtSample = (int32_t)i;
        if (samples[i].code == kDoAStep) step = (int32_t)i;
    }
    ASSERT_GE(step, 0) << "no step sample";
    ASSERT_GE(sqrtSample, 0) << "no sample of sqrt";
    const uint32_t frames = (uint32_t)on.frames;
    // One step a frame; 200 calls of sqrt a step, from the script, which the
    // step event called once a step.
    EXPECT_EQ(samples[(size_t)step].calls, frames);
    EXPECT_GT(samples[(size_t)step].time, 0u);
    EXPECT_EQ(samples[(size_t)sqrtSample].calls, 200 * frames);
    int32_t script = parent[(size_t)sqrtSample];
    ASSERT_GE(script, 0);
    int32_t event = parent[(size_t)script];
    ASSERT_GE(event, 0);
    for (int32_t code : {script, event}) {
        const Profile::Sample& s = samples[(size_t)code];
        EXPECT_EQ(s.code / 100000, 1u) << s.code;
        EXPECT_EQ(s.calls, frames) << s.code;
        EXPECT_GT(s.time, 0u) << s.code;
    }
    EXPECT_NE(samples[(size_t)script].code, samples[(size_t)event].code);
    EXPECT_GE(samples[(size_t)event].time, samples[(size_t)script].time);
    EXPECT_TRUE(isUnder(event, kDoAStep));
    // A record of every frame, naming the samples of the table in its order.
    EXPECT_TRUE(on.keepsFrames);
    ASSERT_EQ(on.records.size(), (size_t)frames);
    for (const Profile::Record& record : on.records) {
        EXPECT_GT(record.frameTime, 0u);
        EXPECT_GT(record.stepTime, 0u);
        ASSERT_LE(record.codes.size(), samples.size());
        for (size_t i = 0; i < record.codes.size(); i++) EXPECT_EQ(record.codes[i], samples[i].code) << i;
    }

    // Switched off: the reply to the switch still hands over what came
    // before it; after it nothing is recorded.
    Status(0);
    ASSERT_TRUE(WaitSteps(3));
    Profile off = Status(0);
    EXPECT_EQ(off.frames, 0);
    EXPECT_TRUE(off.whole);

    // On again, then the game paused: a paused game records nothing.
    Status(1);
    peer.Send(Request(3));
    ASSERT_TRUE(WaitFor([&] {
        Reader r = Ask(peer, Request(1, Words({0, 1})));
        r.at = 12;
        return r.U32() == 1;
    }));
    EXPECT_EQ(Status(1).frames, 0);
    // The debugger goes away: the game runs on, and the profiler it had
    // switched on is off.
    close(peer.fd);
    peer.fd = -1;
    ASSERT_TRUE(WaitFor([&] { return Log().find("Debugger disconnected\n") != std::string::npos; })) << Log();
    ASSERT_TRUE(WaitSteps(3));
    ConnectDebugger(peer);
    Profile afterwards = Status(0);
    EXPECT_EQ(afterwards.frames, 0);
    EXPECT_TRUE(afterwards.whole);

    runner_e2e::RunOutcome outcome = EndGame();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// A script error while a debugger is connected, in a game with its window
// (on a virtual X server): instead of the dialog, the game waits for the
// debugger, whose next view of the paused game carries the report as the
// dialog would show it; resumed, the game goes on as after the dialog (a
// fatal error ends it).
struct ErrorCase {
    const char* name;
    const char* statement;
    const char* message;
    bool fatal;
};

const ErrorCase kErrorCases[] = {
    {"ShowError", "show_error(\"fwl the reason\", false);", "fwl the reason", false},
    {"FatalError", "room_goto(7);", "Unexisting room number: 7", true},
};

std::string ErrorCaseName(const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; }

// The dialog's text begins with a rule.
const std::string kDialogRule = "\r\n" + std::string(43, '_') + "\r\n";

class ErrorUnderTheDebugger : public WorkingGame, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Outlives the game, which TearDown ends when a check stopped the test.
    xserver::XServerProcess screen;
};

TEST_P(ErrorUnderTheDebugger, TheDebuggerReceivesTheErrorText)
{
    const ErrorCase& c = GetParam();
    ASSERT_FALSE(screen.name().empty()) << "no virtual X server (Xvfb, from scripts/install-deps)";
    StartWorking(c.statement, screen.name());
    SetControl(1);
    ASSERT_TRUE(WaitPaused(1)) << Log();
    PausedState state = ReadState(Ask(peer, Request(10, Words({kStateFlags}))));
    EXPECT_TRUE(state.whole);
    EXPECT_NE(state.code, ~0ull); // the step event that raised it
    // The report laid out as in the dialog: a rule, CR LF line ends.
    EXPECT_EQ(state.status.rfind(kDialogRule, 0), 0u) << state.status;
    const std::string heading = std::string(c.fatal ? "FATAL " : "") + "ERROR in\r\naction number 1\r\n";
    EXPECT_NE(state.status.find(heading), std::string::npos) << state.status;
    EXPECT_NE(state.status.find("for object fwl_worker:\r\n"), std::string::npos) << state.status;
    EXPECT_NE(state.status.find(std::string("\r\n") + c.message + "\r\n"), std::string::npos) << state.status;
    // Handed over once.
    EXPECT_EQ(ReadState(Ask(peer, Request(10, Words({kStateFlags})))).status, "");

    peer.Send(Request(4));
    runner_e2e::RunOutcome outcome;
    if (c.fatal) {
        finished = true;
        outcome = runner_e2e::FinishProgram(running);
        EXPECT_TRUE(outcome.finished);
        EXPECT_NE(outcome.exitCode, 0) << outcome.err;
    } else {
        ASSERT_TRUE(WaitPaused(0));
        ASSERT_TRUE(WaitSteps(1));
        outcome = EndGame();
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    // The code that raised it ran to its end; no dialog was shown.
    EXPECT_NE(outcome.output.find("fwl after error\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.err.find(kDialogRule), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorUnderTheDebugger, ::testing::ValuesIn(kErrorCases), ErrorCaseName);

// The same errors in a headless game: no dialog is asked, so nothing waits
// for the connected debugger. The code that raised the error runs on at
// once, the report goes to the log, and the game goes on with its frames (a
// fatal error ends it at the end of its frame).
class HeadlessErrorUnderTheDebugger : public WorkingGame, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(HeadlessErrorUnderTheDebugger, NothingWaitsAndTheReportIsLogged)
{
    const ErrorCase& c = GetParam();
    StartWorking(c.statement);
    SetControl(1);
    ASSERT_TRUE(WaitFor([&] { return Output().find("fwl after error\n") != std::string::npos; }))
        << "the game stopped at the error\n" << Output() << Log();
    runner_e2e::RunOutcome outcome;
    if (c.fatal) {
        finished = true;
        outcome = runner_e2e::FinishProgram(running);
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, VM_ERROR_EXIT_CODE & 0xFF) << outcome.err;
    } else {
        // Later frames run, and the link reports a running game.
        ASSERT_TRUE(WaitSteps(2));
        Reader r = Ask(peer, Request(1, Words({0, 0})));
        r.at = 12;
        EXPECT_EQ(r.U32(), 0u);
        outcome = EndGame();
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    }
    const std::string report = "ERROR!!! :: " + std::string(92, '#') + "\n" + (c.fatal ? "FATAL " : "") +
                               "ERROR in\naction number 1\n";
    const size_t at = outcome.output.find(report);
    EXPECT_NE(at, std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(std::string("for object fwl_worker:\n\n\n") + c.message + "\n", at),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.err.find(kDialogRule), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Errors, HeadlessErrorUnderTheDebugger, ::testing::ValuesIn(kErrorCases), ErrorCaseName);

// The link acts for the game (its watches run any code as the game's user):
// a program of another user on this machine is refused before the greeting
// and the refusal is logged; the game's own user is served as before.
TEST(DebugLinkUsers, APeerOfAnotherUserIsRefusedAndTheGamesOwnUserIsServed)
{
    if (geteuid() != 0) GTEST_SKIP() << "a peer of another user needs root to change its user";
    e2e::GameBuilder b;
    int32_t obj = b.Object("fwl_idle");
    b.On(obj, EVENT_CREATE, 0, "fwl_steps = 0;");
    int32_t room = b.Room("fwl_room", std::nullopt);
    b.Place(room, obj, 0, 0);
    runner_e2e::Folder folder;
    std::string game = folder.Put("game.win", runner_e2e::BuildGameBytes(b.game));
    runner_e2e::RunningProgram running =
        runner_e2e::StartProgram(fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game, {"-debuglink", "0"}));
    struct Ender {
        runner_e2e::RunningProgram& running;
        ~Ender()
        {
            kill(running.pid, SIGKILL);
            runner_e2e::FinishProgram(running);
        }
    } ender{running};
    const std::string marker = "Debugger link listening on port ";
    auto log = [&] { return runner_e2e::Slurp(folder.dir + "/debug.log"); };
    ASSERT_TRUE(WaitFor([&] { return log().find(marker) != std::string::npos; })) << log();
    int port = std::atoi(log().c_str() + log().find(marker) + marker.size());
    ASSERT_GT(port, 0);

    // The other user's peer: a child that drops to "nobody" and reports
    // what the link says to it.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        Peer other;
        if (!other.Connect(port)) _exit(3);
        std::string said = other.Receive(NET_CONNECT_STRING_SIZE, 10000);
        if (write(pipeFds[1], said.data(), said.size()) != (ssize_t)said.size()) _exit(4);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string said;
    char chunk[64];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, (size_t)n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the peer child failed: " << status;
    EXPECT_EQ(said, std::string(NET_REFUSAL, NET_REFUSAL_SIZE));
    EXPECT_TRUE(WaitFor([&] {
        return log().find("Debugger link: client 127.0.0.1 runs as user 65534, not the game's, refused\n") != std::string::npos;
    })) << log();

    Peer own;
    ASSERT_TRUE(own.Connect(port));
    EXPECT_EQ(own.Receive(NET_CONNECT_STRING_SIZE), std::string(NET_CONNECT_STRING, NET_CONNECT_STRING_SIZE));
    own.Send(Answer());
    EXPECT_EQ(own.Receive(NET_REPLY_SIZE).size(), (size_t)NET_REPLY_SIZE);
    EXPECT_TRUE(WaitFor([&] { return log().find("Debugger connected\n") != std::string::npos; })) << log();
    EXPECT_EQ(log().find("Debugger link: client 127.0.0.1 runs as user 0"), std::string::npos) << log();
}

} // namespace
