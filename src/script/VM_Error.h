// Run-time errors: the one path by which script errors reach the player and
// the log. A compile or execution error of a code object is recorded
// (Code_Error_Compile); a run-time error becomes a report naming the object,
// event, action and source line with the call stack (Code_Error_Runtime),
// which is shown and logged (Code_Error_Notify); a fatal one ends the game,
// or the process through the normal shutdown with a non-zero exit code.
#pragma once

#include <cstdint>

#include "base/Console.h"
#include "script/Code_ErrorState.h"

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

void Code_Error_Runtime(const char* message, bool fatal);
void Code_Error_Notify(const char* message, bool fatal);
bool Code_Error_Dialog(const char* text, bool ignoreAllowed);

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
