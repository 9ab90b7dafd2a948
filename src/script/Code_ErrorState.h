// The error state of script code, apart from its reports (VM_Error.h): the
// recorded compile or execution error of a code object, the last run-time
// error's text, the switches and flags the reports and the interpreter read,
// and error_last. The compiler and the code table record errors here without
// the reports and the interpreter.
#pragma once

#include <cstdint>

class CCode;

// The message of the last VM_ExecError / VM_RuntimeError (cut to 1024
// bytes), whether or not a report was made for it.
extern bool g_RuntimeErrorRaised;
extern char g_RuntimeErrorText[1024];

// The recorded compile or execution error of a code object: only the first
// after the flag was cleared.
extern bool g_CodeErrorFlag;
extern char* g_CodeErrorText;
// The values of the script variables error_occurred and error_last.
extern bool g_ErrorOccurred;
extern char* g_ErrorLast;
// Sets error_last to a copy of the text (null clears it).
void Code_Error_SetLast(const char* text);
// Set once an error has ended the game: later notifications are dropped.
extern bool g_ErrorAbort;
// Error dialogs and the variable dumps of reports (-noerrors clears it).
extern bool g_ErrorDialogSwitch;
// Options flag 0x200000: every reported run-time error aborts the game.
extern bool g_ErrorAbortOnAll;
// Inside a watch evaluation of the debugger: errors only set g_CodeErrorFlag.
extern bool g_VMWatchEvaluation;
// Set when a fatal error ends the process: every interpreter run stops.
extern bool g_VMHaltAll;
// The exit code a fatal error ends the process with, and the code asked
// for so far (0 while no fatal error has ended the process).
constexpr int VM_ERROR_EXIT_CODE = -1;
extern int g_VMErrorExitCode;

// Records the compile or execution error of a code object at a position of
// its source text (only the first after g_CodeErrorFlag was cleared).
void Code_Error_Compile(CCode* code, int32_t position, const char* message);
// Clears the error state kept across a game run (restart, tests).
void Code_Error_ResetState();
// Asks the game world to get ready for a dialog (the host's hook, if any).
void PrepareForDialog();
