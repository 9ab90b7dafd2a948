// The table of code objects: making a record (from source text, or from a
// code index of the data file, checked by the verifier) and compiling it,
// the table and its freeing, and the codes' profiler ids. The code object
// record itself, with its destructor, is in Code_Record.h; running code is
// in Code_Exec.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Code_Record.h"

struct SCodeTable {
    CCode** items;
    int32_t count;
    int32_t capacity;
};
extern SCodeTable g_CodeTable;

// Makes a code object from a code index (byte-code games) or from the
// source text at that data-file offset, and appends it; returns its id, or
// -1 when the byte code failed the load-time check (the message is in
// g_CodeErrorText and has been logged).
int32_t Code_Create(int32_t indexOrOffset, bool expression);
CCode* Code_Get(int32_t id);
// Checks the byte code of every code object made while the code chunk's
// checks waited (SCodeChunk::checkLater), oldest first, and ends the wait.
// At the first one that fails: its byte code is dropped, the object is
// marked failed, "Malformed byte code in <name>: <reason>" is logged,
// recorded (g_CodeErrorText) and written into `message`, and the result is
// false.
bool Code_CheckChunkCodes(char* message, size_t messageSize);
// Deletes every code of the table and forgets the profiler ids of the codes
// made from text (Code_FreeAll calls it).
void Code_FreeTable();

// The id under which the profiler times a code object: its code index, or
// for code made from source text (which has none) an id of its own past the
// code chunk's indices, shared by the codes of one name.
int32_t Code_ProfileIndex(const CCode* code);
// The name of such an id of a code made from text, or null.
const char* Code_ProfileName(int32_t index);
