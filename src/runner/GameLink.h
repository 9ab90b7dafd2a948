// The link record: what a game carried inside the executable hands to the
// runner. The carried game fills it (GameLink_FillRecord); the plain runner
// leaves it empty (no embedded data, no compiled scripts), so its data file
// comes from "data.win" or -game.
#pragma once

#include <cstdint>

class CInstance;

// A variable or built-in function the compiled scripts name: the loader
// writes the slot or function id (-1 when the name is unknown) into it.
struct SGameLinkVariableRef {
    const char* name;
    int32_t slot;
};
struct SGameLinkFunctionRef {
    const char* name;
    int32_t id;
};
// One compiled script per code index: its name and its native function.
struct SGameLinkScript {
    const char* name;
    void (*function)(CInstance* self, CInstance* other);
};

// Eight fields; pointers are pointer-sized, so the record is larger than
// the 32 bytes of a 32-bit build.
struct SGameLinkRecord {
    const uint8_t* data;        // the embedded data file, or null
    uint32_t dataSize;
    int32_t globalValueCount;   // 16-byte script values of the scripts' global table
    int32_t ownVariableCount;   // the game's own instance variables
    int32_t scriptCount;        // compiled scripts
    SGameLinkVariableRef** variableRefs;  // null-terminated, or null
    SGameLinkFunctionRef** functionRefs;  // null-terminated, or null
    const SGameLinkScript* scripts;       // scriptCount records, or null
};

// Fills the record (which arrives zeroed). The plain runner's definition
// leaves it empty; a carried game's build defines its own.
void GameLink_FillRecord(SGameLinkRecord* record);
