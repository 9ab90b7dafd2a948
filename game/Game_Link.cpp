// The carried game's link record: the data file embedded in the executable,
// the names of the variables and built-in functions the compiled scripts use
// (the loader writes their slots and indices) and the script table, one
// entry per code index of the data file.
#include "runner/data/GameLink.h"

#include "Game_Embedded.h"
#include "Game_Native.h"
#include "Game_Scripts.h"

namespace {

// The order must match eGameVariable, because the helpers index this table by enum value. Each
// slot starts at -1, and the loader writes the real slot.
SGameVariableRef s_Variables[GVR_COUNT] = {
    {"lst_audioSound", -1}, {"gridW", -1},        {"gridH", -1},
    {"lst_automataD", -1},  {"lst_automataX", -1}, {"lst_automataY", -1},
    {"delay", -1},          {"bar_delay", -1},    {"regen_delay", -1},
    {"alarm", -1},          {"view_wview", -1},   {"view_hview", -1},
    {"srf_visualisation", -1}, {"visualisation_time", -1}, {"visualisation_acceleration", -1},
    {"visualisation_u", -1}, {"draw", -1},        {"mouse_x", -1},
    {"mouse_y", -1},        {"view_xview", -1},   {"view_yview", -1},
};

// The order must match eGameBuiltin. Game_Call reads the index the loader wrote here each time it
// is called.
SGameBuiltinRef s_Builtins[GB_COUNT] = {
    {"randomize", -1},          {"ds_list_create", -1},     {"ds_list_add", -1},
    {"surface_create", -1},     {"shader_get_uniform", -1}, {"irandom_range", -1},
    {"ds_list_size", -1},       {"ds_list_delete", -1},     {"ds_list_find_value", -1},
    {"is_undefined", -1},       {"show_message", -1},       {"string", -1},
    {"audio_play_sound", -1},   {"ds_list_set", -1},        {"keyboard_check_pressed", -1},
    {"mouse_check_button_pressed", -1}, {"clamp", -1},      {"floor", -1},
    {"shader_set", -1},         {"shader_set_uniform_f", -1}, {"draw_surface", -1},
    {"shader_reset", -1},       {"draw_sprite", -1},
};


// Position k is code index k of the data file. The object's events name code 1 for alarm 1 and
// code 2 for alarm 0, which is why Alarm_1 comes before Alarm_0 here.
const SGameScriptEntry kScripts[] = {
    {"fwl_Object_obj_grid_Create_0", Game_Object_Create},
    {"fwl_Object_obj_grid_Alarm_1", Game_Object_Alarm1},
    {"fwl_Object_obj_grid_Alarm_0", Game_Object_Alarm0},
    {"fwl_Object_obj_grid_Step_0", Game_Object_Step},
    {"fwl_Object_obj_grid_Draw_0", Game_Object_Draw},
};
// Adding a script without extending eGameScript, or the reverse, stops the build.
static_assert(sizeof kScripts / sizeof kScripts[0] == GS_COUNT, "one script per code index");

} // namespace

// Written out by hand, with one extra null entry that ends the table for the loader.
SGameVariableRef* g_GameVariableRefs[GVR_COUNT + 1] = {
    &s_Variables[0],  &s_Variables[1],  &s_Variables[2],  &s_Variables[3],  &s_Variables[4],
    &s_Variables[5],  &s_Variables[6],  &s_Variables[7],  &s_Variables[8],  &s_Variables[9],
    &s_Variables[10], &s_Variables[11], &s_Variables[12], &s_Variables[13], &s_Variables[14],
    &s_Variables[15], &s_Variables[16], &s_Variables[17], &s_Variables[18], &s_Variables[19],
    &s_Variables[20], nullptr,
};
SGameBuiltinRef* g_GameBuiltinRefs[GB_COUNT + 1] = {
    &s_Builtins[0],  &s_Builtins[1],  &s_Builtins[2],  &s_Builtins[3],  &s_Builtins[4],  &s_Builtins[5],
    &s_Builtins[6],  &s_Builtins[7],  &s_Builtins[8],  &s_Builtins[9],  &s_Builtins[10], &s_Builtins[11],
    &s_Builtins[12], &s_Builtins[13], &s_Builtins[14], &s_Builtins[15], &s_Builtins[16], &s_Builtins[17],
    &s_Builtins[18], &s_Builtins[19], &s_Builtins[20], &s_Builtins[21], &s_Builtins[22], nullptr,
};
// If an enum gains a member, the hand-written initialisers fall one short, the last entry becomes
// null and the table ends early; this check stops the build until the lists are extended.
static_assert(GVR_COUNT == 21 && GB_COUNT == 23, "every reference has its table entry");

// Points the record at this file's static tables and at the embedded data. The own-variable count
// is OWN_COUNT, the number of positions Game_Own is given.
void GameLink_FillRecord(SGameLinkRecord* record)
{
    record->data = g_GameEmbeddedData;
    record->dataSize = g_GameEmbeddedSize;
    record->globalValueCount = 0;
    record->ownVariableCount = OWN_COUNT;
    record->scriptCount = GS_COUNT;
    record->variableRefs = g_GameVariableRefs;
    record->builtinRefs = g_GameBuiltinRefs;
    record->scripts = kScripts;
}
