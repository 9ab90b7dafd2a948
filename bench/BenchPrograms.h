// The interpreter benchmarks' programs as source text, shared by the
// byte-code and tree-executor benchmarks so both run the same code, with
// the value each must return.
#pragma once

#include <string>

namespace bench_programs {

// fib is a script of the benchmark's game: fib(27).
inline const char* const kFib = "return fib(27);";
inline constexpr double kFibResult = 196418;

inline const char* const kLoop = "var s, i; s = 0; i = 0; while (i < 10000000) { s += i; i += 1; } return s;";
inline constexpr double kLoopResult = 49999995000000.0;

// The same loop as a C-style for (the compiler makes the same code of both).
inline const char* const kLoopFor = "var s, i; s = 0; for (i = 0; i < 10000000; i += 1) s += i; return s;";

inline const char* const kConcat =
    "var s, i; s = \"\"; i = 0; while (i < 20000) { s += \"x\"; i += 1; } return string_length(s);";
inline constexpr double kConcatResult = 20000;

// Fills a local array of n elements and sums it: n * (n - 1) / 2.
inline std::string Array(int n)
{
    const std::string count = std::to_string(n);
    return "var a, i, s; i = 0; while (i < " + count + ") { a[i] = i; i += 1; } s = 0; i = 0; while (i < " + count +
           ") { s += a[i]; i += 1; } return s;";
}
inline double ArrayResult(int n) { return (double)n * (double)(n - 1) / 2; }

inline const char* const kBuiltin =
    "var s, i; s = 0; i = 0; while (i < 1000000) { s += abs(-i); i += 1; } return s;";
inline constexpr double kBuiltinResult = 499999500000.0;

// Script calls as games write them: a loop calling a script of two
// arguments whose body has 0, 1 or 2 "var" locals (scripts call0, call1,
// call2 of the benchmark's game), and fib whose script copies its argument
// into a local first (script fibv).
inline constexpr int kCallCount = 1000000;
inline const char* const kCallScript[3] = {
    "return argument0 + argument1;",
    "var a; a = argument0 + argument1; return a;",
    "var a, b; a = argument0; b = argument1; return a + b;",
};
inline const char* const kCallLoop[3] = {
    "var s, i; s = 0; i = 0; while (i < 1000000) { s += call0(i, 1); i += 1; } return s;",
    "var s, i; s = 0; i = 0; while (i < 1000000) { s += call1(i, 1); i += 1; } return s;",
    "var s, i; s = 0; i = 0; while (i < 1000000) { s += call2(i, 1); i += 1; } return s;",
};
inline constexpr double kCallResult = 500000500000.0;
// The loop of the call rows with the call's work done in line: a call's own
// cost is its row less this one.
inline const char* const kCallBase =
    "var s, i; s = 0; i = 0; while (i < 1000000) { s += i + 1; i += 1; } return s;";

inline const char* const kFibVarScript =
    "var n; n = argument0; if (n < 2) return n; return fibv(n - 1) + fibv(n - 2);";
inline const char* const kFibVar = "return fibv(27);";
inline const char* const kFibVar30 = "return fibv(30);";
inline constexpr double kFib30Result = 832040;

// A 64 MiB text built by doubling 16 characters 22 times, then 200 appends
// of a 100,000-character piece (itself built by repeating ten characters).
inline const char* const kBigText =
    "var s, c; s = \"0123456789abcdef\"; repeat (22) s += s; c = \"0123456789\"; "
    "repeat (4) c = c + c + c + c + c + c + c + c + c + c; repeat (200) s += c; return string_length(s);";
inline constexpr double kBigTextResult = 67108864.0 + 200.0 * 100000.0;

} // namespace bench_programs
