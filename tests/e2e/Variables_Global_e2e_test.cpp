// The game-wide built-in variables written and read back from source text in
// a room's creation code: the score and its kin, the room, its eight
// backgrounds and eight views (index outside 0..7 or none means 0), input,
// captions, errors and the argument slots.
#include "Variables_Table.h"
#include "script/Event_Types.h"

namespace {

using namespace vars_e2e;

// A third in single precision, times 1e8, is 33333334.33; in double
// precision 33333333.33. 2^24 + 1 survives rounding to a 32-bit integer but
// not single precision.
const std::vector<Case> kGlobalCases = {
    // score, lives, health
    {"score_half_even_down", "score = 2.5", "score", "2"},
    {"score_half_even_up", "score = 3.5", "score", "4"},
    {"score_negative_half", "score = -2.5", "score", "-2"},
    {"score_not_single", "score = 16777217", "score", "16777217"},
    {"lives_half", "lives = 2.5", "lives", "2"},
    {"health_double", "health = 1/3", "health * 100000000", "33333333.33"},
    {"lives_event_once", "lives = 3; global.nl = 0; lives = 0", "global.nl", "1"},
    {"lives_event_rounded", "lives = 2; global.nl = 0; lives = 0.5", "global.nl", "1"},
    {"lives_event_none_below", "lives = 0; global.nl = 0; lives = -1", "global.nl", "0"},
    {"lives_event_none_above", "lives = 3; global.nl = 0; lives = 1", "global.nl", "0"},
    {"health_event_once", "health = 0.5; global.nh = 0; health = 0", "global.nh", "1"},
    {"health_event_none", "health = 0; global.nh = 0; health = 0", "global.nh", "0"},
    {"health_event_none_negative", "health = -1; global.nh = 0; health = -2", "global.nh", "0"},
    // the room
    {"room", "", "room", "0"},
    {"room_first", "", "room_first", "0"},
    {"room_last", "", "room_last", "0"},
    {"room_width_half", "room_width = 2.5", "room_width", "2"},
    {"room_height_half", "room_height = 3.5", "room_height", "4"},
    {"room_speed_point_six", "room_speed = 0.6", "room_speed", "1"},
    {"room_speed_half", "room_speed = 30.5", "room_speed", "30"},
    {"room_persistent_half", "room_persistent = 0.5", "room_persistent", "0"},
    {"room_persistent_point_six", "room_persistent = 0.6", "room_persistent", "1"},
    {"room_persistent_negative", "room_persistent = -1", "room_persistent", "0"},
    {"room_caption", "room_caption = \"Cap 100%\"", "room_caption", "Cap 100%"},
    {"background_color_unsigned", "background_color = -1", "background_color", "4294967295"},
    {"background_colour_shared", "background_colour = 2.5", "background_color", "2"},
    {"background_showcolor_half", "background_showcolor = 0.5", "background_showcolour", "0"},
    {"background_showcolour_point_six", "background_showcolour = 0.6", "background_showcolor", "1"},
    {"transition_kind_reset", "transition_kind = 3", "transition_kind", "0"},
    {"transition_steps_ignored", "transition_steps = 5", "transition_steps", "0"},
    {"instance_count", "", "instance_count", "1"},
    {"instance_id_first", "", "instance_id[0]", "100001"},
    {"instance_id_past_end", "", "instance_id[instance_count]", "-4"},
    // backgrounds
    {"background_visible_9_is_0", "background_visible[0] = 0; background_visible[9] = 1", "background_visible[0]", "1"},
    {"background_visible_negative", "background_visible[1] = -1", "background_visible[1]", "0"},
    {"background_visible_point_six", "background_visible[1] = 0.6", "background_visible[1]", "1"},
    {"background_foreground_half", "background_foreground[2] = 0.5", "background_foreground[2]", "0"},
    {"background_x_9_is_0", "background_x[0] = 0; background_x[9] = 5", "background_x[0]", "5"},
    {"background_x_no_index", "background_x = 6", "background_x[0]", "6"},
    {"background_x_single", "background_x[1] = 16777217", "background_x[1]", "16777216"},
    {"background_y_third", "background_y[7] = 1/3", "background_y[7] * 100000000", "33333334.33"},
    {"background_index_half", "background_index[2] = 2.5", "background_index[2]", "2"},
    {"background_width_no_resource", "", "background_width[0]", "0"},
    {"background_height_no_resource", "", "background_height[5]", "0"},
    {"background_htiled_half", "background_htiled[3] = 0.5", "background_htiled[3]", "0"},
    {"background_vtiled_point_six", "background_vtiled[3] = 0.6", "background_vtiled[3]", "1"},
    {"background_xscale_third", "background_xscale[4] = 1/3", "background_xscale[4] * 100000000", "33333334.33"},
    {"background_yscale_single", "background_yscale[4] = 16777217", "background_yscale[4]", "16777216"},
    {"background_hspeed_single", "background_hspeed[5] = 16777217", "background_hspeed[5]", "16777216"},
    {"background_vspeed", "background_vspeed[5] = -2.5", "background_vspeed[5]", "-2.50"},
    {"background_blend_signed", "background_blend[6] = -1", "background_blend[6]", "-1"},
    {"background_blend_half", "background_blend[6] = 2.5", "background_blend[6]", "2"},
    {"background_alpha_third", "background_alpha[7] = 1/3", "background_alpha[7] * 100000000", "33333334.33"},
    // views
    {"view_enabled_point_six", "view_enabled = 0.6", "view_enabled", "1"},
    {"view_enabled_half", "view_enabled = 0.5", "view_enabled", "0"},
    {"view_visible_half", "view_visible[1] = 0.5", "view_visible[1]", "0"},
    {"view_visible_point_six", "view_visible[1] = 0.6", "view_visible[1]", "1"},
    {"view_visible_8_is_0", "view_visible[0] = 0; view_visible[8] = 1", "view_visible[0]", "1"},
    {"view_xview_no_index", "view_xview[0] = 0; view_xview = 10", "view_xview[0]", "10"},
    {"view_xview_single", "view_xview[1] = 16777217", "view_xview[1]", "16777216"},
    {"view_yview_third", "view_yview[2] = 1/3", "view_yview[2] * 100000000", "33333334.33"},
    {"view_wview_8_is_0", "view_wview[8] = 7", "view_wview[0]", "7"},
    {"view_hview", "view_hview[3] = -2.5", "view_hview[3]", "-2.50"},
    {"view_xport_half", "view_xport[2] = 2.5", "view_xport[2]", "2"},
    {"view_yport_half", "view_yport[2] = 3.5", "view_yport[2]", "4"},
    {"view_wport_not_single", "view_wport[3] = 16777217", "view_wport[3]", "16777217"},
    {"view_angle_third", "view_angle[4] = 1/3", "view_angle[4] * 100000000", "33333334.33"},
    {"view_hborder_half", "view_hborder[5] = -2.5", "view_hborder[5]", "-2"},
    {"view_vborder_not_single", "view_vborder[5] = 16777217", "view_vborder[5]", "16777217"},
    {"view_hspeed_half", "view_hspeed[6] = 2.5", "view_hspeed[6]", "2"},
    {"view_vspeed_half", "view_vspeed[6] = 3.5", "view_vspeed[6]", "4"},
    {"view_object_half", "view_object[7] = 2.5", "view_object[7]", "2"},
    {"view_surface_id_half", "view_surface_id[7] = 1.5", "view_surface_id[7]", "2"},
    // input
    {"mouse_button_half", "mouse_button = 2.5", "mouse_button", "2"},
    {"mouse_lastbutton_half", "mouse_lastbutton = 2.5", "mouse_lastbutton", "2"},
    {"mouse_button_above_3_ignored", "mouse_button = 1; mouse_button = 3.5", "mouse_button", "1"},
    {"mouse_lastbutton_0_ignored", "mouse_lastbutton = 3; mouse_lastbutton = 0.4", "mouse_lastbutton", "3"},
    {"keyboard_key_half", "keyboard_key = 65.5", "keyboard_key", "66"},
    {"keyboard_lastkey_half", "keyboard_lastkey = 66.5", "keyboard_lastkey", "66"},
    {"keyboard_lastchar_first", "keyboard_lastchar = \"Ab\"", "keyboard_lastchar", "A"},
    {"keyboard_lastchar_utf8", "keyboard_lastchar = \"\xC3\xA9t\xC3\xA9\"", "keyboard_lastchar", "\xC3\xA9"},
    {"keyboard_lastchar_three_bytes", "keyboard_lastchar = \"\xE2\x82\xAC\"", "keyboard_lastchar", "\xE2\x82\xAC"},
    {"keyboard_string", "keyboard_string = \"100% sure\"", "keyboard_string", "100% sure"},
    // display settings
    {"cursor_sprite_half", "cursor_sprite = 2.5", "cursor_sprite", "2"},
    {"cursor_sprite_none", "cursor_sprite = -1", "cursor_sprite", "-1"},
    {"show_score_half", "show_score = 0.5", "show_score", "0"},
    {"show_lives_point_six", "show_lives = 0.6", "show_lives", "1"},
    {"show_health_negative", "show_health = -1", "show_health", "0"},
    {"caption_score", "caption_score = \"Pts:\"", "caption_score", "Pts:"},
    {"caption_lives", "caption_lives = \"Lives %s\"", "caption_lives", "Lives %s"},
    {"caption_health", "caption_health = \"\"", "caption_health", ""},
    // errors
    {"error_occurred_point_four", "error_occurred = 0.4", "error_occurred", "0"},
    {"error_occurred_just_below_half", "error_occurred = 0.49", "error_occurred", "0"},
    {"error_occurred_half", "error_occurred = 0.5", "error_occurred", "1"},
    {"error_last", "error_last = \"oops\"", "error_last", "oops"},
    // argument slots
    {"argument_20_is_0", "argument0 = 0; argument[20] = 1", "argument0", "1"},
    {"argument_index", "argument[3] = 7", "argument3", "7"},
    {"argument_whole_value", "argument5 = 2.5", "argument5", "2.50"},
    {"argument_text", "argument6 = \"six\"", "argument6", "six"},
    {"argument_relative", "", "argument_relative", "0"},
    // fixed values
    {"secure_mode", "", "secure_mode", "0"},
    {"webgl_enabled", "", "webgl_enabled", "1"},
    {"undefined", "", "undefined", "undefined"},
    {"game_guid", "", "game_guid", ""},
    {"current_month_range", "", "current_month >= 1 && current_month <= 12", "1"},
    {"current_weekday_range", "", "current_weekday >= 0 && current_weekday <= 6", "1"},
    {"current_hour_range", "", "current_hour >= 0 && current_hour <= 23", "1"},
    {"current_year_plus_1900", "", "current_year > 2000", "1"},
};

// obj_probe counts the "no more lives" and "no more health" events it gets.
fwpack::Game GlobalGame()
{
    // The rows go in ProbeGame's first argument, the room's creation code, with the second left
    // empty; the variable functions table does the reverse.
    fwpack::Game g = ProbeGame(TableSource(kGlobalCases), "");
    // Two events are built for the first object so the lives and health rows can count how often
    // each fires during a single assignment.
    fwpack::ObjectEvent noLives, noHealth;
    // The lives rows expect one event when lives goes from 3 to 0, and from 2 to 0.5, which is
    // stored as 0, but none from 0 to -1 or from 3 to 1.
    noLives.type = EVENT_OTHER;
    noLives.subtype = ev_no_more_lives;
    // Each row sets global.nl to 0 just before the assignment it tests and reads it right after,
    // so the event must have run inside that assignment for the count to be 1.
    noLives.code.source = "global.nl += 1;";
    // The health rows expect one event from 0.5 to 0 and none from 0 to 0 or from -1 to -2; unlike
    // lives, health keeps its double value, so 1/3 times 1e8 reads 33333333.33.
    noHealth.type = EVENT_OTHER;
    noHealth.subtype = ev_no_more_health;
    // global.nh is counted the same way, and each of the three health rows resets it to 0 before
    // its own write.
    noHealth.code.source = "global.nh += 1;";
    // Assignment replaces whatever events ProbeGame gave the first object, leaving only these two.
    g.objects[0].events = {noLives, noHealth};
    return g;
}

// The rows trace the conversions: score 2.5, 3.5 and -2.5 read 2, 4 and -2, ties going to the even
// integer; room_speed 0.6 reads 1 and 30.5 reads 30; a background index of 9 or a view index of 8
// writes entry 0, so background_x[9] = 5 reads back as background_x[0] = 5, and background_x with
// no index does the same.
TEST(VariablesEndToEnd, GameVariablesConvertWhatIsWritten)
{
    Folder folder;
    // background_color = -1 reads 4294967295 while background_blend[6] = -1 reads -1, so the first
    // is kept unsigned and the second signed; keyboard_lastchar keeps only its first UTF-8
    // character, two bytes in one row and three in another.
    RunOutcome r = RunTableGame(GlobalGame(), folder);
    // Stopping here when the game did not end keeps the table from being checked against partial
    // output.
    ASSERT_TRUE(r.finished) << r.output << r.err;
    // A zero exit code shows that no write in the table ended the game, including those the rows
    // expect to be ignored, such as mouse_button = 3.5 after 1, or transition_steps = 5 reading 0.
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    // The argument rows show argument[20] writing argument0 and argument[3] reaching argument3,
    // and the clock rows test only ranges, since the current month, weekday and hour change from
    // run to run.
    ExpectTable(r, kGlobalCases);
    // Setting the transition kind leaves its note in the debug log.
    EXPECT_NE(r.log.find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                         "SV_TransitionKind() .\n"),
              std::string::npos)
        << r.log;
}

} // namespace

namespace {

using namespace vars_e2e;

// The project name is the general chunk's own field, apart from the game's
// name and its display name.
TEST(VariablesEndToEnd, GameNamesComeFromTheirOwnFields)
{
    // Each expected text is the one field it should come from; general->name gets a third value
    // that neither row expects, so a name read from it instead would fail.
    const std::vector<Case> cases = {{"project", "", "game_project_name", "fwl_project"},
                                     {"display", "", "game_display_name", "fwl display"}};
    // The rows go in the first argument, the room's creation code, as in the game-wide table
    // above.
    fwpack::Game g = ProbeGame(TableSource(cases), "");
    // Writing the general chunk's fields after ProbeGame overrides whatever names it gave the
    // game.
    g.general->name = "fwl_name";
    g.general->project = "fwl_project";
    g.general->displayName = "fwl display";
    Folder folder;
    RunOutcome r = RunTableGame(g, folder);
    ASSERT_TRUE(r.finished) << r.output << r.err;
    // A zero exit code shows that reading both names raised no error.
    EXPECT_EQ(r.exitCode, 0) << r.output << r.err;
    ExpectTable(r, cases);
}

} // namespace
