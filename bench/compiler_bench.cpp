// Compile time of generated scripts: lexer, resolver, parser, folding and
// byte-code generation of N lines with many distinct names and calls. The
// sizes double so that the growth (expected linear) can be read off.
//
//   compiler_bench                          run the benchmarks
//   compiler_bench --write-sources DIR N    write DIR/script.txt and a Lua
//                                           program of the same shape,
//                                           DIR/script.lua, with N lines
//   compiler_bench --compile-once FILE [REPS]
//                                           compile FILE in this fresh process
//                                           REPS times (default 1) and print
//                                           the first compile's CPU time in us,
//                                           the growth of the peak resident
//                                           memory in KB and the page faults it
//                                           took, then the best CPU time in us
//                                           of the compiles after the first
//                                           (the first's again when REPS is 1).
//                                           The file is read before the clock
//                                           starts; bench/lua/compile.lua times
//                                           Lua's compile the same way.
#include "script/compiler/Code_CodeGen.h"
#include "script/compiler/Code_CompileHost.h"
#include "script/compiler/Code_CompileStream.h"
#include "script/compiler/Code_Phase1.h"
#include "script/compiler/Code_Phase2.h"
#include "script/compiler/Code_Phase3.h"
#include "script/compiler/Code_Phase4.h"
#include "base/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The shape of one line, in both languages: an assignment of a call plus
// an indexed read, and every fifth line an if/else with a compound
// assignment and a string.
std::string MakeScript(int lines, bool lua)
{
    std::string out;
    out.reserve((size_t)lines * 48);
    char buf[256];
    for (int i = 0; i < lines; i++) {
        if (i % 5 == 4) {
            if (lua)
                std::snprintf(buf, sizeof buf, "if a%d > %d then b%d = b%d + 1 else c%d = 'str%d' end\n",
                              i % 5000, i, i % 4000, i % 4000, i % 3000, i);
            else
                std::snprintf(buf, sizeof buf, "if (a%d > %d) { b%d += 1 } else { c%d = 'str%d' }\n",
                              i % 5000, i, i % 4000, i % 3000, i);
        } else {
            if (lua)
                std::snprintf(buf, sizeof buf, "a%d = fn%d(b%d, %d) + c%d[%d] * 2.5\n",
                              i % 5000, i % 200, (i * 7) % 4000, i, i % 3000, i % 10);
            else
                std::snprintf(buf, sizeof buf, "a%d = fn%d(b%d, %d) + c%d[%d] * 2.5;\n",
                              i % 5000, i % 200, (i * 7) % 4000, i, i % 3000, i % 10);
        }
        out += buf;
    }
    return out;
}

// Name tables as the engine keeps them: hashed lookups.
struct BenchTables {
    std::unordered_map<std::string, int32_t> functions;
    std::unordered_map<std::string, int32_t> variables;
    std::vector<std::string> strings;
    const char* text = "";
    bool error = false;
};
BenchTables g_Tables;

const char* GetText(CCode*) { return g_Tables.text; }
void ErrorCompile(CCode*, int32_t position, const char* message)
{
    if (!g_Tables.error) std::fprintf(stderr, "compile error at %d: %s\n", position, message);
    g_Tables.error = true;
}
void ClearError() { g_Tables.error = false; }
bool ErrorFlag() { return g_Tables.error; }
bool FunctionResolve(const char* name, int32_t* id)
{
    auto it = g_Tables.functions.find(name);
    *id = it == g_Tables.functions.end() ? -1 : it->second;
    return it != g_Tables.functions.end();
}
int32_t FunctionArgCount(int32_t) { return 2; }
bool ResolveName(const char*, SValue*) { return false; }
int32_t VariableId(const char* name)
{
    // A look-up first, as the engine's variable table does: a name already
    // known costs no allocation (an emplace would make a node every time).
    std::string key(name);
    auto it = g_Tables.variables.find(key);
    if (it != g_Tables.variables.end()) return it->second;
    const int32_t id = 100000 + (int32_t)g_Tables.variables.size();
    g_Tables.variables.emplace(std::move(key), id);
    return id;
}
void DeclareGlobal(int32_t) {}
int32_t StringIndex(const char* text)
{
    g_Tables.strings.emplace_back(text);
    return (int32_t)g_Tables.strings.size() - 1;
}

const SCompileHost BENCH_HOST = {GetText,          ErrorCompile, ClearError, ErrorFlag,     FunctionResolve,
                                 FunctionArgCount, ResolveName,  VariableId, DeclareGlobal, StringIndex};

bool CompileOnce(const std::string& text, int32_t* codeBytes)
{
    g_Tables.text = text.c_str();
    g_Tables.strings.clear();
    STokenList tokens{};
    SResolvedList items{};
    SParseNode root{};
    // The phases in the engine's order, each input freed once read; the
    // program becomes byte code statement by statement, as the engine's does.
    bool ok = Code_Phase1_Tokenize(nullptr, &tokens) && Code_Phase2_ResolveTaking(nullptr, &tokens, &items);
    Code_Phase1_FreeTokens(&tokens);
    CCodeGen gen;
    gen.Init();
    gen.CreateBuffers(16, 16);
    ok = ok && Code_Compile_ProgramStreamed(nullptr, &items, &root, &gen);
    Code_Phase2_Free(&items);
    Code_FreeTree(&root, false);
    *codeBytes = 0;
    if (ok) {
        uint8_t *code, *debug;
        int32_t debugLength;
        gen.TakeBuffers(&code, codeBytes, &debug, &debugLength);
        gen.FreeTypeStack();
        if (code) MemoryManager_Free(code);
        if (debug) MemoryManager_Free(debug);
    }
    return ok;
}

// The process's CPU time (user and system), the clock Lua's os.clock reads.
long long CpuMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void SetUpTables()
{
    Code_Compile_SetHost(&BENCH_HOST);
    for (int i = 0; i < 200; i++) g_Tables.functions["fn" + std::to_string(i)] = i;
}

void BM_Compile(benchmark::State& state)
{
    SetUpTables();
    std::string text = MakeScript((int)state.range(0), false);
    int32_t bytes = 0;
    for (auto _ : state) {
        if (!CompileOnce(text, &bytes)) {
            state.SkipWithError("compile failed");
            return;
        }
    }
    state.SetComplexityN(state.range(0));
    state.counters["lines/s"] = benchmark::Counter((double)state.range(0) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["code bytes"] = bytes;
    state.counters["source bytes"] = (double)text.size();
}
BENCHMARK(BM_Compile)->Arg(6250)->Arg(12500)->Arg(25000)->Arg(50000)->Arg(100000)->MinTime(3.0)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--write-sources") == 0) {
        int lines = std::atoi(argv[3]);
        for (bool lua : {false, true}) {
            std::string path = std::string(argv[2]) + (lua ? "/script.lua" : "/script.txt");
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return 1;
            std::string text = MakeScript(lines, lua);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--compile-once") == 0) {
        FILE* f = std::fopen(argv[2], "rb");
        if (!f) return 1;
        std::string text;
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        std::fclose(f);
        const int reps = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
        SetUpTables();
        int32_t bytes = 0;
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        long long first = CpuMicroseconds();
        bool ok = CompileOnce(text, &bytes);
        first = CpuMicroseconds() - first;
        getrusage(RUSAGE_SELF, &after);
        long long best = first;
        for (int r = 1; r < reps && ok; r++) {
            long long t = CpuMicroseconds();
            ok = CompileOnce(text, &bytes);
            t = CpuMicroseconds() - t;
            if (r == 1 || t < best) best = t;
        }
        std::printf("%lld %ld %ld %lld\n", first, after.ru_maxrss - before.ru_maxrss, after.ru_minflt - before.ru_minflt, best);
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
