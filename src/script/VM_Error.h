// Run-time errors: the one path by which script errors reach the player and
// the log. A compile or execution error of a code object is recorded
// (Code_Error_Compile); a run-time error becomes a report naming the object,
// event, action and source line with the call stack (Code_Error_Runtime),
// which is shown and logged (Code_Error_Notify); a fatal one ends the game,
// or the process through the normal shutdown with a non-zero exit code.
#pragma once

#include <cstdint>

#include "base/Console.h"

struct SVMContext;
class CCode;

// Error of an interpreter operation: a fatal report, and the current run stops.
void VM_ExecError(SVMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Error of a built-in, an argument reader, a conversion, an array access or
// compiled code: a fatal report; the caller completes its operation with its
// fallback result.
void VM_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The code named `codeName` needs more stack than the interpreter may use
// (its value stack reached its bound, or the machine stack its nested runs
// and the tree executor recurse on is nearly used up): the "Stack overflow..."
// box with the code's name as its text, then the end of a fatal error (the
// process ends through the normal shutdown with a non-zero exit code, and
// every run stops). The caller stops its own run.
void VM_StackOverflow(const char* codeName);
// Routes the base layer's run-time errors to VM_RuntimeError and gives it the
// name of the built-in being called.
void VM_InstallBaseHost();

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

void Code_Error_Compile(CCode* code, int32_t position, const char* message);
void Code_Error_Runtime(const char* message, bool fatal);
void Code_Error_Notify(const char* message, bool fatal);
bool Code_Error_Dialog(const char* text, bool ignoreAllowed);
// Clears the error state kept across a game run (restart, tests).
void Code_Error_ResetState();

// A console that collects text in memory (error reports are built in two).
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Appends text as it is (not read as a format).
    void Append(const char* text);
    const char* Text() const { return m_pText; }

    int32_t m_Capacity;
    char* m_pText;
};
