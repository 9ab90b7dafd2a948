// The table of code objects, their loading from the data file (checked by
// the verifier), compiling and freeing, and the functions that run one for an
// instance pair. The code object record itself is in Code_Record.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Instance_Fwd.h"
#include "script/Code_Record.h"
#include "script/Script_State.h"
#include "base/Value.h"

struct SCodeTable {
    CCode** items;
    int32_t count;
    int32_t capacity;
};
extern SCodeTable g_CodeTable;
extern CCode* g_ChunkCodes;
extern int32_t g_ChunkCodeCount;

// Makes a code object from a code index (byte-code games) or from the
// source text at that data-file offset, and appends it; returns its id, or
// -1 when the byte code failed the load-time check (the message is in
// g_CodeErrorText and has been logged).
int32_t Code_Create(int32_t indexOrOffset, bool expression);
CCode* Code_Get(int32_t id);
void Code_FreeAll();

// The id under which the profiler times a code object: its code index, or
// for code made from source text (which has none) an id of its own past the
// code chunk's indices, shared by the codes of one name.
int32_t Code_ProfileIndex(const CCode* code);
// The name of such an id of a code made from text, or null.
const char* Code_ProfileName(int32_t index);

bool Code_Exec_Run(CInstance* self, CInstance* other, CCode* code, SValue* result);
bool Code_Exec_RunReport(CInstance* self, CInstance* other, CCode* code, SValue* result);
bool Code_Exec_RunOrError(CInstance* self, CInstance* other, CCode* code, SValue* result);

