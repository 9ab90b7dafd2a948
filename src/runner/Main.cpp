#include "runner/Main.h"

#include "base/Console.h"
#include "base/Service.h"

// Placeholder entry until the command line and the main loop are built.
char* g_GameFileName = nullptr;

const char* Main_GetDataFolder()
{
    FW_SERVICE_NOT_BUILT();
    return "/";
}

const char* Main_GetSavePrePend()
{
    FW_SERVICE_NOT_BUILT();
    return "";
}

void Main_PumpMessages()
{
    FW_SERVICE_NOT_BUILT();
}

int Main_Entry(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    g_OutputConsole->Output("fwrunner: no game loader in this build\n");
    return 1;
}
