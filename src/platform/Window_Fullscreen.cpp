// Full screen for the main window. Where a window manager takes the request
// (X11 with an EWMH manager, and every other system SDL drives), SDL asks it
// for a desktop-sized full-screen window. An X server without a window
// manager has nobody to carry that request out, so the window places itself
// over the whole display and goes back to its place afterwards.
#include "platform/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace {

bool s_PlacedItself = false;
SDL_Rect s_WindowedRect{0, 0, 0, 0};

#if defined(SDL_VIDEO_DRIVER_X11)
// The window id a property of `w` names, 0 when there is none.
::Window WindowProperty(::Display* d, ::Window w, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window named = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        named = *(::Window*)data;
    if (data) XFree(data);
    return named;
}
#endif

// Whether something other than the window itself carries out a full-screen
// request.
bool ManagerTakesFullscreen(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    ::Display* d = info.info.x11.display;
    // A running manager names its own check window on the root window, and
    // that window names itself (a stale property names a window gone).
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return false;
    const ::Window named = WindowProperty(d, DefaultRootWindow(d), check);
    return named != 0 && WindowProperty(d, named, check) == named;
#else
    (void)window;
    return true;
#endif
}

int WindowDisplay(SDL_Window* window)
{
    const int index = SDL_GetWindowDisplayIndex(window);
    return index >= 0 ? index : 0;
}

} // namespace

void Window_ApplyFullscreen(SDL_Window* window, bool on)
{
    if (window == nullptr) return;
    if (on) {
        if (s_PlacedItself) return;
        if (ManagerTakesFullscreen(window)) {
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(WindowDisplay(window), &bounds) != 0) return;
        SDL_GetWindowPosition(window, &s_WindowedRect.x, &s_WindowedRect.y);
        SDL_GetWindowSize(window, &s_WindowedRect.w, &s_WindowedRect.h);
        s_PlacedItself = true;
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_RaiseWindow(window);
        return;
    }
    if (!s_PlacedItself) {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window, 0);
        return;
    }
    s_PlacedItself = false;
    if (g_WindowedStyle != WINDOW_STYLE_POPUP) SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, s_WindowedRect.w, s_WindowedRect.h);
    SDL_SetWindowPosition(window, s_WindowedRect.x, s_WindowedRect.y);
}

bool Window_IsFullscreenShown(SDL_Window* window)
{
    return window != nullptr && (s_PlacedItself || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0);
}
