// The frame and the step:
//   BM_FramePacing      2,000 frames at room speed 60 through Run_Frame: the
//                       deviation of each frame's period from 16,667 µs
//                       (mean and 99th percentile, µs).
//   BM_StepXPlusOne     10,000 instances whose step event is the source text
//                       "x += 1" compiled by the compiler, 1,000 frames at a
//                       room speed high enough that pacing never waits: ns per
//                       instance-event. bench/step-vs-lua.sh puts it beside
//                       Lua 5.4 calling 10,000 table methods.
//   BM_StepBuiltinXPlusOne  the same with the built-in variables registered,
//                       so that x is the instance's built-in position; also
//                       with 1,000 instances, whose records stay in the cache.
//   BM_Step*_asm        the same with hand-assembled byte code (a double
//                       constant), kept as a second row.
//   BM_StepBounce       10,000 instances running the step of the bouncing
//                       game (bench/BounceGame_bench.cpp) without its drawing:
//                       the interpreter's and the frame's share of that game.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Assembler.h"
#include "BenchListing.h"
#include "base/Console.h"
#include "base/Timing.h"
#include "builtins/Register.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/control/Run_Control.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Room.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
#include "script/VMBuffer.h"

#include <string>

namespace {

// Keeps the runner's log out of the figures.
class QuietConsole : public tagIConsole {
public:
    void Output(const char*, ...) override {}
};
QuietConsole s_Quiet;

CRoom* MakeWorld(int32_t speed)
{
    g_DebugConsole = &s_Quiet;
    g_OutputConsole = &s_Quiet;
    Timing_Init();
    Object_Init();
    Room_Init();
    Instance_InitIds();
    VM_Init();
    Runner_InstallScriptHost();
    Run_InitRoomsInPlay(1);
    auto* room = new CRoom();
    room->room_speed = speed;
    g_RoomsInPlay[0] = room;
    g_CurrentRoomIndex = 0;
    Run_SetCurrentRoom(room);
    g_PendingRoom = PENDING_ROOM_NONE;
    g_Running = 1;
    return room;
}

void FreeWorld()
{
    g_Running = 0;
    Run_FreeRoomsInPlay();
    Instance_DeleteAll();
    Instance_FreeIds();
    Object_Free();
    ObjectLists_Free();
    Room_Free();
}

void BM_FramePacing(benchmark::State& state)
{
    MakeWorld(60);
    constexpr int kFrames = 2000;
    constexpr double kPeriod = 1000000.0 / 60.0;
    std::vector<double> deviation;
    for (auto _ : state) {
        deviation.clear();
        Run_EnterMainLoop();
        Run_Frame();
        int64_t previous = Timing_GetMicroseconds();
        for (int f = 1; f <= kFrames; f++) {
            Run_Frame();
            // The step runs right after the wait: its start is the frame's.
            // Each frame's period against the schedule (frames are not
            // caught up, so a late frame does not carry into the next).
            int64_t now = Timing_GetMicroseconds();
            deviation.push_back(std::fabs((double)(now - previous) - kPeriod));
            previous = now;
        }
    }
    std::sort(deviation.begin(), deviation.end());
    double sum = 0;
    for (double d : deviation) sum += d;
    state.counters["mean_us"] = sum / (double)deviation.size();
    state.counters["p99_us"] = deviation[(size_t)(deviation.size() * 0.99)];
    state.counters["max_us"] = deviation.back();
    FreeWorld();
}
BENCHMARK(BM_FramePacing)->Iterations(1)->Unit(benchmark::kMillisecond);

// The step of the bouncing game (bench/BounceGame_bench.cpp), and the code
// that gives each ball its speeds.
constexpr const char* kBounceStep = "x += hs; y += vs;\n"
                                    "if (x < 0 || x > 640) hs = -hs;\n"
                                    "if (y < 0 || y > 480) vs = -vs;\n";
constexpr const char* kBounceSpeeds = "hs = (id mod 7) - 2.5; vs = (id mod 5) - 1.75;";

// `instances` instances of one object whose step event is `source`
// (compiled), or "x += 1" assembled by hand; `setup` (compiled) runs once
// for each instance before the frames.
void Step(benchmark::State& state, bool builtIns, bool assembled, const char* source, const char* setup)
{
    const int32_t instances = (int32_t)state.range(0);
    // FW_BENCH_FRAMES=n runs fewer frames (under callgrind).
    const int kFrames = std::getenv("FW_BENCH_FRAMES") ? std::atoi(std::getenv("FW_BENCH_FRAMES")) : 1000;
    CRoom* room = MakeWorld(1000000);
    // With the built-in variables registered, x is the instance's position
    // (getter and setter); without them it is a variable of its own.
    if (builtIns) Variable_InitBuiltIns();
    int32_t object = Object_Add();
    auto* event = new CEvent();
    event->m_pText = "";
    event->m_pCode = new CCode(source, false);
    if (assembled) {
        // "x += 1" assembled by hand, with a double constant.
        std::string error;
        VMBuffer* code = Assembler_Assemble(R"(
            push.v self.x
            push.d 1
            add.d.v
            pop.v.v self.x
        )", &error);
        if (!code) {
            state.SkipWithError(("assembly failed: " + error).c_str());
            FreeWorld();
            return;
        }
        event->m_pCode->SetName("fwl_Object_bench_Step_0");
        event->m_pCode->SetByteCode(code, nullptr);
    } else if (!event->m_pCode->Compile("fwl_Object_bench_Step_0") || !event->m_pCode->m_pByteCode) {
        state.SkipWithError("the step does not compile");
        FreeWorld();
        return;
    }
    BenchListing_Show(source, event->m_pCode->m_pByteCode);
    Object_FindByIndex(object)->SetEvent(EVENT_STEP, 0, event);
    ObjectLists_Build();
    for (int32_t i = 0; i < instances; i++) room->AddInstance(0, 0, object);
    if (setup) {
        CCode code(setup, false);
        if (!code.Compile("fwl_bench_setup")) {
            state.SkipWithError("the set-up does not compile");
            FreeWorld();
            return;
        }
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNext)
            Code_Exec_Run(inst, inst, &code, nullptr);
    }
    Run_EnterMainLoop();
    for (auto _ : state) {
        for (int f = 0; f < kFrames; f++) Run_Frame();
    }
    state.counters["ns_per_instance_event"] = benchmark::Counter(
        (double)state.iterations() * kFrames * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    FreeWorld();
}
void BM_StepXPlusOne(benchmark::State& state) { Step(state, false, false, "x += 1", nullptr); }
void BM_StepBuiltinXPlusOne(benchmark::State& state) { Step(state, true, false, "x += 1", nullptr); }
void BM_StepXPlusOne_asm(benchmark::State& state) { Step(state, false, true, "", nullptr); }
void BM_StepBuiltinXPlusOne_asm(benchmark::State& state) { Step(state, true, true, "", nullptr); }
void BM_StepBounce(benchmark::State& state) { Step(state, true, false, kBounceStep, kBounceSpeeds); }
BENCHMARK(BM_StepBuiltinXPlusOne)->Arg(10000)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepXPlusOne)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepBuiltinXPlusOne_asm)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepXPlusOne_asm)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepBounce)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
