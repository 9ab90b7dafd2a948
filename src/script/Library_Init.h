// Library start-up code: a table of code texts run once at game start.
#pragma once

#include <cstdint>

struct SLibraryInitTexts {
    char** texts; // owned texts; slots may be null; null: no table
    int32_t count;
};
extern SLibraryInitTexts g_LibraryInitTexts;

// Fills the table with copies of the texts (tests; no loader of this runner
// has texts to give).
void Library_SetInitTexts(const char* const* texts, int32_t count);
// Runs every text on a throw-away instance; false when there is no table.
bool Library_RunInitCode();
// Frees every text and empties its slot.
void Library_FreeInitCode();
