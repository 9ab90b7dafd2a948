// Stand-in for the non-fatal run-time error report until the full report
// (object, event and line of the running code, call stack, dialog) is part
// of the build: the message is logged as the report logs it. The full
// report's own definition replaces this one when it is linked in.
#include "base/Console.h"

__attribute__((weak)) void Code_Error_Runtime(const char* message, bool fatal)
{
    g_OutputConsole->Output("ERROR!!! :: %s%s\n", fatal ? "FATAL " : "", message ? message : "");
}
