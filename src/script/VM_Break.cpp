// Breakpoint table, the code generation and the debugger's hook table (see
// VM_Break.h). The break handler itself lives with the dispatch loop (VM.cpp),
// which it re-enters for the covered instruction.
#include "script/VM_Break.h"

#include "script/Code_Bytecode.h"
#include "script/VM_DebugHook.h"

#include <cstring>

SBreakpoint g_Breakpoints[VM_BREAKPOINT_ENTRIES];
uint32_t g_VMCodeGeneration = 0;
SVMDebugHook g_VMDebugHook = {};
bool g_VMDebugActive = false;
int64_t g_VMDebugLastPoll = 0;

namespace {

// The last table entry is never filled, so at most 255 breakpoints exist.
constexpr int32_t USABLE_ENTRIES = VM_BREAKPOINT_ENTRIES - 1;

} // namespace

void VM_AddBreakpoint(uint8_t* address)
{
    // The generation changes before any check, so even a null address or a duplicate invalidates
    // the decoded forms.
    g_VMCodeGeneration++;
    if (!address) return;
    for (int32_t i = 0; i < USABLE_ENTRIES; i++)
        if (g_Breakpoints[i].address == address) return;
    for (int32_t i = 0; i < USABLE_ENTRIES; i++) {
        if (!g_Breakpoints[i].address) {
            g_Breakpoints[i].address = address;
            // The word saved is the one in the bytes at this moment.
            g_Breakpoints[i].savedWord = VM_ReadWord(address);
            return;
        }
    }
}

void VM_RemoveBreakpoint(uint8_t* address)
{
    // A missing address still bumps the generation and changes nothing else.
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
    // Every entry is cleared, the last one included. The code bytes are not restored here.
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
    // The saved words are written back from the last entry to the first.
    for (int32_t i = VM_BREAKPOINT_ENTRIES - 1; i >= 0; i--)
        if (g_Breakpoints[i].address) std::memcpy(g_Breakpoints[i].address, &g_Breakpoints[i].savedWord, 4);
}

uint32_t VM_CoveredWord(const uint8_t* address)
{
    uint32_t word = VM_ReadWord(address);
    // Only a break word is looked up. When no entry has this address, the break word itself is
    // returned.
    if (word != VM_WORD_BREAKPOINT) return word;
    for (const auto& b : g_Breakpoints)
        if (b.address == address) return b.savedWord;
    return word;
}
