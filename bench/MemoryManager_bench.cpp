// Cost of the memory manager against the C heap it draws on, for the block
// sizes the runner's strings, tables and records use.
#include "base/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int BATCH = 16; // blocks live at once, so the heap sees some churn

// MEM_BENCH_ITERS fixes the iteration count of every row, for instruction
// counts under callgrind (bench/memory-callgrind.sh), where timing is useless.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int size : {16, 64, 256, 1024, 4096}) b->Arg(size);
    if (const char* iters = std::getenv("MEM_BENCH_ITERS")) b->Iterations(std::atoll(iters));
}

// Allocate a batch without clearing, touch each block, free them all.
void BM_Manager_AllocFree(benchmark::State& state)
{
    int size = (int)state.range(0);
    void* blocks[BATCH];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = MemoryManager_AllocNoClear(size);
            *(volatile char*)p = 1;
        }
        for (void* p : blocks) MemoryManager_Free(p);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_Manager_AllocFree)->Apply(Sizes);

void BM_Malloc_AllocFree(benchmark::State& state)
{
    int size = (int)state.range(0);
    void* blocks[BATCH];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = std::malloc(size);
            *(volatile char*)p = 1;
        }
        for (void* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_Malloc_AllocFree)->Apply(Sizes);

// Cleared blocks against calloc.
void BM_Manager_AllocClearedFree(benchmark::State& state)
{
    int size = (int)state.range(0);
    void* blocks[BATCH];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = MemoryManager_Alloc(size);
            benchmark::DoNotOptimize(p);
        }
        for (void* p : blocks) MemoryManager_Free(p);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_Manager_AllocClearedFree)->Apply(Sizes);

void BM_Calloc_AllocFree(benchmark::State& state)
{
    int size = (int)state.range(0);
    void* blocks[BATCH];
    for (auto _ : state) {
        for (void*& p : blocks) {
            p = std::calloc(1, size);
            benchmark::DoNotOptimize(p);
        }
        for (void* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_Calloc_AllocFree)->Apply(Sizes);

// Growing a block in steps of a quarter up to the size, as a string or table
// that is appended to. The manager clears every grown tail; realloc leaves it
// as it is, so its side clears the tail too to do the same work.
void BM_Manager_Grow(benchmark::State& state)
{
    int size = (int)state.range(0);
    int step = size / 4;
    for (auto _ : state) {
        void* p = MemoryManager_Alloc(step);
        for (int n = 2 * step; n <= size; n += step) p = MemoryManager_Realloc(p, n);
        benchmark::DoNotOptimize(p);
        MemoryManager_Free(p);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_Manager_Grow)->Apply(Sizes);

void BM_Realloc_Grow(benchmark::State& state)
{
    int size = (int)state.range(0);
    int step = size / 4;
    for (auto _ : state) {
        void* p = std::calloc(1, step);
        for (int n = 2 * step; n <= size; n += step) {
            p = std::realloc(p, n);
            std::memset((char*)p + n - step, 0, step);
        }
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_Realloc_Grow)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
