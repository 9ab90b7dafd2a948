// Breakpoint table, step checks and the instruction counter of the
// debugger hooks (see VM_Break.h). The break handler itself lives with the
// dispatch loop (VM.cpp), which it re-enters for the covered instruction.
#include "script/VM_Break.h"

#include "base/Timing.h"
#include "script/Code_Bytecode.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_DebugHook.h"

#include <cstring>

SBreakpoint g_Breakpoints[VM_BREAKPOINT_ENTRIES];
SVMStepState g_StepState = {-1, nullptr, -1, 0};
bool g_VMForcedBreak = false;
int32_t g_VMInstructionCounter = 0;
uint32_t g_VMCodeGeneration = 0;
SVMDebugHook g_VMDebugHook = {};
bool g_VMDebugActive = false;
int64_t g_VMDebugLastPoll = 0;

namespace {

constexpr int32_t USABLE_ENTRIES = VM_BREAKPOINT_ENTRIES - 1;
// Instructions between two looks at the poll clock, and the poll period.
constexpr int32_t POLL_INSTRUCTIONS = 20000;
constexpr int64_t POLL_PERIOD_US = 500000;

} // namespace

void VM_AddBreakpoint(uint8_t* address)
{
    g_VMCodeGeneration++;
    if (!address) return;
    for (int32_t i = 0; i < USABLE_ENTRIES; i++)
        if (g_Breakpoints[i].address == address) return;
    for (int32_t i = 0; i < USABLE_ENTRIES; i++) {
        if (!g_Breakpoints[i].address) {
            g_Breakpoints[i].address = address;
            g_Breakpoints[i].savedWord = VM_ReadWord(address);
            return;
        }
    }
}

void VM_RemoveBreakpoint(uint8_t* address)
{
    g_VMCodeGeneration++;
    if (!address) return;
    for (int32_t i = 0; i < USABLE_ENTRIES; i++) {
        if (g_Breakpoints[i].address == address) {
            g_Breakpoints[i].address = nullptr;
            g_Breakpoints[i].savedWord = 0;
            return;
        }
    }
}

void VM_ClearBreakpoints()
{
    g_VMCodeGeneration++;
    for (auto& b : g_Breakpoints) {
        b.address = nullptr;
        b.savedWord = 0;
    }
}

void VM_ArmBreakpoints()
{
    g_VMCodeGeneration++;
    uint32_t word = VM_WORD_BREAKPOINT;
    for (auto& b : g_Breakpoints)
        if (b.address) std::memcpy(b.address, &word, 4);
}

void VM_DisarmBreakpoints()
{
    g_VMCodeGeneration++;
    for (int32_t i = VM_BREAKPOINT_ENTRIES - 1; i >= 0; i--)
        if (g_Breakpoints[i].address) std::memcpy(g_Breakpoints[i].address, &g_Breakpoints[i].savedWord, 4);
}

uint32_t VM_CoveredWord(const uint8_t* address)
{
    uint32_t word = VM_ReadWord(address);
    if (word != VM_WORD_BREAKPOINT) return word;
    for (const auto& b : g_Breakpoints)
        if (b.address == address) return b.savedWord;
    return word;
}

bool VM_DebugHooks(SVMContext* ctx)
{
    if (++g_VMInstructionCounter > POLL_INSTRUCTIONS) {
        g_VMInstructionCounter = 0;
        if (Timing_GetMicroseconds() - g_VMDebugLastPoll > POLL_PERIOD_US) g_VMDebugHook.tick();
    }
    SVMCodeInfo running = g_StepState.mode >= 0 ? VM_RunningCode(ctx) : SVMCodeInfo{nullptr, nullptr, nullptr};
    if (running.sourceText) {
        const SVMDebugEntry* entry = VM_FindDebugEntry(running.debugTable, ctx->currentInstruction + 4);
        int32_t line = VM_SourceLineOf(entry, running.sourceText, nullptr);
        bool sameSource = running.sourceText == g_StepState.source;
        if (!(sameSource && line == g_StepState.line)) {
            bool shallow = ctx->depth <= g_StepState.depth;
            switch (g_StepState.mode) {
            case 0: g_VMForcedBreak = true; break;
            case 1: if (shallow) g_VMForcedBreak = true; break;
            case 2: if (shallow && !sameSource) g_VMForcedBreak = true; break;
            default: break;
            }
        }
    }
    if (!g_VMForcedBreak) return false;
    g_VMForcedBreak = false;
    g_StepState.mode = -1;
    return true;
}
