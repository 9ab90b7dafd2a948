/*
 * Script built-ins that create queues and priority queues, set the data-structure tolerance, and
 * test whether an id names a live structure of a given kind. Only ds_set_precision and ds_exists
 * appear in the binding table below.
 */
#include "builtins/core/Function_Data_Structures.h"

#include "base/DS_Common.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"

FW_BUILTIN(F_DsQueueCreate)
{
    SValue_SetReal(result, (double)DS_NewQueue());
}

FW_BUILTIN(F_DsPriorityCreate)
{
    SValue_SetReal(result, (double)DS_NewPriority());
}

FW_BUILTIN(F_DsSetPrecision)
{
    // With no argument the stored tolerance is left as it was, and the result is still 0.
    if (argc >= 1) DS_StoreEpsilon(Arg_Real(args, 0));
    SValue_SetReal(result, 0.0);
}

FW_BUILTIN(F_DsExists)
{
    bool exists = false;
    if (argc >= 2) {
        int32_t id = Arg_Round(args, 0);
        // Each type looks in its own table, so one id can exist as a map but not as a list. An
        // unknown type, or fewer than two arguments, leaves the result at 0.
        switch (Arg_Round(args, 1)) {
        case DS_TYPE_MAP: exists = DS_TableGet(g_DSMaps, id) != nullptr; break;
        case DS_TYPE_LIST: exists = DS_TableGet(g_DSLists, id) != nullptr; break;
        case DS_TYPE_STACK: exists = DS_TableGet(g_DSStacks, id) != nullptr; break;
        case DS_TYPE_QUEUE: exists = DS_TableGet(g_DSQueues, id) != nullptr; break;
        case DS_TYPE_GRID: exists = DS_TableGet(g_DSGrids, id) != nullptr; break;
        case DS_TYPE_PRIORITY: exists = DS_TableGet(g_DSPriorities, id) != nullptr; break;
        default: break;
        }
    }
    SValue_SetReal(result, exists ? 1.0 : 0.0);
}

namespace {

const SBuiltinBinding kDataStructureRows[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
};

} // namespace

FW_BINDINGS(g_DataStructureBindings, kDataStructureRows);
