// Variable access by slot, the global variables and the declared globals.
#include "script/Code_Globals.h"

#include "base/MemoryManager.h"
#include "base/ValueStream.h"
#include "script/ScriptHost.h"
#include "script/VariableList.h"

#include <cstring>

CVariableList* g_GlobalVariables = nullptr;
uint8_t* g_DeclaredGlobals = nullptr;
int32_t g_DeclaredGlobalCount = 0;

namespace {

// Makes the declared-global table hold `length` bytes, new bytes 0.
void ResizeDeclared(int32_t length)
{
    // A length of zero or less frees the table and leaves it null with count 0.
    if (length <= 0) {
        MemoryManager_Free(g_DeclaredGlobals);
        g_DeclaredGlobals = nullptr;
        g_DeclaredGlobalCount = 0;
        return;
    }
    // Only the first min(old, new) bytes are copied into the new block, so shrinking the table
    // drops the flags past the new length.
    uint8_t* table = (uint8_t*)MemoryManager_Alloc((size_t)length);
    int32_t keep = g_DeclaredGlobalCount < length ? g_DeclaredGlobalCount : length;
    if (keep > 0) std::memcpy(table, g_DeclaredGlobals, (size_t)keep);
    MemoryManager_Free(g_DeclaredGlobals);
    g_DeclaredGlobals = table;
    g_DeclaredGlobalCount = length;
}

} // namespace

// ---- access on one instance -------------------------------------------------------

bool Variable_GetOnInstance(CInstance* instance, int32_t slot, int32_t index, SValue* out)
{
    // Slots below BUILTIN_SLOT_LIMIT go to the built-in variable's getter. A negative or
    // out-of-range slot, or one with no getter, gives false.
    if (slot < BUILTIN_SLOT_LIMIT) {
        if (slot < 0 || slot >= g_BuiltinVariableCount || !g_BuiltinVariables[slot].getter) return false;
        return g_BuiltinVariables[slot].getter(instance, index, out);
    }
    CVariableList* list = g_ScriptHost.variableList(instance);
    // An instance without a variable list has no user variables, so the read fails.
    if (!list) return false;
    return list->Get(slot, index, out);
}

bool Variable_SetOnInstance(CInstance* instance, int32_t slot, int32_t index, const SValue* value)
{
    if (slot < BUILTIN_SLOT_LIMIT) {
        if (slot < 0 || slot >= g_BuiltinVariableCount || !g_BuiltinVariables[slot].setter) return false;
        return g_BuiltinVariables[slot].setter(instance, index, value);
    }
    CVariableList* list = g_ScriptHost.variableList(instance);
    // When the instance has no variable list the value is not stored, yet the call still returns
    // true. Unlike the getter, this path reports success regardless of the list's Set.
    if (list) list->Set(slot, index, value);
    return true;
}

// ---- globals ------------------------------------------------------------------------

bool Variable_GetGlobal(int32_t slot, int32_t index, SValue* out)
{
    // The global list is made on first use, so every global accessor works before
    // Variable_InitGlobals is called explicitly.
    if (!g_GlobalVariables) Variable_InitGlobals();
    return g_GlobalVariables->Get(slot, index, out);
}

bool Variable_SetGlobal(int32_t slot, int32_t index, const SValue* value)
{
    if (!g_GlobalVariables) Variable_InitGlobals();
    return g_GlobalVariables->Set(slot, index, value);
}

void Variable_DeclareGlobal(int32_t slot)
{
    // Slots below USER_SLOT_BASE are built-in variables and are never marked as declared globals.
    if (slot < USER_SLOT_BASE) return;
    if (!g_GlobalVariables) Variable_InitGlobals();
    int32_t i = slot - USER_SLOT_BASE;
    // The table grows in whole steps until it covers the slot. With 10000 bytes, slot
    // USER_SLOT_BASE+10500 grows the table to 11000.
    if (i >= g_DeclaredGlobalCount) {
        int32_t length = g_DeclaredGlobalCount;
        while (i >= length) length += DECLARED_GLOBAL_STEP;
        ResizeDeclared(length);
    }
    g_DeclaredGlobals[i] = 1;
    // Declaring a global also makes sure the global list holds a variable for the slot.
    g_GlobalVariables->FindOrAdd(slot);
}

void Variable_InitGlobals()
{
    // Calling this again discards every global value and every declared flag.
    delete g_GlobalVariables;
    g_GlobalVariables = new CVariableList();
    // Resizing to zero first frees the old table, so none of the old flags are copied into the
    // fresh 10000-byte table.
    ResizeDeclared(0);
    ResizeDeclared(DECLARED_GLOBAL_INITIAL);
}

bool Variable_SaveGlobals(IValueStream* stream)
{
    if (!g_GlobalVariables) Variable_InitGlobals();
    // The fields are written in the order Variable_LoadGlobals reads them: list, length, then
    // flags.
    if (!g_GlobalVariables->Save(stream)) return false;
    if (!stream->WriteS32(g_DeclaredGlobalCount)) return false;
    for (int32_t i = 0; i < g_DeclaredGlobalCount; i++)
        if (!stream->WriteS32(g_DeclaredGlobals[i] ? 1 : 0)) return false;
    return true;
}

bool Variable_LoadGlobals(IValueStream* stream)
{
    if (!g_GlobalVariables) Variable_InitGlobals();
    if (!g_GlobalVariables->Load(stream)) return false;
    int32_t length;
    if (!stream->ReadS32(&length)) return false;
    // Each flag takes 4 bytes, so a length of 3 needs 12 remaining bytes. Checking this before
    // resizing stops a damaged length from allocating a table the stream cannot fill.
    if (length > stream->Remaining() / 4) return false; // the table's bytes are not all there
    ResizeDeclared(length);
    for (int32_t i = 0; i < length; i++) {
        int32_t flag = 0;
        stream->ReadS32(&flag);
        // Any nonzero s32 is stored as 1, so the table only ever holds 0 or 1.
        g_DeclaredGlobals[i] = flag != 0 ? 1 : 0;
    }
    return true;
}

void Variable_FreeAll()
{
    // Built-in variables are freed first, then the global list, and the declared table is emptied
    // last.
    Variable_FreeBuiltIns();
    delete g_GlobalVariables;
    g_GlobalVariables = nullptr;
    ResizeDeclared(0);
}
