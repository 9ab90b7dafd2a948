// The byte-code interpreter: one context per run, a value stack that grows,
// script call frames, the pool of local-variable lists, the sixteen argument
// slots and with-blocks over instances.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Sanitizer.h"
#include "script/Code_Bytecode.h"
// The context, its frames and the records the interpreter's entry points
// name (VMBuffer, CVariableList, CCode) are declared there.
#include "script/VM_Context.h"

// Counts executed branches; every 4096th pumps the window messages.
extern uint32_t g_BranchCounter;

// Logs every script and built-in call to the debug console (-trace on the
// command line, or Trace in the game's options file).
extern bool g_TraceCalls;

// Initial and step size of the value stack.
constexpr int32_t VM_STACK_BLOCK = 16 * 1024;
// The stack grows when less than this is free below the top.
constexpr int32_t VM_STACK_MARGIN = 1024;
// Where growing stops: a run whose stack would pass this is stopped with
// the "Stack overflow..." message instead of exhausting memory. The stack
// doubles as it grows, so this is its largest block (a script level with two
// locals in frame slots and one argument takes 392 bytes: about 171,000
// levels).
constexpr int32_t VM_STACK_LIMIT = 64 * 1024 * 1024;

// The machine stack. Script calls of the interpreter do not use it (their
// frames are on the value stack), but runs nest on it (a built-in that runs
// code, such as an event performed or a script run by a built-in, starts a
// run of its own) and the tree executor recurses on it. Neither goes below
// the floor: a run does not start there, and the tree executor goes no
// deeper; the "Stack overflow..." message ends the game instead. Beneath the
// floor stays free what the innermost code needs for the built-ins it calls
// (drawing, the window, the message itself). Of a thread's stack at most
// VM_MACHINE_STACK_CAP from its top counts, so that a stack without a limit
// does not let a recursion without end take all memory.
#if FW_ADDRESS_SANITIZER
constexpr size_t VM_MACHINE_STACK_RESERVE = 2u * 1024 * 1024; // the sanitizer's frames are larger
#else
constexpr size_t VM_MACHINE_STACK_RESERVE = 1u * 1024 * 1024;
#endif
constexpr size_t VM_MACHINE_STACK_CAP = 64u * 1024 * 1024;
// The floor of the calling thread's machine stack (found once per thread).
uintptr_t VM_MachineStackFloor();

// Runs byte code for self and other to its end. `result` (may be null)
// receives the value left on top: it is expected to hold nothing.
void VM_ExecCode(const char* codeName, CInstance* self, CInstance* other, const VMBuffer* byteCode,
                 SValue* result, const VMBuffer* debugTable, const char* sourceText);

// Runs an event's code as Code_Exec_Run would when it is byte code that is
// neither native nor a constant (g_CodeErrorFlag cleared, then VM_ExecCode
// without a result) and returns true; returns false, having run nothing,
// for any other code.
bool VM_ExecPlainCode(CInstance* self, CInstance* other, const CCode* code);

// Runs a debugger's watch expression under the code name "watch": as
// VM_ExecCode, with the given local variables (null: a fresh list).
void VM_ExecWatch(CInstance* self, CInstance* other, const VMBuffer* byteCode, CVariableList* locals, SValue* result);

CVariableList* VM_AcquireLocals();
void VM_ReleaseLocals();
int32_t VM_LocalsDepth();

// With list: VM_WithListHas answers whether the instance was collected
// already and adds it otherwise.
bool VM_WithListHas(CInstance* instance);
void VM_InitWithList();
void VM_FreeWithList();
void VM_Init();

// Built-in call of compiled game scripts: the result is released first and
// left undefined; the arguments stay the caller's.
SValue* VM_CallBuiltInNative(CInstance* self, CInstance* other, SValue* result, int32_t argc, int32_t index,
                             SValue** args);

