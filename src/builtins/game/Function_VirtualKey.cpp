// The virtual-key built-ins: on-screen rectangles of the GUI layer that act
// as a key or, with key code 0, as a mouse button (also under the platform's
// older names).
#include "builtins/Builtin_Binding.h"
#include "runner/input/IO_Input.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

void RuntimeError(const char* message) { Code_Error_Runtime(message, false); }



// ---- virtual keys ----------------------------------------------------------------------------

FW_BUILTIN(F_VirtualKeyAdd)
{
    SValue_SetReal(result, 0.0);
    if (!Arg_CountIs(argc, 5) || !Arg_AllReals(args, 5)) return;
    SVirtualKey* key = IO_FindFreeVirtualKey();
    if (!key) return;
    key->left = Arg_Trunc(args, 0);
    key->top = Arg_Trunc(args, 1);
    key->width = Arg_Trunc(args, 2);
    key->height = Arg_Trunc(args, 3);
    key->keycode = Arg_Trunc(args, 4);
    // Added as the ini's buttons are: a sum beyond 32 bits wraps (a
    // rectangle nothing hits) instead of overflowing.
    key->right = (int32_t)((uint32_t)key->left + (uint32_t)key->width);
    key->bottom = (int32_t)((uint32_t)key->top + (uint32_t)key->height);
    key->u = key->v = 0;
    key->button = 0;
    key->flags = 1;
    SValue_SetReal(result, (double)(key - g_VirtualKeys) + 1);
}

// The record of a handle argument, or null after the error report.
SVirtualKey* VirtualKeyOf(int32_t argc, const SValue* args)
{
    if (!Arg_CountIs(argc, 1)) return nullptr;
    if (!Arg_IsPlainReal(args, 0)) {
        RuntimeError("Illegal argument");
        return nullptr;
    }
    // Handles count from 1; the range is tested before the slot is worked out.
    int32_t handle = Arg_Trunc(args, 0);
    if (handle < 1 || handle > IO_VIRTUAL_KEY_COUNT || !g_VirtualKeys || handle > g_VirtualKeyCount) {
        RuntimeError("Illegal virtual key handle");
        return nullptr;
    }
    return &g_VirtualKeys[handle - 1];
}

FW_BUILTIN(F_VirtualKeyDelete)
{
    SValue_SetReal(result, 0.0);
    if (SVirtualKey* key = VirtualKeyOf(argc, args)) key->flags = 0;
}
FW_BUILTIN(F_VirtualKeyShow)
{
    SValue_SetReal(result, 0.0);
    if (SVirtualKey* key = VirtualKeyOf(argc, args)) key->flags |= 2;
}
FW_BUILTIN(F_VirtualKeyHide)
{
    SValue_SetReal(result, 0.0);
    if (SVirtualKey* key = VirtualKeyOf(argc, args)) key->flags &= ~2;
}

const SBuiltinBinding kVirtualKeyRows[] = {
    {"Zuzo_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"Zuzo_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"Zuzo_ShowVirtualKey", F_VirtualKeyShow, 1},
    {"Zuzo_HideVirtualKey", F_VirtualKeyHide, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
};

} // namespace

FW_BINDINGS(g_VirtualKeyBindings, kVirtualKeyRows);
