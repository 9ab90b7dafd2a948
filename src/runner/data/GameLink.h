// The link record: what a game carried inside the executable hands to the
// runner. The carried game's executable installs its filler (g_GameLinkFill)
// before the runner starts; the plain runner installs none and the record
// stays empty (no embedded data, no compiled scripts), so its data file
// comes from "data.win" or -game.
#pragma once

#include <cstdint>

class CInstance;

// A variable the compiled scripts name: the loader writes its slot (the
// built-in variable's slot, else a user variable id) into it.
struct SGameVariableRef {
    const char* name;
    int32_t slot;
};
// A built-in function the compiled scripts call: the loader writes its index
// in the built-in function table (-1 when this build does not have it).
struct SGameBuiltinRef {
    const char* name;
    int32_t index;
};
// One compiled script per code index: its name and its native entry, run for
// (self, other).
struct SGameScriptEntry {
    const char* name;
    void (*entry)(CInstance* self, CInstance* other);
};

// Eight fields; pointers are pointer-sized, so the record is larger than
// the 32 bytes of a 32-bit build.
struct SGameLinkRecord {
    const uint8_t* data;        // the embedded data file, or null
    uint32_t dataSize;          // the whole container, its 8-byte header included
    int32_t globalValueCount;   // 16-byte script values of the scripts' global table
    int32_t ownVariableCount;   // the game's own instance variables
    int32_t scriptCount;        // compiled scripts
    SGameVariableRef** variableRefs;  // null-terminated, or null
    SGameBuiltinRef** builtinRefs;    // null-terminated, or null
    const SGameScriptEntry* scripts;  // scriptCount records, or null
};

// Fills the record (which arrives zeroed); null leaves it empty. Set by the
// carried game's main, or by a test.
extern void (*g_GameLinkFill)(SGameLinkRecord* record);
