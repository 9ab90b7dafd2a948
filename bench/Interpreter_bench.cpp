// The interpreter on five small programs, the same algorithms as
// bench/lua/*.lua (run side by side by bench/vm-vs-lua.sh):
//   fib      recursive fib(27) through script calls
//   loop     a 10,000,000-step numeric loop on local variables
//   loopfor  the same loop written as a C-style for
//   concat   a 20,000-step loop appending one character to a string
//   array    filling and summing a 100,000-element array
//   builtin  a 1,000,000-step loop calling a built-in function
//   call0/1/2  a 1,000,000-step loop "s += callN(i, 1)", the script with
//            0, 1 or 2 "var" locals
//   callbase the loop of the call rows with the call's work in line (a
//            call's own cost is a call row less this one)
//   fibvar   fib(27) whose script starts "var n; n = argument0;"
//   fibvar30 the same at fib(30)
//   bigtext  a 64 MiB text built by doubling, then 200 appends of 100 KB
//            (source text only; bench/text-vs-lua.sh runs it beside Lua)
// BM_<case> compiles its program from source text through the compiler, as a
// game's code is; BM_<case>_asm runs hand-assembled byte code of the same
// loop (double constants), kept as a second row.
#include "Assembler.h"
#include "BenchListing.h"
#include "base/Console.h"
#include "BenchPrograms.h"
#include "base/MemoryManager.h"
#include "runner/hosts/Script_Host.h"
#include "script/Code_Constant.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"
#include "script/VM_LoopPrograms.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void StringLength(SValue* result, CInstance*, CInstance*, int32_t, SValue* args);

void Abs(SValue* result, CInstance*, CInstance*, int32_t, SValue* args) { SValue_SetReal(result, std::fabs(args[0].val)); }

VMBuffer* Assemble(const char* text)
{
    std::string error;
    VMBuffer* code = Assembler_Assemble(text, &error);
    if (!code) {
        std::fprintf(stderr, "assembly failed: %s\n", error.c_str());
        std::abort();
    }
    return code;
}

// A script of the benchmark's game from source text, compiled as a game's are.
void AddScript(const char* name, const char* text)
{
    CScript* script = new CScript(name);
    script->m_pText = MemStrDup(text);
    Script_Add(script, name);
    if (!script->Compile()) {
        std::fprintf(stderr, "%s does not compile: %s\n", name, g_CodeErrorText ? g_CodeErrorText : "");
        std::abort();
    }
    BenchListing_Show(name, script->m_pCode->m_pByteCode);
}

void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    // argument0 and argument1 as the runner registers them.
    Variable_RegisterBuiltIn("argument0", Variable_ArgumentGetter(0), nullptr);
    Variable_RegisterBuiltIn("argument1", Variable_ArgumentGetter(1), nullptr);
    Code_Function_Register("abs", Abs, 1, 0);
    Code_Function_Register("string_length", StringLength, 1, 0);
    Code_Constant_InitBuiltIn(false);
    VM_Init();
    Runner_InstallScriptHost();
    CScript* fib = new CScript(nullptr);
    Script_Add(fib, "fib_asm");
    CCode* code = new CCode((const char*)nullptr, false);
    code->SetName("fwl_Script_fib_asm");
    std::string fibText = VMProgram_FibScript();
    for (size_t at; (at = fibText.find("call fib 1")) != std::string::npos;) fibText.replace(at, 10, "call fib_asm 1");
    code->SetByteCode(Assemble(fibText.c_str()), nullptr);
    fib->m_pCode = code;
    // The same script as source text, compiled as a game's scripts are.
    CScript* text = new CScript("fib");
    text->m_pText = MemStrDup("if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);");
    Script_Add(text, "fib");
    if (!text->Compile()) {
        std::fprintf(stderr, "fib does not compile: %s\n", g_CodeErrorText ? g_CodeErrorText : "");
        std::abort();
    }
    BenchListing_Show("script fib", text->m_pCode->m_pByteCode);
    AddScript("fibv", bench_programs::kFibVarScript);
    for (int n = 0; n < 3; n++) AddScript(("call" + std::to_string(n)).c_str(), bench_programs::kCallScript[n]);
}

double RunCode(VMBuffer* code)
{
    SValue result = SValue_Real(0);
    VM_ExecCode("bench", nullptr, nullptr, code, &result, nullptr, nullptr);
    double v = result.val;
    SValue_Free(&result);
    return v;
}

void Check(benchmark::State& state, double got, double expect)
{
    if (got != expect) state.SkipWithError(("wrong result " + std::to_string(got)).c_str());
}

void Bench(benchmark::State& state, const std::string& text, double expect)
{
    Setup();
    VMBuffer* code = Assemble(text.c_str());
    double got = 0;
    for (auto _ : state) got = RunCode(code);
    Check(state, got, expect);
    delete code;
}

// Compiles the program text and runs its byte code in the benchmark's
// loop; false (the run skipped with the compiler's message) when it does
// not compile.
bool RunText(benchmark::State& state, const char* text, double* got)
{
    Setup();
    CCode code(text, false);
    if (!code.Compile("bench") || !code.m_pByteCode) {
        state.SkipWithError((std::string("compile error ") + (g_CodeErrorText ? g_CodeErrorText : "")).c_str());
        return false;
    }
    BenchListing_Show(text, code.m_pByteCode);
    for (auto _ : state) *got = RunCode(code.m_pByteCode);
    return true;
}

// Compiles the program text, runs its byte code and checks its result.
void BenchText(benchmark::State& state, const char* text, double expect)
{
    double got = 0;
    if (RunText(state, text, &got)) Check(state, got, expect);
}

void BM_fib(benchmark::State& state) { BenchText(state, bench_programs::kFib, bench_programs::kFibResult); }

void BM_loop(benchmark::State& state) { BenchText(state, bench_programs::kLoop, bench_programs::kLoopResult); }

void BM_loopfor(benchmark::State& state) { BenchText(state, bench_programs::kLoopFor, bench_programs::kLoopResult); }

void BM_concat(benchmark::State& state) { BenchText(state, bench_programs::kConcat, bench_programs::kConcatResult); }
void BM_bigtext(benchmark::State& state) { BenchText(state, bench_programs::kBigText, bench_programs::kBigTextResult); }

void BM_array(benchmark::State& state)
{
    BenchText(state, bench_programs::Array(100000).c_str(), bench_programs::ArrayResult(100000));
}

void BM_builtin(benchmark::State& state) { BenchText(state, bench_programs::kBuiltin, bench_programs::kBuiltinResult); }

void BM_call0(benchmark::State& state)
{
    BenchText(state, bench_programs::kCallLoop[0], bench_programs::kCallResult);
}

void BM_call1(benchmark::State& state)
{
    BenchText(state, bench_programs::kCallLoop[1], bench_programs::kCallResult);
}

void BM_call2(benchmark::State& state)
{
    BenchText(state, bench_programs::kCallLoop[2], bench_programs::kCallResult);
}

void BM_callbase(benchmark::State& state) { BenchText(state, bench_programs::kCallBase, bench_programs::kCallResult); }

void BM_fibvar(benchmark::State& state) { BenchText(state, bench_programs::kFibVar, bench_programs::kFibResult); }

void BM_fibvar30(benchmark::State& state)
{
    BenchText(state, bench_programs::kFibVar30, bench_programs::kFib30Result);
}

// Any program: the source text in FW_BENCH_SOURCE (its result is not
// checked), for looking at a shape's listing and instruction count.
void BM_source(benchmark::State& state)
{
    const char* text = std::getenv("FW_BENCH_SOURCE");
    if (!text) {
        state.SkipWithError("FW_BENCH_SOURCE not set");
        return;
    }
    double got = 0;
    if (RunText(state, text, &got)) state.counters["result"] = got;
}

void BM_fib_asm(benchmark::State& state)
{
    Bench(state, "push.d 27\nconv.d.v\ncall fib_asm 1\nret.v", 196418);
}

void BM_loop_asm(benchmark::State& state)
{
    Bench(state, VMProgram_Accumulate("push.d 0\npop.v.d local.s", "10000000", "push.v local.i\nadd.v.v"),
          49999995000000.0);
}

void BM_concat_asm(benchmark::State& state)
{
    Bench(state, VMProgram_Accumulate("push.s \"\"\npop.v.s local.s", "20000", "push.s \"x\"\nadd.s.v",
                                      "call string_length 1"),
          20000);
}

void BM_array_asm(benchmark::State& state)
{
    Bench(state, VMProgram_ArrayFillSum("100000"), 4999950000.0);
}

// The same array filled from its last index down: the row is sized once,
// which separates the interpreter's cost from the row's one-element growth.
void BM_array_down(benchmark::State& state)
{
    Bench(state, R"(
        push.d 99999
        pop.v.d local.i
    fill:
        push.v local.i
        push.d 0
        sge.d.v
        bf sum
        push.v local.i
        push.v local.i
        conv.v.i
        pop.v.v local.a[]
        push.v local.i
        push.d 1
        sub.d.v
        pop.v.v local.i
        b fill
    )" + VMProgram_ArraySum("100000"), 4999950000.0);
}

void BM_builtin_asm(benchmark::State& state)
{
    Bench(state, VMProgram_Accumulate("push.d 0\npop.v.d local.s", "1000000", "push.v local.i\nneg.v\ncall abs 1\nadd.v.v"),
          499999500000.0);
}

void StringLength(SValue* result, CInstance*, CInstance*, int32_t, SValue* args)
{
    SValue_SetReal(result, args[0].str ? (double)std::strlen(args[0].str) : 0);
}


} // namespace

BENCHMARK(BM_fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loopfor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_concat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_array)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_builtin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_call0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_call1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_call2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_callbase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fibvar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fibvar30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bigtext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_source)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fib_asm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loop_asm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_concat_asm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_array_asm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_array_down)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_builtin_asm)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
