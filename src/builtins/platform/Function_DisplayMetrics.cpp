// The display built-ins the machine answers: the display's density (dots
// per inch) and the size of the GUI layer, which follows the back buffer
// unless a game sets its own.
#include "builtins/Builtin_Binding.h"
#include "builtins/platform/Zuzo_FunctionsM.h"
#include "graphics/textures/Graphics_View.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

namespace {

// ---- display density and GUI size -----------------------------------------------

constexpr float kGUIOffsetUnset = 2147483648.0f;

// A new GUI size takes effect at once while the GUI layer is being drawn,
// else when it is drawn next.
void ApplyGUIChange()
{
    if (g_InGUIPass) GR_SetGUIView();
}

FW_BUILTIN(F_DisplayGetDpiX) { SValue_SetReal(result, ZuzoM_GetDpiX()); }
FW_BUILTIN(F_DisplayGetDpiY) { SValue_SetReal(result, ZuzoM_GetDpiY()); }

FW_BUILTIN(F_DisplaySetGuiSize)
{
    SValue_SetReal(result, 0.0);
    g_GUIWidth = argc > 0 ? Arg_Trunc(args, 0) : 0;
    g_GUIHeight = argc > 1 ? Arg_Trunc(args, 1) : 0;
    g_GUIOffsetX = g_GUIOffsetY = kGUIOffsetUnset;
    g_GUIMaximise = 0;
    g_GUIScaleX = g_GUIScaleY = 1.0f;
    ApplyGUIChange();
}

FW_BUILTIN(F_DisplaySetGuiMaximise)
{
    SValue_SetReal(result, 0.0);
    g_GUIWidth = g_GUIHeight = -1;
    g_GUIOffsetX = g_GUIOffsetY = kGUIOffsetUnset;
    g_GUIMaximise = 1;
    g_GUIScaleX = g_GUIScaleY = 1.0f;
    if (argc > 0) g_GUIScaleX = Arg_Float(args, 0);
    if (argc > 1) g_GUIScaleY = Arg_Float(args, 1);
    if (argc > 2) g_GUIOffsetX = Arg_Float(args, 2);
    if (argc > 3) g_GUIOffsetY = Arg_Float(args, 3);
    ApplyGUIChange();
}

FW_BUILTIN(F_DisplayGetGuiWidth) { SValue_SetReal(result, g_GUIWidth < 0 ? ZuzoM_GetDisplayWidth() : g_GUIWidth); }
FW_BUILTIN(F_DisplayGetGuiHeight)
{
    SValue_SetReal(result, g_GUIHeight < 0 ? ZuzoM_GetDisplayHeight() : g_GUIHeight);
}

const SBuiltinBinding kDisplayMetricsRows[] = {
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
};

} // namespace

FW_BINDINGS(g_DisplayMetricsBindings, kDisplayMetricsRows);
