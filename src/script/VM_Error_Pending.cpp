// Stand-in for the run-time error report until the full report (call stack,
// dialog, ending the game) exists: the message is formatted as the report
// formats it, logged, and remembered for the callers that look at it.
#include "script/VM_Error.h"

#include "base/Console.h"

#include <cstdarg>
#include <cstdio>

// The error-report module defines these normally; its definitions then take
// the place of the stand-ins here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK bool g_RuntimeErrorRaised = false;
FW_WEAK char g_RuntimeErrorText[1024];

FW_WEAK void VM_RuntimeError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_RuntimeErrorText, sizeof(g_RuntimeErrorText), format, args);
    va_end(args);
    g_RuntimeErrorRaised = true;
    g_DebugConsole->Output("ERROR!!! :: %s\n", g_RuntimeErrorText);
}
