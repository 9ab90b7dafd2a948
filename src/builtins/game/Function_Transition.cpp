// Room transition built-ins: no transition kinds are defined, so defining
// one and asking for one both answer -1.
#include "builtins/Builtin_Binding.h"
#include "script/Code_Function.h"

namespace {

FW_BUILTIN(F_TransitionDefine) { SValue_SetReal(result, -1); }
FW_BUILTIN(F_TransitionExists) { SValue_SetReal(result, -1); }

const SBuiltinBinding kTransitionRows[] = {
    {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1},
};

} // namespace

FW_BINDINGS(g_TransitionBindings, kTransitionRows);
