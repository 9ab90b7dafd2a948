// Numbers no argument or variable can hold as an integer, in the built
// runner: every built-in function (the editor's actions among them) gets
// each of them in each argument place, and every built-in variable with a
// setter is assigned each of them, read back and left for a frame to use.
// No call may end the run with a sanitizer report, a crash or a hang.
//
// The list of functions is the runner's own ordered list and the list of
// variables its own registration table, so a new built-in joins the sweep
// by itself. Each game logs a marker line before every call; a run that
// ends early (a fatal script error, a call that ended the game or removed
// the calling instance) is resumed after the last marker in a new process,
// and a run that ends in a report names the call after that marker.
#include "e2e/GameBuilder.h"

#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "script/Code_Variable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using e2e::GameBuilder;
using e2e::RunOutcome;

// The numbers, each as the global the sweeping game keeps it in and the
// code that works it out (the source text has no exponents).
struct Hostile {
    const char* name;
    const char* code;
};

const Hostile kHostile[] = {
    {"1e300", "power(10, 300)"},
    {"-1e300", "-power(10, 300)"},
    {"NaN", "power(10, 300) * power(10, 300) - power(10, 300) * power(10, 300)"},
    {"+inf", "power(10, 300) * power(10, 300)"},
    {"-inf", "-power(10, 300) * power(10, 300)"},
    {"2^31", "power(2, 31)"},
    {"-2^31", "-power(2, 31)"},
    {"2^31-1", "power(2, 31) - 1"},
    {"2^31+1", "power(2, 31) + 1"},
    {"-2^31-1", "-power(2, 31) - 1"},
    {"2^32", "power(2, 32)"},
    {"1e10", "power(10, 10)"},
    {"9.2e18", "92 * power(10, 17)"},
    {"-9.2e18", "-92 * power(10, 17)"},
    // Beyond the largest single-precision number.
    {"3.5e38", "35 * power(10, 37)"},
};
constexpr size_t kHostileCount = sizeof kHostile / sizeof kHostile[0];

// Built-ins the sweep leaves out, and why.
struct Skipped {
    const char* name;
    const char* reason;
};

// Whether a table of built-ins names this one.
template <size_t N>
bool Lists(const Skipped (&table)[N], const char* name)
{
    for (const Skipped& s : table)
        if (std::strcmp(s.name, name) == 0) return true;
    return false;
}

const Skipped kSkipped[] = {
    {"sleep", "waits for the number of milliseconds it is given"},
    {"action_sleep", "waits for the number of milliseconds it is given"},
    {"execute_program", "starts a program of the system"},
    {"execute_shell", "starts a program of the system"},
    {"url_open", "hands an address to the system's browser"},
    {"url_open_ext", "hands an address to the system's browser"},
    {"url_open_full", "hands an address to the system's browser"},
    // One sprite a life: an earlier call of the sweep leaves lives at up to
    // 2^31 - 1.
    {"action_draw_life_images", "draws one image for each of up to 2^31 - 1 lives"},
};

// Built-ins that walk toward a goal one step at a time: a goal 2^31 away
// takes that many steps (each with its collision tests), so they get only
// the numbers that are no place at all as a position (NaN, the
// infinities and the reals beyond the single-precision range).
const Skipped kWalks[] = {
    {"mp_linear_path", "builds a path one step at a time"},
    {"mp_linear_path_object", "builds a path one step at a time"},
    {"mp_potential_path", "builds a path one step at a time"},
    {"mp_potential_path_object", "builds a path one step at a time"},
};

// A potential path is walked until it is longer than the distance to the
// goal times its length factor (argument 4): around an obstacle with a
// factor of 1 or more that ends only where the path's length stops growing
// in single precision, millions of steps each with its collision tests. The
// factor gets only the numbers below 1, which end the call at once.
const Skipped kLongWalks[] = {
    {"mp_potential_path", "walks up to its length factor times the distance"},
    {"mp_potential_path_object", "walks up to its length factor times the distance"},
};
constexpr int32_t kLengthFactorPlace = 4;

bool WalksLong(const char* name, int32_t place)
{
    return place == kLengthFactorPlace && Lists(kLongWalks, name);
}

// Whether a number is below 1 (NaN counts: it is no factor of 1 or more).
bool BelowOne(size_t h) { return kHostile[h].name[0] == '-' || std::strcmp(kHostile[h].name, "NaN") == 0; }

// Built-ins that make one particle for each of a count: 2^31 - 1, a count
// in range, asks for that many (a few hundred gigabytes), so they get every
// number but that one.
const Skipped kCounts[] = {
    {"part_particles_create", "makes one particle for each of up to 2^31 - 1"},
    {"part_particles_create_color", "makes one particle for each of up to 2^31 - 1"},
    {"part_particles_create_colour", "makes one particle for each of up to 2^31 - 1"},
};

bool MakesCount(const char* name)
{
    return Lists(kCounts, name);
}

// Whether a number is the largest count in range.
bool LargestCount(size_t h) { return std::strcmp(kHostile[h].name, "2^31-1") == 0; }

bool Walks(const char* name)
{
    return Lists(kWalks, name);
}

// Whether a number is a place a walk can reach (a finite single-precision value).
bool FiniteAsFloat(size_t h)
{
    static const bool finite[] = {false, false, false, false, false, true, true, true,
                                  true,  true,  true,  true,  true,  true,  false};
    static_assert(sizeof finite / sizeof finite[0] == kHostileCount);
    return finite[h];
}

bool IsSkipped(const char* name)
{
    return Lists(kSkipped, name);
}

// One statement of the sweep and what it stands for in a failure.
struct Step {
    std::string code;
    std::string what;
};

// Any number of arguments: the sweep gives three.
constexpr int32_t kVariadicArgs = 3;

// Every built-in with an argument, each number in each place; the other
// arguments are 1 (a scale, a count, or the id of the second resource of
// each kind the game makes).
std::vector<Step> FunctionSteps()
{
    std::vector<Step> steps;
    size_t count = 0;
    const SBuiltinOrderRow* rows = Builtins_Order(&count);
    for (size_t r = 0; r < count; ++r) {
        const SBuiltinOrderRow& row = rows[r];
        if (IsSkipped(row.name)) continue;
        const int32_t argc = row.argc < 0 ? kVariadicArgs : row.argc;
        for (int32_t place = 0; place < argc; ++place) {
            for (size_t h = 0; h < kHostileCount; ++h) {
                if (Walks(row.name) && FiniteAsFloat(h)) continue;
                if (MakesCount(row.name) && LargestCount(h)) continue;
                if (WalksLong(row.name, place) && !BelowOne(h)) continue;
                std::string call = std::string(row.name) + "(";
                for (int32_t a = 0; a < argc; ++a) {
                    if (a) call += ", ";
                    call += a == place ? "global.h_" + std::to_string(h) : "1";
                }
                call += ")";
                steps.push_back({"r = " + call + ";", call + " with " + kHostile[h].name});
            }
        }
    }
    return steps;
}

// The built-in variables with a setter, from the runner's own table.
std::vector<std::string> WritableVariables()
{
    Variable_InitBuiltIns();
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        const SBuiltinVariable& v = g_BuiltinVariables[i];
        if (v.name && v.setter && seen.insert(v.name).second) names.push_back(v.name);
    }
    return names;
}

// The game that runs steps [from, to): a room with views on (the first one
// following the sweeping instance) in a physics world, two sprites, two
// plain objects, and the sweeping instance (persistent, with a sprite and a
// physics body) that makes two resources of each kind in its creation and
// then runs `perFrame` steps in each step event. Each step is preceded by
// its marker line "@<index>"; "@end" follows the last one.
GameBuilder SweepGame(const std::vector<Step>& steps, size_t from, size_t to, size_t perFrame)
{
    GameBuilder b;
    for (int s = 0; s < 2; ++s) {
        fwpack::Sprite sprite;
        sprite.name = "spr_" + std::to_string(s);
        sprite.width = sprite.height = 8;
        sprite.bboxRight = sprite.bboxBottom = 7;
        sprite.precise = false;
        sprite.maskKind = fwpack::MaskKind::Rectangle;
        fwpack::TexturePage page;
        int16_t fields[10] = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8};
        std::memcpy(page.fields, fields, sizeof fields);
        b.game.texturePages.push_back(page);
        sprite.frames.push_back((int32_t)b.game.texturePages.size() - 1);
        b.game.sprites.push_back(sprite);
    }
    b.Object("obj_plain_0");
    b.Object("obj_plain_1");
    b.game.objects[0].sprite = 0;
    b.game.objects[1].sprite = 1;
    const int32_t sweeper = b.Object("obj_sweep", -100, 0, true);
    b.game.objects[(size_t)sweeper].sprite = 0;

    // Only the first instance sets up: a copy of it (instance_copy), an
    // instance changed into it (instance_change) or one made of its object
    // neither starts the sweep over nor runs its steps.
    std::string create = "if (instance_number(obj_sweep) > 1) exit;\nglobal.sweeper = id;\n";
    for (size_t h = 0; h < kHostileCount; ++h)
        create += "global.h_" + std::to_string(h) + " = " + kHostile[h].code + ";\n";
    create +=
        "global.busy = 0; global.chunk = 0; r = 0;\n"
        "f = physics_fixture_create(); physics_fixture_set_box_shape(f, 4, 4);\n"
        "physics_fixture_set_density(f, 1); physics_fixture_bind(f, id);\n"
        "for (k = 0; k < 2; k += 1) {\n"
        "  ds_list_create(); ds_map_create(); ds_grid_create(4, 4); ds_stack_create(); ds_queue_create();\n"
        "  ds_priority_create(); buffer_create(64, buffer_grow, 1); surface_create(8, 8);\n"
        "  part_system_create(); part_type_create(); part_emitter_create(0); path_add();\n"
        "  audio_emitter_create(); vertex_create_buffer(); physics_fixture_create();\n"
        "  mp_grid_create(0, 0, 4, 4, 8, 8); audio_create_sync_group(false);\n"
        "}\n";
    b.On(sweeper, EVENT_CREATE, 0, create);

    // The steps, a run of them per frame; a step that performs this event
    // again while it runs finds it busy.
    std::string step = "if (global.busy || id != global.sweeper) exit;\nglobal.busy = 1;\nc = global.chunk;\nglobal.chunk += 1;\n";
    size_t chunk = 0;
    for (size_t at = from; at < to; at += perFrame, ++chunk) {
        step += (chunk ? "else if (c == " : "if (c == ") + std::to_string(chunk) + ") {\n";
        for (size_t i = at; i < std::min(to, at + perFrame); ++i)
            step += "show_debug_message(\"@" + std::to_string(i) + "\");\n" + steps[i].code + "\n";
        step += "}\n";
    }
    step += "else if (c == " + std::to_string(chunk) + ") {\nshow_debug_message(\"@end\");\ngame_end();\n}\n";
    step += "global.busy = 0;\n";
    b.On(sweeper, EVENT_STEP, ev_step_normal, step);

    const int32_t room = b.Room("rm_sweep", std::nullopt);
    fwpack::Room& r = b.game.rooms[(size_t)room];
    r.width = 320;
    r.height = 240;
    r.physics = true;
    r.pixelsToMetres = 0.1f;
    r.flags = 1;  // views on
    fwpack::RoomView v;
    v.visible = true;
    v.wview = v.wport = 160;
    v.hview = v.hport = 120;
    v.object = sweeper;
    r.views.push_back(v);
    r.views.push_back(v);
    b.Place(room, sweeper, 40, 40);
    b.Place(room, 0, 60, 60);
    b.Room("rm_other", std::nullopt);
    return b;
}

// The marker index of the last "@<index>" line of the output, or -1.
long LastMarker(const std::string& output, bool* ended)
{
    *ended = false;
    long last = -1;
    for (const std::string& line : e2e::Lines(output)) {
        if (line == "@end") *ended = true;
        else if (line.size() > 1 && line[0] == '@' && std::isdigit((unsigned char)line[1]))
            last = std::stol(line.substr(1));
    }
    return last;
}

bool HasReport(const RunOutcome& r)
{
    return r.err.find("runtime error:") != std::string::npos || r.err.find("Sanitizer") != std::string::npos;
}

// Runs steps [from, to) in as many processes as it takes: a run that ends
// before "@end" resumes after its last marker. A run stopped by the time
// limit after its first step resumes at the step it was in, however slow the
// machine; only a step that outlasts a whole run of its own is a hang. A
// report, a crash or a hang fails the test naming the step after the last
// marker, and the sweep goes on after that step.
void Sweep(const std::vector<Step>& steps, size_t from, size_t to, size_t perFrame)
{
    size_t at = from;
    int runs = 0;
    struct Count {
        size_t from, to;
        int* runs;
        ~Count() { std::printf("steps %zu to %zu: %d runs\n", from, to, *runs); }
    } count{from, to, &runs};
    while (at < to) {
        ++runs;
        GameBuilder b = SweepGame(steps, at, to, perFrame);
        const size_t frames = (to - at + perFrame - 1) / perFrame + 10;
        RunOutcome r = b.Run({"-frames", std::to_string(frames)});
        bool ended = false;
        const long last = LastMarker(r.output, &ended);
        std::printf("run from %zu: last step %ld%s%s%s\n", at, last, last >= 0 ? " " : "",
                    last >= 0 ? steps[(size_t)last].what.c_str() : "", ended ? ", ended" : "");
        const bool crashed = r.finished && r.exitCode < 0;
        if (!r.finished && !HasReport(r) && last > (long)at) {
            at = (size_t)last;
            continue;
        }
        if (HasReport(r) || !r.finished || crashed) {
            const std::string what = last < (long)at ? "the set-up before " + steps[at].what : steps[(size_t)last].what;
            ADD_FAILURE() << (HasReport(r) ? "report" : !r.finished ? "no end in time" : "crash") << " at " << what
                          << "\n" << r.err.substr(0, 6000);
            if (last < (long)at) return;  // the game itself fails
        }
        if (ended) return;
        if (last < (long)at) {
            ADD_FAILURE() << "no step ran from " << steps[at].what << "\n" << r.output.substr(0, 4000) << r.err;
            return;
        }
        at = (size_t)last + 1;
    }
}

// ---- numbers kept and used later ----------------------------------------------------------------

const e2e::GameCase kKeptNumbers[] = {
    // An entry added to a room keeps the nearest 32-bit position: 2^31 - 1
    // is 2^31 as a single-precision number, one beyond the range.
    {"RoomEntryBeyondTheRangeKeepsTheNearestPosition",
     [](GameBuilder& b) {
         const int32_t mark = b.Object("obj_mark");
         b.On(mark, EVENT_CREATE, 0, "show_debug_message(string(x) + \" \" + string(y)); game_end();");
         const int32_t probe = b.Object("obj_probe");
         b.On(probe, EVENT_CREATE, 0,
              "room_instance_add(rm_b, power(2, 31) - 1, -power(2, 31) - 1, obj_mark); room_goto(rm_b);");
         b.Place(b.Room("rm_a", std::nullopt), probe);
         b.Room("rm_b", std::nullopt);
     },
     {"2147483648 -2147483648"}},
    // A view follows an instance at an infinity or at NaN as one at the
    // nearest 32-bit position (NaN: 0): the view ends at the room's edge.
    {"ViewFollowsAnInstanceBeyondTheRange",
     [](GameBuilder& b) {
         const int32_t probe = b.Object("obj_probe");
         b.On(probe, EVENT_CREATE, 0, "t = 0; inf = power(10, 300) * power(10, 300); nan = inf - inf;");
         b.On(probe, EVENT_STEP, ev_step_normal,
              "t += 1;\n"
              "if (t > 1) show_debug_message(string(view_xview[0]) + \" \" + string(view_yview[0]));\n"
              "if (t == 1) { x = inf; y = inf; }\n"
              "if (t == 2) { x = nan; y = nan; }\n"
              "if (t == 3) { x = inf; y = -inf; }\n"
              "if (t == 4) { x = -inf; y = inf; }\n"
              "if (t == 5) game_end();");
         const int32_t room = b.Room("rm_view", std::nullopt);
         fwpack::Room& r = b.game.rooms[(size_t)room];
         r.width = 320;
         r.height = 240;
         r.flags = 1;  // views on
         fwpack::RoomView v;
         v.visible = true;
         v.wview = v.wport = 160;
         v.hview = v.hport = 120;
         v.object = probe;
         r.views.push_back(v);
         b.Place(room, probe, 40, 40);
     },
     {"160 120", "0 0", "160 0", "0 120"}},
    // An image index at an infinity is past no image: it ends no animation
    // at plus infinity, and each step's at minus infinity (an instance with
    // no sprite ends one in every step otherwise).
    {"AnimationAtAnInfiniteIndex",
     [](GameBuilder& b) {
         const int32_t probe = b.Object("obj_probe");
         b.On(probe, EVENT_CREATE, 0, "t = 0; inf = power(10, 300) * power(10, 300);");
         b.On(probe, EVENT_OTHER, ev_animation_end, "show_debug_message(\"end \" + string(t));");
         b.On(probe, EVENT_STEP, ev_step_normal,
              "t += 1;\n"
              "if (t == 1) image_speed = inf;\n"
              "if (t == 3) { image_speed = -inf; image_index = 0; }\n"
              "if (t == 5) game_end();");
         b.Place(b.Room("rm", std::nullopt), probe);
     },
     {"end 0", "end 3", "end 4"}},
    // A path toward a goal that is no place, or from a position that is
    // none, is not walked: the path is left as it was.
    {"MotionPathsTowardNoPlace",
     [](GameBuilder& b) {
         b.Room("rm", std::string(
             "p = path_add(); inf = power(10, 300) * power(10, 300); nan = inf - inf;\n"
             "show_debug_message(string(mp_linear_path(p, inf, 0, 4, false)) + \" \" + string(path_get_number(p)));\n"
             "show_debug_message(string(mp_linear_path(p, 0, nan, 4, false)) + \" \" + string(path_get_number(p)));\n"
             "show_debug_message(string(mp_potential_path(p, -inf, 0, 4, 2, false)) + \" \" + string(path_get_number(p)));\n"
             "show_debug_message(string(mp_linear_path(p, 8, 0, 4, false)) + \" \" + string(path_get_number(p)));\n"
             "x = nan;\n"
             "show_debug_message(string(mp_potential_path(p, 8, 0, 4, 2, false)) + \" \" + string(path_get_number(p)));"));
     },
     {"0 0", "0 0", "0 0", "1 3", "0 3"}},
};

// Numbers given to built-ins that reach integer arithmetic at once.
const e2e::GameCase kArguments[] = {
    // An alpha that is no number draws nothing: its byte is 0.
    {"AlphaThatIsNoNumberDrawsNothing",
     [](GameBuilder& b) {
         b.Room("rm", std::string(
             "nan = power(10, 300) * power(10, 300); nan -= nan;\n"
             "a = surface_create(8, 8); w = surface_create(8, 8);\n"
             "surface_set_target(w); draw_clear(c_white); surface_reset_target();\n"
             "surface_set_target(a); draw_clear_alpha(c_black, 1);\n"
             "draw_surface_ext(w, 0, 0, 1, 1, 0, c_white, nan);\n"
             "draw_surface_general(w, 0, 0, 8, 8, 0, 0, 1, 1, 0, c_white, c_white, c_white, c_white, nan);\n"
             "surface_reset_target();\n"
             "show_debug_message(string(surface_getpixel(a, 4, 4)));"));
     },
     {"0"}},
    // A copy whose corner lies at the ends of the 32-bit range touches
    // nothing.
    {"SurfaceCopyFromFarCornersCopiesNothing",
     [](GameBuilder& b) {
         b.Room("rm", std::string(
             "a = surface_create(8, 8); w = surface_create(8, 8);\n"
             "surface_set_target(w); draw_clear(c_white); surface_reset_target();\n"
             "surface_set_target(a); draw_clear(c_black); surface_reset_target();\n"
             "surface_copy(a, -power(2, 31), 0, w); surface_copy(a, 0, power(2, 31) - 1, w);\n"
             "surface_copy_part(a, 0, 0, w, -power(2, 31), 0, power(2, 31) - 1, 8);\n"
             "show_debug_message(string(surface_getpixel(a, 4, 4)));\n"
             "surface_copy(a, -4, -4, w);\n"
             "show_debug_message(string(surface_getpixel(a, 2, 2)) + \" \" + string(surface_getpixel(a, 5, 5)));"));
     },
     {"0", "16777215 0"}},
    // A burst of the most negative count is one particle with a chance of
    // one in 2^31 - 1.
    {"BurstOfTheMostNegativeCount",
     [](GameBuilder& b) {
         b.Room("rm", std::string(
             "random_set_seed(1); ps = part_system_create(); pt = part_type_create();\n"
             "em = part_emitter_create(ps); part_emitter_region(ps, em, 0, 8, 0, 8, ps_shape_rectangle, ps_distr_linear);\n"
             "part_emitter_burst(ps, em, pt, -power(2, 31));\n"
             "part_particles_create(ps, 0, 0, pt, -power(2, 31));\n"
             "show_debug_message(string(part_particles_count(ps)));"));
     },
     {"0"}},
};

class HostileArguments : public ::testing::TestWithParam<e2e::GameCase> {};

TEST_P(HostileArguments, ReachIntegersInRange) { e2e::RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(HostileNumbers, HostileArguments, ::testing::ValuesIn(kArguments), e2e::CaseName);

class KeptNumbers : public ::testing::TestWithParam<e2e::GameCase> {};

TEST_P(KeptNumbers, AreUsedAsTheirNearestValue) { e2e::RunCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(HostileNumbers, KeptNumbers, ::testing::ValuesIn(kKeptNumbers), e2e::CaseName);

// ---- functions -----------------------------------------------------------------------------------

constexpr size_t kFunctionBatches = 32;
constexpr size_t kCallsPerFrame = 250;

class FunctionSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(FunctionSweep, EveryHostileNumberInEveryArgument)
{
    static const std::vector<Step> steps = FunctionSteps();
    const size_t batch = GetParam();
    const size_t size = (steps.size() + kFunctionBatches - 1) / kFunctionBatches;
    const size_t from = batch * size, to = std::min(steps.size(), from + size);
    Sweep(steps, from, to, kCallsPerFrame);
}

INSTANTIATE_TEST_SUITE_P(HostileNumbers, FunctionSweep, ::testing::Range<size_t>(0, kFunctionBatches));

// ---- variables -----------------------------------------------------------------------------------

constexpr size_t kVariableBatches = 8;

// One assignment a frame, read back at once; the frame then uses the value
// (drawing the instance and its view, stepping its body), and it stays for
// the frames after it.
class VariableSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(VariableSweep, EveryHostileNumberInEveryWritableVariable)
{
    static const std::vector<std::string> names = WritableVariables();
    ASSERT_FALSE(names.empty());
    std::vector<Step> steps;
    for (const std::string& name : names)
        for (size_t h = 0; h < kHostileCount; ++h)
            steps.push_back({name + " = global.h_" + std::to_string(h) + ";\nr = " + name + ";", name + " = " + kHostile[h].name});
    const size_t batch = GetParam();
    const size_t size = (names.size() + kVariableBatches - 1) / kVariableBatches * kHostileCount;
    const size_t from = batch * size, to = std::min(steps.size(), from + size);
    if (from < to) Sweep(steps, from, to, 1);
}

INSTANTIATE_TEST_SUITE_P(HostileNumbers, VariableSweep, ::testing::Range<size_t>(0, kVariableBatches));

} // namespace
