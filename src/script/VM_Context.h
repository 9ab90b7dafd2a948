// The running context of the interpreter and its frames: the context of
// the run in progress (g_VMContext), the script call frames and with-blocks
// it keeps on and beside its value stack, and the queries that read a level
// of it (its code, its self and other, its locals and argument slots) for the
// error reports and the debugger without entering the interpreter.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"
#include "script/Script_State.h"
#include "base/Value.h"

class VMBuffer;
class CVariableList;
struct SVMFusedTable;
struct SVMFrameLayout;
class CCode;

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

// Stops the run in progress as an error stop (used by VM_ExecError).
void VM_StopRun(SVMContext* context);
