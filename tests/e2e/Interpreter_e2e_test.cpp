// Compiled code on the interpreter's merged steps, end to end: counted loops
// over local variables and arrays past the first row, and events that run
// inside other events with and without local variables of their own, each
// keeping its own; and scripts with local variables as games write them.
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
         b.On(inner, EVENT_CREATE, 0, R"(var k; k = 7; show_debug_message("inner " + string(k));)");
         int plain = b.Object("obj_plain");
         // no local variable of its own
         b.On(plain, EVENT_CREATE, 0, R"(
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
    {"ScriptsKeepTheirLocalsForTheWholeCall",
     [](GameBuilder& b) {
         int mark = b.Object("obj_mark");
         b.On(mark, EVENT_CREATE, 0, "");
         b.Script("scr_keep", "var a; a = argument0; if (a > 0) scr_keep(a - 1); return a;");
         b.Script("scr_args", R"(var n, i, s; n = argument_count; s = "";
             for (i = 0; i < n; i += 1) s += string(argument[i]);
             return s + "/" + string(n);)");
         b.Script("scr_with", "var c; c = 0; with (obj_mark) c += x; return c;");
         b.Script("scr_text", "var t; t = string(argument0); t += t; return t;");
         b.Script("scr_fib", "var n; n = argument0; if (n < 2) return n; return scr_fib(n - 1) + scr_fib(n - 2);");
         // more locals than a call's frame has slots for
         b.Script("scr_many", "var t, v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20, v21, v22, v23, v24, v25, v26, v27, v28, v29; t = 0; v0 = argument0 + 0; v1 = argument0 + 1; v2 = argument0 + 2; v3 = argument0 + 3; v4 = argument0 + 4; v5 = argument0 + 5; v6 = argument0 + 6; v7 = argument0 + 7; v8 = argument0 + 8; v9 = argument0 + 9; v10 = argument0 + 10; v11 = argument0 + 11; v12 = argument0 + 12; v13 = argument0 + 13; v14 = argument0 + 14; v15 = argument0 + 15; v16 = argument0 + 16; v17 = argument0 + 17; v18 = argument0 + 18; v19 = argument0 + 19; v20 = argument0 + 20; v21 = argument0 + 21; v22 = argument0 + 22; v23 = argument0 + 23; v24 = argument0 + 24; v25 = argument0 + 25; v26 = argument0 + 26; v27 = argument0 + 27; v28 = argument0 + 28; v29 = argument0 + 29; if (argument0 > 0) t = scr_many(argument0 - 1); t += v0; t += v1; t += v2; t += v3; t += v4; t += v5; t += v6; t += v7; t += v8; t += v9; t += v10; t += v11; t += v12; t += v13; t += v14; t += v15; t += v16; t += v17; t += v18; t += v19; t += v20; t += v21; t += v22; t += v23; t += v24; t += v25; t += v26; t += v27; t += v28; t += v29; return t;");
         b.Room("rm", R"(
             var s, i, r;
             instance_create(3, 0, obj_mark);
             instance_create(4, 0, obj_mark);
             show_debug_message(string(scr_keep(4)));
             show_debug_message(scr_args(1, "b", 3));
             show_debug_message(string(scr_with()));
             show_debug_message(scr_text(12));
             show_debug_message(string(scr_fib(15)));
             show_debug_message(string(scr_many(2)));
             s = 0;
             for (i = 0; i < 1000; i += 1) s += scr_keep(i mod 3);
             show_debug_message(string(s));)");
     },
     {"4", "1b3/3", "7", "1212", "610", "1395", "999"}},
    // Arguments as games use them: all sixteen, fewer passed than read, a
    // slot written past those passed, a passed one written, texts passed
    // down a recursion deep enough to grow the stack, reads inside a
    // with-block, and script_execute.
    {"ScriptsReadTheArgumentsTheirCallerPassed",
     [](GameBuilder& b) {
         int mark = b.Object("obj_mark");
         b.On(mark, EVENT_CREATE, 0, "");
         b.Script("scr_count", "return argument_count;");
         b.Script("scr_last", "return argument[argument_count - 1];");
         b.Script("scr_read5", "return argument5;");
         b.Script("scr_past", "var r; argument[5] = 7; r = scr_read5(1); return argument5 * 10 + r + argument_count * 1000;");
         b.Script("scr_own", "argument0 += 1; return argument0;");
         b.Script("scr_deep", R"(var r; if (argument0 > 0) r = scr_deep(argument0 - 1, argument1 + "x", argument[2] + "x");
             else r = 0; if (argument1 != argument2) return -1000000; return r + string_length(argument1);)");
         b.Script("scr_inwith", "var n; n = 0; with (obj_mark) n += argument0 + x; return n;");
         b.Room("rm", R"(
             instance_create(3, 0, obj_mark);
             instance_create(4, 0, obj_mark);
             show_debug_message(string(scr_count(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)) + " "
                 + string(scr_last(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, "p")));
             show_debug_message(string(scr_read5(1, 2)) + " " + string(scr_count()));
             show_debug_message(string(scr_past(1, 2)));
             show_debug_message(string(scr_own(4)) + " " + string(scr_own(0)));
             show_debug_message(string(scr_deep(300, "", "")));
             show_debug_message(string(scr_inwith(10)));
             show_debug_message(string(script_execute(scr_past, "a")) + " " + string(script_execute(scr_last, 1, "q")));)");
     },
     {"16 p", "0 0", "2070", "5 1", "45150", "27", "1070 q"}},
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
    // The same past a megabyte, where a text grown by appends moves into
    // memory of its own and grows there: 8 MB by doubling, then 50 appends
    // of 100,000 characters, a second local and a map holding earlier texts.
    {"LargeTextsGrowWhileEveryOtherHolderKeepsItsOwn",
     [](GameBuilder& b) {
         b.Room("rm", R"(
             var s, keep, c, m;
             s = "ab";
             repeat (19) s += s;
             keep = s;
             repeat (3) s += s;
             m = ds_map_create();
             ds_map_add(m, "k", s);
             c = "0123456789";
             repeat (4) c = c + c + c + c + c + c + c + c + c + c;
             repeat (50) s += c;
             keep += "!";
             show_debug_message(string(string_length(s)) + " " + string(string_length(keep)) + " "
                 + string(string_length(ds_map_find_value(m, "k"))));
             show_debug_message(string_copy(s, 8388607, 4) + " " + string_copy(s, string_length(s) - 2, 3) + " "
                 + string_copy(keep, 1048575, 3) + " " + string_copy(ds_map_find_value(m, "k"), 8388607, 2));)");
     },
     {"13388608 1048577 8388608", "ab01 789 ab! ab"}},
};

class InterpreterRuns : public ::testing::TestWithParam<GameCase> {};
TEST_P(InterpreterRuns, PrintWhatTheScriptsCompute) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Interpreter, InterpreterRuns, ::testing::ValuesIn(kRuns), CaseName);

} // namespace
