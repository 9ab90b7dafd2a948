// Typed buffer access against a plain memcpy loop over the same bytes.
#include "base/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static void BM_BufferWriteS32(benchmark::State& state)
{
    const int n = 4096;
    // n * 4 bytes holds exactly 4096 four-byte values, so each pass of writes ends at the buffer's
    // last byte.
    Buffer_Standard b(n * 4, eBuffer_Fixed, 1);
    SValue v = SValue_Real(12345);
    for (auto _ : state) {
        // Each pass starts again at the start of the buffer, so every pass writes the same 4096
        // slots.
        b.Seek(0, 0);
        for (int i = 0; i < n; ++i) b.Write(eBuffer_S32, &v);
        // Keeps the compiler from dropping the writes, since nothing reads the buffer.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BufferWriteS32);

static void BM_BufferReadS32(benchmark::State& state)
{
    const int n = 4096;
    Buffer_Standard b(n * 4, eBuffer_Fixed, 1);
    SValue v = SValue_Real(0);
    for (auto _ : state) {
        b.Seek(0, 0);
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            b.Read(eBuffer_S32, &v);
            sum += v.val;
        }
        // The running sum is handed to the benchmark library so the reads cannot be optimised
        // away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BufferReadS32);

static void BM_MemcpyS32(benchmark::State& state)
{
    const int n = 4096;
    std::vector<uint8_t> bytes(n * 4);
    double value = 12345;
    for (auto _ : state) {
        uint8_t* p = bytes.data();
        for (int i = 0; i < n; ++i) {
            // The plain baseline: one double-to-int32 conversion and a 4-byte copy per value, the
            // work to compare BM_BufferWriteS32 against.
            int32_t x = (int32_t)value;
            std::memcpy(p, &x, 4);
            p += 4;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MemcpyS32);

BENCHMARK_MAIN();
