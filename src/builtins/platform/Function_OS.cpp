// The operating system built-ins: the system's language, region, network
// and facts, the game's configuration, the screen orientation, power saving
// and whether the player switched to another program (os_is_paused).
#include "builtins/platform/Function_OS.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/platform/Zuzo_FunctionsM.h"
#include "runner/data/GameSettings.h"
#include "runner/data/Runner_Gen8.h"
#include "runner/files/Runner_Load.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// The pause state of os_is_paused: a switch of the player to another
// program, registered by the window, is reported for one frame. Not the
// debugger's pause (g_Paused of the debugger link), which stops the frame.
bool s_PauseRegistered = false;
bool s_OSPaused = false;

// Power saving has no effect on this platform.
FW_BUILTIN(F_OsPowersaveEnable) { SValue_SetReal(result, 0.0); }

FW_BUILTIN(F_OsGetLanguage)
{
    char* code = ZuzoM_GetLanguage();
    SValue_SetString(result, code);
    MemoryManager_Free(code);
}

FW_BUILTIN(F_OsGetRegion)
{
    char* region = ZuzoM_GetRegion();
    SValue_SetString(result, region && *region ? region : nullptr);
    MemoryManager_Free(region);
}

FW_BUILTIN(F_OsIsNetworkConnected)
{
    SValue_SetReal(result, ZuzoM_IsNetworkConnected() ? 1.0 : 0.0);
}

// At or below 0 the game's allowed orientations apply again; above, the
// current orientation only.
FW_BUILTIN(F_OsLockOrientation)
{
    SValue_SetReal(result, 0.0);
    if (Arg_Int32(args, 0) <= 0) {
        ZuzoM_SetAllowedOrientations(g_OrientLandscape, g_OrientPortrait, g_OrientLandscapeFlipped,
                                     g_OrientPortraitFlipped);
        return;
    }
    int32_t current = ZuzoM_GetDisplayOrientation();
    ZuzoM_SetAllowedOrientations(current == 0, current == 1, current == 2, current == 3);
}

FW_BUILTIN(F_OsIsPaused)
{
    SValue_SetReal(result, 0.0);
    if (argc != 0) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    SValue_SetReal(result, s_OSPaused ? 1.0 : 0.0);
}

FW_BUILTIN(F_OsGetInfo) { SValue_SetReal(result, ZuzoM_GetSystemInfo()); }
FW_BUILTIN(F_OsGetConfig)
{
    SValue_SetReal(result, 0.0);
    if (Arg_CountIs(argc, 0)) SValue_SetString(result, g_Gen8.configName && *g_Gen8.configName ? g_Gen8.configName : nullptr);
}

const SBuiltinBinding kOSRows[] = {
    {"os_get_config", F_OsGetConfig, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"os_lock_orientation", F_OsLockOrientation, 1},
    {"Zuzo_GetConfig", F_OsGetConfig, 0},
    {"Zuzo_OSPauseEvent", F_OsIsPaused, 0},
};

} // namespace

FW_BINDINGS(g_OSBindings, kOSRows);

void OS_RegisterPauseEvent() { s_PauseRegistered = true; }

void OS_UpdatePauseEvent()
{
    if (s_PauseRegistered) {
        g_DebugConsole->Output("Pause event has been registered for this frame\n");
        s_OSPaused = true;
        s_PauseRegistered = false;
    } else if (s_OSPaused) {
        g_DebugConsole->Output("Pause event has been unregistered\n");
        s_OSPaused = false;
    }
}
