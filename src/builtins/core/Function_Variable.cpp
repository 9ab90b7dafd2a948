// The variable built-ins: read, write and test global variables and the
// calling instance's variables whose names a script only knows at run time,
// plain or as one- and two-dimensional array elements.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Misc.h"
#include "script/Code_Args.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VM_Error.h"

namespace {

constexpr int32_t ARRAY_DIMENSION_LIMIT = 32000;

// The slot of the name argument, or -1 when the argument holds no text (a
// non-string name is refused: nothing is read or written).
int32_t NameSlot(const SValue* args, int32_t argc)
{
    const char* name = argc >= 1 ? Arg_StringOrNull(args, 0) : nullptr;
    if (!name) {
        Code_Error_Runtime("variable name must be a string", false);
        return -1;
    }
    return Code_Variable_Id(name);
}

// The array position from one index (dims 1) or a row and column (dims 2)
// starting at args[first]; false after reporting an index of 32000 or more.
bool ArrayIndex(const SValue* args, int32_t first, int dims, int32_t* index)
{
    int32_t a = Arg_RoundOrZero(args, first);
    if (a >= ARRAY_DIMENSION_LIMIT) {
        Code_Error_Runtime("Array index >= 32000", false);
        return false;
    }
    if (dims == 1) {
        *index = a;
        return true;
    }
    int32_t b = Arg_RoundOrZero(args, first + 1);
    if (b >= ARRAY_DIMENSION_LIMIT) {
        Code_Error_Runtime("Array index >= 32000", false);
        return false;
    }
    *index = (int32_t)((int64_t)a * ARRAY_DIMENSION_LIMIT + b);
    return true;
}

// The global forms read and write the global variable list for every slot,
// a built-in variable's name too: the list keeps the value under that name
// (the built-in variable itself is not touched). The local forms go through
// a built-in variable's getter and setter.
bool Read(bool global, CInstance* self, int32_t slot, int32_t index, SValue* out)
{
    if (global) return Variable_GetGlobal(slot, index, out);
    if (self == nullptr) return false;
    return Variable_GetOnInstance(self, slot, index, out);
}

bool Write(bool global, CInstance* self, int32_t slot, int32_t index, const SValue* value)
{
    if (global) return Variable_SetGlobal(slot, index, value);
    if (self == nullptr) return false;
    return Variable_SetOnInstance(self, slot, index, value);
}

template <bool Global>
void Get(SValue* result, CInstance* self, int32_t argc, SValue* args, int dims)
{
    int32_t slot = NameSlot(args, argc);
    if (slot < 0) return;
    int32_t index = ARRAY_INDEX_NONE;
    if (dims > 0 && (argc < 1 + dims || !ArrayIndex(args, 1, dims, &index))) return;
    Read(Global, self, slot, index, result);
}

template <bool Global>
void Set(CInstance* self, int32_t argc, SValue* args, int dims)
{
    if (argc < 2 + dims) return;
    int32_t slot = NameSlot(args, argc);
    if (slot < 0) return;
    int32_t index = ARRAY_INDEX_NONE;
    if (dims > 0 && !ArrayIndex(args, 1, dims, &index)) return;
    Write(Global, self, slot, index, &args[1 + dims]);
}

} // namespace

template <bool Global>
static FW_BUILTIN(F_VariableExists)
{
    int32_t slot = NameSlot(args, argc);
    if (slot < 0) return;
    SValue temp{};
    temp.kind = VALUE_REAL;
    bool found = Read(Global, self, slot, ARRAY_INDEX_NONE, &temp);
    SValue_Free(&temp);
    SValue_SetReal(result, found ? 1.0 : 0.0);
}

template <bool Global>
static FW_BUILTIN(F_VariableGet)
{
    Get<Global>(result, self, argc, args, 0);
}
template <bool Global>
static FW_BUILTIN(F_VariableArrayGet)
{
    Get<Global>(result, self, argc, args, 1);
}
template <bool Global>
static FW_BUILTIN(F_VariableArray2Get)
{
    Get<Global>(result, self, argc, args, 2);
}
template <bool Global>
static FW_BUILTIN(F_VariableSet)
{
    Set<Global>(self, argc, args, 0);
}
template <bool Global>
static FW_BUILTIN(F_VariableArraySet)
{
    Set<Global>(self, argc, args, 1);
}
template <bool Global>
static FW_BUILTIN(F_VariableArray2Set)
{
    Set<Global>(self, argc, args, 2);
}

#define FW_VARIABLE_INSTANTIATE(G)                                                                  \
    template void F_VariableExists<G>(SValue*, CInstance*, CInstance*, int32_t, SValue*);           \
    template void F_VariableGet<G>(SValue*, CInstance*, CInstance*, int32_t, SValue*);              \
    template void F_VariableArrayGet<G>(SValue*, CInstance*, CInstance*, int32_t, SValue*);         \
    template void F_VariableArray2Get<G>(SValue*, CInstance*, CInstance*, int32_t, SValue*);        \
    template void F_VariableSet<G>(SValue*, CInstance*, CInstance*, int32_t, SValue*);              \
    template void F_VariableArraySet<G>(SValue*, CInstance*, CInstance*, int32_t, SValue*);         \
    template void F_VariableArray2Set<G>(SValue*, CInstance*, CInstance*, int32_t, SValue*);
FW_VARIABLE_INSTANTIATE(true)
FW_VARIABLE_INSTANTIATE(false)

namespace {

const SBuiltinBinding kVariableRows[] = {
    {"variable_global_exists", F_VariableExists<true>, 1},
    {"variable_global_get", F_VariableGet<true>, 1},
    {"variable_global_array_get", F_VariableArrayGet<true>, 2},
    {"variable_global_array2_get", F_VariableArray2Get<true>, 3},
    {"variable_global_set", F_VariableSet<true>, 2},
    {"variable_global_array_set", F_VariableArraySet<true>, 3},
    {"variable_global_array2_set", F_VariableArray2Set<true>, 4},
    {"variable_local_exists", F_VariableExists<false>, 1},
    {"variable_local_get", F_VariableGet<false>, 1},
    {"variable_local_array_get", F_VariableArrayGet<false>, 2},
    {"variable_local_array2_get", F_VariableArray2Get<false>, 3},
    {"variable_local_set", F_VariableSet<false>, 2},
    {"variable_local_array_set", F_VariableArraySet<false>, 3},
    {"variable_local_array2_set", F_VariableArray2Set<false>, 4},
};

} // namespace

FW_BINDINGS(g_VariableBindings, kVariableRows);
