// Named constants and the built-in constant table.
#include "script/Code_Constant.h"

#include "base/MemoryManager.h"
#include "base/VCL.h"
#include "script/NameIndex.h"
#include "script/Event_Types.h"
#include "platform/MessageBox.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

// Holds every defined constant as two parallel blocks, names and values, that share an index; an
// index found by either name index selects both.
SConstantTable g_Constants = {nullptr, nullptr, 0};
// This hook is optional and stays null unless set, in which case no resource names are resolved.
// When set, ResolveName asks it before the constants.
int32_t (*g_ConstantFindResource)(const char* name) = nullptr;

namespace {

int32_t s_Capacity = 0; // entries grow one at a time; the blocks double

// Reads the name through g_Constants on each call, so the indexes keep working after Define
// reallocates the names block.
const char* EntryName(int32_t index) { return g_Constants.names[index]; }

// The newest definition wins: later entries replace indexed ones.
CNameIndex s_Exact(EntryName, false);
// Code_Constant_Lookup searches this index, which is built with the true flag; Code_ResolveName
// and the value reading in DefineFromText use s_Exact instead.
CNameIndex s_AnyCase(EntryName, true);

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a whole text as a number: decimal, or "$" / "0x" hexadecimal.
bool ParseNumber(const std::string& text, double* out)
{
    if (text.empty()) return false;
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // For a one-character text, s[1] is the terminator, so this test stays in bounds. "$FF" and
    // "0xff" both give 255.
    if (s[0] == '$' || (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
        const char* digits = s[0] == '$' ? s + 1 : s + 2;
        // The first digit is checked because strtoull would otherwise accept leading spaces or a
        // sign. A bare "$" or "0x" fails here as well.
        if (!std::isxdigit((unsigned char)*digits)) return false;
        unsigned long long v = std::strtoull(digits, &end, 16);
        // *end rejects trailing characters, as in "$1G", and errno catches a value too large for
        // unsigned long long.
        if (*end || errno) return false;
        *out = (double)v;
        return true;
    }
    // Only plain decimal forms: strtod would also take "inf", "nan" and
    // hexadecimal floats, which are names or nonsense here.
    for (const char* p = s; *p; p++)
        if (!IsAsciiDigit(*p) && *p != '.' && *p != '-' && *p != '+' && *p != 'e' && *p != 'E') return false;
    double d = std::strtod(s, &end);
    // end == s rejects texts the filter lets through but strtod cannot start on, such as "+" or
    // "e5". *end rejects a partial read such as "1-2" or "1e", where strtod stops early.
    if (end == s || *end) return false;
    *out = d;
    return true;
}

void DefineRun(std::initializer_list<const char*> names, double first)
{
    // Each name takes one more than the name before it, counting from first.
    for (const char* n : names) Code_Constant_DefineReal(n, first++);
}

void DefineList(std::initializer_list<const char*> names, std::initializer_list<double> values)
{
    if (names.size() != values.size()) std::abort(); // a table typo, caught by the first start-up
    // Names and values are paired by position.
    const double* v = values.begin();
    for (const char* n : names) Code_Constant_DefineReal(n, *v++);
}

} // namespace

// Applies an ASCII identifier rule: a letter or underscore, then letters, digits or underscores.
// "_a1" passes; "1a", "a-b", null and the empty text fail.
bool Code_Constant_IsValidName(const char* name)
{
    if (!name || !*name) return false;
    if (!IsAsciiLetter(name[0]) && name[0] != '_') return false;
    for (const char* p = name + 1; *p; p++)
        if (!IsAsciiLetter(*p) && !IsAsciiDigit(*p) && *p != '_') return false;
    return true;
}

void Code_Constant_Define(const char* name, const SValue* value)
{
    // When the table is full, capacity goes from 0 to 512 and then doubles. The names block is
    // reallocated, but the values get a fresh block: the old contents are copied bytewise and the
    // old block is freed. Any pointer returned by Lookup goes stale after such a growth.
    if (g_Constants.count == s_Capacity) {
        int32_t old = s_Capacity;
        s_Capacity = s_Capacity ? s_Capacity * 2 : 512;
        g_Constants.names = (char**)MemoryManager_Realloc(g_Constants.names, (size_t)s_Capacity * sizeof(char*));
        SValue* values = (SValue*)MemoryManager_Alloc((size_t)s_Capacity * sizeof(SValue));
        // Values move into the new block as they are; an array whose owner
        // was the old entry simply has no recognised owner any more.
        if (old) std::memcpy(values, g_Constants.values, (size_t)old * sizeof(SValue));
        MemoryManager_Free(g_Constants.values);
        g_Constants.values = values;
    }
    int32_t i = g_Constants.count;
    // Entries are only ever appended; defining a name again adds a second entry instead of
    // overwriting the first.
    g_Constants.names[i] = MemStrDup(name);
    // The new slot is zeroed so that SValue_Assign starts from an empty value, not from leftover
    // bytes in a freshly allocated block.
    std::memset(&g_Constants.values[i], 0, sizeof(SValue));
    SValue_Assign(&g_Constants.values[i], value);
    g_Constants.count++;
    // The name is stored before the indexes learn of index i, because they read it back through
    // EntryName.
    s_Exact.Insert(i, true);
    s_AnyCase.Insert(i, true);
}

void Code_Constant_DefineReal(const char* name, double value)
{
    SValue v = SValue_Real(value);
    Code_Constant_Define(name, &v);
}

bool Code_Constant_DefineFromText(const char* name, const char* valueText)
{
    char* trimmedName = nullptr;
    VCL_TrimString(&trimmedName, name);
    // The trimmed text is copied and its buffer released at once. A null result becomes an empty
    // name, which then fails the validity check.
    const std::string trimmed = trimmedName ? trimmedName : "";
    MemoryManager_Free(trimmedName);
    if (!Code_Constant_IsValidName(trimmed.c_str())) {
        // The message shows the trimmed name, and the definition is refused without touching the
        // table.
        std::string message = "Constant name " + trimmed + "  is not valid.";
        Platform_ShowMessageBox(message.c_str());
        return false;
    }
    char* trimmedValue = nullptr;
    VCL_TrimString(&trimmedValue, valueText);
    const std::string text = trimmedValue ? trimmedValue : "";
    MemoryManager_Free(trimmedValue);
    SValue value;
    std::memset(&value, 0, sizeof(value));
    double number;
    // The value text is read in this order: a number; a string quoted with the same quote at both
    // ends ("'abc'" gives abc, "'abc\"" is not quoted); the value of a constant already defined
    // under exactly that name ("c_red" gives 255); otherwise the text itself as a string.
    if (ParseNumber(text, &number)) {
        SValue_SetReal(&value, number);
    } else if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
        SValue_SetString(&value, text.substr(1, text.size() - 2).c_str());
    } else {
        // This lookup is case-exact, so "C_RED" does not match c_red and becomes the string
        // "C_RED".
        int32_t i = s_Exact.Find(text.c_str());
        if (i >= 0) SValue_Assign(&value, &g_Constants.values[i]);
        else SValue_SetString(&value, text.c_str());
    }
    Code_Constant_Define(trimmed.c_str(), &value);
    // The local value is released once Define has assigned it into the new table entry.
    SValue_Free(&value);
    return true;
}

bool Code_Constant_Prepare(int32_t count, const char* const* names, const char* const* valueTexts)
{
    // Stops at the first rejected name, and the constants defined before it stay in the table.
    // Without valueTexts, every value text is passed as null.
    for (int32_t i = 0; i < count; i++)
        if (!Code_Constant_DefineFromText(names[i], valueTexts ? valueTexts[i] : nullptr)) return false;
    return true;
}

const SValue* Code_Constant_Lookup(const char* name)
{
    // The lookup ignores case. The returned pointer points into the values block and lasts only
    // until the next growth or FreeAll.
    int32_t i = s_AnyCase.Find(name);
    return i < 0 ? nullptr : &g_Constants.values[i];
}

bool Code_ResolveName(const char* name, SValue* out)
{
    // out is set to -1 before any test, so every false return leaves -1 in it.
    SValue_SetReal(out, -1.0);
    if (!name) return false;
    // Resource names take precedence: if the hook returns 3 for a name, out is 3 even when a
    // constant has the same name.
    if (g_ConstantFindResource) {
        int32_t index = g_ConstantFindResource(name);
        if (index >= 0) {
            SValue_SetReal(out, (double)index);
            return true;
        }
    }
    // Constants are matched by exact case here, unlike Code_Constant_Lookup.
    int32_t i = s_Exact.Find(name);
    if (i < 0) return false;
    SValue_Assign(out, &g_Constants.values[i]);
    return true;
}

void Code_Constant_FreeAll()
{
    for (int32_t i = 0; i < g_Constants.count; i++) {
        MemoryManager_Free(g_Constants.names[i]);
        SValue_Free(&g_Constants.values[i]);
    }
    MemoryManager_Free(g_Constants.names);
    MemoryManager_Free(g_Constants.values);
    // Everything is reset, capacity included, so the next Define allocates a new 512-entry block
    // and InitBuiltIn can run again.
    g_Constants = {nullptr, nullptr, 0};
    s_Capacity = 0;
    s_Exact.Clear();
    s_AnyCase.Clear();
}

void Code_Constant_InitBuiltIn(bool externalCallsDisabled)
{
    // These values match the byte code's instance operands: self -1 through global -5, and local
    // -7. The -6 operand has no name here.
    DefineList({"self", "other", "all", "noone", "global", "local"}, {-1, -2, -3, -4, -5, -7});
    DefineList({"true", "false", "pi"}, {1, 0, 3.1415927410125732}); // pi in single precision
    // The six pr_ names get 1 through 6.
    DefineRun({"pr_pointlist", "pr_linelist", "pr_linestrip", "pr_trianglelist", "pr_trianglestrip", "pr_trianglefan"}, 1);
    // Colours: red + 256 * green + 65536 * blue.
    DefineList({"c_aqua", "c_black", "c_blue", "c_dkgray", "c_fuchsia", "c_gray", "c_green", "c_lime", "c_ltgray",
                "c_maroon", "c_navy", "c_olive", "c_purple", "c_red", "c_silver", "c_teal", "c_white", "c_yellow",
                "c_orange"},
               {16776960, 0, 16711680, 4210752, 16711935, 8421504, 32768, 65280, 12632256, 128, 8388608, 32896,
                8388736, 255, 12632256, 8421376, 16777215, 65535, 4235519});
    // These blend modes run 0 to 3. The bm_ factors below start at 1 and overlap them in value,
    // and the _color and _colour spellings share a value.
    DefineRun({"bm_normal", "bm_add", "bm_max", "bm_subtract"}, 0);
    DefineList({"bm_zero", "bm_one", "bm_src_color", "bm_src_colour", "bm_inv_src_color", "bm_inv_src_colour",
                "bm_src_alpha", "bm_inv_src_alpha", "bm_dest_alpha", "bm_inv_dest_alpha", "bm_dest_color",
                "bm_dest_colour", "bm_inv_dest_colour", "bm_src_alpha_sat"},
               {1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 9, 10, 11});
    // After se_none the values are powers of two, so effects combine as flags, for example se_echo
    // + se_reverb gives 18.
    DefineList({"se_none", "se_chorus", "se_echo", "se_flanger", "se_gargle", "se_reverb", "se_compressor", "se_equalizer"},
               {0, 1, 2, 4, 8, 16, 32, 64});
    DefineRun({"fa_left", "fa_center", "fa_right"}, 0);
    // fa_left and fa_top are both 0, because horizontal and vertical alignment are numbered
    // separately.
    DefineRun({"fa_top", "fa_middle", "fa_bottom"}, 0);
    // This gives mb_any -1, mb_none 0, mb_left 1, mb_right 2 and mb_middle 3.
    DefineRun({"mb_any", "mb_none", "mb_left", "mb_right", "mb_middle"}, -1);
    // Keys: Windows virtual-key codes, which the input layer maps keys to.
    DefineList({"vk_nokey", "vk_anykey", "vk_enter", "vk_return", "vk_shift", "vk_control", "vk_alt", "vk_escape",
                "vk_space", "vk_backspace", "vk_tab", "vk_pause", "vk_printscreen", "vk_left", "vk_right", "vk_up",
                "vk_down", "vk_home", "vk_end", "vk_delete", "vk_insert", "vk_pageup", "vk_pagedown"},
               {0, 1, 13, 13, 16, 17, 18, 27, 32, 8, 9, 19, 44, 37, 39, 38, 40, 36, 35, 46, 45, 33, 34});
    // The function keys run from vk_f1 at 112 to vk_f12 at 123, and the numpad digits below run
    // from 96 to 105.
    DefineRun({"vk_f1", "vk_f2", "vk_f3", "vk_f4", "vk_f5", "vk_f6", "vk_f7", "vk_f8", "vk_f9", "vk_f10", "vk_f11", "vk_f12"}, 112);
    DefineRun({"vk_numpad0", "vk_numpad1", "vk_numpad2", "vk_numpad3", "vk_numpad4", "vk_numpad5", "vk_numpad6",
               "vk_numpad7", "vk_numpad8", "vk_numpad9"},
              96);
    DefineList({"vk_divide", "vk_multiply", "vk_subtract", "vk_add", "vk_decimal"}, {111, 106, 109, 107, 110});
    DefineList({"vk_lshift", "vk_lcontrol", "vk_lalt", "vk_rshift", "vk_rcontrol", "vk_ralt"}, {160, 162, 164, 161, 163, 165});
    // gp_face1 is 32769 and each following name is one more, ending with gp_axisrv at 32788.
    DefineRun({"gp_face1", "gp_face2", "gp_face3", "gp_face4", "gp_shoulderl", "gp_shoulderr", "gp_shoulderlb",
               "gp_shoulderrb", "gp_select", "gp_start", "gp_stickl", "gp_stickr", "gp_padu", "gp_padd", "gp_padl",
               "gp_padr", "gp_axislh", "gp_axislv", "gp_axisrh", "gp_axisrv"},
              32769);
    DefineList({"ev_create", "ev_destroy", "ev_step", "ev_alarm", "ev_keyboard", "ev_mouse", "ev_collision", "ev_other",
                "ev_draw", "ev_keypress", "ev_keyrelease"},
               {EVENT_CREATE, EVENT_DESTROY, EVENT_STEP, EVENT_ALARM, EVENT_KEYBOARD, EVENT_MOUSE, EVENT_COLLISION,
                EVENT_OTHER, EVENT_DRAW, EVENT_KEYPRESS, EVENT_KEYRELEASE});
    // Each run starts from its named event value and counts on from there, so ev_mouse_enter is
    // ev_left_button + 10 and, further down, ev_user0 is ev_outside + 10.
    DefineRun({"ev_left_button", "ev_right_button", "ev_middle_button", "ev_no_button", "ev_left_press",
               "ev_right_press", "ev_middle_press", "ev_left_release", "ev_right_release", "ev_middle_release",
               "ev_mouse_enter", "ev_mouse_leave", "ev_global_press", "ev_global_release"},
              ev_left_button);
    DefineRun({"ev_joystick1_left", "ev_joystick1_right", "ev_joystick1_up", "ev_joystick1_down"}, ev_joystick1_left);
    DefineRun({"ev_joystick1_button1", "ev_joystick1_button2", "ev_joystick1_button3", "ev_joystick1_button4",
               "ev_joystick1_button5", "ev_joystick1_button6", "ev_joystick1_button7", "ev_joystick1_button8"},
              ev_joystick1_button1);
    DefineRun({"ev_joystick2_left", "ev_joystick2_right", "ev_joystick2_up", "ev_joystick2_down"}, ev_joystick2_left);
    DefineRun({"ev_joystick2_button1", "ev_joystick2_button2", "ev_joystick2_button3", "ev_joystick2_button4",
               "ev_joystick2_button5", "ev_joystick2_button6", "ev_joystick2_button7", "ev_joystick2_button8"},
              ev_joystick2_button1);
    DefineRun({"ev_global_left_button", "ev_global_right_button", "ev_global_middle_button", "ev_global_left_press",
               "ev_global_right_press", "ev_global_middle_press", "ev_global_left_release",
               "ev_global_right_release", "ev_global_middle_release"},
              ev_global_left_button);
    DefineRun({"ev_mouse_wheel_up", "ev_mouse_wheel_down"}, ev_mouse_wheel_up);
    DefineRun({"ev_outside", "ev_boundary", "ev_game_start", "ev_game_end", "ev_room_start", "ev_room_end",
               "ev_no_more_lives", "ev_animation_end", "ev_end_of_path", "ev_no_more_health", "ev_user0", "ev_user1",
               "ev_user2", "ev_user3", "ev_user4", "ev_user5", "ev_user6", "ev_user7", "ev_user8", "ev_user9",
               "ev_user10", "ev_user11", "ev_user12", "ev_user13", "ev_user14", "ev_user15"},
              ev_outside);
    Code_Constant_DefineReal("ev_close_button", ev_close_button);
    DefineRun({"ev_step_normal", "ev_step_begin", "ev_step_end"}, ev_step_normal);
    Code_Constant_DefineReal("ev_gui", ev_gui);
    DefineRun({"ty_real", "ty_string"}, 0);
    // dll_cdecl and dll_stdcall are defined only when external calls are enabled; otherwise
    // neither Lookup nor ResolveName finds them.
    if (!externalCallsDisabled) DefineRun({"dll_cdecl", "dll_stdcall"}, 0);
    // These are single bits, so attributes combine by addition; for example, fa_hidden +
    // fa_directory is 18.
    DefineList({"fa_readonly", "fa_hidden", "fa_sysfile", "fa_volumeid", "fa_directory", "fa_archive"}, {1, 2, 4, 8, 16, 32});
    DefineList({"cr_default", "cr_none", "cr_arrow", "cr_cross", "cr_beam"}, {0, -1, -2, -3, -4});
    DefineList({"cr_size_nesw", "cr_size_ns", "cr_size_nwse", "cr_size_we", "cr_uparrow", "cr_hourglass", "cr_drag",
                "cr_nodrop", "cr_hsplit", "cr_vsplit", "cr_multidrag", "cr_sqlwait", "cr_no", "cr_appstart", "cr_help",
                "cr_handpoint", "cr_size_all"},
               {-6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, -17, -18, -19, -20, -21, -22}); // no -5
    DefineRun({"pt_shape_pixel", "pt_shape_disk", "pt_shape_square", "pt_shape_line", "pt_shape_star",
               "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
               "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"},
              0);
    DefineRun({"ps_distr_linear", "ps_distr_gaussian", "ps_distr_invgaussian"}, 0);
    DefineRun({"ps_shape_rectangle", "ps_shape_ellipse", "ps_shape_diamond", "ps_shape_line"}, 0);
    DefineRun({"ps_force_constant", "ps_force_linear", "ps_force_quadratic"}, 0);
    DefineRun({"ps_deflect_vertical", "ps_deflect_horizontal"}, 0);
    DefineRun({"ps_change_all", "ps_change_shape", "ps_change_motion"}, 0);
    DefineRun({"ef_explosion", "ef_ring", "ef_ellipse", "ef_firework", "ef_smoke", "ef_smokeup", "ef_star", "ef_spark",
               "ef_flare", "ef_cloud", "ef_rain", "ef_snow"},
              0);
    DefineRun({"display_landscape", "display_portrait", "display_landscape_flipped", "display_portrait_flipped"}, 0);
    // phy_joint_angle is 8 and phy_joint_motor_speed is 7, the one pair out of list order; the
    // other names count 0 to 18 in order.
    DefineList({"phy_joint_anchor_1_x", "phy_joint_anchor_1_y", "phy_joint_anchor_2_x", "phy_joint_anchor_2_y",
                "phy_joint_reaction_force_x", "phy_joint_reaction_force_y", "phy_joint_reaction_torque",
                "phy_joint_angle", "phy_joint_motor_speed", "phy_joint_motor_torque", "phy_joint_max_motor_torque",
                "phy_joint_translation", "phy_joint_speed", "phy_joint_motor_force", "phy_joint_max_motor_force",
                "phy_joint_length_1", "phy_joint_length_2", "phy_joint_damping_ratio", "phy_joint_frequency"},
               {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    // These are bit flags, one per debug view, so several views can be selected by adding them.
    DefineList({"phy_debug_render_shapes", "phy_debug_render_joints", "phy_debug_render_coms", "phy_debug_render_aabb",
                "phy_debug_render_obb", "phy_debug_render_core_shapes", "phy_debug_render_collision_pairs"},
               {1, 2, 4, 8, 16, 32, 64});
    DefineRun({"audio_falloff_none", "audio_falloff_inverse_distance", "audio_falloff_inverse_distance_clamped",
               "audio_falloff_linear_distance", "audio_falloff_linear_distance_clamped",
               "audio_falloff_exponent_distance", "audio_falloff_exponent_distance_clamped"},
              0);
    DefineRun({"audio_old_system", "audio_new_system"}, 0);
    DefineRun({"audio_mono", "audio_stereo", "audio_3d"}, 0);
    DefineRun({"ov_friends", "ov_community", "ov_players", "ov_settings", "ov_gamegroup", "ov_achievements"}, 0);
    DefineRun({"lb_sort_none", "lb_sort_ascending", "lb_sort_descending"}, 0);
    DefineRun({"lb_disp_none", "lb_disp_numeric", "lb_disp_time_sec", "lb_disp_time_ms"}, 0);
    // ugc_result_success is 1, not 0.
    Code_Constant_DefineReal("ugc_result_success", 1);
    DefineRun({"ugc_filetype_community", "ugc_filetype_microtrans"}, 0);
    DefineRun({"ugc_visiblity_public", "ugc_visiblity_friends_only", "ugc_visiblity_private"}, 0);
    DefineRun({"ugc_query_RankedByVote", "ugc_query_RankedByPublicationDate",
               "ugc_query_AcceptedForGameRankedByAcceptanceDate", "ugc_query_RankedByTrend",
               "ugc_query_FavoritedByFriendsRankedByPublicationDate",
               "ugc_query_CreatedByFriendsRankedByPublicationDate", "ugc_query_RankedByNumTimesReported",
               "ugc_query_CreatedByFollowedUsersRankedByPublicationDate", "ugc_query_NotYetRated",
               "ugc_query_RankedByTotalVotesAsc", "ugc_query_RankedByVotesUp", "ugc_query_RankedByTextSearch"},
              0);
    DefineRun({"ugc_sortorder_CreationOrderDesc", "ugc_sortorder_CreationOrderAsc", "ugc_sortorder_TitleAsc",
               "ugc_sortorder_LastUpdatedDesc", "ugc_sortorder_SubscriptionDateDesc", "ugc_sortorder_VoteScoreDesc",
               "ugc_sortorder_ForModeration"},
              0);
    DefineRun({"ugc_list_Published", "ugc_list_VotedOn", "ugc_list_VotedUp", "ugc_list_VotedDown",
               "ugc_list_WillVoteLater", "ugc_list_Favorited", "ugc_list_Subscribed", "ugc_list_UsedOrPlayed",
               "ugc_list_Followed"},
              0);
    DefineRun({"ugc_match_Items", "ugc_match_Items_Mtx", "ugc_match_Items_ReadyToUse", "ugc_match_Collections",
               "ugc_match_Artwork", "ugc_match_Videos", "ugc_match_Screenshots", "ugc_match_AllGuides",
               "ugc_match_WebGuides", "ugc_match_IntegratedGuides", "ugc_match_UsableInGame",
               "ugc_match_ControllerBindings"},
              0);
    // Like most families here, this one numbers from 0, so a value is unique only within its own
    // family.
    DefineRun({"timezone_local", "timezone_utc"}, 0);
}
