// Rooms with many instances: entering a room of 10,000 instances (instances
// made from the definition's entries, inserted by depth, create events
// performed), destroying 10,000 instances in one sweep, and the depth-ordered
// insert against the plain walk from the head of the list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/Event_Class.h"
#include "runner/Instance_Class.h"
#include "runner/Object_Class.h"
#include "runner/Room_Class.h"
#include "runner/Room_Main.h"
#include "runner/Run_Room.h"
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

} // namespace

BENCHMARK_MAIN();
