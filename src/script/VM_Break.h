// Breakpoints and forced breaks: the interpreter's side of the debugger
// link. Breakpoints are written straight into the code bytes as break words;
// the dispatch loop turns a step request into a forced break. All of it acts
// only while a debugger is served (g_VMDebugActive, VM_DebugHook.h).
#pragma once

#include <cstdint>

struct SVMContext;

struct SBreakpoint {
    uint32_t savedWord; // the instruction word the break word covers
    uint8_t* address;   // the code address of that word, null when free
};

// 255 breakpoints at most: the last entry is never filled, only cleared,
// armed and disarmed with the others.
constexpr int32_t VM_BREAKPOINT_ENTRIES = 256;
extern SBreakpoint g_Breakpoints[VM_BREAKPOINT_ENTRIES];

// Stepping as the debugger link sets it (Debug_StepToLine).
struct SVMStepState {
    int32_t mode;       // -1 none, 0 into, 1 over, 2 out
    const char* source; // reference source text
    int32_t line;       // reference line
    int32_t depth;      // reference call depth
};
extern SVMStepState g_StepState;
// Set by the step check (or the link); the dispatch loop consumes it by
// executing a forced break in place of the fetched word.
extern bool g_VMForcedBreak;
// Instructions counted since the last look at the link's poll clock.
extern int32_t g_VMInstructionCounter;

// Changes whenever breakpoints are added, removed, armed or disarmed: the
// interpreter's decoded forms of code made before a change are not used after.
extern uint32_t g_VMCodeGeneration;

void VM_AddBreakpoint(uint8_t* address);
void VM_RemoveBreakpoint(uint8_t* address);
void VM_ClearBreakpoints();
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
// The instruction word at `address` as the code has it without breakpoints:
// the word a breakpoint armed there covers, else the word itself.
uint32_t VM_CoveredWord(const uint8_t* address);

// The per-instruction checks of the dispatch loop while the link has a
// server, for the word just fetched at ctx->currentInstruction: the
// instruction counter with the periodic poll, then stepping. Returns true
// when the word must be replaced by a forced break.
bool VM_DebugHooks(SVMContext* ctx);
