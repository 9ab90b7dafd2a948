// Placeholders for the start-up and shutdown sequence until it is built.
// Each logs that it is not built. Start-up loads, checks and dispatches the
// data file; the window, graphics and the run itself are not there yet, so a
// game that loads ends the run right after its chunks are read.
#include "runner/Startup.h"

#include "base/MemoryManager.h"
#include "base/Service.h"
#include "builtins/BuiltinServices.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "runner/Main.h"
#include "runner/Runner_Load.h"
#include "base/Console.h"
#include <cstdlib>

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
    // The steps of start-up that exist so far: load and check the data file,
    // pre-scan it, dispatch its chunks. A load that fails has shown its
    // message and asked for the end already.
    g_DebugConsole->Output("\n***************************************\n*     Zuzo Games Runner v%d.%d(%d)[r%d]    *\n"
                           "***************************************\t \n",
                           99999, 99998, 99997, 99996);
    RunnerLoadGame();
    if (Main_IsEnding() || !g_DataFile.data) return;
    g_DebugConsole->Output("Get Resolution\n");
    Runner_PreScan(g_DataFile.data, g_DataFile.size);
    if (Main_IsEnding() || g_DataFile.failed) return;
    g_DebugConsole->Output("Do The Work\n");
    std::srand(2101988);
    if (!LoadGameData()) {
        g_DebugConsole->Output("Failed to load the game\n");
        // The game does not start; the process says so in its exit code.
        Main_EndProcess(1);
        return;
    }
}

FW_WEAK void Run_EndGame() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Main_FreeAll() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Run_InitGlobals() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Run_FreeGlobals() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Main_SetErrorChecking(bool) { FW_SERVICE_NOT_BUILT(); }
