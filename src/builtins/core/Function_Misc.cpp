// The debug-message built-ins and the registration of the Misc group.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Misc.h"
#include "builtins/Register.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "script/Code_Function.h"
#include "script/ExtDLL.h"

#include <cstring>

void Misc_ShowDebugMessage(const SValue* value)
{
    if ((value->kind & VALUE_KIND_MASK) == VALUE_STRING) {
        // Written through "%s" so that a percent sign in the text is text.
        g_OutputConsole->Output("%s\n", value->str ? value->str : "");
        return;
    }
    STextBuffer text{nullptr, nullptr, 0};
    SValue_AppendText(&text, value);
    g_OutputConsole->Output("%s\n", text.base ? text.base : "");
    STextBuffer_Free(&text);
}

namespace {

FW_BUILTIN(F_ShowDebugMessage)
{
    if (argc >= 1) Misc_ShowDebugMessage(&args[0]);
}

FW_BUILTIN(F_ShowDebugOverlay)
{
    if (argc != 1 || (args[0].kind & VALUE_KIND_MASK) != VALUE_REAL) return;
    if (args[0].val > 0.5)
        g_DebugOverlayFlags |= OVERLAY_FPS;
    else
        g_DebugOverlayFlags &= ~OVERLAY_FPS;
}

const SBuiltinBinding kMiscRows[] = {
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
};

} // namespace

FW_BINDINGS(g_MiscBindings, kMiscRows);

void InitMiscFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Event, {&g_EventBindings});
    // The external-call built-ins are left out while external calls are
    // disabled.
    if (!g_ExternalCallsDisabled) Builtins_RegisterGroup(EBuiltinGroup::External, {&g_ExternalBindings});
    Builtins_RegisterGroup(EBuiltinGroup::Misc, {&g_ClipboardBindings, &g_MiscBindings, &g_ProcessBindings,
                                                 &g_VariableBindings, &g_WindowBindings});
    // The date built-ins close the group.
    Date_RegisterFunctions();
}
