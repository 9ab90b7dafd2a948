// Registering the runner's ~2,100 built-ins and resolving every name once,
// as start-up and the data-file patching do. Both should grow linearly with
// the number of names.
#include "script/Code_Function.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Registered for every name; the benchmarks only resolve names and never call it.
void Nop(SValue*, CInstance*, CInstance*, int32_t, SValue*) {}

std::vector<std::string> Names(int n)
{
    std::vector<std::string> names;
    char buf[64];
    for (int i = 0; i < n; i++) {
        // i % 37 spreads the names over 37 shared prefixes while the suffix keeps each unique; for
        // example, i = 40 gives "builtin_family_3_function_40".
        snprintf(buf, sizeof(buf), "builtin_family_%d_function_%d", i % 37, i);
        names.push_back(buf);
    }
    return names;
}

void BM_RegisterAndResolveAll(benchmark::State& state)
{
    std::vector<std::string> names = Names((int)state.range(0));
    for (auto _ : state) {
        // Registration is inside the timed loop, and FreeAll at the end of each iteration empties
        // the table so the next pass registers from scratch.
        for (const std::string& n : names) Code_Function_Register(n.c_str(), Nop, -1, 0);
        int32_t id, sum = 0;
        for (const std::string& n : names) {
            Code_Function_Resolve(n.c_str(), &id);
            sum += id;
        }
        benchmark::DoNotOptimize(sum);
        Code_Function_FreeAll();
    }
    // Gives the library n so it can fit the oN curve across the sizes 512 to 8192.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegisterAndResolveAll)->RangeMultiplier(2)->Range(512, 8192)->Complexity(benchmark::oN);

void BM_ResolveOne(benchmark::State& state)
{
    std::vector<std::string> names = Names(2100);
    for (const std::string& n : names) Code_Function_Register(n.c_str(), Nop, -1, 0);
    int32_t id;
    size_t i = 0;
    for (auto _ : state) {
        // Cycles through all 2100 names, so successive lookups hit different entries.
        Code_Function_Resolve(names[i++ % names.size()].c_str(), &id);
        benchmark::DoNotOptimize(id);
    }
    // Emptied after the loop so no registrations outlast this benchmark.
    Code_Function_FreeAll();
}
BENCHMARK(BM_ResolveOne);

} // namespace

BENCHMARK_MAIN();
