// Stand-in for the run-time error report until the full report (call stack,
// dialog, ending the game) exists: the message is formatted as the report
// formats it, logged, and remembered for the callers that look at it.
#include "script/VM_Error.h"

#include "base/Console.h"

#include <cstdarg>
#include <cstdio>

bool g_RuntimeErrorRaised = false;
char g_RuntimeErrorText[1024];

void VM_RuntimeError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_RuntimeErrorText, sizeof(g_RuntimeErrorText), format, args);
    va_end(args);
    g_RuntimeErrorRaised = true;
    g_DebugConsole->Output("ERROR!!! :: %s\n", g_RuntimeErrorText);
}
