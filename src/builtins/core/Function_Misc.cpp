// The debug-message built-ins and the registration of the Misc group.
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Misc.h"
#include "builtins/Register.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/Graphics_Overlay.h"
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

void F_ShowDebugMessage(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc >= 1) Misc_ShowDebugMessage(&args[0]);
}

void F_ShowDebugOverlay(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc != 1 || (args[0].kind & VALUE_KIND_MASK) != VALUE_REAL) return;
    if (args[0].val > 0.5)
        g_DebugOverlayFlags |= OVERLAY_FPS;
    else
        g_DebugOverlayFlags &= ~OVERLAY_FPS;
}

const SBuiltinBinding kMiscRows[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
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
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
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
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

} // namespace

FW_BINDINGS(g_MiscBindings, kMiscRows);

void InitMiscFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Event);
    // The external-call built-ins are left out while external calls are
    // disabled.
    if (!g_ExternalCallsDisabled) Builtins_RegisterGroup(EBuiltinGroup::External);
    Builtins_RegisterGroup(EBuiltinGroup::Misc);
    // The date built-ins close the group.
    Date_RegisterFunctions();
}
