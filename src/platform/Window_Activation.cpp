// Where the keyboard focus went when the main window lost it: to a window
// of another program (the player switched away), or to one of the game's
// own (its message box, a dialog program it started). On X11 the focus
// window is asked of the server and its owner read from the properties that
// toolkits set; elsewhere only the game's own SDL windows are known.
#include "platform/Window.h"

#include "platform/FileDialog.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <unistd.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// A window may go away while it is looked at; the request about it then
// fails and that is all.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// The 32-bit value of a property of `w` of the given type, or 0 without one.
unsigned long LongProperty(::Display* d, ::Window w, Atom property, Atom type)
{
    if (property == 0) return 0;
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &got, &format, &count, &after, &data) == Success &&
        got == type && format == 32 && count == 1 && data != nullptr)
        value = *(unsigned long*)data;
    if (data) XFree(data);
    return value;
}

// False when the window names a machine other than this one: a process id
// it gives is then not one of this machine's.
bool OnThisMachine(::Display* d, ::Window w)
{
    XTextProperty machine{};
    if (!XGetWMClientMachine(d, w, &machine) || machine.value == nullptr) return true;
    char host[256] = {};
    const bool same = gethostname(host, sizeof host - 1) != 0 ||
                      (machine.nitems == std::strlen(host) &&
                       std::memcmp(machine.value, host, machine.nitems) == 0);
    XFree(machine.value);
    return same;
}

EFocusOwner FocusOwnerOnX11(::Display* d, ::Window own)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // No window, or the window under the pointer: no program holds the
    // keyboard.
    if (focus == None || focus == PointerRoot) return FOCUS_NOBODY;
    const ::Window root = DefaultRootWindow(d);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    const unsigned long self = (unsigned long)getpid();
    ::Window w = focus;
    // The focus may sit on a child of a top-level window, and a dialog may
    // name its owner only through the window it is transient for: both are
    // followed, a bounded number of steps.
    for (int step = 0; step < 32 && w != 0 && w != root; ++step) {
        if (w == own) return FOCUS_OWN;
        const unsigned long pid = LongProperty(d, w, pidAtom, XA_CARDINAL);
        if (pid != 0) {
            if (!OnThisMachine(d, w)) return FOCUS_OTHER;
            return pid == self || Platform_IsDialogProgram((int)pid) ? FOCUS_OWN : FOCUS_OTHER;
        }
        ::Window owner = 0;
        if (XGetTransientForHint(d, w, &owner) && owner != 0 && owner != root) {
            w = owner;
            continue;
        }
        ::Window up = 0, top = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &top, &up, &children, &count)) return FOCUS_NOBODY;
        if (children) XFree(children);
        w = up;
    }
    // Nobody known owns it (the desktop, the window manager's own windows).
    return FOCUS_NOBODY;
}
#endif

} // namespace

EFocusOwner Window_FocusOwner()
{
    if (!g_MainWindow) return FOCUS_NOBODY;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(g_MainWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        ::Display* d = info.info.x11.display;
        XSync(d, False);
        int (*previous)(::Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
        const EFocusOwner owner = FocusOwnerOnX11(d, info.info.x11.window);
        XSync(d, False);
        XSetErrorHandler(previous);
        return owner;
    }
#endif
    // Only the game's own SDL windows are known here: anything else is
    // taken for another program.
    return SDL_GetKeyboardFocus() != nullptr ? FOCUS_OWN : FOCUS_OTHER;
}

bool Window_PointerButtonHeld()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (g_MainWindow && SDL_GetWindowWMInfo(g_MainWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        // Asked of the server: a press that a window manager took (on the
        // window's frame) reaches no event of the game.
        ::Display* d = info.info.x11.display;
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
        return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
    }
#endif
    return (SDL_GetGlobalMouseState(nullptr, nullptr) &
            (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)) != 0;
}
