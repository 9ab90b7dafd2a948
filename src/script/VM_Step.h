// Stepping and forced breaks: the per-instruction checks of the dispatch loop
// while a debugger is served (g_VMDebugActive, VM_DebugHook.h). The dispatch
// loop turns a step request into a forced break; the breakpoints themselves
// are in VM_Break.h.
#pragma once

#include <cstdint>

struct SVMContext;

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

// The per-instruction checks of the dispatch loop while the link has a
// server, for the word just fetched at ctx->currentInstruction: the
// instruction counter with the periodic poll, then stepping. Returns true
// when the word must be replaced by a forced break.
bool VM_DebugHooks(SVMContext* ctx);
