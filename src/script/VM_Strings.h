// The string table that string pushes of byte code index: the game's own
// texts (borrowed from the data file) followed by texts added while the game
// runs (string constants of code compiled from source text). The table only
// grows while a game is loaded, so an index handed out stays valid until the
// next game's table is installed.
#pragma once

#include <cstdint>

// The string table byte code indexes with ".s" operands (filled from the
// data file's strings, or by a test's assembler), and the watch strings a
// debugger provides while it evaluates an expression.
extern const char** g_VMStrings;
extern int32_t g_VMStringCount;

// Installs the game's table: `count` borrowed texts that must outlive the
// table. Every text added since the last install is released.
void VM_Strings_SetTable(const char* const* texts, int32_t count);

// Index of an entry holding an owned copy of `text` (null counts as empty).
// Equal texts added at run time share one entry. -1 when the table is full.
int32_t VM_Strings_Add(const char* text);

// Releases every run-time text and empties the table.
void VM_Strings_Free();
