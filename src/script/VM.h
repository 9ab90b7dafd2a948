// The byte-code interpreter: one context per run, a value stack that grows,
// script call frames, the pool of local-variable lists, the sixteen argument
// slots and with-blocks over instances.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Code_Bytecode.h"
#include "script/Instance_Fwd.h"
#include "script/Script_State.h"
#include "base/Value.h"

class VMBuffer;
class CVariableList;
struct SVMFusedTable;
struct SVMFrameLayout;
class CCode;
struct SVMCallFrame;

// One with-block in progress. The state lives beside the value stack (not
// on it) so that leaving a script or an error stop can always find and
// release it.
struct SVMWithFrame {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance* pending;     // k = 2: the instance still to visit
    CInstance** array;      // k >= 3: the instances still to visit, from the end
    int32_t arrayNext;      // entries of `array` not yet visited
};

// The kind word of a frame slot whose local was not set yet in this call:
// reads of it act as reads of a variable the locals list does not have. It
// never leaves the frame.
constexpr uint32_t VM_LOCAL_UNSET = 0x00FFFFFEu;

struct SVMContext {
    uint8_t* stackBase;        // start of the value-stack block
    CVariableList* locals;     // the running script's locals outside its frame slots (null until needed)
    // The running code's frame slots (`layout->count` values, the first at
    // the lowest address) and its layout; the script's own stack items
    // start below them.
    SValue* localSlots;
    const SVMFrameLayout* layout;
    CInstance* self;
    CInstance* other;
    const uint8_t* code;       // the running code's bytes
    uint8_t* framePointer;     // the running script's call frame, or the initial top
    const VMBuffer* byteCode;
    // The running script's code (null at depth 0): its name, debug table
    // and source text are the running level's (VM_RunningCode); the run's
    // own are those of the code it started with.
    const CCode* script;
    const char* runName;
    const VMBuffer* runDebugTable;
    const char* runSourceText;
    int32_t stackSize;
    int32_t operandSize;
    int32_t pc;
    int32_t depth;             // script frames above the code that started the run
    int32_t codeLength;
    int32_t currentInstruction;
    // With-blocks of this run (all depths), innermost last.
    SVMWithFrame* withFrames;
    int32_t withCount;
    int32_t withCapacity;
    // With-blocks open when the running script was entered.
    int32_t withBase;
    uint8_t* initialTop;
    bool stopped;              // an error stopped the run
    int32_t exitOffset;        // ret or exit at depth 0: its offset, else -1
    bool relaunch;             // the loop left to continue with or without the debugger hooks
};

// A script call's frame, written on the value stack below the arguments the
// call passed. The callee reads them where the caller pushed them (they are
// its argument slots 0..passed-1, released as it returns); the result takes
// the place of the last of them, or the frame's last 16 bytes when none was
// passed.
struct SVMCallFrame {
    int32_t returnPc;
    int32_t passed;            // the arguments the call took off the stack
    int32_t argumentCount;
    int32_t withBase;
    int32_t profiled;          // the call opened a profiler block
    uint32_t tableGeneration;  // the code generation `table` was current in
    intptr_t frameDistance;    // stack end - caller's frame pointer
    // (The caller's self and other are what the callee started with: the
    // callee's with-blocks put them back as it leaves. VM_FrameInstances
    // finds them.)
    const VMBuffer* byteCode;
    const CCode* script;       // the caller's script code (null: the run's own code)
    CVariableList* locals;
    // The layout of the caller's frame slots (they lie right below its
    // frame pointer, as the callee's lie below this frame).
    const SVMFrameLayout* layout;
    // The caller's decoded table when the plain loop made the call (else
    // null): the return takes it back without looking it up while the
    // code generation is still tableGeneration.
    const SVMFusedTable* table;
    // The caller's passed arguments (g_ArgumentBase), and its
    // g_ArgumentBound: the slots of g_Arguments saved below.
    SValue* argumentBase;
    int32_t argumentBound;
    SValue arguments[VM_ARGUMENT_SLOTS];
};

extern SVMContext* g_VMContext;

// Shutdown: releases what the argument slots hold.
void Code_FreeArguments();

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
#if defined(__SANITIZE_ADDRESS__)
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

// The local variables of the running level of `ctx` (frame null) or of
// the caller that `frame` keeps, as one list (`out` is cleared first):
// those outside the frame slots, then the frame slots set so far.
void VM_CollectLocals(const SVMContext* ctx, const SVMCallFrame* frame, CVariableList* out);

// A level's code name, debug table and source text.
struct SVMCodeInfo {
    const char* codeName;
    const VMBuffer* debugTable;
    const char* sourceText;
};
// Those of the running level of `ctx` (frame null) or of the caller that
// `frame` keeps.
SVMCodeInfo VM_RunningCode(const SVMContext* ctx, const SVMCallFrame* frame = nullptr);

// Argument slot n (below f->argumentCount) of the caller that `frame` keeps.
const SValue* VM_FrameArgument(const SVMCallFrame* frame, int32_t n);
// The self and other of the caller that `frame` (one of ctx's) keeps, as
// they were when it made the call.
void VM_FrameInstances(const SVMContext* ctx, const SVMCallFrame* frame, CInstance** self, CInstance** other);
// The frame slots of the caller that `frame` (one of ctx's) keeps.
SValue* VM_FrameSlots(const SVMContext* ctx, const SVMCallFrame* frame);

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

// Stops the run in progress as an error stop (used by VM_ExecError).
void VM_StopRun(SVMContext* context);
