// Compiled code on the interpreter's merged steps, end to end: counted loops
// over local variables and arrays past the first row, and events that run
// inside other events with and without local variables of their own, each
// keeping its own.
#include "GameBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

const GameCase kRuns[] = {
    {"LoopsOverLocalArraysPastTheFirstRow",
     [](GameBuilder& b) {
         b.Room("rm", R"(
             var a, i, s;
             i = 0;
             while (i < 40000) { a[i] = i; i += 1; }
             s = 0;
             i = 0;
             while (i < 40000) { s += a[i]; i += 1; }
             show_debug_message(string(s) + " " + string(i) + " " + string(a[31999]) + " " + string(a[32000]));
             i = 0.5;
             while (i < 3) { i += 1; }
             show_debug_message(string(i));)");
     },
     {"799980000 40000 31999 32000", "3.50"},
     nullptr,
     "at position 36: Array index >= 32000"},
    {"NestedEventsKeepTheirOwnLocals",
     [](GameBuilder& b) {
         int inner = b.Object("obj_inner");
         b.On(inner, EV_CREATE, 0, R"(var k; k = 7; show_debug_message("inner " + string(k));)");
         int plain = b.Object("obj_plain");
         // no local variable of its own
         b.On(plain, EV_CREATE, 0, R"(
             show_debug_message("plain " + string(x));
             instance_create(0, 0, obj_inner);
             show_debug_message("plain again " + string(x));)");
         b.Room("rm", R"(
             var n;
             n = 3;
             instance_create(5, 0, obj_plain);
             n += 1;
             instance_create(6, 0, obj_inner);
             show_debug_message("room " + string(n));)");
     },
     {"plain 5", "inner 7", "plain again 5", "inner 7", "room 4"}},
    // A text built by doubling and appends, held meanwhile by another local,
    // a map, a list, an array and an instance variable: each holder keeps
    // the text it was given while the local goes on growing.
    {"TextsGrowWhileEveryOtherHolderKeepsItsOwn",
     [](GameBuilder& b) {
         b.Room("rm", R"(
             var s, keep, m, l, a;
             s = "ab";
             repeat (10) s += s;
             keep = s;
             m = ds_map_create();
             ds_map_add(m, "k", s);
             l = ds_list_create();
             ds_list_add(l, s);
             a[0] = s;
             held = s;
             repeat (100) s += "xyz";
             s = s + "!";
             held += "?";
             show_debug_message(string(string_length(s)) + " " + string(string_length(keep)) + " "
                 + string(string_length(ds_map_find_value(m, "k"))) + " "
                 + string(string_length(ds_list_find_value(l, 0))) + " " + string(string_length(a[0])) + " "
                 + string(string_length(held)));
             show_debug_message(string_copy(s, 2045, 8) + " " + string_copy(held, 2046, 4) + " "
                 + string_copy(ds_map_find_value(m, "k"), 2045, 8));)");
     },
     {"2349 2048 2048 2048 2048 2049", "ababxyzx bab? abab"}},
};

class InterpreterRuns : public ::testing::TestWithParam<GameCase> {};
TEST_P(InterpreterRuns, PrintWhatTheScriptsCompute) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Interpreter, InterpreterRuns, ::testing::ValuesIn(kRuns), CaseName);

} // namespace
