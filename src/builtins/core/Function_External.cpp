// The external-call built-ins: define, call and free functions of native
// libraries through the external-call layer. They are registered only while
// external calls are allowed.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Misc.h"
#include "script/Code_Args.h"
#include "script/ExtDLL.h"
#include "script/VM_Error.h"

namespace {

// The path and name arguments must hold text; a definition without them is
// refused like any other failed definition.
bool TextArgs(const SValue* args)
{
    return Arg_StringOrNull(args, 0) && Arg_StringOrNull(args, 1);
}

void Define(SValue* result, const SValue* args, int32_t callKind, int32_t n, const int32_t* kinds, int32_t resultType)
{
    int32_t id = -1;
    if (TextArgs(args)) id = ExtDLL_Define(args[0].str, args[1].str, callKind, n, kinds, resultType == 1);
    SValue_SetReal(result, id);
    if (id == -1) Code_Error_Runtime("Error defining an external function.", false);
}

// The fixed forms of N = 0..4 arguments: path, name, N types, result type.
template <int N>
void DefineTyped(SValue* result, int32_t argc, const SValue* args)
{
    if (argc < N + 3) return;
    int32_t kinds[EXTDLL_MAX_ARGS] = {};
    for (int i = 0; i < N; ++i) kinds[i] = Arg_RoundOrZero(args, 2 + i) == 1 ? EXTDLL_KIND_STRING : EXTDLL_KIND_REAL;
    Define(result, args, 0, N, kinds, Arg_RoundOrZero(args, 2 + N));
}

// The fixed forms of N = 5..8 real arguments: path, name, result type.
template <int N>
void DefineReals(SValue* result, int32_t argc, const SValue* args)
{
    if (argc < 3) return;
    int32_t kinds[EXTDLL_MAX_ARGS] = {};
    Define(result, args, 0, N, kinds, Arg_RoundOrZero(args, 2));
}

} // namespace

static FW_BUILTIN(F_ExternalDefine)
{
    int32_t n = argc >= 5 ? Arg_RoundOrZero(args, 4) : -1;
    if (argc < 5 || n < 0 || argc != 5 + n) {
        Code_Error_Runtime("Wrong number of arguments to external_define()", false);
        return;
    }
    if (n > EXTDLL_MAX_ARGS) {
        Code_Error_Runtime("DLL functions can have at most 16 arguments", false);
        return;
    }
    int32_t kinds[EXTDLL_MAX_ARGS] = {};
    for (int32_t i = 0; i < n; ++i) {
        int32_t type = Arg_RoundOrZero(args, 5 + i);
        if (n > 4 && type != 0) {
            Code_Error_Runtime("DLL functions with more than 4 arguments cannot have string arguments", false);
            return;
        }
        kinds[i] = type == 1 ? EXTDLL_KIND_STRING : EXTDLL_KIND_REAL;
    }
    Define(result, args, Arg_RoundOrZero(args, 2), n, kinds, Arg_RoundOrZero(args, 3));
}

static FW_BUILTIN(F_ExternalDefine0) { DefineTyped<0>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine1) { DefineTyped<1>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine2) { DefineTyped<2>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine3) { DefineTyped<3>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine4) { DefineTyped<4>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine5) { DefineReals<5>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine6) { DefineReals<6>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine7) { DefineReals<7>(result, argc, args); }
static FW_BUILTIN(F_ExternalDefine8) { DefineReals<8>(result, argc, args); }

// external_call and external_call0 .. external_call8: the id, then the
// values. A defined function takes at most 16 values; more are refused
// before anything is gathered.
static FW_BUILTIN(F_ExternalCall)
{
    if (argc < 1 || argc - 1 > EXTDLL_MAX_ARGS) return;
    ExtDLL_Call(Arg_RoundOrZero(args, 0), argc - 1, args + 1, result);
}

static FW_BUILTIN(F_ExternalCallN)
{
    F_ExternalCall(result, self, other, argc, args);
}

static FW_BUILTIN(F_ExternalFree)
{
    const char* name = argc >= 1 ? Arg_StringOrNull(args, 0) : nullptr;
    if (name) ExtDLL_Free(name);
}

namespace {

const SBuiltinBinding kExternalRows[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
    {"external_define0", F_ExternalDefine0, 3},
    {"external_call0", F_ExternalCallN, 1},
    {"external_define1", F_ExternalDefine1, 4},
    {"external_call1", F_ExternalCallN, 2},
    {"external_define2", F_ExternalDefine2, 5},
    {"external_call2", F_ExternalCallN, 3},
    {"external_define3", F_ExternalDefine3, 6},
    {"external_call3", F_ExternalCallN, 4},
    {"external_define4", F_ExternalDefine4, 7},
    {"external_call4", F_ExternalCallN, 5},
    {"external_define5", F_ExternalDefine5, 3},
    {"external_call5", F_ExternalCallN, 6},
    {"external_define6", F_ExternalDefine6, 3},
    {"external_call6", F_ExternalCallN, 7},
    {"external_define7", F_ExternalDefine7, 3},
    {"external_call7", F_ExternalCallN, 8},
    {"external_define8", F_ExternalDefine8, 3},
    {"external_call8", F_ExternalCallN, 9},
};

} // namespace

FW_BINDINGS(g_ExternalBindings, kExternalRows);
