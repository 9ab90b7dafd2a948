// The data-structure containers against the standard library: ds_map insert
// and find over 10 to 100,000 string keys against std::unordered_map, a full
// find-next walk, and priority-queue add/delete-min pairs.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/DS_Map.h"
#include "base/DS_Priority.h"

namespace {

std::vector<std::string> MakeKeys(int n)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    for (int i = 0; i < n; ++i) keys.push_back("key_" + std::to_string(i * 7919 % 1000003));
    return keys;
}

// Script values hold their own copies of the texts, as ds_map_add's
// arguments do.
std::vector<SValue> MakeKeyValues(const std::vector<std::string>& keys)
{
    std::vector<SValue> out(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        out[i] = SValue_Real(0);
        SValue_SetString(&out[i], keys[i].c_str());
    }
    return out;
}

void FreeValues(std::vector<SValue>& v)
{
    for (auto& x : v) SValue_Free(&x);
}

void BM_DSMapInsert(benchmark::State& state)
{
    auto keys = MakeKeys((int)state.range(0));
    auto kv = MakeKeyValues(keys);
    SValue value = SValue_Real(1);
    for (auto _ : state) {
        CDS_Map m;
        for (auto& k : kv) m.Add(&k, &value);
        benchmark::DoNotOptimize(m.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeValues(kv);
}

void BM_StdMapInsert(benchmark::State& state)
{
    auto keys = MakeKeys((int)state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, double> m;
        for (auto& k : keys) m.emplace(k, 1.0);
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DSMapFind(benchmark::State& state)
{
    auto keys = MakeKeys((int)state.range(0));
    auto kv = MakeKeyValues(keys);
    SValue value = SValue_Real(1);
    CDS_Map m;
    for (auto& k : kv) m.Add(&k, &value);
    for (auto _ : state)
        for (auto& k : kv) benchmark::DoNotOptimize(m.Find(&k));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeValues(kv);
}

void BM_StdMapFind(benchmark::State& state)
{
    auto keys = MakeKeys((int)state.range(0));
    std::unordered_map<std::string, double> m;
    for (auto& k : keys) m.emplace(k, 1.0);
    for (auto _ : state)
        for (auto& k : keys) benchmark::DoNotOptimize(m.find(k));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ds_map_find_first, then ds_map_find_next with each key until the end: the
// way scripts visit a whole map. `plain` forces the search for the given key
// over the whole map each time (what every call did before the search went
// to the key's bucket), which makes the walk quadratic.
void FindNextWalk(benchmark::State& state, bool plain)
{
    auto keys = MakeKeys((int)state.range(0));
    auto kv = MakeKeyValues(keys);
    SValue value = SValue_Real(1);
    CDS_Map m;
    for (auto& k : kv) m.Add(&k, &value);
    m.m_FlaggedKeys = plain;
    for (auto _ : state) {
        int visited = 0;
        for (SMapEntry* e = m.FindFirst(); e; e = m.FindNext(&e->m_Key)) ++visited;
        if (visited != (int)kv.size()) state.SkipWithError("walk missed entries");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeValues(kv);
}

void BM_DSMapFindNextWalk(benchmark::State& state) { FindNextWalk(state, false); }
void BM_DSMapFindNextWalkWholeMapSearch(benchmark::State& state) { FindNextWalk(state, true); }

void BM_StdMapIterate(benchmark::State& state)
{
    auto keys = MakeKeys((int)state.range(0));
    std::unordered_map<std::string, double> m;
    for (auto& k : keys) m.emplace(k, 1.0);
    for (auto _ : state) {
        double sum = 0;
        for (auto& kv : m) sum += kv.second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A queue holding n entries; each iteration adds one pair and deletes the
// minimum, so the size stays n.
void BM_DSPriorityAddDeleteMin(benchmark::State& state)
{
    int n = (int)state.range(0);
    CDS_Priority p;
    uint32_t seed = 12345;
    auto next = [&] { return (double)((seed = seed * 1664525u + 1013904223u) >> 8); };
    for (int i = 0; i < n; ++i) {
        SValue v = SValue_Real(i), pr = SValue_Real(next());
        p.Add(&v, &pr);
    }
    SValue out = SValue_Real(0);
    for (auto _ : state) {
        SValue v = SValue_Real(1), pr = SValue_Real(next());
        p.Add(&v, &pr);
        p.DeleteMin(&out);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_DSMapInsert)->RangeMultiplier(10)->Range(10, 100000)->Arg(20000)->Arg(40000);
BENCHMARK(BM_StdMapInsert)->RangeMultiplier(10)->Range(10, 100000);
BENCHMARK(BM_DSMapFind)->RangeMultiplier(10)->Range(10, 100000);
BENCHMARK(BM_StdMapFind)->RangeMultiplier(10)->Range(10, 100000);
BENCHMARK(BM_DSMapFindNextWalk)->RangeMultiplier(10)->Range(10, 100000);
BENCHMARK(BM_DSMapFindNextWalkWholeMapSearch)->RangeMultiplier(10)->Range(10, 10000);
BENCHMARK(BM_StdMapIterate)->RangeMultiplier(10)->Range(10, 100000);
BENCHMARK(BM_DSPriorityAddDeleteMin)->RangeMultiplier(10)->Range(10, 10000);

BENCHMARK_MAIN();
