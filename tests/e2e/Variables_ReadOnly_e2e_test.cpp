// Refused writes of built-in variables from source text. An assignment to a
// read-only variable is a fatal interpreter error: the report goes to the
// -output file and the process ends, so every such case is a game of its own.
// Writes by name (variable_local_set) are refused quietly and change nothing,
// so every read-only variable is checked that way in one game. A room speed
// below 1 is refused with its own message.
#include "Variables_Table.h"

#include "script/VM_Error.h"

namespace {

using namespace vars_e2e;

struct ReadOnlyWrite {
    const char* statement;  // the refused assignment
    const char* name;       // the variable named in the message
};

class ReadOnlyAssignment : public ::testing::TestWithParam<ReadOnlyWrite> {};

TEST_P(ReadOnlyAssignment, IsAFatalErrorNamingTheVariable)
{
    const ReadOnlyWrite& w = GetParam();
    std::string code = std::string("show_debug_message(\"before\");\n") + w.statement +
                       ";\nshow_debug_message(\"after\");\n";
    Folder folder;
    RunOutcome r = RunTableGame(ProbeGame("", code), folder);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, VM_ERROR_EXIT_CODE & 0xFF) << r.output << r.err;
    std::string message =
        std::string("Pop :: Execution Error - Variable set failed ") + w.name + " - read only variable?";
    EXPECT_NE(r.output.find("before\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("after\n"), std::string::npos) << r.output;
    // The report of an error in an instance's creation code names the
    // object's create event.
    std::string report = "ERROR!!! :: " + std::string(92, '#') +
                         "\nFATAL ERROR in\naction number 1\nof Create Event\nfor object obj_probe:\n\n\n" + message + "\n";
    EXPECT_NE(r.output.find(report), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ReadOnlyAssignment,
    ::testing::Values(ReadOnlyWrite{"id = 5", "id"}, ReadOnlyWrite{"object_index = 1", "object_index"},
                      ReadOnlyWrite{"bbox_left = 0", "bbox_left"}, ReadOnlyWrite{"sprite_width = 3", "sprite_width"},
                      ReadOnlyWrite{"path_index = 0", "path_index"}, ReadOnlyWrite{"delta_time = 0", "delta_time"},
                      ReadOnlyWrite{"instance_count = 2", "instance_count"},
                      ReadOnlyWrite{"instance_id[0] = 2", "instance_id"},
                      ReadOnlyWrite{"background_width[1] = 2", "background_width"},
                      ReadOnlyWrite{"working_directory = \"/\"", "working_directory"},
                      ReadOnlyWrite{"argument_count = 1", "argument_count"}, ReadOnlyWrite{"fps = 60", "fps"},
                      ReadOnlyWrite{"(100001).id = 5", "id"},
                      ReadOnlyWrite{"with (obj_probe) image_number = 2", "image_number"}));

// One game: each name is written by name with 123456, then read back.
void ExpectWritesByNameRefused(const char* const* names, size_t count)
{
    std::vector<std::string> labels, reads, codes;
    std::vector<Case> cases;
    for (size_t i = 0; i < count; i++) {
        labels.push_back(std::string("refused_") + names[i]);
        reads.push_back(std::string("string(variable_local_get(\"") + names[i] + "\")) != \"123456\"");
        codes.push_back(std::string("variable_local_set(\"") + names[i] + "\", 123456)");
    }
    for (size_t i = 0; i < count; i++)
        cases.push_back({labels[i].c_str(), codes[i].c_str(), reads[i].c_str(), "1"});
    RunProbeTable(cases);
}

// Every read-only variable keeps its value when a write by name is refused.
TEST(VariablesEndToEnd, WritesByNameOfReadOnlyVariablesChangeNothing)
{
    static const char* const kReadOnly[] = {
        "object_index", "id", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "image_number",
        "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "path_index", "async_load",
        "iap_data", "display_aa", "delta_time", "webgl_enabled", "argument_relative", "argument_count",
        "debug_mode", "room_first", "room_last", "game_id", "game_guid", "game_display_name",
        "game_project_name", "game_save_id", "working_directory", "temp_directory", "program_directory",
        "instance_count", "instance_id", "background_width", "background_height", "view_current", "mouse_x",
        "mouse_y", "fps", "fps_real", "current_time", "current_year", "current_month", "current_day",
        "current_weekday", "current_hour", "current_minute", "current_second", "event_type", "event_number",
        "event_object", "event_action", "secure_mode", "application_surface"};
    ExpectWritesByNameRefused(kReadOnly, sizeof kReadOnly / sizeof kReadOnly[0]);
}

// The six platform variables are read-only too.
TEST(VariablesEndToEnd, PlatformVariablesAreReadOnly)
{
    static const char* const kPlatform[] = {"os_type",    "os_device",     "os_version",
                                            "os_browser", "browser_width", "browser_height"};
    ExpectWritesByNameRefused(kPlatform, sizeof kPlatform / sizeof kPlatform[0]);
}

// The platform variables' values: the Windows codes the scripts compare
// with, the back buffer's size (the game's 640 x 480 window) and a version
// number read from the system.
TEST(VariablesEndToEnd, PlatformVariablesGiveTheirValues)
{
    const std::vector<Case> cases = {
        {"os_type", "", "os_type == os_windows", "1"},
        {"os_device", "", "os_device", "-1"},
        {"os_browser", "", "os_browser == browser_not_a_browser", "1"},
        {"browser_width", "", "browser_width", "640"},
        {"browser_height", "", "browser_height", "480"},
        {"os_version", "", "os_version >= 65536", "1"},
    };
    Folder folder;
    RunOutcome r = RunTableGame(ProbeGame(TableSource(cases), ""), folder);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    ExpectTable(r, cases);
}

// A room speed that rounds below 1 is reported as an error that does not end
// the game, and the speed stays.
TEST(VariablesEndToEnd, RoomSpeedBelowOneIsRefused)
{
    const std::vector<Case> cases = {
        {"speed_before", "room_speed = 30", "room_speed", "30"},
        {"speed_refused", "room_speed = 0.4", "room_speed", "30"},
        {"speed_negative_refused", "room_speed = -5", "room_speed", "30"},
        {"speed_point_six", "room_speed = 0.6", "room_speed", "1"},
    };
    Folder folder;
    RunOutcome r = RunTableGame(ProbeGame(TableSource(cases), ""), folder);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    ExpectTable(r, cases);
    size_t report = r.output.find("ERROR!!! :: " + std::string(92, '#') + "\nERROR in\n");
    ASSERT_NE(report, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n\n\nTrying to set the room speed to a value <= 0.\n", report), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("FATAL"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("read only variable?"), std::string::npos) << r.output;
}

} // namespace

namespace {

// Reading argument[i] at or beyond the argument count is a fatal error; the
// numbered forms argument0 .. argument15 do not check the count.
TEST(VariablesEndToEnd, ArgumentBeyondTheCountIsFatal)
{
    std::string code = "show_debug_message(\"@numbered\"); show_debug_message(argument2);\n"
                       "show_debug_message(\"before\");\n"
                       "a = argument[2];\n";
    Folder folder;
    RunOutcome r = RunTableGame(ProbeGame("", code), folder);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(ValueAfter(Lines(r.output), "numbered"), "0") << r.output;
    size_t before = r.output.find("before\n");
    ASSERT_NE(before, std::string::npos) << r.output;
    std::string report = "ERROR!!! :: " + std::string(92, '#') +
                         "\nFATAL ERROR in\naction number 1\nof Create Event\nfor object obj_probe:\n\n\n"
                         "illegal access of argument, argument is not provided to script\n";
    EXPECT_NE(r.output.find(report, before), std::string::npos) << r.output;
}

} // namespace
