// Reading and writing variables by slot: on one instance (a built-in
// variable through its getter or setter, a user variable in the instance's
// list), the global user variables and the table of names declared with
// globalvar, and their part of a game save.
#pragma once

#include <cstdint>

#include "script/Code_Variable.h"

class CVariableList;
class IValueStream;

constexpr int32_t DECLARED_GLOBAL_INITIAL = 10000;
constexpr int32_t DECLARED_GLOBAL_STEP = 1000;

extern CVariableList* g_GlobalVariables;
extern uint8_t* g_DeclaredGlobals;      // one byte per user slot: 1 = globalvar
extern int32_t g_DeclaredGlobalCount;

// ---- access on one instance --------------------------------------------------

bool Variable_GetOnInstance(CInstance* instance, int32_t slot, int32_t index, SValue* out);
bool Variable_SetOnInstance(CInstance* instance, int32_t slot, int32_t index, const SValue* value);

// ---- globals -------------------------------------------------------------------

bool Variable_GetGlobal(int32_t slot, int32_t index, SValue* out);
bool Variable_SetGlobal(int32_t slot, int32_t index, const SValue* value);
void Variable_DeclareGlobal(int32_t slot);
// Inline: the interpreter asks it on every read and write of an instance's
// variable.
inline bool Variable_IsDeclaredGlobal(int32_t slot)
{
    int32_t i = slot - USER_SLOT_BASE;
    if (slot < USER_SLOT_BASE || i >= g_DeclaredGlobalCount) return false;
    return g_DeclaredGlobals[i] != 0;
}
void Variable_InitGlobals();
// The globals' part of a game save: the global list, the declared-global
// table's length (s32) and each of its bytes as an s32.
bool Variable_SaveGlobals(IValueStream* stream);
bool Variable_LoadGlobals(IValueStream* stream);
void Variable_FreeAll();
