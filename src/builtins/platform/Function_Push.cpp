// The push-notification built-ins: this platform delivers no local
// notifications, so scheduling one says so on the debug console and the
// queries find none.
#include "base/Console.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "script/Code_Function.h"

namespace {

FW_BUILTIN(F_PushLocalNotification)
{
    SValue_SetReal(result, 0.0);
    g_DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

FW_BUILTIN(F_PushMinusOne) { SValue_SetReal(result, -1.0); }

const SBuiltinBinding kPushRows[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_PushMinusOne, 1},
    {"push_get_next_local_notification", F_PushMinusOne, 1},
    {"push_cancel_local_notification", F_PushMinusOne, 1},
};

} // namespace

FW_BINDINGS(g_PushBindings, kPushRows);

void InitPushFunctions()
{
    g_DebugConsole->Output("InitPushFunctions...");
    Builtins_RegisterGroup(EBuiltinGroup::Push, {&g_PushBindings});
}
