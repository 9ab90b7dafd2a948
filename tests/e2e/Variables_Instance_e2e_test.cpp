// The built-in variables of an instance written and read back from source
// text in the instance's creation code: single-precision storage, rounding
// with ties to even, flags and switches, the alarm index rule, and the
// motion and image variables that follow each other.
#include "Variables_Table.h"

namespace {

using namespace vars_e2e;

// 2^24 + 1 does not fit a single-precision real: stored as 2^24. A third
// stored in single precision, times 1e8, shows the lost digits.
const std::vector<Case> kInstanceCases = {
    // float position and motion fields
    {"x_half", "x = 2.5", "x", "2.50"},
    {"x_single", "x = 16777217", "x", "16777216"},
    {"x_keeps_y", "x = 3", "y", "20"},
    {"y_third", "y = 1/3", "y * 100000000", "33333334.33"},
    {"xprevious", "xprevious = 16777217", "xprevious", "16777216"},
    {"yprevious", "yprevious = 16777217", "yprevious", "16777216"},
    {"xstart", "xstart = 16777217", "xstart", "16777216"},
    {"ystart", "ystart = -2.5", "ystart", "-2.50"},
    {"friction", "friction = 1/3", "friction * 100000000", "33333334.33"},
    {"gravity", "gravity = 16777217", "gravity", "16777216"},
    {"gravity_direction_no_wrap", "gravity_direction = 450", "gravity_direction", "450"},
    {"hspeed_speed", "speed = 0; hspeed = 3; vspeed = 4", "speed", "5"},
    {"hspeed_direction", "speed = 0; hspeed = -2", "direction", "180"},
    {"speed_follows", "direction = 0; speed = 6", "hspeed", "6"},
    {"speed_single", "direction = 0; speed = 16777217", "speed", "16777216"},
    {"direction_wraps_up", "speed = 0; direction = 450", "direction", "90"},
    {"direction_wraps_down", "direction = -90", "direction", "270"},
    {"direction_wraps_full_turn", "direction = -360", "direction", "0"},
    {"direction_wraps_far", "speed = 0; direction = 1000000000000", "direction", "144"},
    {"direction_wraps_far_down", "speed = 0; direction = -1000000000000", "direction", "216"},
    {"direction_wraps_beyond_precision", "speed = 0; direction = power(10, 30)", "direction", "120"},
    {"direction_wraps_beyond_precision_down", "speed = 0; direction = -power(10, 30)", "direction", "240"},
    {"vspeed_single", "speed = 0; vspeed = 16777217", "vspeed", "16777216"},
    // identity and read-only values
    {"id", "", "id", "100001"},
    {"object_index", "", "object_index", "0"},
    {"path_index", "", "path_index", "-1"},
    {"async_load", "", "async_load", "-1"},
    {"iap_data", "", "iap_data", "-1"},
    {"sprite_width_none", "", "sprite_width", "0"},
    {"sprite_height_none", "", "sprite_height", "0"},
    {"sprite_xoffset_none", "", "sprite_xoffset", "0"},
    {"sprite_yoffset_none", "", "sprite_yoffset", "0"},
    // alarms: single-rounded, index outside 0..11 (or none) means alarm 0
    {"alarm_half_even_down", "alarm[1] = 2.5", "alarm[1]", "2"},
    {"alarm_half_even_up", "alarm[1] = 3.5", "alarm[1]", "4"},
    {"alarm_negative_half", "alarm[2] = -2.5", "alarm[2]", "-2"},
    {"alarm_single", "alarm[3] = 16777217", "alarm[3]", "16777216"},
    {"alarm_eleven", "alarm[11] = 7", "alarm[11]", "7"},
    {"alarm_12_is_0", "alarm[0] = 1; alarm[12] = 5", "alarm[0]", "5"},
    {"alarm_no_index_writes_0", "alarm[0] = 1; alarm = 8", "alarm[0]", "8"},
    {"alarm_no_index_reads_0", "alarm[0] = 9", "alarm", "9"},
    {"alarm_read_12_is_0", "alarm[0] = 10; alarm[1] = 11", "alarm[12]", "10"},
    // flags: single-rounded, true when not 0
    {"solid_minus_one", "solid = -1", "solid", "1"},
    {"solid_half", "solid = 0.5", "solid", "0"},
    {"solid_point_six", "solid = 0.6", "solid", "1"},
    {"visible_minus_one", "visible = -1", "visible", "1"},
    {"visible_half", "visible = 0.5", "visible", "0"},
    {"visible_one_and_half", "visible = 1.5", "visible", "1"},
    {"persistent_point_four", "persistent = 0.4", "persistent", "0"},
    {"persistent_two", "persistent = 2", "persistent", "1"},
    // switches: rounded, true when 1 or more
    {"timeline_running_point_six", "timeline_running = 0.6", "timeline_running", "1"},
    {"timeline_running_minus_one", "timeline_running = -1", "timeline_running", "0"},
    {"timeline_running_half", "timeline_running = 0.5", "timeline_running", "0"},
    {"timeline_loop_one_and_half", "timeline_loop = 1.5", "timeline_loop", "1"},
    {"timeline_loop_minus_one", "timeline_loop = -1", "timeline_loop", "0"},
    // depth and image fields
    {"depth_half", "depth = 2.5", "depth", "2.50"},
    {"depth_single", "depth = 16777217", "depth", "16777216"},
    {"image_index_single", "image_index = 16777217", "image_index", "16777216"},
    {"image_speed_third", "image_speed = 1/3", "image_speed * 100000000", "33333334.33"},
    {"image_single_sets_index", "image_speed = 1; image_single = 3", "image_index", "3"},
    {"image_single_stops", "image_speed = 1; image_single = 3", "image_speed", "0"},
    {"image_single_reads_index", "image_single = 4", "image_single", "4"},
    {"image_single_negative_speed", "image_single = 3; image_single = -1", "image_speed", "1"},
    {"image_single_negative_keeps_index", "image_single = 3; image_single = -1", "image_index", "3"},
    {"image_single_running", "image_speed = 0.5", "image_single", "-1"},
    {"image_xscale", "image_xscale = 16777217", "image_xscale", "16777216"},
    {"image_yscale", "image_yscale = -2.5", "image_yscale", "-2.50"},
    {"image_angle", "image_angle = 1/3", "image_angle * 100000000", "33333334.33"},
    {"image_alpha", "image_alpha = 1/3", "image_alpha * 100000000", "33333334.33"},
    {"image_blend_half", "image_blend = 2.5", "image_blend", "2"},
    {"image_blend_unsigned", "image_blend = -1", "image_blend", "4294967295"},
    {"image_blend_single", "image_blend = 16777217", "image_blend", "16777216"},
    {"mask_index_rounded", "mask_index = -1.4", "mask_index", "-1"},
    // path and timeline fields
    {"path_position_clamped_high", "path_position = 1.5", "path_position", "1"},
    {"path_position_clamped_low", "path_position = -0.5", "path_position", "0"},
    {"path_position_inside", "path_position = 0.25", "path_position", "0.25"},
    {"path_positionprevious_clamped", "path_positionprevious = 1.5", "path_positionprevious", "1"},
    {"path_speed", "path_speed = 16777217", "path_speed", "16777216"},
    {"path_scale", "path_scale = 1/3", "path_scale * 100000000", "33333334.33"},
    {"path_orientation", "path_orientation = 16777217", "path_orientation", "16777216"},
    {"path_endaction", "path_endaction = 2.5", "path_endaction", "2"},
    {"timeline_index", "timeline_index = 3.5", "timeline_index", "4"},
    {"timeline_position", "timeline_position = 16777217", "timeline_position", "16777216"},
    {"timeline_speed", "timeline_speed = 1/3", "timeline_speed * 100000000", "33333334.33"},
};

// Each case runs as one line of the probe instance's creation code, and the line printed after its
// "@label" marker must equal the expected text. For example, "x = 16777217" reads back 16777216
// because 2^24 + 1 is stored in single precision, and "alarm[12] = 5" lands in alarm 0.
TEST(VariablesEndToEnd, InstanceVariablesConvertWhatIsWritten)
{
    // RunProbeTable runs the table twice, once by default and once with -oldexec (kept in
    // g_TreeRun). It requires both runs to end by themselves with exit code 0, and it checks every
    // case's line in both runs.
    RunProbeTable(kInstanceCases);
}

// A negative index of a built-in array reaches the variable, which takes
// it as index 0. The tree executor refuses negative indices before any
// variable sees them, and the run's code stops there.
const std::vector<Case> kNegativeIndexCases = {
    {"instance_id_negative", "", "instance_id[-1]", "-4"},
    {"background_index_negative_is_0", "background_index[-1] = 3", "background_index[0]", "3"},
    {"view_hport_negative_is_0", "view_hport[-1] = 5", "view_hport[0]", "5"},
    {"alarm_negative_is_0", "alarm[0] = 1; alarm[-1] = 6", "alarm[0]", "6"},
};

// RunProbeTable cannot be used here because the tree executor's run stops at the first negative
// index. So the two runs are checked separately: the default run case by case, and the tree run
// against a fixed transcript.
TEST(VariablesEndToEnd, NegativeIndicesOfBuiltInArraysMeanIndexZero)
{
    // The folder holds the built game.win that both runs load.
    Folder folder;
    // RunTableGame runs the -oldexec run first and stores it in g_TreeRun, then returns the
    // default run. The room code is empty, so ProbeGame gives the room its own code, which prints
    // "<room end>".
    RunOutcome r = RunTableGame(ProbeGame("", TableSource(kNegativeIndexCases)), folder);
    // The default run must end by itself before its lines mean anything. The output and errors are
    // streamed so a failure can be diagnosed.
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    // Only the default run is checked case by case. ExpectTable would also check g_TreeRun, which
    // prints just the first marker.
    ExpectLines(r, kNegativeIndexCases);

    // The tree run must still end by itself. The report below says "ERROR in" and not "FATAL ERROR
    // in", and the room's creation code still runs after it.
    ASSERT_TRUE(g_TreeRun.finished) << g_TreeRun.output << g_TreeRun.err;
    // Expected tree-run transcript: the first case's marker, then the error report naming the
    // Create Event and echoing the failing source line. None of the other three cases print,
    // because the creation code stops at the error. The room's "<room end>" line comes last.
    const std::vector<std::string> stopped = {
        "@instance_id_negative",
        "ERROR!!! :: ############################################################################################",
        "ERROR in",
        "action number 1",
        "of Create Event",
        "for object obj_probe:",
        "",
        "",
        "Error in code at line 1:",
        "   show_debug_message(\"@instance_id_negative\"); show_debug_message(instance_id[-1]);",
        "",
        "at position 77: Negative array index",
        "############################################################################################",
        "",
        "<room end>",
    };
    // Lines splits the output at each '\n'. A final newline adds no empty entry, so the list ends
    // at "<room end>", while the empty strings in the middle of stopped stand for the report's
    // blank lines.
    EXPECT_EQ(Lines(g_TreeRun.output), stopped) << g_TreeRun.output;
}

} // namespace
