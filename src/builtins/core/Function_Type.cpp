// The built-ins of the values' kinds: the type tests (is_real, is_string,
// ...) and the conversions to a real, a 64-bit integer and a pointer.
#include "builtins/Builtin_Binding.h"
#include "script/Code_Function.h"

namespace {

void SetBool(SValue* result, bool b) { SValue_SetReal(result, b ? 1.0 : 0.0); }

// ---- type tests --------------------------------------------------------------------------------
// The whole kind word is compared, flags included: a real marked as a nested
// ds_map is not "a real" here.

template <uint32_t Kind>
FW_BUILTIN(F_IsKind)
{
    SetBool(result, argc >= 1 && args[0].kind == Kind);
}

// ---- conversions -------------------------------------------------------------------------------

FW_BUILTIN(F_Real)
{
    SValue_SetReal(result, SValue_ToReal(&args[0]));
}

FW_BUILTIN(F_Int64)
{
    SValue_SetInt64(result, SValue_ToInt64(&args[0]));
}

FW_BUILTIN(F_Ptr)
{
    SValue_SetPointer(result, SValue_ToPointer(&args[0]));
}

const SBuiltinBinding kTypeRows[] = {
    {"is_real", F_IsKind<VALUE_REAL>, 1},
    {"is_string", F_IsKind<VALUE_STRING>, 1},
    {"is_array", F_IsKind<VALUE_ARRAY>, 1},
    {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1},
    {"is_int32", F_IsKind<VALUE_INT32>, 1},
    {"is_int64", F_IsKind<VALUE_INT64>, 1},
    {"is_ptr", F_IsKind<VALUE_PTR>, 1},
    {"is_vec3", F_IsKind<VALUE_VECTOR>, 1},
    {"is_vec4", F_IsKind<VALUE_VECTOR>, 1},
    {"is_matrix", F_IsKind<VALUE_MATRIX>, 1},
    {"real", F_Real, 1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
};

} // namespace

FW_BINDINGS(g_TypeBindings, kTypeRows);
