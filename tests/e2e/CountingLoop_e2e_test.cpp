// Counting loops as games write them ("for (i = 0; i < n; i += 1)" and the
// same as a while), end to end on both executors: the byte-code interpreter
// runs the usual shape (a local or instance counter compared with a bound
// and stepped by a constant) on its own fast path, which must give what the
// instructions give one by one whenever the loop leaves that shape: the body
// changes the counter or the bound, the counter takes a string or a value
// that is no real, the step is fractional, break and continue, a counter
// that a called script changes, in a script called at depth. Every row must
// print the same lines on the tree executor (-oldexec).
#include "GameBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

class CountingLoop : public ::testing::TestWithParam<GameCase> {};

TEST_P(CountingLoop, PrintsWhatTheInstructionsGiveOneByOne) { RunCase(GetParam()); }

// A row whose whole game is its room's creation code.
#define ROOM_ONLY(code) [](GameBuilder& b) { b.Room("rm", std::string(code)); }

const GameCase kLoops[] = {
    {"LocalCounterAndConstantBound",
     ROOM_ONLY("var s, i; s = 0; for (i = 0; i < 10; i += 1) s += i; show_debug_message(string(s) + \" \" + "
               "string(i)); s = 0; i = 0; while (i < 10) { s += i; i += 1; } show_debug_message(string(s) + \" \" + "
               "string(i));"),
     {"45 10", "45 10"}},
    {"EveryComparisonAndDirection",
     ROOM_ONLY("var n, i; n = 0; for (i = 0; i <= 10; i += 2) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i)); n = 0; for (i = 10; i > 0; i -= 3) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i)); n = 0; for (i = 10; i >= 0; i -= 5) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i)); n = 0; for (i = 0; i != 6; i += 2) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i)); n = 0; for (i = 1; i < 100; i *= 3) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i)); n = 0; for (i = 0; i < 0; i += 1) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i));"),
     {"6 12", "4 -2", "3 -5", "3 6", "5 243", "0 0"}},
    {"BodyChangesTheCounter",
     ROOM_ONLY("var s, i; s = 0; for (i = 0; i < 10; i += 1) { if (i == 3) i = 7; s += i; } "
               "show_debug_message(string(s) + \" \" + string(i)); s = 0; for (i = 0; i < 10; i += 1) { i -= 0.5; "
               "s += 1; } show_debug_message(string(s) + \" \" + string(i));"),
     {"27 10", "20 10"}},
    {"BodyChangesTheBound",
     ROOM_ONLY("var s, i, n; s = 0; n = 5; for (i = 0; i < n; i += 1) { if (i == 2) n = 8; s += i; } "
               "show_debug_message(string(s) + \" \" + string(i) + \" \" + string(n)); s = 0; n = 10; "
               "for (i = 0; i < n; i += 1) { n -= 1; s += 1; } show_debug_message(string(s) + \" \" + string(i));"),
     {"28 8 8", "5 5"}},
    {"CounterTakesAString",
     ROOM_ONLY("var i, n; n = 0; for (i = 0; i < 5; i += 1) { if (i == 2) { i = \"two\"; break; } n += 1; } "
               "show_debug_message(i + \" \" + string(n)); for (i = \"\"; string_length(i) < 3; i += \"ab\") n += 1; "
               "show_debug_message(i + \" \" + string(n));"),
     {"two 2", "abab 4"}},
    // The tree executor does not compare a 64-bit integer with a real.
    {"CounterOfAnotherKind",
     ROOM_ONLY("var i, n; n = 0; for (i = int64(0); i < 4; i += 1) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i) + \" \" + string(is_int64(i)));"),
     {"4 4 1"}, nullptr, "Cannot compare arguments."},
    {"FractionalStepAndStart",
     ROOM_ONLY("var i, n; n = 0; for (i = 0; i < 1; i += 0.25) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i)); n = 0; for (i = 0.5; i < 3; i += 1) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i)); n = 0; for (i = 0; i < 1; i += 0.3) n += 1; show_debug_message(string(n) + \" \" + "
               "string(i));"),
     {"4 1", "3 3.50", "4 1.20"}},
    {"BreakAndContinue",
     ROOM_ONLY("var s, i, j; s = 0; for (i = 0; i < 10; i += 1) { if (i == 2) continue; if (i == 6) break; "
               "s += i; } show_debug_message(string(s) + \" \" + string(i)); s = 0; i = 0; while (i < 10) { i += 1; "
               "if (i mod 2 == 0) continue; s += i; } show_debug_message(string(s) + \" \" + string(i)); s = 0; "
               "for (i = 0; i < 4; i += 1) for (j = 0; j < i; j += 1) { if (j == 2) break; s += 1; } "
               "show_debug_message(string(s) + \" \" + string(i) + \" \" + string(j));"),
     {"13 6", "25 10", "5 4 2"}},
    {"InstanceCounterChangedByACalledScript",
     [](GameBuilder& b) {
         b.Script("scr_skip", "if (cnt == 2) cnt += 3; return cnt;");
         b.Room("rm", std::string("n = 0; s = 0; for (cnt = 0; cnt < 10; cnt += 1) { s += scr_skip(); n += 1; } "
                                  "show_debug_message(string(n) + \" \" + string(s) + \" \" + string(cnt)); "
                                  "lim = 3; n = 0; for (k = 0; k < lim; k += 1) { n += 1; if (k == 1) lim = 6; } "
                                  "show_debug_message(string(n) + \" \" + string(k));"));
     },
     {"7 36 10", "6 6"}},
    {"InScriptsAtDepth",
     [](GameBuilder& b) {
         // Each level counts to its argument with a local counter, then
         // recurses: the counters of the levels below stay their own.
         b.Script("scr_tri", "var i, s; s = 0; for (i = 0; i < argument0; i += 1) s += 1; if (argument0 <= 0) "
                             "return 0; return s + scr_tri(argument0 - 1) + (i - argument0);");
         b.Room("rm", std::string("show_debug_message(scr_tri(10)); show_debug_message(scr_tri(300));"));
     },
     {"55", "45150"}},
};

INSTANTIATE_TEST_SUITE_P(Loops, CountingLoop, ::testing::ValuesIn(kLoops), CaseName);

} // namespace
