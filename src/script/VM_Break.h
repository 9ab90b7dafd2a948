// Breakpoints: the part of the interpreter's side of the debugger link that
// needs no run in progress. Breakpoints are written straight into the code
// bytes as break words; the code generation tells the interpreter's decoded
// forms of code apart from code changed since. Stepping and forced breaks,
// which read the running context, are in VM_Step.h. All of it acts only while
// a debugger is served (g_VMDebugActive, VM_DebugHook.h), whose hook table
// lives here.
#pragma once

#include <cstdint>

struct SBreakpoint {
    uint32_t savedWord; // the instruction word the break word covers
    uint8_t* address;   // the code address of that word, null when free
};

// 255 breakpoints at most: the last entry is never filled, only cleared,
// armed and disarmed with the others.
constexpr int32_t VM_BREAKPOINT_ENTRIES = 256;
extern SBreakpoint g_Breakpoints[VM_BREAKPOINT_ENTRIES];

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
