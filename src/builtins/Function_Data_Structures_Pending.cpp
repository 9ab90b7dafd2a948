// Stand-in for the script engine's run-time error report until it is linked
// in: the message is logged and remembered as the report would have it, and
// the game goes on (the data-structure reports are not fatal). The engine's
// own definition takes the place of this weak one.
#include "base/Console.h"
#include "script/VM_Error.h"

#include <cstdio>

__attribute__((weak)) void Code_Error_Runtime(const char* message, bool fatal)
{
    if (!message) message = "";
    snprintf(g_RuntimeErrorText, sizeof(g_RuntimeErrorText), "%s", message);
    g_RuntimeErrorRaised = true;
    g_DebugConsole->Output("%sERROR!!! :: %s\n", fatal ? "FATAL " : "", message);
}
