// Variable names and the built-in variable table.
#include "script/Code_Variable.h"

#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "script/NameIndex.h"
#include "platform/MessageBox.h"
#include "script/Script_State.h"
#include "script/VM_Break.h"

#include <cstring>

SBuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
int32_t g_BuiltinVariableCount = 0;

char** g_UserVariableNames = nullptr;
int32_t g_UserVariableCount = 0;

bool g_VariableNoInstance = false;

namespace {

int32_t s_UserCapacity = 0; // names grow one at a time; the block doubles

const char* BuiltInName(int32_t index) { return g_BuiltinVariables[index].name; }
const char* UserName(int32_t index) { return g_UserVariableNames[index]; }

// First record of a name wins in both tables, as a scan from 0 finds it.
CNameIndex s_BuiltInIndex(BuiltInName, false);
CNameIndex s_UserIndex(UserName, false);

// One instantiation per argument slot gives each slot a getter with its own address, and
// Variable_RegisterBuiltIn compares addresses against kArgumentGetters to set argumentSlot.
template <int N>
bool GetArgumentSlot(CInstance*, int32_t index, SValue* out)
{
    return SValue_GetIndexed(out, VM_ArgumentSlot(N), index);
}

const BuiltinVarGetter kArgumentGetters[VM_ARGUMENT_SLOTS] = {
    GetArgumentSlot<0>,  GetArgumentSlot<1>,  GetArgumentSlot<2>,  GetArgumentSlot<3>,
    GetArgumentSlot<4>,  GetArgumentSlot<5>,  GetArgumentSlot<6>,  GetArgumentSlot<7>,
    GetArgumentSlot<8>,  GetArgumentSlot<9>,  GetArgumentSlot<10>, GetArgumentSlot<11>,
    GetArgumentSlot<12>, GetArgumentSlot<13>, GetArgumentSlot<14>, GetArgumentSlot<15>,
};

} // namespace

// Out-of-range n, negative or VM_ARGUMENT_SLOTS and above, gives null; a null getter never matches
// an entry of kArgumentGetters.
BuiltinVarGetter Variable_ArgumentGetter(int32_t n)
{
    return n >= 0 && n < VM_ARGUMENT_SLOTS ? kArgumentGetters[n] : nullptr;
}

// ---- names and slots -----------------------------------------------------------

void Variable_RegisterBuiltIn(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter)
{
    // Once the table is full, the registration is dropped after the message and the count stays at
    // the maximum.
    if (g_BuiltinVariableCount >= BUILTIN_VARIABLE_MAX) {
        Platform_ShowMessageBox("INTERNAL ERROR: Adding too many variables");
        return;
    }
    SBuiltinVariable* rec = &g_BuiltinVariables[g_BuiltinVariableCount];
    // Reuse the record's old name block when it is large enough.
    size_t need = name ? std::strlen(name) + 1 : 0;
    if (!name) {
        MemoryManager_Free(rec->name);
        rec->name = nullptr;
    } else if (rec->name && MemoryManager_IsOwnBlock(rec->name) && (size_t)MemoryManager_BlockSize(rec->name) >= need) {
        std::memcpy(rec->name, name, need);
    } else {
        MemoryManager_Free(rec->name);
        rec->name = MemStrDup(name);
    }
    rec->getter = getter;
    rec->setter = setter;
    rec->canSet = setter != nullptr;
    rec->argumentSlot = -1;
    rec->floatOffset = -1;
    // Registering with Variable_ArgumentGetter(3) sets argumentSlot 3; any other getter, null
    // included, leaves -1.
    for (int32_t n = 0; n < VM_ARGUMENT_SLOTS; n++)
        if (getter && getter == kArgumentGetters[n]) rec->argumentSlot = (int8_t)n;
    g_BuiltinVariableCount++;
    // The record is indexed only after the count covers it; with duplicate names, Find keeps the
    // first record.
    s_BuiltInIndex.Insert(g_BuiltinVariableCount - 1, false);
    // The interpreter's decoded code knows which variables read argument
    // slots: it is decoded again.
    g_VMCodeGeneration++;
}

int32_t Variable_FindBuiltIn(const char* name) { return s_BuiltInIndex.Find(name); }

void Variable_SetBuiltInFloatField(const char* name, int32_t offset)
{
    int32_t slot = Variable_FindBuiltIn(name);
    // Unknown names and offsets that do not fit int16_t are ignored, leaving floatOffset at -1.
    if (slot < 0 || offset < 0 || offset > INT16_MAX) return;
    g_BuiltinVariables[slot].floatOffset = (int16_t)offset;
}

const char* Variable_BuiltInName(int32_t slot)
{
    if (slot < 0 || slot >= g_BuiltinVariableCount || !g_BuiltinVariables[slot].name) return "<unknown built-in variable>";
    return g_BuiltinVariables[slot].name;
}

int32_t Code_Variable_FindUser(const char* name)
{
    int32_t i = s_UserIndex.Find(name);
    // The slot is USER_SLOT_BASE plus the name's index: the third user name, index 2, is slot
    // 100002.
    return i < 0 ? -1 : USER_SLOT_BASE + i;
}

int32_t Code_Variable_Add(const char* name)
{
    int32_t slot = Code_Variable_FindUser(name);
    if (slot >= 0) return slot;
    // Capacity goes 0, then 256, 512, 1024 as the array fills.
    if (g_UserVariableCount == s_UserCapacity) {
        s_UserCapacity = s_UserCapacity ? s_UserCapacity * 2 : 256;
        g_UserVariableNames = (char**)MemoryManager_Realloc(g_UserVariableNames, (size_t)s_UserCapacity * sizeof(char*));
    }
    // A null name is stored as the empty string, so later lookups of "" find this slot.
    g_UserVariableNames[g_UserVariableCount] = MemStrDup(name ? name : "");
    g_UserVariableCount++;
    s_UserIndex.Insert(g_UserVariableCount - 1, false);
    return USER_SLOT_BASE + g_UserVariableCount - 1;
}

int32_t Code_Variable_Id(const char* name)
{
    int32_t slot = Variable_FindBuiltIn(name);
    // A built-in name always resolves to its built-in slot, so it never gets a user slot here.
    return slot >= 0 ? slot : Code_Variable_Add(name);
}

const char* Code_Variable_Name(int32_t slot)
{
    // Slots below the base, including 10000 to 99999 and negatives, go to the built-in lookup,
    // which names every slot outside the registered records as unknown.
    if (slot < USER_SLOT_BASE) return Variable_BuiltInName(slot);
    int32_t i = slot - USER_SLOT_BASE;
    if (i >= g_UserVariableCount) return "<unknown variable>";
    return g_UserVariableNames[i];
}

// User names live as long as the process: slots handed out stay valid.
void Code_Variable_Free() {}

void Variable_FreeBuiltIns()
{
    for (int32_t i = 0; i < BUILTIN_VARIABLE_MAX; i++) {
        MemoryManager_Free(g_BuiltinVariables[i].name);
        g_BuiltinVariables[i] = SBuiltinVariable{};
    }
    g_BuiltinVariableCount = 0;
    // Bumping the generation makes decoded code that relied on argumentSlot or floatOffset be
    // decoded again before the table is refilled.
    g_VMCodeGeneration++;
    s_BuiltInIndex.Clear();
}
