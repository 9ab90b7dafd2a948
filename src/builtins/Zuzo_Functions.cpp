// The platform built-ins' constants: what scripts compare os_type,
// asset_get_type and ds_exists results with.
#include "builtins/BuiltinServices.h"

#include "graphics/GraphicsServices.h"
#include "script/Code_Constant.h"
#include "script/Code_Variable.h"

#include <cstdio>
#include <sys/utsname.h>

// Defines each row below as a real constant through Code_Constant_DefineReal, in table order. Some
// values are shared by more than one name: os_win32 and os_windows both hold 0, and
// device_ios_ipad and device_tablet both hold 2.
void InitZuzoConstants()
{
    // This platform has no constants of its own to add first.
    static const struct {
        // Each row pairs the name scripts use with the real value their results are compared
        // against.
        const char* name;
        double value;
    } kConstants[] = {
        {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2},
        {"os_ios", 3}, {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7},
        {"os_tizen", 8}, {"os_win8native", 9}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537},
        {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539}, {"os_llvm_android", 65540},
        {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542}, {"os_llvm_winphone", 65543},
        {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
        {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4},
        {"device_emulator", 256}, {"device_tablet", 2},
        {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
        {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
        {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9},
        {"browser_ie_mobile", 10},
        {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
        {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
        {"achievement_our_info", 1002}, {"achievement_friends_info", 1003},
        {"achievement_leaderboard_info", 1004}, {"achievement_achievement_info", 1005},
        {"achievement_pic_loaded", 1006}, {"achievement_challenge_completed", 1007},
        {"achievement_challenge_completed_by_remote", 1008}, {"achievement_challenge_received", 1009},
        {"achievement_challenge_list_received", 1010}, {"achievement_challenge_launched", 1011},
        {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
        {"achievement_filter_favorites_only", 2}, {"achievement_type_achievement_challenge", 0},
        {"achievement_type_achievement_score", 1},
        {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2},
        {"asset_room", 3}, {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6},
        {"asset_font", 7}, {"asset_timeline", 8},
        {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4},
        {"ds_type_grid", 5}, {"ds_type_priority", 6},
        {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
        {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
    };
    // Checks the row count when compiling: adding or removing a row without changing the 82 stops
    // the build.
    static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == 82, "82 platform constants");
    for (const auto& c : kConstants) Code_Constant_DefineReal(c.name, c.value);
}

namespace {

// Shared by every getter below. It releases whatever the output value owned before storing the
// real, so an old string or array held in out is not simply overwritten. It always reports
// success.
bool SetReal(SValue* out, double value)
{
    SValue_Free(out);
    SValue_SetReal(out, value);
    return true;
}

// Fixed answers: os_type is 0, while os_device and os_browser are -1, the values of
// device_ios_unknown and browser_not_a_browser in the table above.
bool GV_OsType(CInstance*, int32_t, SValue* out) { return SetReal(out, 0); }
bool GV_OsDevice(CInstance*, int32_t, SValue* out) { return SetReal(out, -1); }
bool GV_OsBrowser(CInstance*, int32_t, SValue* out) { return SetReal(out, -1); }
// The browser size is the back buffer's width and height, read at each access, so it follows any
// resize.
bool GV_BrowserWidth(CInstance*, int32_t, SValue* out) { return SetReal(out, g_BackBufferWidth); }
bool GV_BrowserHeight(CInstance*, int32_t, SValue* out) { return SetReal(out, g_BackBufferHeight); }

// The system's version as major x 65536 + minor: here the kernel release
// ("6.1.0-..." gives 6 x 65536 + 1); -1 when it cannot be read.
bool GV_OsVersion(CInstance*, int32_t, SValue* out)
{
    struct utsname name;
    int major = 0, minor = 0;
    // Both numbers must parse. "6.1.0-..." gives major 6 and minor 1. A release such as "6" alone
    // makes sscanf return 1, and uname failing also ends here, both giving -1.
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return SetReal(out, -1);
    // With major 6 and minor 1 this gives 6 x 65536 + 1 = 393217.
    return SetReal(out, (double)major * 65536.0 + minor);
}

} // namespace

// Registers the six platform variables, each with a getter and a null setter. Their order fixes
// their slots at the end of the game variables.
void InitZuzoVariables()
{
    Variable_RegisterBuiltIn("os_type", GV_OsType, nullptr);
    Variable_RegisterBuiltIn("os_device", GV_OsDevice, nullptr);
    Variable_RegisterBuiltIn("os_version", GV_OsVersion, nullptr);
    Variable_RegisterBuiltIn("os_browser", GV_OsBrowser, nullptr);
    Variable_RegisterBuiltIn("browser_width", GV_BrowserWidth, nullptr);
    Variable_RegisterBuiltIn("browser_height", GV_BrowserHeight, nullptr);
}
