// The built-ins of the tablet platform's tile, app bar, share, charm and
// search services: this platform has none of them, so each answers 0 and
// says so on the debug console.
#include "base/Console.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "script/Code_Function.h"

namespace {

FW_BUILTIN(F_Win8Stub)
{
    SValue_SetReal(result, 0.0);
    g_DebugConsole->Output("Windows8 functionality not supported\n");
}

// The platform's tile, app bar, share, charm and search services: each
// answers 0 and says it is not supported here.
const SBuiltinBinding kWin8Functions[] = {
    {"win8_livetile_tile_notification", F_Win8Stub, 4},
    {"win8_livetile_tile_clear", F_Win8Stub, 0},
    {"win8_livetile_badge_notification", F_Win8Stub, 1},
    {"win8_livetile_badge_clear", F_Win8Stub, 0},
    {"win8_livetile_queue_enable", F_Win8Stub, 1},
    {"win8_appbar_enable", F_Win8Stub, 1},
    {"win8_appbar_add_element", F_Win8Stub, 6},
    {"win8_appbar_remove_element", F_Win8Stub, 1},
    {"win8_share_image", F_Win8Stub, 3},
    {"win8_share_screenshot", F_Win8Stub, 2},
    {"win8_share_file", F_Win8Stub, 3},
    {"win8_share_url", F_Win8Stub, 3},
    {"win8_share_text", F_Win8Stub, 3},
    {"win8_settingscharm_add_entry", F_Win8Stub, 2},
    {"win8_settingscharm_add_html_entry", F_Win8Stub, 3},
    {"win8_settingscharm_add_xaml_entry", F_Win8Stub, 4},
    {"win8_settingscharm_set_xaml_property", F_Win8Stub, 4},
    {"win8_settingscharm_get_xaml_property", F_Win8Stub, 3},
    {"win8_settingscharm_remove_entry", F_Win8Stub, 1},
    {"win8_search_enable", F_Win8Stub, 1},
    {"win8_search_disable", F_Win8Stub, 0},
    {"win8_search_add_suggestions", F_Win8Stub, 1},
    {"win8_device_touchscreen_available", F_Win8Stub, 0},
    {"win8_secondarytile_pin", F_Win8Stub, 8},
    {"win8_secondarytile_delete", F_Win8Stub, 1},
    {"win8_secondarytile_badge_notification", F_Win8Stub, 2},
    {"win8_livetile_notification_begin", F_Win8Stub, 1},
    {"win8_livetile_notification_secondary_begin", F_Win8Stub, 2},
    {"win8_livetile_notification_expiry", F_Win8Stub, 1},
    {"win8_livetile_notification_tag", F_Win8Stub, 1},
    {"win8_livetile_notification_text_add", F_Win8Stub, 1},
    {"win8_livetile_notification_image_add", F_Win8Stub, 1},
    {"win8_livetile_notification_end", F_Win8Stub, 0},
};

} // namespace

FW_BINDINGS(g_Win8Bindings, kWin8Functions);

void InitWin8Functions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Win8, {&g_Win8Bindings});
}
