#include "runner/Main.h"

#include "base/Console.h"

int Main_Entry(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    g_OutputConsole->Output("fwrunner: no game loader in this build\n");
    return 1;
}
