// Placeholders for the start-up and shutdown sequence until it is built.
// Each logs that it is not built. Start-up cannot load a game yet, so it
// ends the way a run ends when no game can be found: the message, then exit
// code 1 (or the game end, for a game started with a game to return to).
#include "runner/Startup.h"

#include "base/MemoryManager.h"
#include "base/Service.h"
#include "builtins/BuiltinServices.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "runner/Main.h"

#include <cstdio>

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK bool Main_InitRunner()
{
    // The one-time initialisation never fails; what is missing shows at the
    // load below.
    FW_SERVICE_NOT_BUILT();
    return true;
}

FW_WEAK void Main_Start()
{
    FW_SERVICE_NOT_BUILT();
    if (!g_GameFileName || !*g_GameFileName) {
        if (char* chosen = Platform_ChooseGameFile()) {
            if (g_GameFileName) MemoryManager_Free(g_GameFileName);
            g_GameFileName = chosen;
        }
    }
    // No game can be read in this build, whatever was named.
    char message[2048];
    std::snprintf(message, sizeof message, "Unable to find game!!: %s", g_GameFileName ? g_GameFileName : "");
    Platform_ShowMessageBox(message);
    if (g_LaunchedWithReturn) Game_RequestEnd();
    else Main_EndProcess(1);
}

FW_WEAK void Run_EndGame() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Main_FreeAll() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Run_InitGlobals() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Run_FreeGlobals() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Main_SetErrorChecking(bool) { FW_SERVICE_NOT_BUILT(); }
