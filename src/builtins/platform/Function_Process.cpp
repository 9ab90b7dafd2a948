// The built-ins of the program's own process: its command-line parameters,
// its environment, its priority, and the programs and documents it starts.
// Programs are started with an argument vector: no shell ever reads a text a
// script made.
#include "base/Common.h"
#include "base/Console.h"
#include "base/FileM.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_File.h"
#include "runner/control/Run_Args.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

#include <sys/resource.h>

namespace {

void SetNoText(SValue* result) { SValue_SetString(result, nullptr); }

// Nice values for the priorities -3 .. 3. The highest priority is a raised
// nice value, never a real-time scheduling class.
constexpr int kNiceForPriority[7] = {19, 10, 5, 0, -5, -10, -15};

// ---- programs, environment and parameters --------------------------------------------------------

FW_BUILTIN(F_ExecuteProgram)
{
    const char* program = File_StringArg(args, argc, 0);
    const char* arguments = File_StringArg(args, argc, 1);
    bool wait = argc > 2 && Arg_Bool(args, 2);
    char* folder = FileM_GetCurrentDirectory();
    bool started = program && FileM_RunProcess(program, arguments ? arguments : "", folder, wait);
    MemoryManager_Free(folder);
    if (!started) {
        g_DebugConsole->Output("Cannot execute %s\n", program ? program : "");
        SValue_SetReal(result, -1.0);
    }
}

FW_BUILTIN(F_ExecuteShell)
{
    const char* file = File_StringArg(args, argc, 0);
    if (!file) return;
    const char* arguments = File_StringArg(args, argc, 1);
    char* folder = FileM_GetCurrentDirectory();
    bool opened = FileM_ShellOpen(file, arguments ? arguments : "", folder);
    MemoryManager_Free(folder);
    if (!opened) {
        g_DebugConsole->Output("Cannot execute %s\n", file);
        SValue_SetReal(result, -1.0);
    }
}

FW_BUILTIN(F_EnvironmentGetVariable)
{
    const char* name = Arg_String(args, 0);
    SValue_TakeString(result, name ? Platform_GetEnvironmentVariable(name) : nullptr);
}

FW_BUILTIN(F_ParameterCount)
{
    SValue_SetReal(result, g_CommandArgs.count);
}

FW_BUILTIN(F_ParameterString)
{
    int32_t n = Arg_Round(args, 0);
    if (n >= 0 && n < g_CommandArgs.count) SValue_SetString(result, g_CommandArgs.args[n]);
    else SetNoText(result);
}

// ---- priority ----------------------------------------------------------------------------------

FW_BUILTIN(F_SetProgramPriority)
{
    if (argc < 1) return;
    int32_t p = Arg_RoundOrZero(args, 0);
    int nice = (p >= -3 && p <= 3) ? kNiceForPriority[p + 3] : 0;
    // A change the system refuses (raising priority without the privilege)
    // is ignored; the game goes on at its current priority.
    (void)setpriority(PRIO_PROCESS, 0, nice);
}

const SBuiltinBinding kProcessRows[] = {
    {"set_program_priority", F_SetProgramPriority, 1},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};

} // namespace

FW_BINDINGS(g_ProcessBindings, kProcessRows);
