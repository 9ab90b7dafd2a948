// Rooms with many instances: entering a room of 10,000 instances (instances
// made from the definition's entries, inserted by depth, create events
// performed), destroying 10,000 instances in one sweep, and the depth-ordered
// insert against the plain walk from the head of the list.
//
// BM_InstanceFourVariables  n instances of one object whose create event
// sets four user variables and whose step reads them (compiled source
// text), 1,000 frames through Run_Frame: ns per instance-frame, and what
// one instance takes: the memory manager's live bytes and blocks and the
// whole heap's bytes (records made by new included), each per instance,
// the instance pool's slab bytes over the instances it holds, and the
// sizes of the instance record and its variable list.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Timing.h"
#include "builtins/Register.h"
#include "runner/commands/Command_Instance.h"
#include "runner/control/Run_Control.h"
#include "runner/frame/Run_Frame.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
#include "script/VariableList.h"

#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Room_Main.h"
#include "runner/rooms/Run_Room.h"
#include "script/Code_Exec.h"

namespace {

void Noop(CInstance*, CInstance*, SValue*, int32_t, SValue**) {}
const SNativeCodeEntry kNoop = {"noop", Noop};

// Ten objects, each with a create event; depths 0, 10, ..., 90.
void MakeWorld()
{
    Object_Init();
    Room_Init();
    Instance_InitIds();
    for (int32_t o = 0; o < 10; o++) {
        Object_Add();
        CObjectFW* obj = Object_FindByIndex(o);
        obj->m_Depth = o * 10;
        auto* e = new CEvent();
        e->m_pCode = new CCode("", false);
        e->m_pCode->m_pNative = &kNoop;
        e->m_pText = "";
        obj->SetEvent(EVENT_CREATE, 0, e);
    }
}

void FreeWorld()
{
    Run_FreeRoomsInPlay();
    Room_Free();
    Instance_DeleteAll();
    Instance_FreeIds();
    Object_Free();
    Instance_FreeDeferred();
}

uint32_t Next(uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

void BM_EnterRoom(benchmark::State& state)
{
    const int32_t n = (int32_t)state.range(0);
    MakeWorld();
    int32_t r = Room_Add();
    uint32_t seed = 7;
    for (int32_t k = 0; k < n; k++) Room_Get(r)->AddInstanceEntry(0, 0, (int32_t)(Next(seed) % 10));
    for (auto _ : state) {
        Run_StartRoom(r, false);
        benchmark::DoNotOptimize(g_CurrentRoom);
        state.PauseTiming();
        Run_EndRoom(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
    FreeWorld();
}
BENCHMARK(BM_EnterRoom)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_DestroyAllInOneStep(benchmark::State& state)
{
    const int32_t n = (int32_t)state.range(0);
    MakeWorld();
    uint32_t seed = 11;
    for (auto _ : state) {
        state.PauseTiming();
        auto* room = new CRoom();
        Run_SetCurrentRoom(room);
        for (int32_t k = 0; k < n; k++) room->AddInstance(0, 0, (int32_t)(Next(seed) % 10));
        for (CInstance* i = room->m_Active.m_pFirst; i; i = i->m_pNext) Instance_MarkDeleted(i);
        state.ResumeTiming();
        room->SweepDeleted();
        state.PauseTiming();
        Run_SetCurrentRoom(nullptr);
        delete room;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
    FreeWorld();
}
BENCHMARK(BM_DestroyAllInOneStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// The depth-ordered insert with the index of depth runs, for n instances
// over `depths` distinct depths, in random order.
void InsertBench(benchmark::State& state, bool walk)
{
    const int32_t n = (int32_t)state.range(0);
    const int32_t depths = (int32_t)state.range(1);
    std::vector<CInstance*> made;
    made.reserve((size_t)n);
    for (int32_t k = 0; k < n; k++) made.push_back(new CInstance(0, 0, 100001 + k, -1, false));
    uint32_t seed = 3;
    for (CInstance* i : made) i->depth = (float)(Next(seed) % (uint32_t)depths);
    for (auto _ : state) {
        if (!walk) {
            SInstanceList list;
            for (CInstance* i : made) list.InsertByDepth(i);
            benchmark::DoNotOptimize(list.m_pLast);
            state.PauseTiming();
            list.Clear();
            state.ResumeTiming();
        } else {
            // The plain walk: before the first instance of greater depth.
            CInstance* first = nullptr;
            CInstance* last = nullptr;
            for (CInstance* i : made) {
                CInstance* at = first;
                while (at && !(at->m_SortedDepth > i->depth)) at = at->m_pNext;
                i->m_SortedDepth = i->depth;
                i->m_pNext = at;
                i->m_pPrev = at ? at->m_pPrev : last;
                if (i->m_pPrev) i->m_pPrev->m_pNext = i;
                else first = i;
                if (at) at->m_pPrev = i;
                else last = i;
            }
            benchmark::DoNotOptimize(last);
        }
    }
    for (CInstance* i : made) {
        i->m_pNext = i->m_pPrev = nullptr;
        delete i;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

void BM_DepthInsert_Indexed(benchmark::State& state) { InsertBench(state, false); }
void BM_DepthInsert_Walk(benchmark::State& state) { InsertBench(state, true); }
BENCHMARK(BM_DepthInsert_Indexed)->Args({1000, 10})->Args({10000, 10})->Args({10000, 10000})->Args({100000, 10})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepthInsert_Walk)->Args({1000, 10})->Args({10000, 10})->Args({10000, 10000})->Unit(benchmark::kMillisecond);

class QuietConsole : public tagIConsole {
public:
    void Output(const char*, ...) override {}
};
QuietConsole s_Quiet;

size_t HeapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

CEvent* CompiledEvent(const char* source, const char* name)
{
    auto* e = new CEvent();
    e->m_pText = "";
    e->m_pCode = new CCode(source, false);
    if (!e->m_pCode->Compile(name) || !e->m_pCode->m_pByteCode) return nullptr;
    return e;
}

void BM_InstanceFourVariables(benchmark::State& state)
{
    const int32_t n = (int32_t)state.range(0);
    // FW_BENCH_FRAMES=n runs fewer frames (under callgrind).
    const int kFrames = std::getenv("FW_BENCH_FRAMES") ? std::atoi(std::getenv("FW_BENCH_FRAMES")) : 1000;
    g_DebugConsole = &s_Quiet;
    g_OutputConsole = &s_Quiet;
    Timing_Init();
    Object_Init();
    Room_Init();
    Instance_InitIds();
    VM_Init();
    Runner_InstallScriptHost();
    Variable_InitBuiltIns();
    Run_InitRoomsInPlay(1);
    auto* room = new CRoom();
    room->room_speed = 1000000;
    g_RoomsInPlay[0] = room;
    g_CurrentRoomIndex = 0;
    Run_SetCurrentRoom(room);
    g_PendingRoom = PENDING_ROOM_NONE;
    g_Running = 1;
    int32_t object = Object_Add();
    CEvent* create = CompiledEvent("a = 1; b = 2; c = 3; d = 4;", "fwl_Object_bench_Create_0");
    CEvent* step = CompiledEvent("if (a + b + c + d > 100) x += 1;", "fwl_Object_bench_Step_0");
    if (!create || !step) {
        state.SkipWithError("the events do not compile");
    } else {
        Object_FindByIndex(object)->SetEvent(EVENT_CREATE, 0, create);
        Object_FindByIndex(object)->SetEvent(EVENT_STEP, 0, step);
        ObjectLists_Build();
        // One instance first, so that pools and tables that are made once
        // are not counted against the n.
        Command_InstanceCreate(object, 0, 0);
        const int64_t bytes0 = g_MemLiveBytes;
        const int64_t blocks0 = g_MemLiveBlocks;
        const size_t heap0 = HeapInUse();
        for (int32_t i = 1; i < n; i++) Command_InstanceCreate(object, (float)(i % 640), (float)(i % 480));
        const double made = (double)(n - 1);
        state.counters["mm_bytes_per_instance"] = (double)((int64_t)g_MemLiveBytes - bytes0) / made;
        state.counters["mm_blocks_per_instance"] = (double)((int64_t)g_MemLiveBlocks - blocks0) / made;
        state.counters["heap_bytes_per_instance"] = (double)(HeapInUse() - heap0) / made;
        // The pool's whole slabs (the unfilled part of the last included)
        // over the instances in them: what the records take, however the
        // slabs fell between the two heap readings above.
        state.counters["pool_bytes_per_instance"] =
            (double)InstancePool_SlabCount() * INSTANCE_POOL_SLAB_BYTES / InstancePool_SlotsInUse();
        state.counters["sizeof_instance"] = (double)sizeof(CInstance);
        state.counters["sizeof_variable_list"] = (double)sizeof(CVariableList);
        Run_EnterMainLoop();
        for (auto _ : state) {
            for (int f = 0; f < kFrames; f++) Run_Frame();
        }
        state.counters["ns_per_instance_frame"] = benchmark::Counter(
            (double)state.iterations() * kFrames * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    g_Running = 0;
    Run_FreeRoomsInPlay();
    Instance_DeleteAll();
    Instance_FreeIds();
    Object_Free();
    ObjectLists_Free();
    Room_Free();
    Instance_FreeDeferred();
}
BENCHMARK(BM_InstanceFourVariables)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
