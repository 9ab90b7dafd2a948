// Costs of the operations every variable access goes through: copying
// values, reading and writing user variables in a list, and array element
// writes through the owner.
#include "base/Value.h"
#include "script/VariableList.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

void BM_AssignReal(benchmark::State& state)
{
    SValue a = SValue_Real(1.5), b = SValue_Real(0);
    for (auto _ : state) {
        SValue_Assign(&b, &a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_AssignReal);

void BM_AssignString(benchmark::State& state)
{
    SValue a{}, b{};
    std::memset(&a, 0, sizeof(a));
    std::memset(&b, 0, sizeof(b));
    SValue_SetString(&a, "a short text of a script");
    for (auto _ : state) {
        SValue_Assign(&b, &a);
        benchmark::DoNotOptimize(b);
    }
    // After the loop b holds a copy of the string as well, so both values are freed.
    SValue_Free(&a);
    SValue_Free(&b);
}
BENCHMARK(BM_AssignString);

void BM_VariableListGetSet(benchmark::State& state)
{
    CVariableList list;
    // The list size comes from the registered arguments: 8, 64 or 512 variables.
    const int n = (int)state.range(0);
    for (int i = 0; i < n; i++) {
        SValue v = SValue_Real(i);
        // Each variable gets its own slot, 100000 to 100000 + n - 1, with no array index.
        list.Set(100000 + i, ARRAY_INDEX_NONE, &v);
    }
    SValue out = SValue_Real(0);
    int i = 0;
    for (auto _ : state) {
        // The timed loop cycles through the slots; with n = 8, i = 9 gives slot 100001.
        int32_t slot = 100000 + (i++ % n);
        list.Get(slot, ARRAY_INDEX_NONE, &out);
        // Incrementing makes each Set store a value different from the one read.
        out.val += 1;
        list.Set(slot, ARRAY_INDEX_NONE, &out);
    }
    benchmark::DoNotOptimize(out);
}
BENCHMARK(BM_VariableListGetSet)->Arg(8)->Arg(64)->Arg(512);

void BM_OwnerArrayWrite(benchmark::State& state)
{
    SValue arr{};
    std::memset(&arr, 0, sizeof(arr));
    SValue x = SValue_Real(2);
    // Indices 0 to 999 are written before timing, so every timed write lands on an index already
    // written.
    for (int c = 0; c < 1000; c++) SValue_SetIndexed(&arr, &x, c);
    int c = 0;
    for (auto _ : state) SValue_SetIndexed(&arr, &x, c++ % 1000);
    SValue_Free(&arr);
}
BENCHMARK(BM_OwnerArrayWrite);

} // namespace

BENCHMARK_MAIN();
