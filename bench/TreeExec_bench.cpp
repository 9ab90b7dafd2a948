// The tree executor (-oldexec) beside the byte-code interpreter on the
// interpreter benchmark's five programs, each compiled from the same source
// text both ways and run for the same instance:
//   fib      recursive fib(27) through script calls
//   loop     a 10,000,000-step numeric loop on local variables
//   concat   a 20,000-step loop appending one character to a string
//   array    filling and summing a 30,000-element array (the tree executor
//            refuses an index of 32000 or more, so not 100,000 here)
//   builtin  a 1,000,000-step loop calling a built-in function
// BM_<case>/0 runs the byte code, BM_<case>/1 the syntax tree.
#include "BenchPrograms.h"
#include "base/MemoryManager.h"
#include "runner/world/Instance_Scratch.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Constant.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VM_Error.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Abs(SValue* result, CInstance*, CInstance*, int32_t, SValue* args) { SValue_SetReal(result, std::fabs(args[0].val)); }

void StringLength(SValue* result, CInstance*, CInstance*, int32_t, SValue* args)
{
    SValue_SetReal(result, args[0].str ? (double)std::strlen(args[0].str) : 0);
}

CInstance* s_Self = nullptr;

// fib as a script compiled for each executor: "fib" to byte code, "fib_tree"
// to a tree (each calls itself).
void AddFib(const char* name, bool tree)
{
    g_UseByteCode = !tree;
    std::string text = std::string("if (argument0 < 2) return argument0; return ") + name + "(argument0 - 1) + " +
                       name + "(argument0 - 2);";
    CScript* script = new CScript(name);
    script->m_pText = MemStrDup(text.c_str());
    Script_Add(script, name);
    if (!script->Compile()) {
        std::fprintf(stderr, "%s does not compile: %s\n", name, g_CodeErrorText ? g_CodeErrorText : "");
        std::abort();
    }
}

void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    Variable_RegisterBuiltIn("argument0", Variable_ArgumentGetter(0), nullptr);
    Code_Function_Register("abs", Abs, 1, 0);
    Code_Function_Register("string_length", StringLength, 1, 0);
    Code_Constant_InitBuiltIn(false);
    VM_Init();
    Runner_InstallScriptHost();
    Variable_InitGlobals();
    AddFib("fib", false);
    AddFib("fib_tree", true);
    g_UseByteCode = true;
    s_Self = Instance_CreateScratch();
}

// Compiles the program for the executor the argument names and runs it.
void BenchText(benchmark::State& state, std::string text, double expect)
{
    Setup();
    const bool tree = state.range(0) != 0;
    if (tree)
        for (size_t at; (at = text.find("fib(")) != std::string::npos;) text.replace(at, 4, "fib_tree(");
    g_UseByteCode = !tree;
    CCode code(text.c_str(), false);
    if (!code.Compile("bench")) {
        state.SkipWithError((std::string("compile error ") + (g_CodeErrorText ? g_CodeErrorText : "")).c_str());
        g_UseByteCode = true;
        return;
    }
    double got = 0;
    for (auto _ : state) {
        SValue result = SValue_Real(0);
        Code_Exec_Run(s_Self, s_Self, &code, &result);
        got = result.val;
        SValue_Free(&result);
    }
    g_UseByteCode = true;
    if (got != expect) state.SkipWithError(("wrong result " + std::to_string(got)).c_str());
    state.SetLabel(tree ? "tree" : "byte code");
}

void BM_fib(benchmark::State& state) { BenchText(state, bench_programs::kFib, bench_programs::kFibResult); }

void BM_loop(benchmark::State& state) { BenchText(state, bench_programs::kLoop, bench_programs::kLoopResult); }

void BM_concat(benchmark::State& state) { BenchText(state, bench_programs::kConcat, bench_programs::kConcatResult); }

void BM_array(benchmark::State& state)
{
    BenchText(state, bench_programs::Array(30000).c_str(), bench_programs::ArrayResult(30000));
}

void BM_builtin(benchmark::State& state) { BenchText(state, bench_programs::kBuiltin, bench_programs::kBuiltinResult); }

} // namespace

BENCHMARK(BM_fib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_concat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_array)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_builtin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
