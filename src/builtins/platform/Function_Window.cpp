// The window, process and clipboard built-ins of the Misc group. The window
// and the clipboard are SDL's; until a window exists the clipboard calls act
// on no window (SDL keeps the text once its video subsystem runs).
#include "base/MemoryManager.h"
#include "builtins/core/Function_Misc.h"
#include "platform/Window.h"
#include "script/Code_Args.h"

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Handles scripts see for the main window and the graphics device: small
// tagged ids, never addresses (extensions only pass them back to us).
constexpr intptr_t WINDOW_HANDLE_TAG = 1;

// Nice values for the priorities -3 .. 3. The highest priority is a raised
// nice value, never a real-time scheduling class.
constexpr int kNiceForPriority[7] = {19, 10, 5, 0, -5, -10, -15};

} // namespace

bool Window_HasFocus()
{
    if (g_MainWindow == nullptr) return false;
    return (SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void F_WindowHandle(SValue* result, CInstance*, CInstance*, int32_t, SValue*)
{
    SValue_SetPointer(result, g_MainWindow ? WINDOW_HANDLE_TAG : 0);
}

void F_WindowDevice(SValue* result, CInstance*, CInstance*, int32_t, SValue*)
{
    // There is no Direct3D device on this platform: always a null pointer.
    SValue_SetPointer(result, 0);
}

void F_SetProgramPriority(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc < 1) return;
    int32_t p = Arg_RoundOrZero(args, 0);
    int nice = (p >= -3 && p <= 3) ? kNiceForPriority[p + 3] : 0;
    // A change the system refuses (raising priority without the privilege)
    // is ignored; the game goes on at its current priority.
    (void)setpriority(PRIO_PROCESS, 0, nice);
}

void F_SetApplicationTitle(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    const char* title = argc >= 1 ? Arg_StringOrNull(args, 0) : nullptr;
    if (title && g_MainWindow) SDL_SetWindowTitle(g_MainWindow, title);
}

void F_ClipboardHasText(SValue* result, CInstance*, CInstance*, int32_t, SValue*)
{
    SValue_SetReal(result, SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() ? 1.0 : 0.0);
}

void F_ClipboardSetText(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    const char* text = argc >= 1 ? Arg_StringOrNull(args, 0) : nullptr;
    if (!text || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_SetClipboardText(text);
}

void F_ClipboardGetText(SValue* result, CInstance*, CInstance*, int32_t, SValue*)
{
    SValue_SetString(result, nullptr);
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return;
    char* text = SDL_GetClipboardText();
    if (text && text[0]) SValue_SetString(result, text);
    SDL_free(text);
}
