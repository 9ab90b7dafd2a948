// The event built-ins: perform another event of the calling instance, an
// event of another object with the caller as self, a user event, or the
// parent object's handler of the event now running.
#include "runner/world/Event_Class.h"
#include "runner/world/Object_Class.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"

static FW_BUILTIN(F_EventPerform)
{
    if (argc < 2) return;
    Event_Perform(self, other, Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1));
}

static FW_BUILTIN(F_EventUser)
{
    if (argc < 1) return;
    // A number so large that the subtype would pass 32 bits names no event.
    const int32_t n = Arg_RoundOrZero(args, 0);
    if (n > INT32_MAX - ev_user0) return;
    Event_Perform(self, other, EVENT_OTHER, ev_user0 + n);
}

static FW_BUILTIN(F_EventPerformObject)
{
    if (argc < 3) return;
    Event_PerformAs(self, other, Arg_RoundOrZero(args, 0), Arg_RoundOrZero(args, 1), Arg_RoundOrZero(args, 2));
}

static FW_BUILTIN(F_EventInherited)
{
    CObjectFW* object = Object_FindByIndex(event_object);
    if (object == nullptr) return;
    int32_t parent = object->m_ParentIndex;
    if (parent < 0 || !Object_Exists(parent)) return;
    Event_PerformAs(self, other, parent, event_type, event_number);
}

namespace {

const SBuiltinBinding kEventRows[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};

} // namespace

FW_BINDINGS(g_EventBindings, kEventRows);
