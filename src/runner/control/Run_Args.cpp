/*
 * Keeps a bounded list of owned copies of the command-line tokens. Appending past the limit does
 * nothing, and clearing frees every copy.
 */
#include "runner/control/Run_Args.h"

#include "base/MemoryManager.h"

SCommandArgs g_CommandArgs = {};
char* g_LaunchArgs = nullptr;

void Run_AppendCommandArg(const char* token)
{
    if (g_CommandArgs.count >= COMMAND_MAX_ARGS) return;
    g_CommandArgs.args[g_CommandArgs.count++] = MemStrDup(token);
}

void Run_ClearCommandArgs()
{
    for (int i = 0; i < g_CommandArgs.count; ++i) {
        MemoryManager_Free(g_CommandArgs.args[i]);
        g_CommandArgs.args[i] = nullptr;
    }
    g_CommandArgs.count = 0;
}
