// The window built-ins.
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Misc.h"
#include "builtins/core/Function_Results.h"
#include "platform/Window.h"
#include "runner/input/IO_Input.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

namespace {

// Handles scripts see for the main window and the graphics device: small
// tagged ids, never addresses (extensions only pass them back to us).
constexpr intptr_t WINDOW_HANDLE_TAG = 1;

} // namespace

// A game that asks before the main window exists, or after it is gone, gets a null pointer instead
// of the tag, so extensions can test the handle against 0.
static FW_BUILTIN(F_WindowHandle)
{
    SValue_SetPointer(result, g_MainWindow ? WINDOW_HANDLE_TAG : 0);
}

static FW_BUILTIN(F_WindowDevice)
{
    // There is no Direct3D device on this platform: always a null pointer.
    SValue_SetPointer(result, 0);
}

static FW_BUILTIN(F_SetApplicationTitle)
{
    // With no argument, or an argument that Arg_StringOrNull turns into null, the title is still
    // passed on, as null.
    const char* title = argc >= 1 ? Arg_StringOrNull(args, 0) : nullptr;
    Window_SetTitle(title);
}

// What window_get_visible answers: the window is always shown.
static uint8_t s_WindowVisible = 1;

namespace {

// Every window built-in that rejects an argument raises its runtime error through this helper, so
// all of them raise it the same way.
void Report(const char* message) { Code_Error_Runtime(message, false); }
// Any true value becomes 1.0 and false becomes 0.0, the real form in which scripts read booleans.
void SetBool(SValue* result, bool on) { SValue_SetReal(result, on ? 1.0 : 0.0); }

// The generated built-in reads no argument and never writes result, so a getter made with it hands
// back whatever result held when it was called.
#define NOTHING(name) \
    FW_BUILTIN(name) {}

// ---- window -------------------------------------------------------------------------------------

NOTHING(F_WindowSetVisible)
FW_BUILTIN(F_WindowGetVisible) { SValue_SetReal(result, s_WindowVisible); }
// Arg_Bool makes the on/off decision; the argument's type is not checked here, unlike the caption
// setter.
FW_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(Arg_Bool(args, 0)); }
FW_BUILTIN(F_WindowGetFullscreen) { SetBool(result, Window_GetFullscreen()); }
// Border, icons, stay-on-top and sizing are the game's settings: accepted,
// changed by nothing, and read back as 0.
NOTHING(F_WindowSetShowBorder)
NOTHING(F_WindowGetShowBorder)
NOTHING(F_WindowSetShowIcons)
NOTHING(F_WindowGetShowIcons)
NOTHING(F_WindowSetStayOnTop)
NOTHING(F_WindowGetStayOnTop)
NOTHING(F_WindowSetSizeable)
NOTHING(F_WindowGetSizeable)
FW_BUILTIN(F_WindowSetCaption)
{
    // Only a string value gets through: a real such as 5 raises the error and leaves the caption
    // as it was.
    if (SValue_Kind(&args[0]) != VALUE_STRING) {
        Report("Illegal argument type, expected a string");
        return;
    }
    // A string value whose text is null is passed as "", so Window_SetCaption never receives a
    // null pointer.
    Window_SetCaption(args[0].str ? args[0].str : "");
}
FW_BUILTIN(F_WindowGetCaption) { SValue_SetString(result, Window_GetCaption()); }
// The cursor and the colour go through Arg_Round, while the size limits below go through
// Arg_Trunc.
FW_BUILTIN(F_WindowSetCursor) { Window_SetCursor(Arg_Round(args, 0)); }
FW_BUILTIN(F_WindowGetCursor) { SValue_SetReal(result, Window_GetCursor()); }
// A negative rounded value wraps in the unsigned cast: -1 is passed as 4294967295.
FW_BUILTIN(F_WindowSetColour) { Window_SetColour((uint32_t)Arg_Round(args, 0)); }
// Read back as a double, a colour above the int32 range stays positive, so 0xFFFFFFFF reads as
// 4294967295.
FW_BUILTIN(F_WindowGetColour) { SValue_SetReal(result, (double)Window_GetColour()); }
FW_BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(Arg_Trunc(args, 0)); }
FW_BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(Arg_Trunc(args, 0)); }
FW_BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(Arg_Trunc(args, 0)); }
FW_BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(Arg_Trunc(args, 0)); }
FW_BUILTIN(F_WindowSetPosition) { Window_SetPosition(Arg_Round(args, 0), Arg_Round(args, 1)); }
FW_BUILTIN(F_WindowSetSize) { Window_SetSize(Arg_Round(args, 0), Arg_Round(args, 1)); }
FW_BUILTIN(F_WindowSetRectangle)
{
    // The four arguments are passed in script order, each through Arg_Round.
    Window_SetRectangle(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2), Arg_Round(args, 3));
}
FW_BUILTIN(F_WindowCenter) { Window_Center(); }
// window_default leaves the window as it is.
NOTHING(F_WindowDefault)
FW_BUILTIN(F_WindowGetX) { SValue_SetReal(result, Window_GetX()); }
FW_BUILTIN(F_WindowGetY) { SValue_SetReal(result, Window_GetY()); }
FW_BUILTIN(F_WindowGetWidth) { SValue_SetReal(result, Window_GetWidth()); }
FW_BUILTIN(F_WindowGetHeight) { SValue_SetReal(result, Window_GetHeight()); }
FW_BUILTIN(F_WindowGetVisibleRects)
{
    // The block starts null, so when Window_GetVisibleRects fills nothing the free below is given
    // null.
    double* block = nullptr;
    const int count =
        Window_GetVisibleRects(Arg_Real(args, 0), Arg_Real(args, 1), Arg_Real(args, 2), Arg_Real(args, 3), &block);
    // Each visible rectangle takes 8 reals in the array: 3 rectangles give 24 entries, and a count
    // of 0 or less gives an empty array.
    F_MakeRealArray(result, count > 0 ? 8 * count : 0, block);
    // The block is freed right after the array is built, so the array must not keep pointing into
    // it.
    MemoryManager_Free(block);
}
// The window mouse position comes from the input module, not from Window_.
FW_BUILTIN(F_WindowMouseGetX) { SValue_SetReal(result, IO_MouseGetX()); }
FW_BUILTIN(F_WindowMouseGetY) { SValue_SetReal(result, IO_MouseGetY()); }
FW_BUILTIN(F_WindowMouseSet) { Window_MouseSet(Arg_Round(args, 0), Arg_Round(args, 1)); }
// The view's index is rounded before the input module is asked for that view's mouse position.
FW_BUILTIN(F_WindowViewMouseGetX) { SValue_SetReal(result, IO_ViewMouseGetX(Arg_Round(args, 0))); }
FW_BUILTIN(F_WindowViewMouseGetY) { SValue_SetReal(result, IO_ViewMouseGetY(Arg_Round(args, 0))); }
// Setting the mouse through a view, or through all views, is accepted and has no effect.
NOTHING(F_WindowViewMouseSet)
FW_BUILTIN(F_WindowViewsMouseGetX) { SValue_SetReal(result, IO_ViewsMouseGetX(0)); }
// Both views getters ask the input module about index 0, since they take no argument.
FW_BUILTIN(F_WindowViewsMouseGetY) { SValue_SetReal(result, IO_ViewsMouseGetY(0)); }
NOTHING(F_WindowViewsMouseSet)

#undef NOTHING

} // namespace

namespace {

FW_BUILTIN(F_WindowHasFocus)
{
    // Reports g_WindowHasFocus as 1 or 0; this built-in does not change that flag.
    SValue_SetReal(result, g_WindowHasFocus ? 1.0 : 0.0);
}

// Each row holds the script name, the built-in and the argument count it is registered with; both
// spellings of colour are bound to the same two functions.
const SBuiltinBinding kWindowRows[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"set_application_title", F_SetApplicationTitle, 1},
    {"window_set_visible", F_WindowSetVisible, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showborder", F_WindowSetShowBorder, 1},
    {"window_get_showborder", F_WindowGetShowBorder, 0},
    {"window_set_showicons", F_WindowSetShowIcons, 1},
    {"window_get_showicons", F_WindowGetShowIcons, 0},
    {"window_set_stayontop", F_WindowSetStayOnTop, 1},
    {"window_get_stayontop", F_WindowGetStayOnTop, 0},
    {"window_set_sizeable", F_WindowSetSizeable, 1},
    {"window_get_sizeable", F_WindowGetSizeable, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_WindowDefault, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_WindowViewMouseSet, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_WindowViewsMouseSet, 2},
    {"window_has_focus", F_WindowHasFocus, 0},
};

} // namespace

// The built-ins are static, so this table is the only way scripts reach them.
FW_BINDINGS(g_WindowBindings, kWindowRows);
