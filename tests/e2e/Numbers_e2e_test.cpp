// Numbers a game passes in that lie beyond what the runner keeps in 32 bits:
// 1e300, -1e300, NaN and the numbers around +-2^31 given to the date
// built-ins, to the score and lives and to ids that name a slot. Each gives
// its defined result beside the valid numbers closest to it; nothing
// overflows (the sanitizer build ends the run at the first signed
// overflow).
#include "GameBuilder.h"
#include "Variables_Table.h"

#include <string>
#include <vector>

namespace {

using namespace vars_e2e;

// The lines that set up the names the rows use: B = 1e300 and N = NaN.
const Case kSetUp = {"set_up", "B = power(10, 300); N = B * B - B * B", "N", "NaN"};

// The date of a value as "year-month-day hour:minute:second" (UTC).
std::string Stamp(const std::string& value)
{
    std::string parts;
    const char* fields[] = {"year", "month", "day", "hour", "minute", "second"};
    const char* after[] = {"-", "-", " ", ":", ":", ""};
    for (int i = 0; i < 6; ++i) {
        if (i) parts += " + ";
        parts += std::string("string(date_get_") + fields[i] + "(" + value + "))";
        if (*after[i]) parts += std::string(" + \"") + after[i] + "\"";
    }
    return parts;
}

struct DateRow {
    const char* label;
    const char* call;      // with dv, the date 2015-10-10 12:05:06 UTC
    const char* expected;  // its stamp, or "-1"
};

// A shift beyond the years 1..9999 gives -1; a shift forward never lands
// earlier, and one backward never later.
const DateRow kShifts[] = {
    {"year_max", "date_inc_year(dv, 2147483647)", "-1"},
    {"year_min", "date_inc_year(dv, -2147483648)", "-1"},
    {"year_2_31", "date_inc_year(dv, 2147483648)", "-1"},
    {"year_below_min", "date_inc_year(dv, -2147483649)", "-1"},
    {"year_1e300", "date_inc_year(dv, B)", "-1"},
    {"year_minus_1e300", "date_inc_year(dv, -B)", "-1"},
    {"year_nan", "date_inc_year(dv, N)", "-1"},
    {"year_to_9999", "date_inc_year(dv, 7984)", "9999-10-10 12:5:6"},
    {"year_past_9999", "date_inc_year(dv, 7985)", "-1"},
    {"year_to_1", "date_inc_year(dv, -2014)", "1-10-10 12:5:6"},
    {"year_before_1", "date_inc_year(dv, -2015)", "-1"},
    {"month_max", "date_inc_month(dv, 2147483647)", "-1"},
    {"month_min", "date_inc_month(dv, -2147483648)", "-1"},
    {"month_1e300", "date_inc_month(dv, B)", "-1"},
    {"month_nan", "date_inc_month(dv, N)", "-1"},
    {"month_to_9999", "date_inc_month(dv, 95810)", "9999-12-10 12:5:6"},
    {"month_past_9999", "date_inc_month(dv, 95811)", "-1"},
    {"week_400000000", "date_inc_week(dv, 400000000)", "-1"},
    {"week_max", "date_inc_week(dv, 2147483647)", "-1"},
    {"week_minus_1e300", "date_inc_week(dv, -B)", "-1"},
    {"week_one_year", "date_inc_week(dv, 52)", "2016-10-8 12:5:6"},
    {"day_max", "date_inc_day(dv, 2147483647)", "-1"},
    {"day_min", "date_inc_day(dv, -2147483648)", "-1"},
    {"day_nan", "date_inc_day(dv, N)", "-1"},
    {"day_truncated", "date_inc_day(dv, 1.7)", "2015-10-11 12:5:6"},
    {"hour_max", "date_inc_hour(dv, 2147483647)", "-1"},
    {"hour_1e300", "date_inc_hour(dv, B)", "-1"},
    {"hour_half_even", "date_inc_hour(dv, 2.5)", "2015-10-10 14:5:6"},
    {"minute_max", "date_inc_minute(dv, 2147483647)", "6098-11-1 14:12:6"},
    {"minute_2_31", "date_inc_minute(dv, 2147483648)", "6098-11-1 14:13:6"},
    {"minute_min", "date_inc_minute(dv, -2147483648)", "-1"},
    {"minute_below_min", "date_inc_minute(dv, -2147483649)", "-1"},
    {"minute_nan", "date_inc_minute(dv, N)", "-1"},
    {"second_1e300", "date_inc_second(dv, B)", "-1"},
    {"second_minus_1e300", "date_inc_second(dv, -B)", "-1"},
    {"second_nan", "date_inc_second(dv, N)", "-1"},
    {"second_max", "date_inc_second(dv, 2147483647)", "2083-10-28 15:19:13"},
    {"second_2_31", "date_inc_second(dv, 2147483648)", "2083-10-28 15:19:14"},
    {"second_min", "date_inc_second(dv, -2147483648)", "1947-9-22 8:50:58"},
    {"second_below_min", "date_inc_second(dv, -2147483649)", "1947-9-22 8:50:57"},
    {"second_3e9", "date_inc_second(dv, 3000000000)", "2110-11-3 17:25:6"},
    {"second_minus_3e9", "date_inc_second(dv, -3000000000)", "1920-9-16 6:45:6"},
    // building from fields that fit
    {"create_year_minus_1e300", "date_create_datetime(-B, 1, 1, 0, 0, 0)", "1900-1-1 0:0:0"},
    {"create_second_max", "date_create_datetime(2015, 1, 1, 0, 0, 2147483647)", "2083-1-19 3:14:7"},
    {"create_last_day", "date_create_date(9999, 12, 31)", "9999-12-31 0:0:0"},
    {"create_minute_min", "date_create_datetime(6098, 1, 1, 0, -2147483648, 0)", "2014-12-9 21:52:0"},
};

// The other date built-ins read such numbers as values that cannot be
// broken down or as fields that are not valid.
const std::vector<Case> kDateReads = {
    {"get_year_1e300", "", "date_get_year(B)", "-1"},
    {"get_hour_nan", "", "date_get_hour(N)", "-1"},
    {"day_of_year_minus_1e300", "", "date_get_day_of_year(-B)", "0"},
    {"days_in_month_nan", "", "date_days_in_month(N)", "0"},
    {"string_1e300", "", "date_datetime_string(B)", "invalid time"},
    {"valid_second_2_31", "", "date_valid_datetime(2015, 1, 1, 0, 0, 2147483648)", "0"},
    {"valid_year_min", "", "date_valid_date(-2147483648, 1, 1)", "0"},
    {"valid_day_nan", "", "date_valid_date(2015, 1, N)", "0"},
};

std::vector<Case> DateCases()
{
    static std::vector<std::string> texts; // the cases point into these
    texts.clear();
    texts.reserve(2 * std::size(kShifts));
    std::vector<Case> cases = {kSetUp,
                               {"base", "date_set_timezone(1); dv = date_create_datetime(2015, 10, 10, 12, 5, 6)",
                                "date_get_year(dv)", "2015"}};
    cases.insert(cases.end(), kDateReads.begin(), kDateReads.end());
    for (const DateRow& row : kShifts) {
        texts.push_back(std::string("dr = ") + row.call);
        texts.push_back(std::string(row.expected) == "-1" ? std::string("dr") : Stamp("dr"));
        cases.push_back({row.label, texts[texts.size() - 2].c_str(), texts.back().c_str(), row.expected});
    }
    return cases;
}

TEST(NumbersEndToEnd, DateShiftsAndFieldsBeyondThirtyTwoBits)
{
    std::vector<Case> cases = DateCases();
    RunProbeTable(cases);
}

// A field that no date is built from: the conversion fails with its report,
// which ends the game.
struct BuildRow {
    const char* label;
    const char* call;
};

class DateBuildRefused : public testing::TestWithParam<BuildRow> {};

TEST_P(DateBuildRefused, ReportsTheConversion)
{
    const BuildRow& row = GetParam();
    std::string code = std::string(kSetUp.code) + "; date_set_timezone(1);\nshow_debug_message(\"before\");\n" +
                       "show_debug_message(" + row.call + ");\nshow_debug_message(\"after\");\n";
    Folder folder;
    RunOutcome r = RunGame(folder.dir, folder.Put("game.win", runner_e2e::BuildGameBytes(ProbeGame("", code))));
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_NE(r.exitCode, 0) << r.output << r.err;
    EXPECT_NE(r.output.find("before\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("invalid date conversion"), std::string::npos) << r.output << r.err;
    EXPECT_EQ(r.output.find("after\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DateBuildRefused,
    testing::Values(BuildRow{"datetime_year_1e300", "date_create_datetime(B, 1, 1, 0, 0, 0)"},
                    BuildRow{"datetime_year_nan", "date_create_datetime(N, 1, 1, 0, 0, 0)"},
                    BuildRow{"datetime_month_1e300", "date_create_datetime(2015, B, 1, 0, 0, 0)"},
                    BuildRow{"datetime_month_min", "date_create_datetime(2015, -2147483648, 1, 0, 0, 0)"},
                    BuildRow{"datetime_day_minus_1e300", "date_create_datetime(2015, 1, -B, 0, 0, 0)"},
                    BuildRow{"datetime_hour_nan", "date_create_datetime(2015, 1, 1, N, 0, 0)"},
                    BuildRow{"datetime_minute_2_31", "date_create_datetime(2015, 1, 1, 0, 2147483648, 0)"},
                    BuildRow{"datetime_second_1e300", "date_create_datetime(2015, 1, 1, 0, 0, B)"},
                    BuildRow{"datetime_second_below_min", "date_create_datetime(2015, 1, 1, 0, 0, -2147483649)"},
                    BuildRow{"date_year_1e300", "date_create_date(B, 1, 1)"},
                    BuildRow{"date_year_min", "date_create_date(-2147483648, 1, 1)"},
                    BuildRow{"date_month_1e300", "date_create_date(2015, B, 1)"},
                    BuildRow{"date_day_nan", "date_create_date(2015, 1, N)"},
                    BuildRow{"time_hour_1e300", "date_create_time(B, 0, 0)"}),
    [](const testing::TestParamInfo<BuildRow>& info) { return std::string(info.param.label); });

// Score and lives are 32-bit counts: a number beyond them is kept as the
// nearest one, never as the most negative.
const std::vector<Case> kCountCases = {
    kSetUp,
    {"score_3e9", "score = 3000000000", "score", "2147483647"},
    {"score_max", "score = 2147483647", "score", "2147483647"},
    {"score_2_31", "score = 2147483648", "score", "2147483647"},
    {"score_min", "score = -2147483648", "score", "-2147483648"},
    {"score_below_min", "score = -2147483649", "score", "-2147483648"},
    {"score_1e300", "score = B", "score", "2147483647"},
    {"score_minus_1e300", "score = -B", "score", "-2147483648"},
    {"score_nan", "score = N", "score", "0"},
    {"lives_1e300", "lives = B", "lives", "2147483647"},
    {"lives_below_min", "lives = -2147483649", "lives", "-2147483648"},
    {"lives_max", "lives = 2147483647", "lives", "2147483647"},
    {"action_score_3e9", "action_set_score(3000000000)", "score", "2147483647"},
    {"action_score_max", "action_set_score(2147483647)", "score", "2147483647"},
    {"action_life_1e300", "action_set_life(B)", "lives", "2147483647"},
    {"action_life_min", "action_set_life(-2147483648)", "lives", "-2147483648"},
    // the table's rows are stepped beyond 32 bits
    {"draw_highscore_far_rows", "draw_highscore(0, 2000000000, 100, 22000000000)", "\"drawn\"", "drawn"},
    {"draw_highscore_huge_rows", "draw_highscore(-B, -B, B, B)", "\"drawn\"", "drawn"},
};

TEST(NumbersEndToEnd, ScoreAndLivesKeepTheNearestThirtyTwoBitCount)
{
    RunProbeTable(kCountCases);
}

// Sizes, speeds and step counts the room, its views and the instance keep
// as 32-bit amounts: a number beyond them is kept as the nearest one (a huge
// room speed is not refused as one below 1, a far alarm does not turn off),
// beside the numbers that fit.
const std::vector<Case> kAmountCases = {
    kSetUp,
    {"room_width_1e300", "room_width = B", "room_width", "2147483647"},
    {"room_width_minus_1e300", "room_width = -B", "room_width", "-2147483648"},
    {"room_width_nan", "room_width = N", "room_width", "0"},
    {"room_width_max", "room_width = 2147483647", "room_width", "2147483647"},
    {"room_width_set_3e9", "room_set_width(room, 3000000000)", "room_width", "2147483647"},
    {"room_width_back", "room_width = 640", "room_width", "640"},
    {"room_height_3e9", "room_height = 3000000000", "room_height", "2147483647"},
    {"room_height_below_min", "room_height = -2147483649", "room_height", "-2147483648"},
    {"room_height_back", "room_height = 480", "room_height", "480"},
    {"room_speed_1e300", "room_speed = B", "room_speed", "2147483647"},
    {"room_speed_2_31", "room_speed = 2147483648", "room_speed", "2147483647"},
    {"room_speed_back", "room_speed = 30", "room_speed", "30"},
    {"view_wport_3e9", "view_wport[0] = 3000000000", "view_wport[0]", "2147483647"},
    {"view_xport_minus_3e9", "view_xport[0] = -3000000000", "view_xport[0]", "-2147483648"},
    {"view_hborder_1e300", "view_hborder[0] = B", "view_hborder[0]", "2147483647"},
    {"view_vspeed_minus_1e300", "view_vspeed[0] = -B", "view_vspeed[0]", "-2147483648"},
    {"view_hport_fits", "view_hport[0] = 2147483647", "view_hport[0]", "2147483647"},
    {"views_back", "view_wport[0] = 640; view_xport[0] = 0; view_hport[0] = 480; view_hborder[0] = 32; "
     "view_vspeed[0] = -1",
     "view_wport[0]", "640"},
    {"alarm_1e300", "alarm[0] = B", "alarm[0]", "2147483647"},
    {"alarm_max", "alarm[0] = 2147483647", "alarm[0]", "2147483647"},
    {"alarm_minus_1e300", "alarm[0] = -B", "alarm[0]", "-2147483648"},
    {"alarm_fits", "alarm[0] = 2000000000", "alarm[0]", "2000000000"},
    {"action_alarm_1e300", "action_set_alarm(B, 1)", "alarm[1]", "2147483647"},
    {"action_alarm_fits", "action_set_alarm(25, 1)", "alarm[1]", "25"},
    {"action_alarm_relative_past_max", "alarm[1] = 10; action_set_relative(1); action_set_alarm(2147483647, 1); "
     "action_set_relative(0)",
     "alarm[1]", "2147483647"},
    {"action_alarm_relative_fits", "alarm[1] = 10; action_set_relative(1); action_set_alarm(5, 1); "
     "action_set_relative(0)",
     "alarm[1]", "15"},
    {"alarms_off", "alarm[0] = -1; alarm[1] = -1", "alarm[0]", "-1"},
};

TEST(NumbersEndToEnd, RoomViewAndAlarmAmountsKeepTheNearestThirtyTwoBitValue)
{
    RunProbeTable(kAmountCases);
}

// A room's views set up before the room is entered keep the nearest 32-bit
// port, border and speed values (view 1), beside values that fit (view 2);
// they are what the room has once entered.
void ViewsSetBeyondThirtyTwoBits(e2e::GameBuilder& b)
{
    const int32_t setter = b.Object("obj_setter");
    b.On(setter, EVENT_CREATE, 0, R"(
        B = power(10, 300);
        room_set_view(rm_second, 1, false, 0, 0, 64, 64, B, -B, B, 3000000000, B, -B, -B, 2147483647, -1);
        room_set_view(rm_second, 2, false, 0, 0, 64, 64, 10, 20, 300, 200, 32, 16, 4, -1, -1);
        room_goto(rm_second);)");
    b.Place(b.Room("rm_first", std::nullopt), setter);
    b.Room("rm_second", std::string(R"(
        var i;
        for (i = 1; i <= 2; i += 1)
            show_debug_message(string(view_xport[i]) + " " + string(view_yport[i]) + " " + string(view_wport[i]) + " "
                + string(view_hport[i]) + " " + string(view_hborder[i]) + " " + string(view_vborder[i]) + " "
                + string(view_hspeed[i]) + " " + string(view_vspeed[i]));)"));
}

TEST(NumbersEndToEnd, RoomViewSetBeyondThirtyTwoBitsKeepsTheNearestValues)
{
    e2e::RunCase({"views", ViewsSetBeyondThirtyTwoBits,
                  {"2147483647 -2147483648 2147483647 2147483647 2147483647 -2147483648 -2147483648 2147483647",
                   "10 20 300 200 32 16 4 -1"}});
}

// The numbers beyond 32 bits (and the ends of the range) that each id row
// is tried with; X in a row's text stands for the number.
const char* const kBadIds[] = {"B", "-B", "N", "2147483648", "-2147483648", "2147483647", "-2147483649"};

std::string With(const std::string& text, const std::string& number)
{
    std::string out = text;
    for (size_t at; (at = out.find('X')) != std::string::npos;) out.replace(at, 1, "(" + number + ")");
    return out;
}

struct IdRow {
    const char* label;
    const char* code;      // run with each number of kBadIds as X
    const char* read;
    const char* expected;  // for every one of them
};

// Virtual-key handles count from 1 to 128; texture arguments are texture
// ids or handles of page entries (from 0x20000000 up); user events are
// numbered from 0. A number that names none of them is refused as the id
// of nothing is.
const IdRow kIdRows[] = {
    {"virtual_key_show", "error_last = \"\"; virtual_key_show(X)",
     "string_pos(\"Illegal virtual key handle\", error_last) > 0", "1"},
    {"virtual_key_hide", "error_last = \"\"; virtual_key_hide(X)",
     "string_pos(\"Illegal virtual key handle\", error_last) > 0", "1"},
    {"virtual_key_delete", "error_last = \"\"; virtual_key_delete(X)",
     "string_pos(\"Illegal virtual key handle\", error_last) > 0", "1"},
    {"texel_width", "", "texture_get_texel_width(X)", "1"},
    {"texel_height", "", "texture_get_texel_height(X)", "1"},
    {"set_stage", "", "texture_set_stage(0, X)", "-1"},
    {"primitive_begin_texture_3d", "d3d_primitive_begin_texture(pr_trianglelist, X); d3d_vertex(0, 0, 0); d3d_primitive_end()",
     "\"drawn\"", "drawn"},
    {"draw_block", "d3d_draw_block(0, 0, 0, 1, 1, 1, X, 1, 1)", "\"drawn\"", "drawn"},
    // user event n is the "other" event 10 + n: these numbers name none
    {"event_user", "global.ue = 0; event_user(X)", "global.ue", "0"},
};

// The rows' neighbours: the valid ids at the ends of each table, and the
// ones just outside them.
const std::vector<Case> kIdEnds = {
    {"key_first", "k1 = virtual_key_add(0, 0, 10, 10, 65)", "k1", "1"},
    {"key_rectangle_at_the_end", "k2 = virtual_key_add(2147483647, 2147483647, 10, 10, 66)", "k2", "2"},
    {"key_valid", "error_last = \"\"; virtual_key_show(k1); virtual_key_hide(k2)", "error_last", ""},
    {"key_last_slot", "error_last = \"\"; virtual_key_hide(128)", "error_last", ""},
    {"key_past_last_slot", "error_last = \"\"; virtual_key_hide(129)",
     "string_pos(\"Illegal virtual key handle\", error_last) > 0", "1"},
    {"key_zero", "error_last = \"\"; virtual_key_hide(0)", "string_pos(\"Illegal virtual key handle\", error_last) > 0",
     "1"},
    {"texture_of_surface", "ts = surface_create(8, 16)", "texture_get_texel_width(surface_get_texture(ts)) * 8", "1"},
    {"texture_of_page_entry",
     "tp = sprite_create_from_surface(ts, 0, 0, 8, 16, false, false, 0, 0); th = sprite_get_texture(tp, 0)",
     "string(int64(th))", "536870912"},
    {"texture_of_page_entry_used", "", "texture_get_texel_width(th) < 1", "1"},
    {"texture_past_page_entries", "", "texture_get_texel_width(536870913)", "1"},
    {"texture_below_page_entries", "", "texture_get_texel_width(536870911)", "1"},
    {"texture_stage_valid", "", "texture_set_stage(0, surface_get_texture(ts))", "-1"},
    {"event_user_first", "global.ue = 0; event_user(0)", "global.ue", "1"},
};

std::vector<Case> IdCases()
{
    static std::vector<std::string> texts; // the cases point into these
    texts.clear();
    texts.reserve(3 * std::size(kIdRows) * std::size(kBadIds));
    std::vector<Case> cases = {kSetUp};
    cases.insert(cases.end(), kIdEnds.begin(), kIdEnds.end());
    for (const IdRow& row : kIdRows)
        for (size_t n = 0; n < std::size(kBadIds); ++n) {
            texts.push_back(std::string(row.label) + "_" + std::to_string(n));
            texts.push_back(With(row.code, kBadIds[n]));
            texts.push_back(With(row.read, kBadIds[n]));
            cases.push_back({texts[texts.size() - 3].c_str(), texts[texts.size() - 2].c_str(), texts.back().c_str(),
                             row.expected});
        }
    return cases;
}

TEST(NumbersEndToEnd, IdsBeyondThirtyTwoBitsNameNoSlot)
{
    std::vector<Case> cases = IdCases();
    fwpack::Game game = ProbeGame("", TableSource(cases));
    fwpack::ObjectEvent user0;
    user0.type = EVENT_OTHER;
    user0.subtype = ev_user0;
    user0.code.source = "global.ue += 1;";
    game.objects[0].events.push_back(user0);
    Folder folder;
    RunOutcome r = RunTableGame(game, folder);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    ExpectTable(r, cases);
}

// script_execute on the interpreter and on the tree executor: an index that
// names no script calls nothing (never a built-in or an extension function
// whose call id the sum would make); the script at index 0 still runs.
struct ScriptRow {
    const char* label;
    const char* index;
    bool runs;
};

class ScriptExecuteIndex : public testing::TestWithParam<ScriptRow> {};

TEST_P(ScriptExecuteIndex, CallsOnlyAScript)
{
    const ScriptRow& row = GetParam();
    e2e::GameBuilder b;
    b.Script("scr_probe", "show_debug_message(\"script \" + string(argument0));");
    b.Room("rm_calls", std::string(kSetUp.code) + ";\nshow_debug_message(\"before\");\nscript_execute(" + row.index +
                           ", 5);\nshow_debug_message(\"after\");\n");
    for (const char* mode : {"", "-oldexec"}) {
        SCOPED_TRACE(*mode ? mode : "interpreter");
        RunOutcome r = b.Run(*mode ? std::vector<std::string>{mode} : std::vector<std::string>{});
        ASSERT_TRUE(r.finished) << r.output << r.err;
        std::vector<std::string> lines = e2e::Lines(r.output);
        ASSERT_FALSE(lines.empty()) << r.err;
        EXPECT_EQ(lines[0], "before");
        if (row.runs) {
            EXPECT_EQ(lines, (std::vector<std::string>{"before", "script 5", "after"})) << r.err;
            EXPECT_EQ(r.exitCode, 0) << r.err;
        } else {
            EXPECT_NE(r.output.find("call to non-existent script"), std::string::npos) << r.output << r.err;
            EXPECT_EQ(r.output.find("script 5"), std::string::npos) << r.output;
        }
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Indexes, ScriptExecuteIndex,
                         testing::Values(ScriptRow{"first", "0", true}, ScriptRow{"past_last", "1", false},
                                         ScriptRow{"negative", "-1", false},
                                         ScriptRow{"builtin_by_sum", "-100000 + 1", false},
                                         ScriptRow{"extension_by_sum", "400000", false},
                                         ScriptRow{"max", "2147483647", false},
                                         ScriptRow{"min", "-2147483648", false},
                                         ScriptRow{"two_31", "2147483648", false},
                                         ScriptRow{"below_min", "-2147483649", false},
                                         ScriptRow{"huge", "B", false}, ScriptRow{"nan", "N", false}),
                         [](const testing::TestParamInfo<ScriptRow>& info) { return std::string(info.param.label); });

// draw_primitive_begin_texture takes a texture id or a page entry's handle,
// both 32-bit numbers: a number beyond them names no texture (never the
// texture its low 32 bits would name), and is refused as any other.
struct PrimitiveRow {
    const char* label;
    const char* texture;
    bool drawn;
};

class PrimitiveTexture : public testing::TestWithParam<PrimitiveRow> {};

TEST_P(PrimitiveTexture, NamesATextureOnlyWithinThirtyTwoBits)
{
    const PrimitiveRow& row = GetParam();
    e2e::GameBuilder b;
    b.Room("rm_primitive", std::string(kSetUp.code) + ";\nts = surface_create(8, 8);\nshow_debug_message(\"before\");\n" +
                               "draw_primitive_begin_texture(pr_trianglelist, " + row.texture +
                               ");\ndraw_vertex(0, 0); draw_vertex(8, 0); draw_vertex(0, 8);\ndraw_primitive_end();\n"
                               "show_debug_message(\"after\");\ngame_end();\n");
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_NE(r.output.find("before\n"), std::string::npos) << r.output;
    if (row.drawn) {
        EXPECT_EQ(e2e::Lines(r.output), (std::vector<std::string>{"before", "after"})) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err;
    } else {
        EXPECT_NE(r.output.find("Illegal texture supplied."), std::string::npos) << r.output << r.err;
        EXPECT_EQ(r.output.find("after\n"), std::string::npos) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Textures, PrimitiveTexture,
                         testing::Values(PrimitiveRow{"surface", "surface_get_texture(ts)", true},
                                         PrimitiveRow{"none", "-1", true},
                                         PrimitiveRow{"two_32", "4294967296", false},
                                         PrimitiveRow{"two_32_and_one", "4294967297", false},
                                         PrimitiveRow{"huge", "B", false},
                                         PrimitiveRow{"minus_huge", "-B", false},
                                         PrimitiveRow{"nan", "N", false},
                                         PrimitiveRow{"min", "-2147483648", false}),
                         [](const testing::TestParamInfo<PrimitiveRow>& info) { return std::string(info.param.label); });

// Positions, scales, offsets and separations beyond 32 bits: the instance's
// box, a sprite's offset and a sprite font's glyphs are worked out without
// overflowing, beside the ordinary values closest to them.
const std::vector<Case> kGeometryCases = {
    kSetUp,
    {"sprite", "gs = surface_create(8, 8); gp = sprite_create_from_surface(gs, 0, 0, 8, 8, false, false, 0, 0)",
     "sprite_exists(gp)", "1"},
    {"box_ordinary", "sprite_index = gp; x = 10; y = 20", "string(bbox_left) + \" \" + string(bbox_right)", "11 16"},
    {"box_scale_huge", "x = 0; image_xscale = B", "string(bbox_left) + \" \" + string(bbox_right)",
     "-2147483648 -2147483648"},
    {"box_scale_huge_turned", "image_xscale = 1; image_yscale = B; image_angle = 30",
     "string(bbox_top) + \" \" + string(bbox_bottom)", "-2147483648 -2147483648"},
    {"box_far", "image_yscale = 1; image_angle = 0; x = 3000000000", "bbox_left", "-2147483648"},
    {"box_far_no_sprite", "sprite_index = -1; x = 3000000000", "bbox_right", "-2147483648"},
    {"offset_ordinary", "sprite_set_offset(gp, 4, 4)", "sprite_get_xoffset(gp)", "4"},
    {"offset_huge", "sprite_set_offset(gp, -B, -B)", "sprite_get_xoffset(gp)", "-2147483648"},
    {"offset_max", "sprite_set_offset(gp, 2147483647, 2147483647)", "sprite_get_yoffset(gp)", "2147483647"},
    {"font_separation_ordinary", "gf = font_add_sprite(gp, 32, true, 2)", "font_exists(gf)", "1"},
    {"font_separation_max", "gg = font_add_sprite(gp, 32, true, 2147483647)", "font_exists(gg)", "1"},
    {"font_separation_huge", "gh = font_add_sprite_ext(gp, \"a\", false, B)", "font_exists(gh)", "1"},
    // a grab of more pixels than one block holds grabs nothing: the new
    // resource is the one a failed grab makes
    {"grab_sides_max", "", "sprite_get_width(sprite_create_from_surface(gs, 0, 0, 2147483647, 2147483647, false, false, 0, 0))", "1"},
    {"grab_background_sides_max", "", "background_get_width(background_create_from_surface(gs, 0, 0, 2147483647, 2147483647, false, false))", "0"},
    {"grab_within", "", "sprite_get_width(sprite_create_from_surface(gs, 0, 0, 16, 16, false, false, 0, 0))", "16"},
};

TEST(NumbersEndToEnd, SizesAndPositionsBeyondThirtyTwoBits)
{
    RunProbeTable(kGeometryCases);
}

} // namespace
