// The platform group: its constants (what scripts compare os_type,
// asset_get_type and ds_exists results with), its read-only variables, its
// built-ins and stubs, and its per-frame and shutdown hooks.
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "builtins/platform/Zuzo_Functions.h"

#include "base/Checksum.h"
#include "base/Common.h"
#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "base/DS_Map.h"
#include "base/DS_Queue.h"
#include "base/RealConvert.h"
#include "base/Thread.h"
#include "base/Timing.h"
#include "builtins/core/Function_Results.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/platform/Function_IAP.h"
#include "builtins/platform/Function_OS.h"
#include "builtins/platform/Zuzo_FunctionsM.h"
#include "runner/frame/Async_Request.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Code_Args.h"
#include "script/Code_Exec.h"
#include "platform/Window.h"
#include "base/GamePaths.h"
#include "runner/control/Run_Control.h"
#include "runner/control/Run_Args.h"
#include "runner/files/Runner_Load.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/ViewPort.h"
#include "runner/data/GameSettings.h"
#include "script/Code_Constant.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/VM_Error.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Defines every name in the table below as a real script constant, in table order. Several names
// share one value (os_win32 and os_windows are both 0; device_tablet and device_ios_ipad are both
// 2), so mapping a value back to a single name is not possible.
void InitZuzoConstants()
{
    // This platform has no constants of its own to add first.
    static const struct {
        // The name scripts use, and the value stored for it as a real.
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
    // The build fails unless the table holds exactly 82 entries, so any entry added or removed
    // must come with a change to this count.
    static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == 82, "82 platform constants");
    // Code_Constant_DefineReal receives each pair; the table is static, so its strings stay alive
    // after this returns.
    for (const auto& c : kConstants) Code_Constant_DefineReal(c.name, c.value);
}

namespace {

// Shared body of the read-only variable getters. Whatever out held is released first, so a string
// left there is not overwritten in place. Then the real is stored, and the getter always reports
// success.
bool SetReal(SValue* out, double value)
{
    SValue_Free(out);
    SValue_SetReal(out, value);
    return true;
}

// os_type always reads 0, the value the constant table gives os_win32 and os_windows.
bool GV_OsType(CInstance*, int32_t, SValue* out) { return SetReal(out, 0); }
// The device is asked for again on each read, not kept from an earlier read.
bool GV_OsDevice(CInstance*, int32_t, SValue* out) { return SetReal(out, ZuzoM_GetDevice()); }
// -1 is the table's browser_not_a_browser, so scripts testing for a browser always see none.
bool GV_OsBrowser(CInstance*, int32_t, SValue* out) { return SetReal(out, -1); }
// Both browser sizes are the back buffer's current size, read at each access, so they follow any
// change to g_BackBufferWidth and g_BackBufferHeight.
bool GV_BrowserWidth(CInstance*, int32_t, SValue* out) { return SetReal(out, g_BackBufferWidth); }
bool GV_BrowserHeight(CInstance*, int32_t, SValue* out) { return SetReal(out, g_BackBufferHeight); }

// Like os_device, the version comes from ZuzoM_GetOSVersion each time the variable is read.
bool GV_OsVersion(CInstance*, int32_t, SValue* out) { return SetReal(out, ZuzoM_GetOSVersion()); }

} // namespace

// Registers the six read-only variables by name, each with its getter; only the getter is given.
void InitZuzoVariables()
{
    Variable_RegisterBuiltIn("os_type", GV_OsType, nullptr);
    Variable_RegisterBuiltIn("os_device", GV_OsDevice, nullptr);
    Variable_RegisterBuiltIn("os_version", GV_OsVersion, nullptr);
    Variable_RegisterBuiltIn("os_browser", GV_OsBrowser, nullptr);
    Variable_RegisterBuiltIn("browser_width", GV_BrowserWidth, nullptr);
    Variable_RegisterBuiltIn("browser_height", GV_BrowserHeight, nullptr);
}

// ---- platform built-ins, hooks and stubs --------------------------------------------------------
//
// The services a desktop runner can give (the timer, the player's runs) and
// the stubs that let games written for phones, consoles and online
// services run: each accepts its call, may write a line to the debug
// console, and returns a fixed value. The hooks run once per frame
// (achievement queue, pause state), at the asynchronous stage (script
// callbacks) and at shutdown (achievement cache).

namespace {

// Guards the script callback queue; producers on other threads hold it while
// adding a whole record.
CMutex s_ScriptCallbackMutex("comsfwlcallbacks");

// Used by stubs for calls that are only noted: the text goes to Code_Error_Notify with false,
// while RuntimeError below goes to Code_Error_Runtime.
void Notify(const char* message) { Code_Error_Notify(message, false); }

// Every handler that answers with text but has none sets the string result from a null pointer
// through this.
void SetEmptyString(SValue* result) { SValue_SetString(result, nullptr); }

// The result is set to 0 first, so a call with arguments reports the count error and still returns
// 0; only a call with no arguments answers 1.
FW_BUILTIN(F_CodeIsCompiled)
{
    SValue_SetReal(result, 0.0);
    if (argc != 0) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    SValue_SetReal(result, 1.0);
}

// Analytics go nowhere on this platform; only the argument rules remain.
FW_BUILTIN(F_AnalyticsEvent) { SetEmptyString(result); }

// The first argument must be a string, or nothing is checked. After it, arguments are read in
// (string, real) pairs from index 1. The loop needs i + 1 < argc, so a trailing odd argument is
// never checked. Example: argc 4 checks only the pair (1, 2), and argument 3 has no partner. The
// first bad pair notes one message and stops.
FW_BUILTIN(F_AnalyticsEventExt)
{
    SetEmptyString(result);
    if (argc < 1 || !SValue_IsString(&args[0])) return;
    for (int32_t i = 1; i + 1 < argc; i += 2) {
        if (!SValue_IsString(&args[i]) || !SValue_IsReal(&args[i + 1])) {
            Notify("malformed analytics parameter must be string, number pair");
            return;
        }
    }
}

// Any argument count of one or more passes silently; only a call with none notes the message. The
// result is always 0.
FW_BUILTIN(F_ImmersionPlayEffect)
{
    SValue_SetReal(result, 0.0);
    if (argc < 1) Notify("Too few arguments to immersion_play()");
}

// Exactly one real turns release mode on or off, and release mode on means error checking off. Any
// other argument shape notes a message and leaves checking as it was.
FW_BUILTIN(F_ReleaseMode)
{
    SValue_SetReal(result, 0.0);
    if (argc != 1 || !SValue_IsReal(&args[0])) {
        Notify("Too few arguments to fwl_release_mode()");
        return;
    }
    Main_SetErrorChecking(!Arg_BoolAbove(args, 0));
}

// Answers 0 whatever the arguments; many bindings below share it.
FW_BUILTIN(F_Zero) { SValue_SetReal(result, 0.0); }

// ---- player control --------------------------------------------------------------------------

FW_BUILTIN(F_PlayerLaunchArgs)
{
    // A null or an empty launch string both give the null string result.
    SValue_SetString(result, g_LaunchArgs && *g_LaunchArgs ? g_LaunchArgs : nullptr);
}

FW_BUILTIN(F_PlayerRestarted)
{
    // Answers 0 only on the first run and 1 on every run after it, such as one reached through
    // zzg_player_run returning.
    SValue_SetReal(result, g_FirstRun ? 0.0 : 1.0);
}

// The path a game name maps to: the save area's file when there is one,
// else the game's own file, else the save area's place for it. Names that
// leave both places map to nothing (an empty path).
std::string PlayerGamePath(const char* name)
{
    // The save area is checked before the game's files, so a copy saved there shadows the game's
    // own file. When neither exists, the save path is still mapped, so a new file gets a place. A
    // failed mapping leaves the buffer empty.
    char path[1024] = "";
    if (LoadSave_SaveFileExists(name)) LoadSave_MapSavePath(path, sizeof path, name);
    else if (LoadSave_GameFileExists(name)) LoadSave_MapLoadPath(path, sizeof path, name);
    else LoadSave_MapSavePath(path, sizeof path, name);
    return path;
}

// The game ends at the end of this frame and the runner starts the named
// game, coming back to this one when it ends.
FW_BUILTIN(F_PlayerRun)
{
    // The result is 0 whether or not a run gets scheduled.
    SValue_SetReal(result, 0.0);
    // A wrong count only notes a message. With two or three arguments the call still goes on using
    // the first two; only fewer than two stops it.
    if (argc != 4) Notify("Incorrect arguments to player_run()");
    if (argc < 2) return;
    const char* game = Arg_StringOrNull(args, 0);
    const char* folder = Arg_StringOrNull(args, 1);
    // A missing or empty game name stops before anything is scheduled.
    if (!game || !*game) return;
    std::string gamePath = PlayerGamePath(game);
    if (gamePath.empty()) return; // a name that leaves the save area and the game folder
    char prefix[1024] = "";
    // Without a folder string the empty name is mapped, so the save folder is whatever the save
    // area maps "" to.
    LoadSave_MapSavePath(prefix, sizeof prefix, folder ? folder : "");
    // The three slots are written only after both paths are known, so a rejected call leaves any
    // earlier request as it was.
    TextSlot_Set(g_PlayerRunGame, gamePath.c_str());
    TextSlot_Set(g_PlayerRunSaveFolder, prefix);
    TextSlot_Set(g_PlayerReturnGame, g_GameFileName);
}

// ---- phone tile stubs ------------------------------------------------------------------------

const char* const kTileUnsupported = "Windows Phone functionality not supported on this platform\n";

// One kind per argument: 's' a string, 'r' a real.
bool TileArgsValid(int32_t argc, const SValue* args, const char* kinds)
{
    // The count must match the kinds string exactly: "sr" takes two arguments. Each argument's
    // kind field is compared directly with VALUE_STRING or VALUE_REAL. Example: ("a", 3) passes
    // "sr", while (3, "a") fails at index 0.
    if (argc != (int32_t)std::strlen(kinds)) return false;
    for (int32_t i = 0; i < argc; i++) {
        uint32_t kind = args[i].kind;
        if (kind != (kinds[i] == 's' ? (uint32_t)VALUE_STRING : (uint32_t)VALUE_REAL)) return false;
    }
    return true;
}

// Kinds and Usage are constexpr char arrays, so they can be template arguments and each binding
// gets its own instantiation. A well-shaped call prints the not-supported notice; a bad one prints
// its usage line. Neither raises a runtime error, and the result is always 0.
template <const char* Kinds, const char* Usage>
FW_BUILTIN(F_TileStub)
{
    SValue_SetReal(result, 0.0);
    g_DebugConsole->Output(TileArgsValid(argc, args, Kinds) ? kTileUnsupported : Usage);
}

// One-letter kind strings for the single-argument tile stubs: a string, or a real.
constexpr char kS[] = "s";
constexpr char kR[] = "r";
// Builds each usage array from the prefix, the call text and a newline, joined as literals at
// compile time; the macro is removed again after the list.
#define FW_TILE_USAGE(id, text) constexpr char id[] = "incorrect arguments to " text "\n";
FW_TILE_USAGE(kUTitle, "winphone_tile_title( title )")
FW_TILE_USAGE(kUCount, "winphone_tile_count( count )")
FW_TILE_USAGE(kUBackTitle, "winphone_tile_back_title( title )")
FW_TILE_USAGE(kUBackContent, "winphone_tile_back_content( content )")
FW_TILE_USAGE(kUBackContentWide, "winphone_tile_back_content_wide( content )")
FW_TILE_USAGE(kUFrontImage, "winphone_tile_front_image( filename )")
FW_TILE_USAGE(kUFrontImageSmall, "winphone_tile_front_image_small( filename )")
FW_TILE_USAGE(kUFrontImageWide, "winphone_tile_front_image_wide( filename )")
FW_TILE_USAGE(kUBackImage, "winphone_tile_back_image( filename )")
FW_TILE_USAGE(kUBackImageWide, "winphone_tile_back_image_wide( filename )")
FW_TILE_USAGE(kUBackground, "winphone_tile_background_color( color )")
FW_TILE_USAGE(kUIcon, "winphone_tile_icon_image( filename )")
FW_TILE_USAGE(kUSmallIcon, "winphone_tile_small_icon_image( filename )")
FW_TILE_USAGE(kUSmallBackground, "winphone_tile_small_background_image( filename )")
#undef FW_TILE_USAGE

FW_BUILTIN(F_TileWideContent)
{
    // A valid (string, real) pair prints only the notice. Otherwise the usage line is printed and
    // a runtime error follows. argc 2 means the count was right, so the type must be wrong.
    SValue_SetReal(result, 0.0);
    if (TileArgsValid(argc, args, "sr")) {
        g_DebugConsole->Output("%s", kTileUnsupported);
        return;
    }
    g_DebugConsole->Output("incorrect arguments to winphone_tile_wide_content( content, index )\n");
    Code_Error_Runtime(argc == 2 ? "Illegal argument type" : "Illegal argument count", false);
}

FW_BUILTIN(F_TileCycleImages)
{
    SValue_SetReal(result, 0.0);
    // One to nine arguments are accepted, and only the first is checked as a string; the others
    // are not inspected.
    if (argc >= 1 && argc <= 9 && args[0].kind == (uint32_t)VALUE_STRING) {
        g_DebugConsole->Output("%s", kTileUnsupported);
        return;
    }
    g_DebugConsole->Output(
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    // Every rejected call, even one with a non-string first argument, is reported as a count
    // error.
    Code_Error_Runtime("Illegal argument count", false);
}
FW_BUILTIN(F_EmptyString) { SetEmptyString(result); }
// Every console stub answers -1 whatever its arguments.
FW_BUILTIN(F_ConsoleStub) { SValue_SetReal(result, -1.0); }

// ---- argument checks of the service built-ins -------------------------------------------------

void RuntimeError(const char* message) { Code_Error_Runtime(message, false); }



// Checks that args[0] to args[n-1] are strings and stops at the first that is not, so one call
// raises at most one error. The caller must already know there are n arguments; F_ShopLeaveRating
// checks the count first.
bool Strings(const SValue* args, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!SValue_IsString(&args[i])) {
            RuntimeError("Illegal argument type");
            return false;
        }
    return true;
}


// Handlers that only check their count and answer with a fixed value.
template <int32_t Count>
FW_BUILTIN(F_CountedZero)
{
    // The answer is 0 whether or not the count matches, so the check only has its own effect; its
    // return value is not used.
    SValue_SetReal(result, 0.0);
    Arg_CountIs(argc, Count);
}

template <int32_t Count>
FW_BUILTIN(F_CountedEmptyString)
{
    // A wrong count leaves the real 0. Only the right count replaces it with the empty string, so
    // a caller can get a real or a string.
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, Count)) SetEmptyString(result);
}

template <int32_t Count>
FW_BUILTIN(F_CountedMinusOne)
{
    // As above, but the right count answers -1 and a wrong one answers 0.
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, Count)) SValue_SetReal(result, -1.0);
}

// ---- achievements ------------------------------------------------------------------------------

FW_BUILTIN(F_AchievementAvailable)
{
    // Reports g_AchievementsAvailable, which only ZuzoFunctions_SetAchievementsAvailable changes.
    // A call with arguments answers 0.
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, 0)) SValue_SetReal(result, g_AchievementsAvailable ? 1.0 : 0.0);
}

FW_BUILTIN(F_AchievementEvent)
{
    // Prints a line to the output console on every call, whatever the arguments, and answers 0.
    SValue_SetReal(result, 0.0);
    g_OutputConsole->Output("Calling F_Zuzo_AchievementEvent\n");
}

// achievement_post, achievement_increment and achievement_post_score: a
// name and a plain real. The platform has no service to post to.
FW_BUILTIN(F_AchievementPost)
{
    // The count is checked before the types, so a call has at most one error. Nothing is handed to
    // the achievement queue; only the call's shape is checked.
    SValue_SetReal(result, 0.0);
    if (!Arg_CountIs(argc, 2)) return;
    if (!SValue_IsString(&args[0]) || !Arg_IsPlainReal(args, 1)) RuntimeError("Illegal argument type");
}

FW_BUILTIN(F_AchievementMapLeaderboard)
{
    // Two or three arguments pass; their types are not checked and the result is always 0.
    SValue_SetReal(result, 0.0);
    if (argc != 2 && argc != 3) RuntimeError("Illegal argument count");
}

// ---- cloud saves -------------------------------------------------------------------------------

// The id the next asynchronous request will receive.
void SetNextRequestId(SValue* result) { SValue_SetReal(result, g_AsyncRequestCounter); }

FW_BUILTIN(F_CloudFileSave)
{
    // The type error is raised only when neither argument is a string. A non-string first argument
    // then returns with no message and a result of 0.
    SValue_SetReal(result, 0.0);
    if (!Arg_CountIs(argc, 2)) return;
    if (!SValue_IsString(&args[0]) && !SValue_IsString(&args[1])) {
        RuntimeError("Illegal argument type");
        return;
    }
    if (!SValue_IsString(&args[0])) return;
    // A string value with a null text is read as the empty name.
    const char* name = args[0].str ? args[0].str : "";
    char path[1024] = "";
    // Unlike PlayerGamePath, there is no fallback to a new save path, so the path stays empty when
    // the file exists in neither place.
    if (LoadSave_SaveFileExists(name)) LoadSave_MapSavePath(path, sizeof path, name);
    else if (LoadSave_GameFileExists(name)) LoadSave_MapLoadPath(path, sizeof path, name);
    int length = 0;
    // A file that is not found or not read prints the mapped path, or the bare name when no path
    // was found, and leaves the result 0.
    uint8_t* bytes = path[0] ? LoadSave_ReadWholeFile(path, &length) : nullptr;
    if (!bytes) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path[0] ? path : name);
        return;
    }
    // The platform's cloud save takes the text; this platform has no cloud.
    MemoryManager_Free(bytes);
    // Only a file that was read answers with a request id; every failure above answers 0.
    SetNextRequestId(result);
}

FW_BUILTIN(F_CloudStringSave)
{
    SValue_SetReal(result, 0.0);
    if (!Arg_CountIs(argc, 2)) return;
    if (!SValue_IsString(&args[0]) && !SValue_IsString(&args[1])) {
        RuntimeError("Illegal argument type");
        return;
    }
    // Once the types pass, the call answers the next request id; the string itself is not used.
    SetNextRequestId(result);
}

// No argument check: any call answers the request id.
FW_BUILTIN(F_CloudSynchronise) { SetNextRequestId(result); }

// ---- advertising, clickables and shop -------------------------------------------------------------

bool AdSlotValid(const SValue* args, int32_t i)
{
    // The slot is truncated before the range check, so values from 0 to 4 inclusive pass. Example:
    // 4.5 becomes 4 and passes, while 5 fails with the slot error.
    int32_t slot = Arg_Trunc(args, i);
    if (slot >= 0 && slot <= 4) return true;
    RuntimeError("Illegal advertising slot number");
    return false;
}

FW_BUILTIN(F_EnableAdsOld)
{
    // Five reals pass silently; no slot is checked in this old form.
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, 5)) Arg_AllReals(args, 5);
}
FW_BUILTIN(F_AdsEnable)
{
    SValue_SetReal(result, 0.0);
    // Three reals pass; unlike ads_move, the slot is not range-checked here.
    if (Arg_CountIs(argc, 3)) Arg_AllReals(args, 3);
}
FW_BUILTIN(F_AdsMove)
{
    SValue_SetReal(result, 0.0);
    // The slot is the third argument. Its range is checked only after the count and the types
    // pass, so each call raises one error at most.
    if (Arg_CountIs(argc, 3) && Arg_AllReals(args, 3)) AdSlotValid(args, 2);
}
// ads_disable and ads_get_display_width / height: a slot 0 to 4. The
// display sizes of this platform's advertising are 0.
FW_BUILTIN(F_AdsSlot)
{
    // The slot is the only argument. Every form answers 0, which is also the display size.
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, 1) && Arg_AllReals(args, 1)) AdSlotValid(args, 0);
}
FW_BUILTIN(F_ShopLeaveRating)
{
    // Four strings are required; nothing is sent and the result is 0.
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, 4)) Strings(args, 4);
}

// ---- device and system queries ---------------------------------------------------------------

FW_BUILTIN(F_GetDevice)
{
    // Answers the same device value as os_device, but only for a call with no arguments.
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, 0)) SValue_SetReal(result, ZuzoM_GetDevice());
}
FW_BUILTIN(F_GetTimer)
{
    SValue_SetReal(result, 0.0);
    // Microseconds are returned as a double, which keeps exact integers up to 2^53 µs, about 285
    // years of running time.
    if (Arg_CountIs(argc, 0)) SValue_SetReal(result, (double)Timing_GetMicroseconds());
}
// ---- online services without a service here ------------------------------------------------------

FW_BUILTIN(F_FacebookStatus) { SValue_SetString(result, "IDLE"); }


// The platform group in its registration order.
const SBuiltinBinding kZuzoFunctions[] = {
    {"Zuzo_LoginAchievements", F_CountedZero<0>, 0},
    {"Zuzo_LogoutAchievements", F_CountedZero<0>, 0},
    {"Zuzo_PostAchievement", F_AchievementPost, 2},
    {"Zuzo_PostScore", F_AchievementPost, 2},
    {"Zuzo_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_available", F_AchievementAvailable, 0},
    {"achievement_post_score", F_AchievementPost, 2},
    {"achievement_post", F_AchievementPost, 2},
    {"achievement_increment", F_AchievementPost, 2},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_login", F_CountedZero<0>, 0},
    {"achievement_logout", F_CountedZero<0>, 0},
    {"achievement_reset", F_Zero, 0},
    {"achievement_show_achievements", F_Zero, 0},
    {"achievement_show", F_Zero, 2},
    {"achievement_show_leaderboards", F_Zero, 0},
    {"achievement_load_friends", F_Zero, 0},
    {"achievement_load_leaderboard", F_Zero, 4},
    {"achievement_get_pic", F_Zero, 1},
    {"achievement_get_info", F_Zero, 1},
    {"achievement_load_progress", F_Zero, 0},
    {"achievement_send_challenge", F_Zero, 5},
    {"achievement_get_challenges", F_Zero, 0},
    {"achievement_show_challenge_notifications", F_Zero, 3},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
    {"Zuzo_EnableAds", F_EnableAdsOld, 5},
    {"Zuzo_DisableAds", F_AdsSlot, 0},
    {"Zuzo_LeaveRating", F_ShopLeaveRating, 4},
    {"ads_enable", F_AdsEnable, 3},
    {"ads_disable", F_AdsSlot, 1},
    {"ads_event", F_CountedZero<1>, 1},
    {"ads_event_preload", F_CountedZero<1>, 1},
    {"ads_get_display_width", F_AdsSlot, 1},
    {"ads_get_display_height", F_AdsSlot, 1},
    {"ads_move", F_AdsMove, 3},
    {"ads_interstitial_available", F_Zero, 0},
    {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 1},
    {"ads_engagement_launch", F_Zero, 1},
    {"ads_engagement_active", F_Zero, 1},
    {"ads_setup", F_Zero, 2},
    {"ads_set_reward_callback", F_Zero, 1},
    {"playhaven_add_notification_badge", F_Zero, 5},
    {"playhaven_hide_notification_badge", F_Zero, 0},
    {"playhaven_update_notification_badge", F_Zero, 0},
    {"playhaven_position_notification_badge", F_Zero, 4},
    {"pocketchange_display_reward", F_Zero, 0},
    {"pocketchange_display_shop", F_Zero, 0},
    {"clickable_add", F_Zero, 6},
    {"clickable_add_ext", F_Zero, 8},
    {"clickable_change", F_Zero, 4},
    {"clickable_change_ext", F_Zero, 5},
    {"clickable_delete", F_Zero, 1},
    {"clickable_exists", F_Zero, 1},
    {"clickable_set_style", F_Zero, 2},
    {"shop_leave_rating", F_ShopLeaveRating, 4},
    {"Zuzo_GetTimer", F_GetTimer, 0},
    {"Zuzo_GetPlatform", F_CountedZero<0>, 0},
    {"Zuzo_GetDevice", F_GetDevice, 0},
    {"Zuzo_GetCPUDetails", F_CountedZero<0>, 0},
    {"get_timer", F_GetTimer, 0},
    {"code_is_compiled", F_CodeIsCompiled, 0},
    {"Zuzo_SelectPicture", F_CountedMinusOne<0>, 0},
    {"Zuzo_GetPictureSprite", F_CountedMinusOne<0>, 0},
    {"device_ios_get_imagename", F_CountedMinusOne<0>, 0},
    {"device_ios_get_image", F_CountedMinusOne<0>, 0},
    {"Zuzo_OF_StartDashboard", F_CountedZero<0>, 0},
    {"Zuzo_OF_AddAchievement", F_CountedZero<2>, 2},
    {"Zuzo_OF_AddLeaderboard", F_AchievementMapLeaderboard, 3},
    {"Zuzo_OF_SendChallenge", F_CountedZero<3>, 3},
    {"Zuzo_OF_SendInvite", F_CountedZero<1>, 1},
    {"Zuzo_OF_SendSocial", F_CountedZero<3>, 3},
    {"Zuzo_OF_SetURL", F_CountedZero<1>, 1},
    {"Zuzo_OF_AcceptChallenge", F_CountedEmptyString<0>, 0},
    {"Zuzo_OF_IsOnline", F_CountedZero<0>, 0},
    {"Zuzo_OF_SendChallengeResult", F_CountedZero<2>, 2},
    {"openfeint_start", F_CountedZero<0>, 0},
    {"achievement_map_achievement", F_CountedZero<2>, 2},
    {"achievement_map_leaderboard", F_AchievementMapLeaderboard, 3},
    {"openfeint_send_challenge", F_CountedZero<3>, 3},
    {"openfeint_send_invite", F_CountedZero<1>, 1},
    {"openfeint_send_social", F_CountedZero<3>, 3},
    {"openfeint_set_url", F_CountedZero<1>, 1},
    {"openfeint_accept_challenge", F_CountedEmptyString<0>, 0},
    {"achievement_login_status", F_CountedZero<0>, 0},
    {"openfeint_send_result", F_CountedZero<2>, 2},
    {"Zuzo_GetTiltX", F_CountedZero<0>, 0},
    {"Zuzo_GetTiltY", F_CountedZero<0>, 0},
    {"Zuzo_GetTiltZ", F_CountedZero<0>, 0},
    {"Zuzo_IsKeypadOpen", F_Zero, 0},
    {"device_get_tilt_x", F_CountedZero<0>, 0},
    {"device_get_tilt_y", F_CountedZero<0>, 0},
    {"device_get_tilt_z", F_CountedZero<0>, 0},
    {"device_is_keypad_open", F_Zero, 0},
    {"facebook_init", F_Zero, 0},
    {"facebook_login", F_CountedZero<2>, 2},
    {"facebook_status", F_FacebookStatus, 0},
    {"facebook_graph_request", F_CountedZero<4>, 4},
    {"facebook_dialog", F_CountedZero<3>, 3},
    {"facebook_logout", F_CountedZero<0>, 0},
    {"facebook_user_id", F_CountedEmptyString<0>, 0},
    {"facebook_accesstoken", F_CountedEmptyString<0>, 0},
    {"facebook_launch_offerwall", F_Zero, 1},
    {"facebook_post_message", F_CountedZero<7>, 7},
    {"facebook_send_invite", F_CountedZero<5>, 5},
    {"facebook_check_permission", F_CountedZero<1>, 1},
    {"facebook_request_read_permissions", F_CountedMinusOne<1>, 1},
    {"facebook_request_publish_permissions", F_CountedMinusOne<1>, 1},
    {"analytics_event", F_AnalyticsEvent, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"winphone_tile_title", F_TileStub<kS, kUTitle>, 1},
    {"winphone_tile_count", F_TileStub<kR, kUCount>, 1},
    {"winphone_tile_back_title", F_TileStub<kS, kUBackTitle>, 1},
    {"winphone_tile_back_content", F_TileStub<kS, kUBackContent>, 1},
    {"winphone_tile_back_content_wide", F_TileStub<kS, kUBackContentWide>, 1},
    {"winphone_tile_front_image", F_TileStub<kS, kUFrontImage>, 1},
    {"winphone_tile_front_image_small", F_TileStub<kS, kUFrontImageSmall>, 1},
    {"winphone_tile_front_image_wide", F_TileStub<kS, kUFrontImageWide>, 1},
    {"winphone_tile_back_image", F_TileStub<kS, kUBackImage>, 1},
    {"winphone_tile_back_image_wide", F_TileStub<kS, kUBackImageWide>, 1},
    {"winphone_tile_background_color", F_TileStub<kR, kUBackground>, 1},
    {"winphone_tile_background_colour", F_TileStub<kR, kUBackground>, 1},
    {"winphone_tile_icon_image", F_TileStub<kS, kUIcon>, 1},
    {"winphone_tile_small_icon_image", F_TileStub<kS, kUSmallIcon>, 1},
    {"winphone_tile_wide_content", F_TileWideContent, 2},
    {"winphone_tile_cycle_images", F_TileCycleImages, -1},
    {"winphone_tile_small_background_image", F_TileStub<kS, kUSmallBackground>, 1},
    {"plinkstoneLogin", F_EmptyString, 2},
    {"plinkstoneSave", F_EmptyString, 2},
    {"plinkstoneLoad", F_EmptyString, 1},
    {"plinkstoneIsLoggedIn", F_EmptyString, 0},
    {"plinkstoneIsLoaded", F_EmptyString, 0},
    {"immersion_play_effect", F_ImmersionPlayEffect, 1},
    {"immersion_stop", F_Zero, 0},
    {"fwl_release_mode", F_ReleaseMode, 1},
    {"zzg_player_run", F_PlayerRun, 4},
    {"zzg_player_restarted", F_PlayerRestarted, 0},
    {"zzg_player_launch_args", F_PlayerLaunchArgs, 0},
    {"extension_stubfunc_real", F_Zero, 0},
    {"extension_stubfunc_string", F_EmptyString, 0},
    {"ps4_share_screenshot_enable", F_ConsoleStub, 1},
    {"ps4_share_video_enable", F_ConsoleStub, 1},
    {"xboxone_get_user_count", F_ConsoleStub, 0},
    {"xboxone_get_user", F_ConsoleStub, 1},
    {"xboxone_get_activating_user", F_ConsoleStub, 1},
    {"xboxone_user_is_active", F_ConsoleStub, 1},
    {"xboxone_user_is_guest", F_ConsoleStub, 1},
    {"xboxone_user_is_signed_in", F_ConsoleStub, 1},
    {"xboxone_user_is_remote", F_ConsoleStub, 1},
    {"xboxone_gamedisplayname_for_user", F_ConsoleStub, 1},
    {"xboxone_appdisplayname_for_user", F_ConsoleStub, 1},
    {"xboxone_user_id_for_user", F_ConsoleStub, 1},
    {"xboxone_agegroup_for_user", F_ConsoleStub, 1},
    {"xboxone_gamerscore_for_user", F_ConsoleStub, 1},
    {"xboxone_reputation_for_user", F_ConsoleStub, 1},
    {"xboxone_user_for_pad", F_ConsoleStub, 1},
    {"xboxone_pad_count_for_user", F_ConsoleStub, 1},
    {"xboxone_pad_for_user", F_ConsoleStub, 2},
    {"xboxone_sponsor_for_user", F_ConsoleStub, 2},
    {"xboxone_show_account_picker", F_ConsoleStub, 2},
    {"xboxone_sprite_add_from_gamerpicture", F_ConsoleStub, 4},
    {"xboxone_show_profile_card_for_user", F_ConsoleStub, 2},
    {"xboxone_set_savedata_user", F_ConsoleStub, 1},
    {"xboxone_get_savedata_user", F_ConsoleStub, 0},
    {"xboxone_get_file_error", F_ConsoleStub, 0},
    {"xboxone_was_terminated", F_ConsoleStub, 0},
    {"xboxone_is_suspending", F_ConsoleStub, 0},
    {"xboxone_is_constrained", F_ConsoleStub, 0},
    {"xboxone_suspend", F_ConsoleStub, 0},
    {"xboxone_show_help", F_ConsoleStub, 1},
    {"xboxone_check_privilege", F_ConsoleStub, 3},
    {"xboxone_fire_event", F_ConsoleStub, -1},
    {"xboxone_get_stats_for_user", F_ConsoleStub, -1},
    {"xboxone_stats_setup", F_ConsoleStub, 2},
    {"xboxone_set_rich_presence", F_ConsoleStub, 3},
    {"xboxone_matchmaking_create", F_ConsoleStub, 4},
    {"xboxone_matchmaking_find", F_ConsoleStub, 3},
    {"xboxone_matchmaking_start", F_ConsoleStub, 1},
    {"xboxone_matchmaking_stop", F_ConsoleStub, 1},
    {"xboxone_matchmaking_session_get_users", F_ConsoleStub, 1},
    {"xboxone_matchmaking_session_leave", F_ConsoleStub, 1},
    {"xboxone_matchmaking_send_invites", F_ConsoleStub, 3},
    {"xboxone_matchmaking_set_joinable_session", F_ConsoleStub, 2},
    {"xboxone_matchmaking_join_invite", F_ConsoleStub, 4},
    {"xboxone_chat_add_user_to_channel", F_ConsoleStub, 2},
    {"xboxone_chat_remove_user_from_channel", F_ConsoleStub, 2},
    {"xboxone_chat_set_muted", F_ConsoleStub, 1},
};

} // namespace

// Wraps the table as g_ZuzoBindings, which InitZuzoFunctions registers with the other binding
// tables. The -1 counts are on handlers that accept a varying number of arguments.
FW_BINDINGS(g_ZuzoBindings, kZuzoFunctions);

// The platform's own per-frame tick does nothing here; the achievement
// queue and the pause state move on.
void ZuzoFunctions_Tick()
{
    // The queue step runs before the pause update on every frame. The step returns at once while
    // g_AchievementsAvailable is false.
    ZuzoFunctions_UpdateAchievementQueue();
    OS_UpdatePauseEvent();
}

// The pending posts go back to their cache file; the platform has nothing
// to shut down.
void ZuzoFunctions_Shutdown()
{
    // The cache must be saved before the queue is freed. Freeing first would leave an empty queue,
    // and the save would then write an empty cache file over the pending posts.
    ZuzoFunctions_SaveAchievementCache();
    ZuzoFunctions_FreeAchievementQueue();
}

// This platform has no push notifications to deliver.
void Push_Update() {}

// Builds a five-pair map for a cloud request's outcome. A negative status puts the text in
// errorString; a positive one puts it in resultString. Status 0 puts the first text in description
// and the second in resultString. Example: data "abc\0xyz", length 7, status 0 gives description
// "abc", resultString "xyz" and no errorString.
int32_t ZuzoFunctions_CloudResult(int32_t id, int32_t status, const char* data, int32_t length, int32_t* map)
{
    // The data with two terminators: one text, or two texts at status 0.
    std::string copy(data ? data : "", data && length > 0 ? (size_t)length : 0);
    // The two zero bytes mean the first text always ends inside the copy and the second always
    // starts inside it, even when data has no terminator. Example: "abc" with length 3 becomes
    // "abc\0\0", so the second text is empty.
    copy.append(2, '\0');
    const char* first = copy.c_str();
    const char* second = first + std::strlen(first) + 1;
    if (second >= copy.c_str() + copy.size()) second = nullptr;
    // Exactly one of the texts is chosen per status, and the pointers stay valid only while copy
    // lives, which covers DS_MapCreateFromPairs below.
    const char* errorText = status < 0 ? first : nullptr;
    const char* resultText = status > 0 ? first : (status == 0 ? second : nullptr);
    const char* description = status == 0 ? first : nullptr;
    // Real pairs carry a null text and text pairs carry 0, so each entry sets only one kind of
    // value.
    SMapPair pairs[] = {
        {"id", (double)id, nullptr},
        {"errorString", 0, errorText},
        {"resultString", 0, resultText},
        {"status", (double)status, nullptr},
        {"description", 0, description},
    };
    *map = DS_MapCreateFromPairs(5, pairs);
    return 67;
}

// -1 means no callback queue is set; dispatching then finds nothing to run.
int32_t g_ScriptCallbackQueue = -1;

// Producers hold this lock while adding a whole record. Dispatch holds the same lock for its
// entire run, so a record is never read half-added.
void ZuzoFunctions_LockScriptCallbacks() { s_ScriptCallbackMutex.Lock(); }
void ZuzoFunctions_UnlockScriptCallbacks() { s_ScriptCallbackMutex.Unlock(); }

// Runs the queued script calls: each record is a script index (a real, at
// least 0), an argument count n, then n arguments; a value that cannot
// start a record is dropped alone. At most 16 arguments are passed on.
void ZuzoFunctions_DispatchScriptCallbacks()
{
    // Arguments beyond this count are read from the queue but not passed on.
    constexpr int32_t kMaxArguments = 16;
    s_ScriptCallbackMutex.Lock();
    // The queue is looked up by index on each dispatch, not kept between calls.
    CDS_Queue* queue = g_ScriptCallbackQueue < 0 ? nullptr : DS_TableGet(g_DSQueues, g_ScriptCallbackQueue);
    while (queue && !queue->Empty()) {
        // The queue keeps owning its slots: values are read from them, and
        // the arguments are copies.
        const SValue* head = queue->Dequeue();
        // A head that is missing, not a real, or negative is dropped alone, and the next value is
        // tried as a new head. Example: "x", 3, 1, 5 drops "x", then runs script 3 with the one
        // argument 5.
        if (!head || !SValue_IsReal(head) || head->val < 0) continue;
        int32_t script = Real_ToInt32(head->val);
        const SValue* n = queue->Dequeue();
        // A missing count value means a record with no arguments.
        int32_t count = n ? Real_ToInt32(SValue_ToReal(n)) : 0;
        SValue arguments[kMaxArguments];
        int32_t passed = 0;
        // All count values are dequeued even past the limit, so the next record starts in the
        // right place. Example: a count of 20 passes 16 arguments and discards 4.
        for (int32_t i = 0; i < count; ++i) {
            const SValue* v = queue->Dequeue();
            // A queue that runs out ends the record early, and the script still runs with the
            // arguments read so far.
            if (!v) break;
            if (passed == kMaxArguments) continue;
            // Each slot gets a real before the assignment, so SValue_Assign always writes into an
            // initialised value.
            arguments[passed] = SValue_Real(0.0);
            SValue_Assign(&arguments[passed++], v);
        }
        // Receives the script's return value, which is released unread after the run.
        SValue local = SValue_Real(0.0);
        // An error of this run is reported once; the flag scripts read keeps
        // what it held before unless this run set it.
        bool errorBefore = g_ErrorOccurred;
        // Clearing the flag lets only this script's errors be reported. The OR below then restores
        // an error from before, so a dispatch never clears the flag.
        g_ErrorOccurred = false;
        Script_Run(script, nullptr, nullptr, passed, &local, arguments);
        if (g_ErrorOccurred) RuntimeError(g_ErrorLast ? g_ErrorLast : "");
        g_ErrorOccurred = g_ErrorOccurred || errorBefore;
        SValue_Free(&local);
        // Only the copies actually made are released; the queue's own slots stay with the queue.
        for (int32_t i = 0; i < passed; ++i) SValue_Free(&arguments[i]);
    }
    s_ScriptCallbackMutex.Unlock();
}

void InitZuzoFunctions()
{
    // The reset must come first, because loading the cache returns early while the queue holds
    // posts. The load also allows later cache saves.
    ZuzoFunctions_ResetAchievementQueue();
    ZuzoFunctions_LoadAchievementCache();
    // In-app purchase and platform setup run before the group is registered, so they are done by
    // the time any binding in the group is added.
    IAP_InitFunctions();
    ZuzoM_Init();
    // Registers the platform group with all nine binding tables in one call, g_ZuzoBindings last
    // among them.
    Builtins_RegisterGroup(EBuiltinGroup::Zuzo, {&g_DisplayMetricsBindings, &g_HashBindings, &g_InputBindings,
                                                 &g_OSBindings, &g_SurfaceBindings, &g_UrlBindings,
                                                 &g_VirtualKeyBindings, &g_WindowBindings, &g_ZuzoBindings});
}
