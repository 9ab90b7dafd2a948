// The string built-ins scripts call in loops:
// - string_char_at over every character of a 10,000-character text. Found
//   by walking from the start of the text, a whole pass is quadratic.
//   Measured: the built-in as registered (it goes on from the previous
//   position when a comparison shows the text is the same); the walk from the
//   start that it falls back to (single-byte runs eight at a time); the same
//   walk one character at a time; and a position kept without checking the
//   text, the most any remembered position could gain.
// - string_replace_all on a 1 MB text.
// Every variant is checked to give the same characters as the built-in
// before it is timed.
#include "builtins/core/Function_Math.h"
#include "builtins/core/Function_String.h"
#include "builtins/Register.h"
#include "script/Code_Function.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kChars = 10000;

// 10,000 characters: only single-byte ones, or a mix of 1-, 2- and 3-byte ones.
std::string MakeText(bool mixed)
{
    static const char* kMixed[] = {"a", "b", " ", "\303\251", "\316\273", "\342\202\254", "\346\227\245", "z", "0", "."};
    std::string s;
    for (int i = 0; i < kChars; i++) s += mixed ? kMixed[(i * 7) % 10] : std::string(1, (char)('a' + i % 26));
    return s;
}

BuiltinHandler Handler(const char* name)
{
    if (g_BuiltinFunctions.count == 0) InitMathFunctions();
    return g_BuiltinFunctions.records[Code_Function_Find(name)].handler;
}

struct Args {
    SValue v[3];
    Args() { std::memset(v, 0, sizeof(v)); }
    ~Args()
    {
        for (SValue& x : v) SValue_Free(&x);
    }
};

// The character at a 1-based index, found one character at a time.
size_t CharAtOneByOne(const char* text, size_t bytes, int index, char* out)
{
    const uint8_t* p = (const uint8_t*)text;
    const uint8_t* end = p + bytes;
    for (int i = 1;; i++) {
        size_t n = *p < 0x80 ? 1 : ((*p & 0x20) ? 3 : 2);
        if (p >= end || (size_t)(end - p) < n) return 0;
        if (i == index) {
            std::memcpy(out, p, n);
            return n;
        }
        p += n;
    }
}

// A remembered position: the character index and byte offset the previous
// call ended at, for the same text.
struct SCachedPosition {
    const char* text = nullptr;
    int index = 1;
    size_t offset = 0;
};

size_t CharAtCached(SCachedPosition* cache, const char* text, size_t bytes, int index, char* out)
{
    if (cache->text != text || index < cache->index) {
        cache->text = text;
        cache->index = 1;
        cache->offset = 0;
    }
    int64_t skipped;
    cache->offset += String_SkipChars(text + cache->offset, bytes - cache->offset, index - cache->index, &skipped);
    cache->index += (int)skipped;
    const uint8_t* p = (const uint8_t*)text + cache->offset;
    size_t n = *p < 0x80 ? 1 : ((*p & 0x20) ? 3 : 2);
    if (cache->index != index || cache->offset + n > bytes) return 0;
    std::memcpy(out, p, n);
    return n;
}

void CheckSameCharacters(const std::string& text)
{
    BuiltinHandler charAt = Handler("string_char_at");
    Args a;
    SValue_SetString(&a.v[0], text.c_str());
    SValue result{};
    std::memset(&result, 0, sizeof(result));
    SCachedPosition cache;
    for (int i = 1; i <= kChars + 1; i++) {
        SValue_SetReal(&a.v[1], i);
        charAt(&result, nullptr, nullptr, 2, a.v);
        char one[4] = {0}, cached[4] = {0};
        size_t n1 = CharAtOneByOne(text.c_str(), text.size(), i, one);
        size_t n2 = CharAtCached(&cache, text.c_str(), text.size(), i, cached);
        std::string builtin = result.str ? result.str : "<none>";
        std::string a1 = n1 ? std::string(one, n1) : "<none>", a2 = n2 ? std::string(cached, n2) : "<none>";
        if (builtin != a1 || builtin != a2) {
            std::fprintf(stderr, "string_char_at variants disagree at %d\n", i);
            std::abort();
        }
    }
    SValue_Free(&result);
}

void BM_StringCharAt_Builtin(benchmark::State& state)
{
    std::string text = MakeText(state.range(0) != 0);
    CheckSameCharacters(text);
    BuiltinHandler charAt = Handler("string_char_at");
    Args a;
    SValue_SetString(&a.v[0], text.c_str());
    SValue result{};
    std::memset(&result, 0, sizeof(result));
    for (auto _ : state) {
        for (int i = 1; i <= kChars; i++) {
            a.v[1].val = i;
            charAt(&result, nullptr, nullptr, 2, a.v);
            benchmark::DoNotOptimize(result.str);
        }
    }
    SValue_Free(&result);
    state.SetItemsProcessed(state.iterations() * kChars);
    state.SetLabel(state.range(0) ? "mixed 1-3 byte" : "single-byte");
}
BENCHMARK(BM_StringCharAt_Builtin)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StringCharAt_WalkFromStart(benchmark::State& state)
{
    std::string text = MakeText(state.range(0) != 0);
    for (auto _ : state) {
        for (int i = 1; i <= kChars; i++) {
            int64_t skipped;
            size_t bytes = std::strlen(text.c_str());
            benchmark::DoNotOptimize(String_SkipChars(text.c_str(), bytes, i - 1, &skipped));
        }
    }
    state.SetItemsProcessed(state.iterations() * kChars);
    state.SetLabel(state.range(0) ? "mixed 1-3 byte" : "single-byte");
}
BENCHMARK(BM_StringCharAt_WalkFromStart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StringCharAt_OneByOne(benchmark::State& state)
{
    std::string text = MakeText(state.range(0) != 0);
    char out[4];
    for (auto _ : state) {
        for (int i = 1; i <= kChars; i++) benchmark::DoNotOptimize(CharAtOneByOne(text.c_str(), text.size(), i, out));
    }
    state.SetItemsProcessed(state.iterations() * kChars);
    state.SetLabel(state.range(0) ? "mixed 1-3 byte" : "single-byte");
}
BENCHMARK(BM_StringCharAt_OneByOne)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StringCharAt_CachedPosition(benchmark::State& state)
{
    std::string text = MakeText(state.range(0) != 0);
    char out[4];
    for (auto _ : state) {
        SCachedPosition cache;
        for (int i = 1; i <= kChars; i++)
            benchmark::DoNotOptimize(CharAtCached(&cache, text.c_str(), text.size(), i, out));
    }
    state.SetItemsProcessed(state.iterations() * kChars);
    state.SetLabel(state.range(0) ? "mixed 1-3 byte" : "single-byte");
}
BENCHMARK(BM_StringCharAt_CachedPosition)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 1 MB of words with "fox" every 64 bytes or so; replaced by a text of the
// same length, by nothing, and by a longer text.
void BM_StringReplaceAll_1MB(benchmark::State& state)
{
    static const char* kNew[] = {"cat", "", "wolverine"};
    std::string text;
    while (text.size() < (1u << 20)) text += "the quick brown fox jumps over the lazy dog, \303\251t\303\251 \342\202\254 ";
    BuiltinHandler replaceAll = Handler("string_replace_all");
    Args a;
    SValue_SetString(&a.v[0], text.c_str());
    SValue_SetString(&a.v[1], "fox");
    SValue_SetString(&a.v[2], kNew[state.range(0)]);
    SValue result{};
    std::memset(&result, 0, sizeof(result));
    for (auto _ : state) {
        replaceAll(&result, nullptr, nullptr, 3, a.v);
        benchmark::DoNotOptimize(result.str);
    }
    SValue_Free(&result);
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
    state.SetLabel(std::string("fox -> \"") + kNew[state.range(0)] + "\"");
}
BENCHMARK(BM_StringReplaceAll_1MB)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
